// DragDetect: whether the mouse leaves a small square around a point with
// the left button held, before the button comes up.
#pragma once

#include "platform/winui/WinUser.h"

// point is in hwnd's client coordinates. The mouse input already queued for hwnd is read first; while none is there
// and the left button stays down, new input is awaited for a short while.
// The moves read are taken; a button release ends it (FALSE) and is put
// back for the window.
BOOL DragDetect(HWND hwnd, POINT point);
