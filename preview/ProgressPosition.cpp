#include "preview/ProgressPosition.h"

#include "platform/win32/MessageQueue.h"
#include "platform/win32/Threads.h"

namespace {
const UINT kSetPosition = WM_USER + 2;
}

void SendProgressPosition(HWND window, int percent)
{
    if (!window)
        return;
    IWindowMessageHook* hook = GetWindowMessageHook();
    if (!hook || hook->GetWindowThreadId(window) == GetCurrentThreadId())
        ::SendMessage(window, kSetPosition, (WPARAM)percent, 0);
    else
        ::PostMessage(window, kSetPosition, (WPARAM)percent, 0);
}
