// The standard controls dialogs need: buttons (push, default push, check
// box, radio button, group box), static text and the single-line edit.
// Their behaviour is driven by the messages; the Qt widgets only show it.
#include "platform/winui/DcImpl.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/WindowImpl.h"

#include "platform/win32/MbcsLead.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace winui {

namespace {

constexpr UINT kRefreshStyle = WM_USER + 0x7F00;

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

void Notify(Window* w, WORD code)
{
    Window* parent = w->parent;
    if (!parent)
        return;
    HWND self = w->hwnd;
    ::SendMessage(parent->hwnd, WM_COMMAND, MAKEWPARAM((WORD)w->id, code), (LPARAM)self);
}

void ApplyFont(Window* w)
{
    if (w->control)
        w->control->setFont(FontFromHandle(w->font));
}

// ----- buttons -----

void SyncButton(Window* w)
{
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
    Notify(w, BN_CLICKED);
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
        return r;
    }
    case WM_SETFONT:
        DefWindowProc(hwnd, message, wParam, lParam);
        ApplyFont(w);
        return 0;
    case WM_ENABLE:
    case kRefreshStyle:
        SyncButton(w);
        return 0;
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
        w->pressed = true;
        SyncButton(w);
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == hwnd) {
            bool in = Inside(w, lParam);
            if (in != w->pressed) {
                w->pressed = in;
                SyncButton(w);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == hwnd) {
            bool in = Inside(w, lParam) && w->pressed;
            w->pressed = false;
            ReleaseCapture();
            if (!Live(hwnd))
                return 0;
            SyncButton(w);
            if (in)
                Click(w);
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (w->pressed) {
            w->pressed = false;
            SyncButton(w);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && type != BS_GROUPBOX) {
            w->pressed = true;
            SyncButton(w);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && w->pressed) {
            w->pressed = false;
            Click(w);
        }
        return 0;
    case WM_SETFOCUS:
        if (w->style & BS_NOTIFY)
            Notify(w, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (w->pressed) {
            w->pressed = false;
            SyncButton(w);
        }
        if (Live(hwnd) && (w->style & BS_NOTIFY))
            Notify(w, BN_KILLFOCUS);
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
        w->pressed = wParam != 0;
        SyncButton(w);
        return 0;
    case BM_SETSTYLE:
        w->style = (w->style & 0xFFFF0000u) | (DWORD)(wParam & 0xFFFF);
        SyncButton(w);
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

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    auto sync = [w] {
        if (auto* l = qobject_cast<QLabel*>(w->control)) {
            QString t = Utf16(w->text);
            if (!(w->style & SS_NOPREFIX))
                t.replace(QLatin1String("&&"), QString(QChar(0xFFFF))).remove(QLatin1Char('&')).replace(QChar(0xFFFF), QLatin1Char('&'));
            l->setText(t);
            DWORD type = w->style & SS_TYPEMASK;
            l->setAlignment((type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                            Qt::AlignTop);
            l->setEnabled(!(w->style & WS_DISABLED));
        }
    };
    switch (message) {
    case WM_CREATE:
    case WM_ENABLE:
    case kRefreshStyle:
        sync();
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        sync();
        return r;
    }
    case WM_SETFONT:
        DefWindowProc(hwnd, message, wParam, lParam);
        ApplyFont(w);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_NCHITTEST:
        return (w->style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
        if (w->style & SS_NOTIFY)
            Notify(w, STN_CLICKED);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ----- edit -----

void SyncEdit(Window* w)
{
    auto* e = qobject_cast<QLineEdit*>(w->control);
    if (!e)
        return;
    e->setText(Utf16(w->text));
    e->setReadOnly((w->style & ES_READONLY) != 0);
    e->setEchoMode((w->style & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
    e->setEnabled(!(w->style & WS_DISABLED));
    int a = (int)Utf16(w->text.substr(0, (size_t)w->selStart)).size();
    int b = (int)Utf16(w->text.substr(0, (size_t)w->selEnd)).size();
    if (a != b)
        e->setSelection(a, b - a);
    else
        e->setCursorPosition(b);
}

void ClampSelection(Window* w)
{
    int n = (int)w->text.size();
    w->selStart = std::clamp(w->selStart, 0, n);
    w->selEnd = std::clamp(w->selEnd, 0, n);
}

// Byte index of the character before / after pos (double-byte aware).
int PrevChar(const std::string& s, int pos)
{
    if (pos <= 0)
        return 0;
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

void ReplaceSelection(Window* w, const std::string& insert)
{
    ClampSelection(w);
    int a = std::min(w->selStart, w->selEnd), b = std::max(w->selStart, w->selEnd);
    std::string next = w->text.substr(0, (size_t)a) + insert + w->text.substr((size_t)b);
    if ((int)next.size() > w->limit && !insert.empty()) {
        Notify(w, EN_MAXTEXT);
        return;
    }
    w->text = std::move(next);
    w->selStart = w->selEnd = a + (int)insert.size();
    w->modified = true;
    SyncEdit(w);
    Notify(w, EN_UPDATE);
    if (Live(w->hwnd))
        Notify(w, EN_CHANGE);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(hwnd);
    if (!w)
        return 0;
    bool readOnly = (w->style & ES_READONLY) != 0;
    switch (message) {
    case WM_CREATE:
        w->selStart = w->selEnd = 0;
        SyncEdit(w);
        return 0;
    case WM_SETTEXT: {
        DefWindowProc(hwnd, message, wParam, lParam);
        w->selStart = w->selEnd = 0;
        w->modified = false;
        SyncEdit(w);
        Notify(w, EN_UPDATE);
        if (Live(hwnd))
            Notify(w, EN_CHANGE);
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
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case WM_SETFOCUS:
        Notify(w, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        Notify(w, EN_KILLFOCUS);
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
            if (w->selStart == w->selEnd)
                w->selStart = PrevChar(w->text, w->selEnd);
            ReplaceSelection(w, std::string());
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
        int caret = w->selEnd;
        switch (wParam) {
        case VK_LEFT: caret = PrevChar(w->text, caret); break;
        case VK_RIGHT: caret = NextChar(w->text, caret); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = n; break;
        case VK_DELETE:
            if (!readOnly) {
                if (w->selStart == w->selEnd)
                    w->selEnd = NextChar(w->text, w->selEnd);
                ReplaceSelection(w, std::string());
            }
            return 0;
        default: return 0;
        }
        w->selEnd = caret;
        if (!shift)
            w->selStart = caret;
        SyncEdit(w);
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
    if (c->autoFillBackground() != fill)
        c->setAutoFillBackground(fill);
    if (palette != c->palette())
        c->setPalette(palette);
}

} // namespace

void CreateControlWidget(Window* w)
{
    QWidget* c = nullptr;
    switch (w->cls->kind) {
    case ControlKind::Button: {
        DWORD type = ButtonType(w);
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
            auto* b = new QCheckBox(w->widget);
            b->setCheckable(true);
            c = b;
        } else if (IsRadioType(type)) {
            auto* b = new QRadioButton(w->widget);
            b->setAutoExclusive(false);
            c = b;
        } else if (type == BS_GROUPBOX) {
            c = new QGroupBox(w->widget);
        } else {
            c = new QPushButton(w->widget);
        }
        break;
    }
    case ControlKind::Static: {
        auto* l = new QLabel(w->widget);
        l->setWordWrap(true);
        c = l;
        break;
    }
    case ControlKind::Edit: {
        auto* e = new QLineEdit(w->widget);
        e->setFrame((w->exStyle & WS_EX_CLIENTEDGE) || (w->style & WS_BORDER));
        c = e;
        break;
    }
    default: return;
    }
    c->setFocusPolicy(Qt::NoFocus);
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    c->setGeometry(0, 0, w->widget->width(), w->widget->height());
    c->setFont(FontFromHandle(nullptr));
    c->show();
    w->control = c;
    // The Qt control follows the window's size.
    class Follow : public QObject {
    public:
        explicit Follow(QWidget* control) : QObject(control), m_control(control) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Resize)
                m_control->setGeometry(0, 0, m_control->parentWidget()->width(), m_control->parentWidget()->height());
            return false;
        }

    private:
        QWidget* m_control;
    };
    w->widget->installEventFilter(new Follow(c));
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
    c->installEventFilter(new Colors(c, w->hwnd));
}


void RegisterStandardClasses()
{
    RegisterStandardClass(WC_BUTTON, CS_DBLCLKS | CS_PARENTDC, ButtonProc, 0, ControlKind::Button);
    RegisterStandardClass(WC_STATIC, CS_PARENTDC, StaticProc, 0, ControlKind::Static);
    RegisterStandardClass(WC_EDIT, CS_DBLCLKS | CS_PARENTDC, EditProc, 0, ControlKind::Edit);
    RegisterStandardClass("#32770", CS_SAVEBITS | CS_DBLCLKS, DefDlgProc, DLGWINDOWEXTRA + 2, ControlKind::Dialog);
}

} // namespace winui
