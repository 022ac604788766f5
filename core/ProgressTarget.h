// What engine code reports progress to. Without a window each call answers
// as the progress control does: -1, 0 or nothing.
#pragma once

#include "platform/win32/Win32Types.h"

class CProgressTarget {
public:
    virtual ~CProgressTarget() = default;
    // 0 without a window, else the upper bound.
    virtual int SetRange(int lower, int upper) = 0;
    // The previous position; -1 without a window.
    virtual int SetPos(int pos) = 0;
    virtual void SetText(LPCSTR text, BOOL redraw) = 0;
    virtual void SetDisplayMode(int mode) = 0;
};
