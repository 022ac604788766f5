// Private to the window layer: the object behind an HBITMAP. The drawing
// layer adds its surface here.
#pragma once

#include "platform/winui/WinResources.h"

#include <vector>

struct HBITMAP__ {
    int width = 0;
    int height = 0;        // rows; the DIB's own order is kept in dib
    WORD bitCount = 0;
    std::vector<BYTE> dib; // the resource bytes: header, colours, bits
};
