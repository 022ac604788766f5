// Text drawn by TextOut, ExtTextOut and DrawText, recorded while a log is
// set (tests read which text went where, whatever the font rasterises).
#pragma once

#include "platform/winui/Gdi.h"

#include <string>
#include <vector>

namespace winui {

struct TextLogEntry {
    HDC dc;
    int x;
    int y;
    std::string text; // code page 932
    COLORREF textColor;
    COLORREF bkColor;
    int bkMode;
};
void SetTextLogForTest(std::vector<TextLogEntry>* log);

} // namespace winui
