// Progress reports to a progress bar by its window handle.
#pragma once

#include "platform/win32/Win32Types.h"

// PBM_SETPOS with percent: sent when the bar belongs to the calling thread,
// posted from any other; nothing for a null window.
void SendProgressPosition(HWND window, int percent);
