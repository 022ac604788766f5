// Private to the window layer: the window object behind an HWND.
#pragma once

#include "platform/winui/WinUser.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/winui/DcImpl.h"

class QPainter;

namespace winui {

enum class ControlKind { None, Dialog, Button, Static, Edit };

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cbWndExtra = 0;
    HINSTANCE instance = nullptr;
    HBRUSH background = nullptr;
    HCURSOR cursor = nullptr;
    ControlKind kind = ControlKind::None;
    // The layer's controls draw their own scroll bars inside their client
    // area; other windows (dialogs among them) get the window's bars.
    bool ownScrollBars = false;
};

struct DialogState {
    bool ended = false;
    bool modal = false;
    INT_PTR result = -1;
    WORD defId = IDOK;
    HWND lastFocus = nullptr;
    HFONT font = nullptr;
    bool ownsFont = false;
    HMENU ownedMenu = nullptr; // the template's menu bar, destroyed with the dialog
    int baseX = 6;
    int baseY = 13;
    HWND disabledOwner = nullptr;
};

class HostWidget;

// One standard scroll bar of a window (SB_HORZ, SB_VERT).
struct ScrollBarData {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    // The thumb's position while it is dragged and while its release is
    // reported (SIF_TRACKPOS); -1 otherwise.
    int trackPos = -1;
    QWidget* widget = nullptr; // child of the host widget, made when first shown
};

struct Window {
    HWND hwnd = nullptr;
    DWORD threadId = 0;
    WindowClass* cls = nullptr;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT_PTR id = 0;
    HINSTANCE instance = nullptr;
    Window* parent = nullptr; // child windows
    Window* owner = nullptr;  // top-level windows
    std::vector<Window*> children;
    std::string text;
    QWidget* widget = nullptr; // a HostWidget
    QWidget* control = nullptr; // the Qt control inside a standard control
    std::vector<BYTE> extra;
    HFONT font = nullptr;
    bool destroying = false;
    bool destroyed = false;
    int inUse = 0;
    int qtDepth = 0;
    bool eraseNeeded = true;
    bool paintErasePending = false;
    bool redraw = true;
    QPainter* painter = nullptr;
    HDC__ paintDc;
    // The retained pixels of the client area; WM_PAINT draws into them and
    // the paint event shows them.
    QImage surface;
    bool surfaceInvalid = true;
    // Moved on by each paint and by whatever else may change the surface.
    unsigned long long surfaceStamp = 1;
    RECT paintRect{0, 0, 0, 0};
    QSize lastSize{-1, -1};
    bool trackLeave = false;
    std::unique_ptr<DialogState> dialog;
    HMENU menu = nullptr; // the menu bar's menu (not owned)
    // Standard control state.
    int check = 0;
    bool pressed = false;
    int limit = 30000;
    int selStart = 0;
    int selEnd = 0;
    int leadByte = -1;
    bool modified = false;
    ScrollBarData bars[2];
};

// The live window of hwnd (not destroyed), else null. UI thread.
Window* Live(HWND hwnd);
// Runs proc for w with w kept alive until it returns.
LRESULT CallProc(Window* w, WNDPROC proc, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT Send(Window* w, UINT message, WPARAM wParam, LPARAM lParam);
void RegisterStandardClasses();
WindowClass* FindClass(const std::string& name);
// Builds the Qt control of a standard control window.
void CreateControlWidget(Window* w);
bool IsEnabledChain(const Window* w);
bool IsVisibleChain(const Window* w);
Window* TopLevelOf(Window* w);
// Posts the key messages of a Qt key event to target.
void PostKeyInput(Window* target, const QKeyEvent* event);
// Posts the mouse messages of a Qt mouse event given in w's client coordinates.
void PostMouseInput(Window* w, const QMouseEvent* event);
void PostWheelInput(Window* w, int x, int y, int delta, Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);
void SetCursorPosFromInput(int x, int y);
QString Utf16(const std::string& ansi);
// Drops the Qt objects of every font handle (the layer stops).
void ReleaseFontObjects();
// The client area: the window less its visible scroll bars.
QSize ClientSize(const Window* w);
// Places, shows and hides the scroll bar widgets after a size or style change.
void LayoutScrollBars(Window* w);
// The Qt widget of a visible window scroll bar (tests), else null.
QWidget* ScrollBarWidget(HWND hwnd, int bar);
ATOM RegisterStandardClass(const char* name, UINT style, WNDPROC proc, int extra, ControlKind kind);

} // namespace winui
