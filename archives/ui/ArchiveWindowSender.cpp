#include "archives/ui/ArchiveWindowSender.h"

#include "archives/ArchiveWindowMessage.h"
#include "platform/afx/ui/Wnd.h"

namespace {
LRESULT SendToWindow(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return window->GetSafeHwnd() ? window->SendMessage(message, wParam, lParam) : 0;
}
}

void InstallArchiveWindowSender() { SetArchiveWindowSender(&SendToWindow); }
