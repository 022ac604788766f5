// Per-window state of a control class, kept by handle.
#pragma once

#include "platform/winui/WinUser.h"

#include <memory>
#include <unordered_map>

namespace winui {

template <class T>
class WindowStates {
public:
    // The state a message is handled with. Made at WM_NCCREATE and dropped
    // at WM_NCDESTROY; null for those two and for a window without state:
    // the message then goes to DefWindowProc.
    T* For(HWND hwnd, UINT message)
    {
        if (message == WM_NCCREATE) {
            m_states[hwnd] = std::make_unique<T>();
            return nullptr;
        }
        auto it = m_states.find(hwnd);
        if (it == m_states.end())
            return nullptr;
        if (message == WM_NCDESTROY) {
            m_states.erase(it);
            return nullptr;
        }
        return it->second.get();
    }

private:
    std::unordered_map<HWND, std::unique_ptr<T>> m_states;
};

} // namespace winui
