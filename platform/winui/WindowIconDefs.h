// Window icon messages and metrics: the big and the small icon of a
// top-level window, and the erasing of a minimised window's icon background.
#pragma once

#include "platform/winui/WinUser.h"

#ifndef WM_GETICON
#define WM_GETICON 0x007F
#endif
#ifndef WM_SETICON
#define WM_SETICON 0x0080
#endif
#ifndef WM_ICONERASEBKGND
#define WM_ICONERASEBKGND 0x0027
#endif
#ifndef ICON_SMALL
#define ICON_SMALL 0
#define ICON_BIG 1
#endif
