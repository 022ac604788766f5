// Test helper: runs actions against a modal dialog that code under test
// opens itself. Each posted action waits (through the message queue) until
// a modal dialog runs, then runs with the innermost one's window (actions
// posted one after another may act on the same dialog); an action that
// finds none in time fails. Post right before the call that opens the dialog.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "platform/winui/WinUser.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

namespace savetest {

class ModalDriver {
public:
    ModalDriver()
    {
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.lpfnWndProc = &ModalDriver::Proc;
            wc.lpszClassName = "SaveTestModalDriver";
            registered = RegisterClass(&wc) != 0;
        }
        m_window = CreateWindowEx(0, "SaveTestModalDriver", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                  nullptr);
        Current() = this;
    }
    ~ModalDriver()
    {
        Current() = nullptr;
        if (m_window)
            DestroyWindow(m_window);
        EXPECT_TRUE(m_actions.empty()) << m_actions.size() << " dialog action(s) never ran";
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // The action runs once the next modal dialog (the innermost one) runs.
    void Post(std::function<void(HWND)> action)
    {
        m_actions.push_back({std::move(action), 0});
        if (m_actions.size() == 1)
            PostMessage(m_window, kRun, 0, 0);
    }
    size_t Left() const { return m_actions.size(); }

private:
    struct Pending {
        std::function<void(HWND)> action;
        int tries;
    };
    static constexpr UINT kRun = WM_APP + 77;
    static constexpr int kMaxTries = 500;

    static ModalDriver*& Current()
    {
        static ModalDriver* current = nullptr;
        return current;
    }

    static HWND InnermostModal()
    {
        CDialog* outer = CDialog::OutermostModal();
        if (!outer)
            return nullptr;
        HWND active = GetActiveWindow();
        return active && IsWindowVisible(active) && IsWindowEnabled(active) ? active : outer->m_hWnd;
    }

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        ModalDriver* self = Current();
        if (message != kRun || !self || self->m_window != hwnd)
            return DefWindowProc(hwnd, message, wParam, lParam);
        if (self->m_actions.empty())
            return 0;
        HWND dialog = InnermostModal();
        if (!dialog) {
            if (++self->m_actions.front().tries > kMaxTries) {
                ADD_FAILURE() << "no modal dialog came up for a posted action";
                self->m_actions.pop_front();
            }
            if (!self->m_actions.empty())
                PostMessage(hwnd, kRun, 0, 0);
            return 0;
        }
        Pending next = std::move(self->m_actions.front());
        self->m_actions.pop_front();
        next.action(dialog);
        if (Current() == self && !self->m_actions.empty())
            PostMessage(hwnd, kRun, 0, 0);
        return 0;
    }

    HWND m_window = nullptr;
    std::deque<Pending> m_actions;
};

} // namespace savetest
