// The standard controls dialogs need: buttons (push, default push, check
// box, radio button, group box, owner-draw), statics (text, bitmap, icon,
// owner-draw) and the single- and multi-line edit. Their behaviour is driven
// by the messages; the Qt widgets only show it. Owner-draw buttons and
// image statics paint through the window's own surface.
#include "platform/winui/ControlsImpl.h"
#include "platform/winui/SelfPaintedEdit.h"
#include "platform/winui/ListViewImpl.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/WinResources.h"

#include "platform/win32/MbcsLead.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <climits>

namespace winui {

// ---------------------------------------------------------------------------
// Shared helpers.

void NotifyParent(Window* w, WORD code)
{
    Window* parent = w->parent;
    if (!parent)
        return;
    HWND self = w->hwnd;
    ::SendMessage(parent->hwnd, WM_COMMAND, MAKEWPARAM((WORD)w->id, code), (LPARAM)self);
}

LRESULT NotifyParent(Window* w, UINT code, NMHDR* hdr)
{
    Window* parent = w->parent;
    if (!parent)
        return 0;
    hdr->hwndFrom = w->hwnd;
    hdr->idFrom = w->id;
    hdr->code = code;
    return ::SendMessage(parent->hwnd, WM_NOTIFY, (WPARAM)w->id, (LPARAM)hdr);
}

void SendOwnerDraw(Window* w, UINT message, void* data)
{
    HWND self = w->hwnd;
    LRESULT taken = 0;
    if (w->parent)
        taken = ::SendMessage(w->parent->hwnd, message, (WPARAM)w->id, (LPARAM)data);
    if (!taken && Live(self))
        ::SendMessage(self, WM_REFLECT_BASE + message, (WPARAM)w->id, (LPARAM)data);
}

SurfaceWidget::SurfaceWidget(QWidget* parent, HWND hwnd) : QWidget(parent), m_hwnd(hwnd)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SurfaceWidget::paintEvent(QPaintEvent* e)
{
    Window* w = Live(m_hwnd);
    if (!w || !w->redraw)
        return;
    ++w->inUse;
    PaintWindowSurface(w, this, e->rect());
    --w->inUse;
}

HBRUSH QueryCtlColor(Window* w, UINT message, HDC dc, int textIndex, int backIndex)
{
    SetTextColor(dc, GetSysColor(textIndex));
    SetBkColor(dc, GetSysColor(backIndex));
    HBRUSH brush = nullptr;
    if (w->parent && !w->parent->destroyed)
        brush = (HBRUSH)::SendMessage(w->parent->hwnd, message, (WPARAM)dc, (LPARAM)w->hwnd);
    return brush ? brush : GetSysColorBrush(backIndex);
}

void SelectWindowFont(Window* w, HDC dc)
{
    SelectObject(dc, w->font ? (HGDIOBJ)w->font : GetStockObject(DEFAULT_GUI_FONT));
}

int LineHeight(Window* w)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SelectWindowFont(w, dc);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    DeleteDC(dc);
    return std::max<int>(tm.tmHeight, 8);
}

int PrevChar(const std::string& s, int pos)
{
    if (pos <= 0)
        return 0;
    pos = std::min(pos, (int)s.size());
    int i = 0, prev = 0;
    while (i < pos) {
        prev = i;
        i += (IsDBCSLeadByte((BYTE)s[(size_t)i]) && i + 1 < (int)s.size()) ? 2 : 1;
    }
    return prev;
}

int NextChar(const std::string& s, int pos)
{
    if (pos >= (int)s.size())
        return (int)s.size();
    return pos + ((IsDBCSLeadByte((BYTE)s[(size_t)pos]) && pos + 1 < (int)s.size()) ? 2 : 1);
}

void RedrawNow(Window* w)
{
    w->surfaceInvalid = true;
    if (!w->redraw)
        return;
    if (w->control)
        w->control->update();
    w->widget->update();
}

namespace {

void ApplyFont(Window* w)
{
    if (w->control)
        w->control->setFont(FontFromHandle(w->font));
}

// Makes w's Qt control the given widget: it follows the window's size and
// asks the parent for its colours before it paints.
void InstallControl(Window* w, QWidget* c);

// ----- buttons -----

DWORD ButtonType(const Window* w)
{
    return w->style & BS_TYPEMASK;
}

bool IsPushType(DWORD type)
{
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

bool IsRadioType(DWORD type)
{
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsCheckType(DWORD type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

// The Qt widget a button of this style shows with.
QWidget* MakeButtonWidget(Window* w)
{
    DWORD type = ButtonType(w);
    if (type == BS_OWNERDRAW)
        return new SurfaceWidget(w->widget, w->hwnd);
    if (IsCheckType(type)) {
        auto* b = new QCheckBox(w->widget);
        b->setCheckable(true);
        return b;
    }
    if (IsRadioType(type)) {
        auto* b = new QRadioButton(w->widget);
        b->setAutoExclusive(false);
        return b;
    }
    if (type == BS_GROUPBOX)
        return new QGroupBox(w->widget);
    return new QPushButton(w->widget);
}

bool ButtonWidgetFits(Window* w)
{
    QWidget* c = w->control;
    DWORD type = ButtonType(w);
    if (type == BS_OWNERDRAW)
        return dynamic_cast<SurfaceWidget*>(c) != nullptr;
    if (IsCheckType(type))
        return qobject_cast<QCheckBox*>(c) != nullptr;
    if (IsRadioType(type))
        return qobject_cast<QRadioButton*>(c) != nullptr;
    if (type == BS_GROUPBOX)
        return qobject_cast<QGroupBox*>(c) != nullptr;
    return qobject_cast<QPushButton*>(c) != nullptr;
}

// Draws an owner-draw button through the parent with the given action.
void DrawOwnerButton(Window* w, HDC dc, UINT action)
{
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = (UINT)w->id;
    dis.itemAction = action;
    if (w->pressed)
        dis.itemState |= ODS_SELECTED;
    if (GetFocus() == w->hwnd)
        dis.itemState |= ODS_FOCUS;
    if (w->style & WS_DISABLED)
        dis.itemState |= ODS_DISABLED;
    dis.hwndItem = w->hwnd;
    dis.hDC = dc;
    dis.rcItem = RECT{0, 0, w->widget->width(), w->widget->height()};
    SelectWindowFont(w, dc);
    SendOwnerDraw(w, WM_DRAWITEM, &dis);
}

// A state change of an owner-draw button draws at once when it is shown.
void OwnerStateChanged(Window* w, UINT action)
{
    if (ButtonType(w) != BS_OWNERDRAW)
        return;
    if (!IsVisibleChain(w) || !w->redraw || w->surface.isNull()) {
        RedrawNow(w);
        return;
    }
    HWND self = w->hwnd;
    HDC dc = GetDC(self);
    DrawOwnerButton(w, dc, action);
    ReleaseDC(self, dc);
    if (Window* again = Live(self); again && again->control)
        again->control->update();
}

void SyncButton(Window* w)
{
    if (!ButtonWidgetFits(w))
        InstallControl(w, MakeButtonWidget(w));
    QWidget* c = w->control;
    if (!c)
        return;
    c->setEnabled(!(w->style & WS_DISABLED));
    if (auto* b = qobject_cast<QAbstractButton*>(c)) {
        b->setText(Utf16(w->text));
        b->setDown(w->pressed);
        if (b->isCheckable())
            b->setChecked(w->check == BST_CHECKED);
    } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
        g->setTitle(Utf16(w->text));
    }
    if (auto* p = qobject_cast<QPushButton*>(c))
        p->setDefault(ButtonType(w) == BS_DEFPUSHBUTTON);
}

void SetPressed(Window* w, bool pressed)
{
    if (w->pressed == pressed)
        return;
    w->pressed = pressed;
    SyncButton(w);
    OwnerStateChanged(w, ODA_SELECT);
}

// Unchecks the other automatic radio buttons of w's group.
void UncheckGroup(Window* w)
{
    if (!w->parent)
        return;
    HWND dialog = w->parent->hwnd;
    HWND self = w->hwnd;
    HWND h = GetNextDlgGroupItem(dialog, self, FALSE);
    for (int guard = 0; h && h != self && guard < 10000; ++guard) {
        Window* o = Live(h);
        if (o && o->cls->kind == ControlKind::Button && ButtonType(o) == BS_AUTORADIOBUTTON && o->check) {
            o->check = BST_UNCHECKED;
            SyncButton(o);
        }
        h = GetNextDlgGroupItem(dialog, h, FALSE);
    }
}

void Click(Window* w)
{
    DWORD type = ButtonType(w);
    if (type == BS_AUTOCHECKBOX)
        w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    else if (type == BS_AUTO3STATE)
        w->check = (w->check + 1) % 3;
    else if (type == BS_AUTORADIOBUTTON) {
        w->check = BST_CHECKED;
        UncheckGroup(w);
    }
    SyncButton(w);
    NotifyParent(w, BN_CLICKED);
}

bool Inside(Window* w, LPARAM lParam)
{
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    return x >= 0 && y >= 0 && x < w->widget->width() && y < w->widget->height();
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    DWORD type = ButtonType(w);
    switch (message) {
    case WM_CREATE:
        SyncButton(w);
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        SyncButton(w);
        if (type == BS_OWNERDRAW)
            RedrawNow(w);
        return r;
    }
    case WM_SETFONT:
        DefWindowProc(hwnd, message, wParam, lParam);
        ApplyFont(w);
        return 0;
    case WM_ENABLE:
    case kRefreshStyle:
        SyncButton(w);
        if (type == BS_OWNERDRAW)
            RedrawNow(w);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc && type == BS_OWNERDRAW)
            DrawOwnerButton(w, dc, ODA_DRAWENTIRE);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return type == BS_OWNERDRAW ? 1 : DefWindowProc(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (IsPushType(type))
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (IsRadioType(type))
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_GROUPBOX)
            return DLGC_STATIC;
        return DLGC_BUTTON;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX)
            return 0;
        SetFocus(hwnd);
        if (!Live(hwnd))
            return 0;
        SetCapture(hwnd);
        SetPressed(w, true);
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == hwnd) {
            bool in = Inside(w, lParam);
            if (in != w->pressed)
                SetPressed(w, in);
        }
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == hwnd) {
            bool in = Inside(w, lParam) && w->pressed;
            ReleaseCapture();
            if (!Live(hwnd))
                return 0;
            SetPressed(w, false);
            if (in && Live(hwnd))
                Click(w);
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (w->pressed)
            SetPressed(w, false);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && type != BS_GROUPBOX)
            SetPressed(w, true);
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && w->pressed) {
            SetPressed(w, false);
            if (Live(hwnd))
                Click(w);
        }
        return 0;
    case WM_SETFOCUS:
        OwnerStateChanged(w, ODA_FOCUS);
        if (Live(hwnd) && (w->style & BS_NOTIFY))
            NotifyParent(w, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (w->pressed)
            SetPressed(w, false);
        if (Live(hwnd))
            OwnerStateChanged(w, ODA_FOCUS);
        if (Live(hwnd) && (w->style & BS_NOTIFY))
            NotifyParent(w, BN_KILLFOCUS);
        return 0;
    case BM_GETCHECK:
        return w->check;
    case BM_SETCHECK:
        w->check = (int)std::min<WPARAM>(wParam, BST_INDETERMINATE);
        SyncButton(w);
        return 0;
    case BM_GETSTATE:
        return w->check | (w->pressed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0);
    case BM_SETSTATE:
        SetPressed(w, wParam != 0);
        return 0;
    case BM_SETSTYLE:
        w->style = (w->style & 0xFFFF0000u) | (DWORD)(wParam & 0xFFFF);
        SyncButton(w);
        if (lParam)
            RedrawNow(w);
        return 0;
    case BM_CLICK:
        if (IsWindowEnabled(hwnd))
            Click(w);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ----- static -----

struct StaticState {
    HBITMAP bitmap = nullptr;
    HICON icon = nullptr;
    // ---- menus: the bitmap the title named, the control's own ----
    HBITMAP titleBitmap = nullptr;
    ~StaticState()
    {
        if (titleBitmap)
            DeleteObject(titleBitmap);
    }
};

DWORD StaticType(const Window* w)
{
    return w->style & SS_TYPEMASK;
}

bool IsSurfaceStatic(const Window* w)
{
    DWORD type = StaticType(w);
    return type == SS_BITMAP || type == SS_ICON || type == SS_OWNERDRAW;
}

SIZE ImageSize(HBITMAP bitmap, HICON icon)
{
    if (bitmap) {
        BITMAP bm{};
        if (GetObject(bitmap, sizeof bm, &bm))
            return SIZE{bm.bmWidth, bm.bmHeight};
    }
    if (icon) {
        ICONINFO info{};
        if (GetIconInfo(icon, &info)) {
            BITMAP bm{};
            SIZE s{0, 0};
            if (info.hbmColor && GetObject(info.hbmColor, sizeof bm, &bm))
                s = SIZE{bm.bmWidth, bm.bmHeight};
            else if (info.hbmMask && GetObject(info.hbmMask, sizeof bm, &bm))
                s = SIZE{bm.bmWidth, bm.bmHeight / 2};
            if (info.hbmColor)
                DeleteObject(info.hbmColor);
            if (info.hbmMask)
                DeleteObject(info.hbmMask);
            return s;
        }
    }
    return SIZE{0, 0};
}

// An image static takes the image's size unless it centres the image.
void FitToImage(Window* w, StaticState* st)
{
    if (w->style & (SS_CENTERIMAGE | SS_REALSIZEIMAGE))
        return;
    SIZE s = ImageSize(st->bitmap, st->icon);
    if (s.cx > 0 && s.cy > 0)
        SetWindowPos(w->hwnd, nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PaintStatic(Window* w, HDC dc)
{
    auto* st = StateOf<StaticState>(w);
    RECT client{0, 0, w->widget->width(), w->widget->height()};
    if (StaticType(w) == SS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = (UINT)w->id;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (w->style & WS_DISABLED) ? ODS_DISABLED : 0;
        dis.hwndItem = w->hwnd;
        dis.hDC = dc;
        dis.rcItem = client;
        SelectWindowFont(w, dc);
        SendOwnerDraw(w, WM_DRAWITEM, &dis);
        return;
    }
    HWND self = w->hwnd;
    HBRUSH brush = QueryCtlColor(w, WM_CTLCOLORSTATIC, dc, COLOR_BTNTEXT, COLOR_BTNFACE);
    if (!Live(self) || !st)
        return;
    FillRect(dc, &client, brush);
    SIZE s = ImageSize(st->bitmap, st->icon);
    int x = 0, y = 0;
    if (w->style & SS_CENTERIMAGE) {
        x = (client.right - s.cx) / 2;
        y = (client.bottom - s.cy) / 2;
    }
    if (StaticType(w) == SS_BITMAP && st->bitmap) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, st->bitmap);
        BitBlt(dc, x, y, s.cx, s.cy, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    } else if (StaticType(w) == SS_ICON && st->icon) {
        DrawIconEx(dc, x, y, st->icon, s.cx, s.cy, 0, nullptr, DI_NORMAL);
    }
}

// ---- menus: a one-line text that fits is not wrapped ----
// Word wrap as the style asks, except for a text without line breaks that
// the DC measures as fitting the width: the label's own fractional layout
// would break a text sized to its measured extent.
void ApplyStaticWrap(QLabel* l, DWORD type)
{
    bool wrap = type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE;
    const QString t = l->text();
    if (wrap && !t.contains(QLatin1Char('\n')) && QFontMetrics(l->font()).horizontalAdvance(t) <= l->width())
        wrap = false;
    if (l->wordWrap() != wrap)
        l->setWordWrap(wrap);
}
// ---- end menus ----

void SyncStaticText(Window* w)
{
    if (auto* l = qobject_cast<QLabel*>(w->control)) {
        QString t = Utf16(w->text);
        if (!(w->style & SS_NOPREFIX))
            t.replace(QLatin1String("&&"), QString(QChar(0xFFFF))).remove(QLatin1Char('&')).replace(QChar(0xFFFF), QLatin1Char('&'));
        l->setText(t);
        DWORD type = StaticType(w);
        Qt::Alignment v = (w->style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
        l->setAlignment((type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) | v);
        ApplyStaticWrap(l, type);
        l->setEnabled(!(w->style & WS_DISABLED));
    }
}

void SyncStatic(Window* w)
{
    bool surface = IsSurfaceStatic(w);
    if (surface != (dynamic_cast<SurfaceWidget*>(w->control) != nullptr)) {
        if (surface) {
            InstallControl(w, new SurfaceWidget(w->widget, w->hwnd));
        } else {
            auto* l = new QLabel(w->widget);
            InstallControl(w, l);
        }
        ApplyFont(w);
    }
    if (surface)
        RedrawNow(w);
    else
        SyncStaticText(w);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    switch (message) {
    case WM_NCCREATE:
        MakeState<StaticState>(w);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
        FreeState<StaticState>(w);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CREATE: {
        // ---- menus: a picture static shows the image its title names ----
        auto* st = StateOf<StaticState>(w);
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        LPCSTR name = cs ? cs->lpszName : nullptr;
        if (st && name && (IS_INTRESOURCE(name) || name[0])) {
            if (StaticType(w) == SS_BITMAP && !st->bitmap)
                st->bitmap = st->titleBitmap = LoadBitmap(cs->hInstance, name);
            else if (StaticType(w) == SS_ICON && !st->icon)
                st->icon = LoadIcon(cs->hInstance, name);
        }
        SyncStatic(w);
        if (st && (st->bitmap || st->icon) && Live(hwnd))
            FitToImage(w, st);
        return 0;
    }
    case WM_ENABLE:
    case kRefreshStyle:
        SyncStatic(w);
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        SyncStatic(w);
        return r;
    }
    case WM_SETFONT:
        DefWindowProc(hwnd, message, wParam, lParam);
        ApplyFont(w);
        return 0;
    case WM_ERASEBKGND:
        return IsSurfaceStatic(w) ? 1 : DefWindowProc(hwnd, message, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc && IsSurfaceStatic(w))
            PaintStatic(w, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case STM_SETIMAGE:
    case STM_SETICON: {
        auto* st = StateOf<StaticState>(w);
        if (!st)
            return 0;
        HANDLE old = nullptr;
        if (message == STM_SETICON || wParam == IMAGE_ICON || wParam == IMAGE_CURSOR) {
            old = st->icon;
            st->icon = message == STM_SETICON ? (HICON)wParam : (HICON)lParam;
        } else if (wParam == IMAGE_BITMAP) {
            old = st->bitmap;
            st->bitmap = (HBITMAP)lParam;
        } else {
            return 0;
        }
        FitToImage(w, st);
        if (Live(hwnd))
            RedrawNow(w);
        return (LRESULT)old;
    }
    case STM_GETIMAGE:
    case STM_GETICON: {
        auto* st = StateOf<StaticState>(w);
        if (!st)
            return 0;
        if (message == STM_GETICON || wParam == IMAGE_ICON || wParam == IMAGE_CURSOR)
            return (LRESULT)st->icon;
        return wParam == IMAGE_BITMAP ? (LRESULT)st->bitmap : 0;
    }
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_NCHITTEST:
        return (w->style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
        if (w->style & SS_NOTIFY)
            NotifyParent(w, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (w->style & SS_NOTIFY)
            NotifyParent(w, STN_DBLCLK);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ----- edit -----

bool IsMultiLine(const Window* w)
{
    return (w->style & ES_MULTILINE) != 0;
}

// The Qt position of a byte offset: line breaks are one character there.
int QtPosition(const std::string& text, int byte, bool multiLine)
{
    QString q = Utf16(text.substr(0, (size_t)std::clamp(byte, 0, (int)text.size())));
    if (multiLine)
        q.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return (int)q.size();
}

QString DisplayText(const Window* w)
{
    QString q = Utf16(w->text);
    if (IsMultiLine(w))
        q.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return q;
}

void SyncEdit(Window* w)
{
    const int a = QtPosition(w->text, w->selStart, IsMultiLine(w));
    const int b = QtPosition(w->text, w->selEnd, IsMultiLine(w));
    if (auto* e = qobject_cast<QLineEdit*>(w->control)) {
        e->setText(Utf16(w->text));
        e->setReadOnly((w->style & ES_READONLY) != 0);
        e->setEchoMode((w->style & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
        e->setEnabled(!(w->style & WS_DISABLED));
        if (a != b)
            e->setSelection(a, b - a);
        else
            e->setCursorPosition(b);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w->control)) {
        QString t = DisplayText(w);
        if (m->toPlainText() != t)
            m->setPlainText(t);
        m->setReadOnly((w->style & ES_READONLY) != 0);
        m->setEnabled(!(w->style & WS_DISABLED));
        m->setVerticalScrollBarPolicy((w->style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        m->setHorizontalScrollBarPolicy((w->style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        m->setLineWrapMode((w->style & (ES_AUTOHSCROLL | WS_HSCROLL)) ? QPlainTextEdit::NoWrap
                                                                      : QPlainTextEdit::WidgetWidth);
        QTextCursor c = m->textCursor();
        const int n = (int)t.size();
        c.setPosition(std::min(a, n));
        c.setPosition(std::min(b, n), QTextCursor::KeepAnchor);
        m->setTextCursor(c);
        if (w->style & ES_AUTOVSCROLL)
            m->ensureCursorVisible();
    }
}

void ClampSelection(Window* w)
{
    int n = (int)w->text.size();
    w->selStart = std::clamp(w->selStart, 0, n);
    w->selEnd = std::clamp(w->selEnd, 0, n);
}

// Puts insert in place of the selection; false when the limit refuses it.
bool ReplaceSelection(Window* w, std::string insert, bool notify = true)
{
    ClampSelection(w);
    if (!IsMultiLine(w)) {
        // A single-line edit keeps the text up to the first line break.
        size_t cut = insert.find_first_of("\r\n");
        if (cut != std::string::npos)
            insert.resize(cut);
    }
    if (w->style & (ES_UPPERCASE | ES_LOWERCASE)) {
        for (size_t i = 0; i < insert.size(); ++i) {
            BYTE c = (BYTE)insert[i];
            if (IsDBCSLeadByte(c) && i + 1 < insert.size()) {
                ++i;
                continue;
            }
            if ((w->style & ES_UPPERCASE) && c >= 'a' && c <= 'z')
                insert[i] = (char)(c - 32);
            else if ((w->style & ES_LOWERCASE) && c >= 'A' && c <= 'Z')
                insert[i] = (char)(c + 32);
        }
    }
    int a = std::min(w->selStart, w->selEnd), b = std::max(w->selStart, w->selEnd);
    const size_t kept = w->text.size() - (size_t)(b - a);
    if (kept + insert.size() > (size_t)w->limit && !insert.empty()) {
        // Keep what fits, whole characters only.
        size_t room = (size_t)w->limit > kept ? (size_t)w->limit - kept : 0;
        size_t fit = 0;
        while (fit < insert.size()) {
            size_t step = (IsDBCSLeadByte((BYTE)insert[fit]) && fit + 1 < insert.size()) ? 2 : 1;
            if (insert[fit] == '\r' && fit + 1 < insert.size() && insert[fit + 1] == '\n')
                step = 2;
            if (fit + step > room)
                break;
            fit += step;
        }
        insert.resize(fit);
        if (notify)
            NotifyParent(w, EN_MAXTEXT);
        if (!Live(w->hwnd) || (insert.empty() && a == b))
            return false;
    }
    w->text = w->text.substr(0, (size_t)a) + insert + w->text.substr((size_t)b);
    w->selStart = w->selEnd = a + (int)insert.size();
    w->modified = true;
    SyncEdit(w);
    if (notify) {
        NotifyParent(w, EN_UPDATE);
        if (Live(w->hwnd))
            NotifyParent(w, EN_CHANGE);
    }
    return true;
}

// Line starts of the text (byte offsets; lines end at CR LF).
std::vector<int> LineStarts(const std::string& s)
{
    std::vector<int> starts{0};
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '\r' && s[i + 1] == '\n')
            starts.push_back((int)(i + 2));
    return starts;
}

int LineOf(const std::vector<int>& starts, int pos)
{
    auto it = std::upper_bound(starts.begin(), starts.end(), pos);
    return (int)(it - starts.begin()) - 1;
}

int LineLength(const std::string& s, const std::vector<int>& starts, int line)
{
    int begin = starts[(size_t)line];
    int end = line + 1 < (int)starts.size() ? starts[(size_t)line + 1] - 2 : (int)s.size();
    return end - begin;
}

// The byte offset at a column of a line, not inside a double-byte character.
int AtColumn(const std::string& s, const std::vector<int>& starts, int line, int column)
{
    int begin = starts[(size_t)line];
    int end = begin + LineLength(s, starts, line);
    int pos = begin;
    while (pos < end && pos - begin < column) {
        int next = NextChar(s, pos);
        if (next - begin > column)
            break;
        pos = next;
    }
    return pos;
}

void CopySelection(Window* w)
{
    ClampSelection(w);
    int a = std::min(w->selStart, w->selEnd), b = std::max(w->selStart, w->selEnd);
    if (a == b || (w->style & ES_PASSWORD))
        return;
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setText(Utf16(w->text.substr((size_t)a, (size_t)(b - a))));
}

void ScrollEdit(Window* w, int lines)
{
    if (auto* m = qobject_cast<QPlainTextEdit*>(w->control)) {
        QScrollBar* bar = m->verticalScrollBar();
        int before = bar->value();
        bar->setValue(before + lines);
        if (bar->value() != before)
            NotifyParent(w, EN_VSCROLL);
    }
}

int FirstVisibleLine(Window* w)
{
    if (auto* m = qobject_cast<QPlainTextEdit*>(w->control))
        return m->verticalScrollBar()->value();
    return 0;
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    bool readOnly = (w->style & ES_READONLY) != 0;
    bool multi = IsMultiLine(w);
    switch (message) {
    case WM_CREATE:
        w->selStart = w->selEnd = 0;
        SyncEdit(w);
        return 0;
    case WM_SETTEXT: {
        DefWindowProc(hwnd, message, wParam, lParam);
        if (!multi) {
            size_t cut = w->text.find_first_of("\r\n");
            if (cut != std::string::npos)
                w->text.resize(cut);
        }
        w->selStart = w->selEnd = 0;
        w->modified = false;
        SyncEdit(w);
        NotifyParent(w, EN_UPDATE);
        if (Live(hwnd))
            NotifyParent(w, EN_CHANGE);
        return TRUE;
    }
    case WM_SETFONT:
        DefWindowProc(hwnd, message, wParam, lParam);
        ApplyFont(w);
        return 0;
    case WM_ENABLE:
    case kRefreshStyle:
        SyncEdit(w);
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (multi) {
            code |= DLGC_WANTALLKEYS;
            if (const MSG* m = reinterpret_cast<const MSG*>(lParam)) {
                bool key = m->message == WM_KEYDOWN || m->message == WM_CHAR;
                WPARAM k = m->wParam;
                if (key && (k == VK_ESCAPE || k == VK_TAB || (k == VK_RETURN && !(w->style & ES_WANTRETURN))))
                    code &= ~DLGC_WANTALLKEYS;
            }
        }
        return code;
    }
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case WM_SETFOCUS:
        NotifyParent(w, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        NotifyParent(w, EN_KILLFOCUS);
        return 0;
    case WM_MOUSEWHEEL:
        if (multi)
            ScrollEdit(w, -3 * GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
        return 0;
    case WM_VSCROLL:
        switch (LOWORD(wParam)) {
        case SB_LINEUP: ScrollEdit(w, -1); break;
        case SB_LINEDOWN: ScrollEdit(w, 1); break;
        case SB_PAGEUP: ScrollEdit(w, -std::max(1, w->widget->height() / LineHeight(w))); break;
        case SB_PAGEDOWN: ScrollEdit(w, std::max(1, w->widget->height() / LineHeight(w))); break;
        case SB_TOP: ScrollEdit(w, -INT_MAX / 2); break;
        case SB_BOTTOM: ScrollEdit(w, INT_MAX / 2); break;
        default: break;
        }
        return 0;
    case WM_CHAR: {
        BYTE c = (BYTE)wParam;
        if (w->leadByte >= 0) {
            std::string pair{(char)w->leadByte, (char)c};
            w->leadByte = -1;
            if (!readOnly)
                ReplaceSelection(w, pair);
            return 0;
        }
        if (c == VK_BACK) {
            if (readOnly)
                return 0;
            ClampSelection(w);
            if (w->selStart == w->selEnd) {
                int p = PrevChar(w->text, w->selEnd);
                if (multi && w->selEnd >= 2 && w->text.compare((size_t)w->selEnd - 2, 2, "\r\n") == 0)
                    p = w->selEnd - 2;
                w->selStart = p;
            }
            ReplaceSelection(w, std::string());
            return 0;
        }
        if (c == '\r' && multi) {
            if (!readOnly)
                ReplaceSelection(w, "\r\n");
            return 0;
        }
        if (c == '\t' && multi) {
            if (!readOnly)
                ReplaceSelection(w, "\t");
            return 0;
        }
        if (c < 0x20)
            return 0;
        if (IsDBCSLeadByte(c)) {
            w->leadByte = c;
            return 0;
        }
        if ((w->style & ES_NUMBER) && (c < '0' || c > '9')) {
            MessageBeep(0);
            return 0;
        }
        if (!readOnly)
            ReplaceSelection(w, std::string(1, (char)c));
        return 0;
    }
    case WM_KEYDOWN: {
        ClampSelection(w);
        int n = (int)w->text.size();
        bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        int caret = w->selEnd;
        std::vector<int> starts = LineStarts(w->text);
        int line = LineOf(starts, caret);
        switch (wParam) {
        case VK_LEFT:
            caret = PrevChar(w->text, caret);
            if (multi && w->selEnd >= 2 && w->text.compare((size_t)w->selEnd - 2, 2, "\r\n") == 0)
                caret = w->selEnd - 2;
            break;
        case VK_RIGHT:
            caret = NextChar(w->text, caret);
            if (multi && w->text.compare((size_t)w->selEnd, 2, "\r\n") == 0)
                caret = w->selEnd + 2;
            break;
        case VK_HOME: caret = (multi && !control) ? starts[(size_t)line] : 0; break;
        case VK_END: caret = (multi && !control) ? starts[(size_t)line] + LineLength(w->text, starts, line) : n; break;
        case VK_UP:
        case VK_DOWN: {
            if (!multi)
                return 0;
            int target = line + (wParam == VK_UP ? -1 : 1);
            if (target < 0 || target >= (int)starts.size())
                return 0;
            caret = AtColumn(w->text, starts, target, caret - starts[(size_t)line]);
            break;
        }
        case VK_DELETE:
            if (shift) {
                ::SendMessage(hwnd, WM_CUT, 0, 0);
                return 0;
            }
            if (!readOnly) {
                if (w->selStart == w->selEnd) {
                    w->selEnd = NextChar(w->text, w->selEnd);
                    if (multi && w->text.compare((size_t)w->selStart, 2, "\r\n") == 0)
                        w->selEnd = w->selStart + 2;
                }
                ReplaceSelection(w, std::string());
            }
            return 0;
        case VK_INSERT:
            if (shift)
                ::SendMessage(hwnd, WM_PASTE, 0, 0);
            else if (control)
                ::SendMessage(hwnd, WM_COPY, 0, 0);
            return 0;
        case 'A':
            if (control) {
                w->selStart = 0;
                w->selEnd = n;
                SyncEdit(w);
            }
            return 0;
        case 'C':
            if (control)
                ::SendMessage(hwnd, WM_COPY, 0, 0);
            return 0;
        case 'V':
            if (control)
                ::SendMessage(hwnd, WM_PASTE, 0, 0);
            return 0;
        case 'X':
            if (control)
                ::SendMessage(hwnd, WM_CUT, 0, 0);
            return 0;
        default: return 0;
        }
        w->selEnd = caret;
        if (!shift)
            w->selStart = caret;
        SyncEdit(w);
        return 0;
    }
    case WM_COPY:
        CopySelection(w);
        return 0;
    case WM_CUT:
        if (readOnly)
            return 0;
        CopySelection(w);
        if (w->selStart != w->selEnd && !(w->style & ES_PASSWORD))
            ReplaceSelection(w, std::string());
        return 0;
    case WM_CLEAR:
        if (!readOnly && w->selStart != w->selEnd)
            ReplaceSelection(w, std::string());
        return 0;
    case WM_PASTE: {
        if (readOnly)
            return 0;
        QClipboard* cb = QGuiApplication::clipboard();
        if (!cb)
            return 0;
        QString t = cb->text();
        if (multi) {
            t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        }
        if (!t.isEmpty())
            ReplaceSelection(w, ToAnsi(t));
        return 0;
    }
    case EM_GETSEL:
        ClampSelection(w);
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = (DWORD)std::min(w->selStart, w->selEnd);
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = (DWORD)std::max(w->selStart, w->selEnd);
        return MAKELONG(std::min(w->selStart, w->selEnd), std::max(w->selStart, w->selEnd));
    case EM_SETSEL: {
        int n = (int)w->text.size();
        int a = (int)(INT_PTR)wParam, b = (int)lParam;
        if (a < 0) {
            w->selStart = w->selEnd = n;
        } else {
            w->selStart = std::min(a, n);
            w->selEnd = b < 0 ? n : std::min(b, n);
        }
        SyncEdit(w);
        return 0;
    }
    case EM_REPLACESEL: {
        const char* text = reinterpret_cast<const char*>(lParam);
        ReplaceSelection(w, text ? std::string(text) : std::string());
        return 0;
    }
    case EM_LIMITTEXT:
        w->limit = wParam == 0 ? 0x7FFFFFFE : (int)std::min<WPARAM>(wParam, 0x7FFFFFFE);
        return 0;
    case EM_GETLIMITTEXT:
        return w->limit;
    case EM_GETMODIFY:
        return w->modified;
    case EM_SETMODIFY:
        w->modified = wParam != 0;
        return 0;
    case EM_SETREADONLY:
        if (wParam)
            w->style |= ES_READONLY;
        else
            w->style &= ~ES_READONLY;
        SyncEdit(w);
        return TRUE;
    case EM_GETLINECOUNT:
        return multi ? (LRESULT)LineStarts(w->text).size() : 1;
    case EM_LINEFROMCHAR: {
        if (!multi)
            return 0;
        int pos = (int)(INT_PTR)wParam;
        if (pos < 0)
            pos = std::min(w->selStart, w->selEnd);
        return LineOf(LineStarts(w->text), std::clamp(pos, 0, (int)w->text.size()));
    }
    case EM_LINEINDEX: {
        std::vector<int> starts = LineStarts(w->text);
        int line = (int)(INT_PTR)wParam;
        if (line < 0)
            line = LineOf(starts, std::clamp(w->selEnd, 0, (int)w->text.size()));
        if (!multi)
            return line == 0 ? 0 : -1;
        return line < (int)starts.size() ? starts[(size_t)line] : -1;
    }
    case EM_LINELENGTH: {
        std::vector<int> starts = LineStarts(w->text);
        int pos = (int)(INT_PTR)wParam;
        if (pos < 0)
            pos = std::min(w->selStart, w->selEnd);
        int line = multi ? LineOf(starts, std::clamp(pos, 0, (int)w->text.size())) : 0;
        return multi ? LineLength(w->text, starts, line) : (LRESULT)w->text.size();
    }
    case EM_GETLINE: {
        // wParam line; lParam buffer whose first WORD holds its size. No terminator.
        char* out = reinterpret_cast<char*>(lParam);
        if (!out)
            return 0;
        WORD room = 0;
        memcpy(&room, out, sizeof room);
        std::vector<int> starts = LineStarts(w->text);
        int line = multi ? (int)wParam : 0;
        if (line < 0 || line >= (int)starts.size())
            return 0;
        int len = multi ? LineLength(w->text, starts, line) : (int)w->text.size();
        int n = std::min<int>(len, room);
        memcpy(out, w->text.data() + starts[(size_t)line], (size_t)n);
        return n;
    }
    case EM_GETFIRSTVISIBLELINE:
        return FirstVisibleLine(w);
    case EM_LINESCROLL:
        ScrollEdit(w, (int)lParam);
        return TRUE;
    case EM_SCROLL: {
        int before = FirstVisibleLine(w);
        ::SendMessage(hwnd, WM_VSCROLL, wParam, 0);
        return MAKELONG(FirstVisibleLine(w) - before, 1);
    }
    case EM_SCROLLCARET:
        if (auto* m = qobject_cast<QPlainTextEdit*>(w->control))
            m->ensureCursorVisible();
        return TRUE;
    case EM_CANUNDO:
    case EM_UNDO:
    case EM_EMPTYUNDOBUFFER:
        return FALSE;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// The WM_CTLCOLOR* message a control sends its parent before it paints,
// and the colours it paints with when the parent answers nothing.
struct ColorQuery {
    UINT message;
    int text;
    int back;
};

ColorQuery ColorQueryOf(const Window* w)
{
    switch (w->cls->kind) {
    case ControlKind::Button:
        return ColorQuery{IsPushType(ButtonType(w)) ? (UINT)WM_CTLCOLORBTN : (UINT)WM_CTLCOLORSTATIC, COLOR_BTNTEXT,
                          COLOR_BTNFACE};
    case ControlKind::Edit:
        if ((w->style & ES_READONLY) || (w->style & WS_DISABLED))
            return ColorQuery{WM_CTLCOLORSTATIC, COLOR_WINDOWTEXT, COLOR_BTNFACE};
        return ColorQuery{WM_CTLCOLOREDIT, COLOR_WINDOWTEXT, COLOR_WINDOW};
    default: return ColorQuery{WM_CTLCOLORSTATIC, COLOR_BTNTEXT, COLOR_BTNFACE};
    }
}

// Asks the parent for the control's colours and shows the brush it answers
// as the background and the DC's text colour as the text colour; a parent
// that answers nothing leaves the control's own colours.
void ApplyControlColors(Window* w, const QPalette& standard)
{
    QWidget* c = w->control;
    Window* parent = w->parent;
    if (!c || !parent || parent->destroyed)
        return;
    const ColorQuery q = ColorQueryOf(w);
    HDC dc = CreateCompatibleDC(nullptr);
    SetTextColor(dc, GetSysColor(q.text));
    SetBkColor(dc, GetSysColor(q.back));
    const HWND self = w->hwnd;
    HBRUSH answer = (HBRUSH)::SendMessage(parent->hwnd, q.message, (WPARAM)dc, (LPARAM)self);
    const COLORREF text = GetTextColor(dc);
    const COLORREF bk = GetBkColor(dc);
    const int mode = GetBkMode(dc);
    DeleteDC(dc);
    if (!Live(self))
        return;
    QPalette palette = standard;
    HBRUSH__* brush = answer ? BrushOf(answer) : nullptr;
    bool fill = false;
    if (brush && brush->style != BS_NULL) {
        const QColor back = QColor::fromRgb(RgbOf(brush->color));
        palette.setColor(QPalette::Window, back);
        palette.setColor(QPalette::Button, back);
        // An edit's text cells take the DC's background colour when opaque.
        palette.setColor(QPalette::Base, w->cls->kind == ControlKind::Edit && mode == OPAQUE
                                             ? QColor::fromRgb(RgbOf(bk))
                                             : back);
        fill = true;
    } else if (w->cls->kind == ControlKind::Edit && q.back == COLOR_BTNFACE) {
        palette.setColor(QPalette::Base, QColor::fromRgb(SysRgb(COLOR_BTNFACE))); // read-only or disabled
    }
    if (brush || text != GetSysColor(q.text)) {
        const QColor fore = QColor::fromRgb(RgbOf(text));
        palette.setColor(QPalette::WindowText, fore);
        palette.setColor(QPalette::Text, fore);
        palette.setColor(QPalette::ButtonText, fore);
    }
    // Qt paints every control of a disabled window as disabled: a control
    // under a disabled owner (a modal question's) looks as it is, and a
    // disabled one draws its text in the grey text colour, as on Windows.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = (QPalette::ColorRole)role;
        palette.setBrush(QPalette::Disabled, r, palette.brush(QPalette::Active, r));
    }
    if (w->style & WS_DISABLED) {
        const QColor grey = QColor::fromRgb(SysRgb(COLOR_GRAYTEXT));
        for (auto r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, r, grey);
    }
    if (c->autoFillBackground() != fill)
        c->setAutoFillBackground(fill);
    if (palette != c->palette())
        c->setPalette(palette);
}

// The Qt control follows the window's size.
class Follow : public QObject {
public:
    explicit Follow(QWidget* control) : QObject(control), m_control(control) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        // A replaced control (its parent already taken away) waits for deletion.
        if (e->type() == QEvent::Resize && m_control->parentWidget())
            m_control->setGeometry(0, 0, m_control->parentWidget()->width(), m_control->parentWidget()->height());
        return false;
    }

private:
    QWidget* m_control;
};

// Before each paint the parent is asked for the colours.
class Colors : public QObject {
public:
    Colors(QWidget* control, HWND hwnd) : QObject(control), m_standard(control->palette()), m_hwnd(hwnd) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !m_busy) {
            if (Window* w = Live(m_hwnd)) {
                m_busy = true;
                ApplyControlColors(w, m_standard);
                m_busy = false;
            }
        }
        return false;
    }

private:
    QPalette m_standard;
    HWND m_hwnd;
    bool m_busy = false;
};

// ---- menus: a static's wrapping follows its size and font ----
class StaticWrap : public QObject {
public:
    StaticWrap(QLabel* label, HWND hwnd) : QObject(label), m_label(label), m_hwnd(hwnd) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize || e->type() == QEvent::FontChange)
            if (Window* w = Live(m_hwnd))
                ApplyStaticWrap(m_label, StaticType(w));
        return false;
    }

private:
    QLabel* m_label;
    HWND m_hwnd;
};
// ---- end menus ----

void InstallControl(Window* w, QWidget* c)
{
    if (QWidget* old = w->control) {
        // The old widget may be inside one of its own events: free it later.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
        w->control = nullptr;
    }
    c->setFocusPolicy(Qt::NoFocus);
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    c->setGeometry(0, 0, w->widget->width(), w->widget->height());
    c->setFont(FontFromHandle(w->font));
    c->show();
    w->control = c;
    w->widget->installEventFilter(new Follow(c));
    if (!dynamic_cast<SurfaceWidget*>(c))
        c->installEventFilter(new Colors(c, w->hwnd));
    if (auto* label = qobject_cast<QLabel*>(c); label && w->cls->kind == ControlKind::Static)
        label->installEventFilter(new StaticWrap(label, w->hwnd));
}

} // namespace

void CreateControlWidget(Window* w)
{
    QWidget* c = nullptr;
    switch (w->cls->kind) {
    case ControlKind::Button: c = MakeButtonWidget(w); break;
    case ControlKind::Static:
        if (IsSurfaceStatic(w)) {
            c = new SurfaceWidget(w->widget, w->hwnd);
        } else {
            auto* l = new QLabel(w->widget);
            l->setWordWrap(true);
            c = l;
        }
        break;
    case ControlKind::Edit: {
        if (IsMultiLine(w)) {
            auto* m = new QPlainTextEdit(w->widget);
            m->setFrameShape((w->exStyle & WS_EX_CLIENTEDGE) || (w->style & WS_BORDER) ? QFrame::StyledPanel
                                                                                       : QFrame::NoFrame);
            m->setTextInteractionFlags(Qt::NoTextInteraction);
            c = m;
        } else {
            auto* e = new QLineEdit(w->widget);
            e->setFrame((w->exStyle & WS_EX_CLIENTEDGE) || (w->style & WS_BORDER));
            c = e;
        }
        break;
    }
    default: return;
    }
    InstallControl(w, c);
}

void RegisterStandardClasses()
{
    RegisterStandardClass(WC_BUTTON, CS_DBLCLKS | CS_PARENTDC, ButtonProc, 0, ControlKind::Button);
    RegisterStandardClass(WC_STATIC, CS_DBLCLKS | CS_PARENTDC, StaticProc, sizeof(void*), ControlKind::Static);
    RegisterStandardClass(WC_EDIT, CS_DBLCLKS | CS_PARENTDC, EditProc, 0, ControlKind::Edit);
    RegisterStandardClass("#32770", CS_SAVEBITS | CS_DBLCLKS, DefDlgProc, DLGWINDOWEXTRA + 2, ControlKind::Dialog);
    RegisterListClasses();
    RegisterCommonClasses();
    AddListViewClasses();
}

} // namespace winui

BOOL MakeSelfPaintedEdit(HWND hwnd)
{
    using namespace winui;
    Window* w = Live(hwnd);
    if (!w || !w->widget || !w->cls || w->cls->kind != ControlKind::Edit)
        return FALSE;
    if (!dynamic_cast<SurfaceWidget*>(w->control))
        InstallControl(w, new SurfaceWidget(w->widget, w->hwnd));
    ::InvalidateRect(hwnd, nullptr, FALSE);
    return TRUE;
}
