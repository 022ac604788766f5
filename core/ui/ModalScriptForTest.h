// Test helper: acts on a modal dialog once its loop runs. A thread timer
// fires inside the modal loop; the step gets the innermost running dialog
// and may click, select or end it. Steps run in order, one per firing. A
// step that pumps messages does not let the next one act on its own dialog
// meanwhile; the next runs inside it only on a dialog the step opened.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "platform/win32/MessageQueue.h"
#include "platform/winui/test/TestHooks.h"

#include <deque>
#include <functional>

class ModalScript {
public:
    using Step = std::function<void(CDialog& dialog)>;
    ModalScript() { s_current = this; }
    ~ModalScript()
    {
        Stop();
        s_current = nullptr;
    }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    void Then(Step step)
    {
        m_steps.push_back(std::move(step));
        if (!m_timer)
            m_timer = ::SetTimer(nullptr, 0, 1, &ModalScript::OnTimer);
    }
    bool Done() const { return m_steps.empty(); }

private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD)
    {
        ModalScript* self = s_current;
        if (!self || self->m_steps.empty())
            return;
        CDialog* dialog = Innermost();
        if (!dialog || !dialog->IsWindowVisible())
            return;
        if (dialog == self->m_actingOn)
            return;
        Step step = std::move(self->m_steps.front());
        self->m_steps.pop_front();
        if (self->m_steps.empty())
            self->Stop();
        CDialog* outer = self->m_actingOn;
        self->m_actingOn = dialog;
        step(*dialog);
        self->m_actingOn = outer;
    }
    static CDialog* Innermost()
    {
        HWND active = ::GetActiveWindow();
        CDialog* outer = CDialog::OutermostModal();
        if (active) {
            if (auto* d = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(active)))
                return d;
        }
        return outer;
    }
    void Stop()
    {
        if (m_timer)
            ::KillTimer(nullptr, m_timer);
        m_timer = 0;
    }

    static inline ModalScript* s_current = nullptr;
    std::deque<Step> m_steps;
    UINT_PTR m_timer = 0;
    // The dialog of the step running, if any.
    CDialog* m_actingOn = nullptr;
};

// Clicks the middle of a dialog control.
inline void ClickControl(CDialog& dialog, int id)
{
    HWND control = ::GetDlgItem(dialog.m_hWnd, id);
    RECT r{};
    ::GetClientRect(control, &r);
    winui::test::Click(control, r.right / 2, r.bottom / 2);
}
