// Private to the standard controls: the helpers they share.
#pragma once

#include "platform/winui/CommCtrl.h"
#include "platform/winui/DcImpl.h"
#include "platform/winui/WindowImpl.h"

#include <QWidget>

#include <string>

namespace winui {

// The message the layer sends a standard control after its style changed.
constexpr UINT kRefreshStyle = WM_USER + 0x7F00;

// WM_COMMAND with code to the control's parent.
void NotifyParent(Window* w, WORD code);
// WM_NOTIFY with hdr (hwndFrom, idFrom and code filled in) to the parent.
LRESULT NotifyParent(Window* w, UINT code, NMHDR* hdr);
// Sends an owner-draw message (WM_DRAWITEM, WM_MEASUREITEM) to the parent;
// a parent that does not take it (answers 0) leaves it to the control's
// reflected handler (WM_REFLECT_BASE + message).
void SendOwnerDraw(Window* w, UINT message, void* data);
// Runs the window's paint cycle (WM_ERASEBKGND, WM_PAINT on its retained
// surface) from a Qt paint event of a widget that covers the window.
class SurfaceWidget : public QWidget {
public:
    SurfaceWidget(QWidget* parent, HWND hwnd);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    HWND m_hwnd;
};

// The per-window state of a control kept in its first extra bytes.
template <class T>
T* StateOf(Window* w)
{
    if (!w || w->extra.size() < sizeof(T*))
        return nullptr;
    T* p = nullptr;
    memcpy(&p, w->extra.data(), sizeof p);
    return p;
}
template <class T>
T* MakeState(Window* w)
{
    if (!w || w->extra.size() < sizeof(T*))
        return nullptr;
    T* p = StateOf<T>(w);
    if (!p) {
        p = new T;
        memcpy(w->extra.data(), &p, sizeof p);
    }
    return p;
}
// The state of a control for one message. At WM_NCCREATE the state is made
// and init(state) fills it. Null when the message is done with (WM_NCCREATE)
// or the window has no state: the message then goes to DefWindowProc.
template <class T, class Init>
T* ControlState(Window* w, UINT message, Init init)
{
    if (message == WM_NCCREATE) {
        if (T* st = MakeState<T>(w))
            init(*st);
        return nullptr;
    }
    return StateOf<T>(w);
}
template <class T>
T* ControlState(Window* w, UINT message)
{
    return ControlState<T>(w, message, [](T&) {});
}
template <class T>
void FreeState(Window* w)
{
    T* p = StateOf<T>(w);
    if (!p)
        return;
    T* none = nullptr;
    memcpy(w->extra.data(), &none, sizeof none);
    delete p;
}

// The colours the parent answers to a WM_CTLCOLOR* message: the brush to
// fill with (the defaults when it answers nothing) set on dc.
HBRUSH QueryCtlColor(Window* w, UINT message, HDC dc, int textIndex, int backIndex);
// The height of a text line of the window's font (pixels).
int LineHeight(Window* w);
// The window's font selected into dc.
void SelectWindowFont(Window* w, HDC dc);
// Byte index of the character before / after pos (double-byte aware).
int PrevChar(const std::string& s, int pos);
int NextChar(const std::string& s, int pos);
// Repaints the window now when it is shown, else at its next paint.
void RedrawNow(Window* w);

void RegisterListClasses();
void RegisterCommonClasses();
void RegisterTrackbarClass();

} // namespace winui
