// Messages the archive readers send to a progress window. The readers hold
// no window code: the window layer's sender is registered at start-up
// (InstallArchiveWindowSender in archives/ui); without it nothing is sent
// and every send answers 0.
#pragma once

#include "platform/win32/Win32Types.h"

class CWnd;

// The progress bar's range (wParam low, lParam high) and position.
constexpr UINT ARCHIVE_PBM_SETPOS = 0x0400 + 2;
constexpr UINT ARCHIVE_PBM_SETRANGE32 = 0x0400 + 6;

typedef LRESULT (*ArchiveWindowSender)(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam);
void SetArchiveWindowSender(ArchiveWindowSender sender);
// 0 for a null window or without a sender.
LRESULT SendArchiveWindowMessage(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam);
