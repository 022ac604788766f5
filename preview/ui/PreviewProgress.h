// Progress reports of the picture decoders to a progress bar. A decoder may
// run on a worker thread (thumbnails): the report is sent on the thread that
// owns the bar and posted from any other, so a worker never waits for the
// interface thread.
#pragma once

#include "platform/win32/Win32Types.h"

// Sets the bar's position (PBM_SETPOS) to percent; nothing without a bar.
void ReportPreviewProgress(HWND progress, int percent);
// rows x 100 / total as the position (nothing when total is 0).
void ReportPreviewRows(HWND progress, ULONGLONG rows, ULONGLONG total);
