// The system caret: one per thread, owned by a window, drawn over the
// window's surface as an exclusive-or overlay (the surface itself is not
// changed) and blinking on a thread timer of the message queue's clock.
// CreateCaret and the others are declared in WinUser.h.
#pragma once

#include "platform/winui/WinUser.h"

class QPainter;

namespace winui {

// What the caret shows, for tests.
struct CaretInfo {
    HWND owner = nullptr; // null: no caret
    RECT rect{0, 0, 0, 0};
    bool shown = false;   // shown (hide count 0)
    bool lit = false;     // shown and in the lit half of its blink
};
bool GetCaretInfo(CaretInfo& out);

// Draws the caret of the window's painting, when it has the lit caret.
void DrawCaretOverlay(HWND hwnd, QPainter& painter);

} // namespace winui
