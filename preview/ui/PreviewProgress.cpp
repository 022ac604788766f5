#include "preview/ui/PreviewProgress.h"

#include "platform/win32/MessageQueue.h"
#include "platform/win32/Threads.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/WinUser.h"

void ReportPreviewProgress(HWND progress, int percent)
{
    if (!progress)
        return;
    if (GetWindowThreadProcessId(progress, nullptr) == GetCurrentThreadId())
        SendMessage(progress, PBM_SETPOS, (WPARAM)percent, 0);
    else
        PostMessage(progress, PBM_SETPOS, (WPARAM)percent, 0);
}

void ReportPreviewRows(HWND progress, ULONGLONG rows, ULONGLONG total)
{
    if (progress && total)
        ReportPreviewProgress(progress, (int)(rows * 100 / total));
}
