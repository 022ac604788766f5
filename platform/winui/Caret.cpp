/*
 * Keeps one caret record per thread and paints it by inverting pixels. The Win32 calls change
 * t_caret and ask the owner's widget to repaint; DrawCaretOverlay then draws from the same record.
 * A thread timer flips lit for the blink. CreateCaret has to come first, because moving, showing
 * and hiding fail without an owner, and a new caret stays hidden until ShowCaret.
 */
#include "platform/winui/Caret.h"

#include "platform/win32/MessageQueue.h"
#include "platform/winui/WindowImpl.h"

#include <QPainter>
#include <QWidget>

namespace winui {

namespace {

struct CaretState {
    HWND owner = nullptr;
    int width = 0;
    int height = 0;
    POINT pos{0, 0};
    int hideCount = 1; // a new caret is hidden
    bool lit = true;
    UINT_PTR timer = 0;
};

thread_local CaretState t_caret;

void Refresh()
{
    if (Window* w = Live(t_caret.owner))
        if (w->widget)
            w->widget->update(t_caret.pos.x, t_caret.pos.y, t_caret.width, t_caret.height);
}

void CALLBACK Blink(HWND, UINT, UINT_PTR, DWORD)
{
    // An owner can die without DestroyCaret; the next tick then clears the record and stops the
    // timer.
    if (!Live(t_caret.owner)) {
        DestroyCaret();
        return;
    }
    t_caret.lit = !t_caret.lit;
    if (t_caret.hideCount == 0)
        Refresh();
}

// A move or a show starts the blink again, lit.
void Restart()
{
    t_caret.lit = true;
    if (t_caret.timer)
        KillTimer(nullptr, t_caret.timer);
    // With no window SetTimer picks a new id, which is needed for the next KillTimer.
    t_caret.timer = SetTimer(nullptr, 0, GetCaretBlinkTime(), Blink);
}

} // namespace

bool GetCaretInfo(CaretInfo& out)
{
    out = CaretInfo{};
    if (!t_caret.owner || !Live(t_caret.owner))
        return false;
    out.owner = t_caret.owner;
    out.rect = RECT{t_caret.pos.x, t_caret.pos.y, t_caret.pos.x + t_caret.width, t_caret.pos.y + t_caret.height};
    out.shown = t_caret.hideCount == 0;
    out.lit = out.shown && t_caret.lit;
    return true;
}

void DrawCaretOverlay(HWND hwnd, QPainter& painter)
{
    if (!hwnd || hwnd != t_caret.owner || t_caret.hideCount != 0 || !t_caret.lit)
        return;
    painter.save();
    // Exclusive-or with white inverts: black turns white, and 0x123456 turns 0xEDCBA9.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(t_caret.pos.x, t_caret.pos.y, t_caret.width, t_caret.height, Qt::white);
    painter.restore();
}

} // namespace winui

using namespace winui;

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height)
{
    if (!Live(hwnd))
        return FALSE;
    DestroyCaret();
    t_caret.owner = hwnd;
    t_caret.width = width > 0 ? width : 1;
    t_caret.height = height > 0 ? height : 16;
    t_caret.pos = POINT{0, 0};
    t_caret.hideCount = 1;
    Restart();
    return TRUE;
}

BOOL DestroyCaret()
{
    if (!t_caret.owner)
        return FALSE;
    // Must run before the reset, which wipes the owner and rectangle it repaints.
    Refresh();
    if (t_caret.timer)
        KillTimer(nullptr, t_caret.timer);
    t_caret = CaretState{};
    return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
    if (!t_caret.owner)
        return FALSE;
    // Repaints the old place; the second call repaints the new one.
    Refresh();
    t_caret.pos = POINT{x, y};
    Restart();
    Refresh();
    return TRUE;
}

BOOL GetCaretPos(POINT* point)
{
    if (!t_caret.owner || !point)
        return FALSE;
    *point = t_caret.pos;
    return TRUE;
}

BOOL ShowCaret(HWND hwnd)
{
    if (!t_caret.owner || (hwnd && hwnd != t_caret.owner) || t_caret.hideCount == 0)
        return FALSE;
    // Hides add up: after two HideCaret calls on a shown caret, the second ShowCaret brings it
    // back.
    if (--t_caret.hideCount == 0) {
        Restart();
        Refresh();
    }
    return TRUE;
}

BOOL HideCaret(HWND hwnd)
{
    if (!t_caret.owner || (hwnd && hwnd != t_caret.owner))
        return FALSE;
    if (t_caret.hideCount++ == 0)
        Refresh();
    return TRUE;
}

UINT GetCaretBlinkTime()
{
    return 530;
}
