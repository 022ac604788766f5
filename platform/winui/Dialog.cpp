/*
 * Builds and runs dialogs: an extended template's bytes are parsed into a DialogTemplate, scaled
 * from dialog units to pixels and turned into a window with its controls. Modeless callers get the
 * handle back, while modal ones go on into a message loop that runs until EndDialog sets the ended
 * flag or the window goes away. DefDlgProc offers each message to the dialog procedure first and
 * applies the defaults afterwards. IsDialogMessage turns keys into focus moves and commands, using
 * the tab, group and mnemonic searches. The DialogState attached to the window carries font, base
 * units, default button and modal result between these stages.
 */
#include "platform/winui/WinDialog.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MbcsLead.h"
#include "platform/winui/Menu.h"
#include "platform/winui/MenuDefs.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WindowImpl.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include <strings.h>

using namespace winui;

// ---------------------------------------------------------------------------
// Template parsing (DLGTEMPLATEEX, little-endian fields read one by one).

namespace {

// Controls one template may hold; far more than any dialog has.
constexpr WORD kMaxDialogItems = 1024;

// Cursor over the template bytes. A read that would pass the end returns false, and m_pos never
// exceeds m_size, which the subtraction in Bytes relies on. A failed Dword or String may already
// have moved the cursor, so the caller has to give up at the first false, as ParseDialogTemplate
// does.
class TemplateReader {
public:
    TemplateReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    bool Word(WORD& v)
    {
        if (m_pos + 2 > m_size)
            return false;
        // Joined byte by byte, so neither the alignment of the data nor the host's byte order
        // matters: 0x34 0x12 gives 0x1234.
        v = (WORD)(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return true;
    }
    bool Dword(DWORD& v)
    {
        WORD lo, hi;
        if (!Word(lo) || !Word(hi))
            return false;
        v = (DWORD)lo | ((DWORD)hi << 16);
        return true;
    }
    bool Short(short& v)
    {
        WORD w;
        if (!Word(w))
            return false;
        v = (short)w;
        return true;
    }
    bool Byte(BYTE& v)
    {
        if (m_pos + 1 > m_size)
            return false;
        v = m_data[m_pos++];
        return true;
    }
    // A 0-terminated UTF-16 string, given back in code page 932.
    bool String(std::string& out)
    {
        std::u16string s;
        for (;;) {
            WORD c;
            // A string without its terminator fails here when the data runs out.
            if (!Word(c))
                return false;
            if (c == 0)
                break;
            s.push_back((char16_t)c);
        }
        out = WideToAnsiString(s);
        return true;
    }
    // sz_Or_Ord: 0 for none, 0xFFFF and an ordinal, or a string.
    bool StringOrOrdinal(std::string& text, WORD& ordinal)
    {
        WORD first;
        // The first word is only looked at, not consumed: if it is neither 0 nor 0xFFFF it is the
        // first character, and String must read it again.
        if (m_pos + 2 > m_size)
            return false;
        first = (WORD)(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        if (first == 0) {
            m_pos += 2;
            // Nothing is written for "none", so callers pass in an empty string and a zero
            // ordinal.
            return true;
        }
        if (first == 0xFFFF) {
            m_pos += 2;
            return Word(ordinal);
        }
        return String(text);
    }
    bool Bytes(std::vector<BYTE>& out, size_t n)
    {
        // Compared with what is left rather than as m_pos + n, so a large n cannot overflow the
        // sum.
        if (n > m_size - m_pos)
            return false;
        out.assign(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return true;
    }
    // Rounds up to a multiple of 4 counted from the start of the template, not from the memory
    // address: 13 becomes 16, 16 stays. The clamp keeps m_pos within m_size when the data ends
    // inside the padding.
    void AlignDword() { m_pos = std::min(m_size, (m_pos + 3) & ~(size_t)3); }

private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Predefined class ordinals a template may use in place of a class name. An ordinal outside this
// table gives nullptr, and the parser then rejects the template.
const char* ClassOfOrdinal(WORD ordinal)
{
    switch (ordinal) {
    case 0x80: return "Button";
    case 0x81: return "Edit";
    case 0x82: return "Static";
    case 0x83: return "ListBox";
    case 0x84: return "ScrollBar";
    case 0x85: return "ComboBox";
    default: return nullptr;
    }
}

} // namespace

// Everything is read into a local and moved to out only at the end, so out keeps its old contents
// when parsing fails.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out)
{
    if (!data)
        return false;
    TemplateReader r(static_cast<const BYTE*>(data), size);
    WORD version, signature, count;
    DialogTemplate t;
    // Version 1 followed by 0xFFFF marks the extended format; a template in the older DLGTEMPLATE
    // layout is refused here.
    if (!r.Word(version) || !r.Word(signature) || version != 1 || signature != 0xFFFF)
        return false;
    if (!r.Dword(t.helpId) || !r.Dword(t.exStyle) || !r.Dword(t.style) || !r.Word(count) || !r.Short(t.x) ||
        !r.Short(t.y) || !r.Short(t.cx) || !r.Short(t.cy))
        return false;
    if (count > kMaxDialogItems)
        return false;
    WORD classOrdinal = 0;
    if (!r.StringOrOrdinal(t.menu, t.menuOrdinal) || !r.StringOrOrdinal(t.className, classOrdinal))
        return false;
    if (classOrdinal) {
        const char* name = ClassOfOrdinal(classOrdinal);
        if (!name)
            return false;
        t.className = name;
    }
    if (!r.String(t.title))
        return false;
    // The font fields are in the data only when the style says so. Reading them without it, or
    // skipping them with it, would shift all the items that follow.
    if (t.style & (DS_SETFONT | DS_SHELLFONT)) {
        t.hasFont = true;
        if (!r.Word(t.pointSize) || !r.Word(t.weight) || !r.Byte(t.italic) || !r.Byte(t.charSet) ||
            !r.String(t.faceName))
            return false;
    }
    for (WORD i = 0; i < count; ++i) {
        // Each item starts on a DWORD boundary, while the strings and creation data before it may
        // end on any byte.
        r.AlignDword();
        DialogItemTemplate item;
        if (!r.Dword(item.helpId) || !r.Dword(item.exStyle) || !r.Dword(item.style) || !r.Short(item.x) ||
            !r.Short(item.y) || !r.Short(item.cx) || !r.Short(item.cy) || !r.Dword(item.id))
            return false;
        WORD ordinal = 0;
        if (!r.StringOrOrdinal(item.className, ordinal))
            return false;
        if (ordinal) {
            const char* name = ClassOfOrdinal(ordinal);
            if (!name)
                return false;
            item.className = name;
        }
        // A leading 0 word reads as a successful "none", so an item without a class has to be
        // caught separately.
        if (item.className.empty())
            return false;
        if (!r.StringOrOrdinal(item.text, item.textOrdinal))
            return false;
        WORD extra;
        // A byte count comes before the creation data; a count of 0 is valid and leaves it empty.
        if (!r.Word(extra) || !r.Bytes(item.creationData, extra))
            return false;
        t.items.push_back(std::move(item));
    }
    out = std::move(t);
    return true;
}

// ---------------------------------------------------------------------------
// Dialog units.

namespace {

// baseX is the average width of the 52 letters, rounded to nearest: 338 pixels give 338 / 26 = 13,
// then (13 + 1) / 2 = 7 for an average of 6.5. The lower limit of 1 keeps a degenerate font from
// collapsing the layout to nothing.
void BaseUnitsOf(HFONT font, int& baseX, int& baseY)
{
    QFontMetrics fm(FontFromHandle(font));
    int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX = std::max(1, (width / 26 + 1) / 2);
    baseY = std::max(1, fm.height());
}

// Null both for a dead handle and for a live window that has no dialog state, so one test covers
// the two.
DialogState* StateOf(HWND dialog)
{
    Window* w = Live(dialog);
    return w ? w->dialog.get() : nullptr;
}

// Calls the procedure stored in the window's extra bytes. A window with too few extra bytes or no
// procedure set counts as "not handled" (0), which sends DefDlgProc on to its defaults.
INT_PTR CallDialogProc(Window* w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (w->extra.size() < DWLP_DLGPROC + sizeof(LONG_PTR))
        return 0;
    LONG_PTR p;
    memcpy(&p, w->extra.data() + DWLP_DLGPROC, sizeof p);
    DLGPROC proc = reinterpret_cast<DLGPROC>(p);
    if (!proc)
        return 0;
    // The procedure may destroy its own dialog. The count marks the Window as in use until the
    // call returns, and the guard lowers it on every way out, so w can still be touched then.
    ++w->inUse;
    struct Release {
        Window* w;
        ~Release() { --w->inUse; }
    } release{w};
    return proc(w->hwnd, message, wParam, lParam);
}

// For these messages the procedure's return value is itself the answer, such as a brush for the
// WM_CTLCOLOR range. For others a nonzero return only means "handled", and the answer lies in
// DWLP_MSGRESULT.
bool ReturnsValueDirectly(UINT message)
{
    return (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == WM_INITDIALOG ||
           message == 0x0039 /* WM_COMPAREITEM */ || message == 0x002E /* WM_VKEYTOITEM */ ||
           message == 0x002F /* WM_CHARTOITEM */ || message == 0x0037 /* WM_QUERYDRAGICON */;
}

// Searching forward from no control gives the first tab stop, or null when the dialog has none.
Window* FirstTabItem(Window* dialog)
{
    HWND h = GetNextDlgTabItem(dialog->hwnd, nullptr, FALSE);
    return Live(h);
}

// Moves the focus and selects the whole text of controls that ask for it, as edits do. The handle
// is checked again because focus handlers can destroy the control.
void FocusControl(Window* control)
{
    HWND h = control->hwnd;
    SetFocus(h);
    if (Live(h) && (::SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
        ::SendMessage(h, EM_SETSEL, 0, -1);
}

} // namespace

// Units of the font a null handle stands for, with x in the low word and y in the high word.
LONG GetDialogBaseUnits()
{
    int x, y;
    BaseUnitsOf(nullptr, x, y);
    return MAKELONG(x, y);
}

// Horizontal units are quarters of baseX and vertical ones eighths of baseY. With baseX 7 and
// baseY 16, 50 units across become 350 / 4 = 88 pixels after rounding, and 14 units down become
// 28.
BOOL MapDialogRect(HWND dialog, RECT* rect)
{
    DialogState* d = StateOf(dialog);
    if (!d || !rect)
        return FALSE;
    rect->left = MulDiv(rect->left, d->baseX, 4);
    rect->right = MulDiv(rect->right, d->baseX, 4);
    rect->top = MulDiv(rect->top, d->baseY, 8);
    rect->bottom = MulDiv(rect->bottom, d->baseY, 8);
    return TRUE;
}

// ---------------------------------------------------------------------------
// DefDlgProc.

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Live(dialog);
    if (!w)
        return 0;
    // Cleared before each call, so a procedure that returns TRUE without setting a result yields 0
    // instead of the value left by an earlier message.
    if (w->extra.size() >= DWLP_MSGRESULT + sizeof(LONG_PTR))
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, 0);
    INT_PTR handled = CallDialogProc(w, message, wParam, lParam);
    // The procedure may have destroyed the dialog; nothing below may touch w or its state in that
    // case.
    if (!Live(dialog))
        return handled;
    if (handled) {
        if (ReturnsValueDirectly(message))
            return handled;
        return GetWindowLongPtr(dialog, DWLP_MSGRESULT);
    }
    DialogState* d = w->dialog.get();
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_ERASEBKGND: {
        // The dialog procedure may give the background brush (WM_CTLCOLORDLG).
        RECT rc{0, 0, w->widget->width(), w->widget->height()};
        HBRUSH brush = (HBRUSH)::SendMessage(dialog, WM_CTLCOLORDLG, wParam, (LPARAM)dialog);
        // With a null brush the button face colour is used. The same goes when the dialog died
        // while answering, as the brush it gave may have gone with it.
        if (!brush || !Live(dialog))
            brush = GetSysColorBrush(COLOR_BTNFACE);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
        return 1;
    }
    // Closing does not destroy the dialog. It is turned into a Cancel command for the procedure to
    // act on, posted even when there is no Cancel button; a disabled one blocks the close with a
    // beep.
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
            ::PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
        else
            MessageBeep(0);
        return 0;
    }
    case DM_GETDEFID:
        return d ? MAKELONG(d->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID: {
        if (!d)
            return FALSE;
        // The new id is stored before any style changes, so a DM_GETDEFID sent meanwhile already
        // sees it. The old button loses the default look and the new one gains it only if each
        // reports itself as the matching kind of push button, which leaves other controls with
        // that id alone.
        WORD old = d->defId;
        d->defId = (WORD)wParam;
        HWND oldButton = GetDlgItem(dialog, old);
        if (oldButton && old != d->defId &&
            (::SendMessage(oldButton, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
            ::SendMessage(oldButton, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        HWND newButton = GetDlgItem(dialog, d->defId);
        if (newButton && (::SendMessage(newButton, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
            ::SendMessage(newButton, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        return TRUE;
    }
    case WM_NEXTDLGCTL: {
        // With lParam set, wParam is the handle to focus; otherwise it is a direction, nonzero
        // meaning backwards from the current focus.
        Window* target = lParam ? Live(reinterpret_cast<HWND>(wParam))
                                : Live(GetNextDlgTabItem(dialog, GetFocus(), wParam != 0));
        if (target)
            FocusControl(target);
        return 0;
    }
    case WM_SETFOCUS:
        // Coming back to the dialog restores the remembered control if it is still alive and
        // inside; otherwise the first tab stop takes the focus.
        if (d && Live(d->lastFocus) && IsChild(dialog, d->lastFocus))
            SetFocus(d->lastFocus);
        else if (Window* first = FirstTabItem(w))
            FocusControl(first);
        return 0;
    case WM_GETFONT:
        return d ? (LRESULT)d->font : 0;
    default:
        return DefWindowProc(dialog, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Creation.

namespace {

// Creates the window hidden, attaches state and procedure, adds menu and controls, then sends
// WM_INITDIALOG. Creating controls and initialising can run code that destroys the dialog, hence
// the repeated Live checks before w or d is used. Returns null if the dialog did not survive.
HWND CreateFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM initParam,
                        bool modal)
{
    if (!EnsureUiHooks())
        return nullptr;
    HFONT font = nullptr;
    bool ownsFont = false;
    if (t.hasFont) {
        font = CreateDialogFont(t.faceName, t.pointSize, t.weight, t.italic != 0);
        // Only a font made here may be deleted with the dialog; the default GUI font is shared.
        ownsFont = true;
    } else {
        font = GetDefaultGuiFont();
    }
    int baseX, baseY;
    // Measured with the dialog's own font, so the layout scales with the text it holds.
    BaseUnitsOf(font, baseX, baseY);
    auto px = [&](int v) { return MulDiv(v, baseX, 4); };
    auto py = [&](int v) { return MulDiv(v, baseY, 8); };

    DWORD style = t.style;
    // A DS_CONTROL dialog is a page inside another window, so it must be a child and cannot have a
    // popup's frame parts.
    if (style & DS_CONTROL) {
        style |= WS_CHILD;
        style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU);
    }
    int x = px(t.x), y = py(t.y), cx = px(t.cx), cy = py(t.cy);
    if (!(style & WS_CHILD)) {
        if (Window* owner = Live(parent)) {
            // Positions of a popup count from the owner's client origin and need converting to the
            // screen, unless the template gives absolute ones. A child's position is already
            // relative to its parent.
            if (!(style & DS_ABSALIGN)) {
                POINT p{0, 0};
                ClientToScreen(owner->hwnd, &p);
                x += p.x;
                y += p.y;
            }
        }
        // Overrides the position worked out above. An owner at x 100 and 800 wide with a dialog
        // 300 wide gives 100 + (800 - 300) / 2 = 350. The fixed size serves only when there is
        // neither an owner nor a screen.
        if (style & DS_CENTER) {
            QRect area(0, 0, 1024, 768);
            if (Window* owner = Live(parent))
                area = QRect(owner->widget->mapToGlobal(QPoint(0, 0)), owner->widget->size());
            else if (QScreen* s = QGuiApplication::primaryScreen())
                area = s->geometry();
            x = area.x() + (area.width() - cx) / 2;
            y = area.y() + (area.height() - cy) / 2;
        }
    }
    std::string className = t.className.empty() ? "#32770" : t.className;
    // WS_VISIBLE is held back so the dialog does not appear before its controls exist.
    HWND dialog = CreateWindowEx(t.exStyle, className.c_str(), t.title.c_str(), style & ~WS_VISIBLE, x, y, cx, cy,
                                 parent, nullptr, instance, nullptr);
    Window* w = Live(dialog);
    if (!w) {
        // No DialogState has taken over the font yet, so it must be released here.
        if (ownsFont)
            DeleteObject(font);
        return nullptr;
    }
    // The state exists only after CreateWindowEx returns, so a message handled during creation
    // finds no dialog state. DefDlgProc therefore tests d before using it.
    w->dialog = std::make_unique<DialogState>();
    DialogState* d = w->dialog.get();
    d->modal = modal;
    d->font = font;
    d->ownsFont = ownsFont;
    d->baseX = baseX;
    d->baseY = baseY;
    w->font = font;
    if (w->extra.size() >= DWLP_DLGPROC + sizeof(LONG_PTR))
        SetWindowLongPtr(dialog, DWLP_DLGPROC, (LONG_PTR)proc);
    // The template's menu becomes the menu bar. The bar lies inside the
    // client area here, so the dialog grows by its height and the controls
    // move below it, as under a bar in the frame.
    int barHeight = 0;
    if (!(style & WS_CHILD) && (t.menuOrdinal || !t.menu.empty())) {
        HMENU menu = LoadMenu(instance, t.menuOrdinal ? MAKEINTRESOURCE(t.menuOrdinal) : t.menu.c_str());
        // A menu that was attached is recorded in the state; one that could not be attached has no
        // owner and is destroyed at once.
        if (menu && SetMenu(dialog, menu)) {
            d->ownedMenu = menu;
            barHeight = winui::MenuBarHeight(dialog);
            if (barHeight > 0)
                SetWindowPos(dialog, nullptr, 0, 0, cx, cy + barHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (menu) {
            DestroyMenu(menu);
        }
    }
    bool defFound = false;
    for (const DialogItemTemplate& item : t.items) {
        std::string text = item.text;
        // The text may be a resource ordinal, which travels inside the pointer value instead of
        // pointing at characters.
        LPCSTR name = item.textOrdinal ? MAKEINTRESOURCE(item.textOrdinal) : text.c_str();
        // The id is passed in the menu argument, cut to 16 bits: 0xFFFFFFFF arrives as 0xFFFF.
        HWND c = CreateWindowEx(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(), name,
                                item.style | WS_CHILD, px(item.x), py(item.y) + barHeight, px(item.cx), py(item.cy),
                                dialog,
                                (HMENU)(UINT_PTR)(WORD)item.id, instance, nullptr);
        if (!Live(dialog))
            return nullptr;
        if (!c) {
            // DS_NOFAILCREATE accepts a dialog with missing controls; without it a single failure
            // takes down the whole dialog.
            if (t.style & DS_NOFAILCREATE)
                continue;
            DestroyWindow(dialog);
            return nullptr;
        }
        ::SendMessage(c, WM_SETFONT, (WPARAM)font, FALSE);
        // The first default push button in template order supplies the id that Enter presses;
        // later ones do not replace it.
        if (!defFound && strcasecmp(item.className.c_str(), "Button") == 0 &&
            (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            d->defId = (WORD)item.id;
            defFound = true;
        }
    }
    Window* first = FirstTabItem(w);
    LRESULT focus = Send(w, WM_INITDIALOG, (WPARAM)(first ? first->hwnd : nullptr), initParam);
    if (!Live(dialog))
        return nullptr;
    if (focus && !d->ended) {
        // Looked up again, since the procedure may have hidden, disabled or added controls during
        // WM_INITDIALOG.
        Window* target = FirstTabItem(w);
        if (target)
            FocusControl(target);
    }
    // Modal dialogs are left hidden for RunModalDialog to show. One that was ended during
    // WM_INITDIALOG is not shown at all.
    if (Live(dialog) && (t.style & WS_VISIBLE) && !d->ended && !modal)
        ShowWindow(dialog, SW_SHOWNORMAL);
    return Live(dialog) ? dialog : nullptr;
}

} // namespace

HWND CreateDialogIndirectParam(HINSTANCE instance, const void* templ, size_t size, HWND parent, DLGPROC proc,
                               LPARAM initParam)
{
    DialogTemplate t;
    if (!ParseDialogTemplate(templ, size, t)) {
        SetLastError(1812); // ERROR_RESOURCE_DATA_NOT_FOUND
        return nullptr;
    }
    return CreateFromTemplate(instance, t, parent, proc, initParam, false);
}

// Runs the loop, destroys the dialog and returns the value given to EndDialog, or -1 if the loop
// stopped for another reason.
INT_PTR RunModalDialog(HWND dialog)
{
    Window* w = Live(dialog);
    if (!w || !w->dialog)
        return -1;
    DialogState* d = w->dialog.get();
    d->modal = true;
    ++w->inUse; // kept until the loop ends, even when destroyed meanwhile
    // EndDialog may already have been called during WM_INITDIALOG. The dialog then never appears
    // and the loop is skipped, but its result is still returned.
    if (!d->ended) {
        Window* owner = w->owner;
        // Only an owner that was enabled is disabled and remembered. One already disabled, for
        // instance by another dialog, must not be enabled when this one closes.
        if (owner && IsWindowEnabled(owner->hwnd)) {
            EnableWindow(owner->hwnd, FALSE);
            d->disabledOwner = owner->hwnd;
        }
        ShowWindow(dialog, SW_SHOWNORMAL);
        SetActiveWindow(dialog);
    }
    for (int guard = 0; !d->ended && !w->destroyed; ++guard) {
        MSG msg;
        BOOL r = GetMessage(&msg, nullptr, 0, 0);
        if (r == 0) {
            // The quit message has been taken out of the queue, so it is posted again for the
            // outer loops to end as well.
            PostQuitMessage((int)msg.wParam);
            break;
        }
        if (r == -1)
            break;
        PreTranslateHook pre = GetPreTranslateHook();
        // The hook sees the message before any dialog key handling; true means it has been dealt
        // with.
        if (pre && pre(&msg))
            continue;
        // The hook may have destroyed the dialog; the message is then dispatched in the ordinary
        // way.
        if (w->destroyed || !IsDialogMessage(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // Taken before DestroyWindow, because d belongs to the window.
    INT_PTR result = d->ended ? d->result : -1;
    if (!w->destroyed) {
        // EndDialog normally enables the owner and clears this field, so the branch serves loops
        // that stopped without it, such as on a quit message. The owner is enabled before the
        // dialog is destroyed so that it can take the activation.
        if (Window* o = Live(d->disabledOwner)) {
            d->disabledOwner = nullptr;
            EnableWindow(o->hwnd, TRUE);
            SetActiveWindow(o->hwnd);
        }
        DestroyWindow(dialog);
    }
    // The count has to drop before the clean-up so that it no longer holds this window back.
    // Neither w nor d may be used afterwards.
    --w->inUse;
    FreeDestroyedWindows();
    return result;
}

INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const void* templ, size_t size, HWND parent, DLGPROC proc,
                               LPARAM initParam)
{
    DialogTemplate t;
    if (!ParseDialogTemplate(templ, size, t))
        return -1;
    // A control or page may be passed as parent; its top-level window is used so that disabling
    // the owner blocks all of it.
    if (Window* p = Live(parent))
        parent = TopLevelOf(p)->hwnd;
    HWND dialog = CreateFromTemplate(instance, t, parent, proc, initParam, true);
    if (!dialog)
        return -1;
    return RunModalDialog(dialog);
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam)
{
    const void* data = nullptr;
    size_t size = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND); // a look-up that fails without saying why
    if (!FindDialogTemplate(instance, templateName, &data, &size))
        return nullptr;
    return CreateDialogIndirectParam(instance, data, size, parent, proc, initParam);
}

// -1 covers a failed look-up, parse or creation and a loop that stopped early, so a procedure that
// ends its dialog with -1 cannot be told apart from these.
INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam)
{
    const void* data = nullptr;
    size_t size = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    if (!FindDialogTemplate(instance, templateName, &data, &size))
        return -1;
    return DialogBoxIndirectParam(instance, data, size, parent, proc, initParam);
}

// Only marks the dialog as ended and hides it. RunModalDialog destroys a modal one when its loop
// sees the flag; a modeless one stays until someone destroys it.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    Window* w = Live(dialog);
    if (!w || !w->dialog)
        return FALSE;
    DialogState* d = w->dialog.get();
    d->ended = true;
    d->result = result;
    // The owner is enabled before the dialog is hidden, since a disabled window cannot take over
    // the activation.
    if (Window* o = Live(d->disabledOwner)) {
        d->disabledOwner = nullptr;
        EnableWindow(o->hwnd, TRUE);
    }
    if (d->modal || (w->style & WS_VISIBLE))
        ShowWindow(dialog, SW_HIDE);
    ::PostMessage(dialog, WM_NULL, 0, 0); // wakes a loop waiting for input
    return TRUE;
}

// ---------------------------------------------------------------------------
// Navigation.

namespace {

// Tests the control's own style bits only. The walks below cover hidden or disabled containers by
// not entering them.
bool Usable(const Window* c)
{
    return (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED);
}

// Collects tab stops depth first, so the order of children is the tab order. A control-parent
// container is replaced by its contents and is never a stop itself. The depth limit bounds the
// recursion.
void TabItems(Window* parent, std::vector<Window*>& out, int depth)
{
    if (depth > 32)
        return;
    for (Window* c : parent->children) {
        if (!Usable(c) || c->destroying)
            continue;
        if (c->exStyle & WS_EX_CONTROLPARENT)
            TabItems(c, out, depth + 1);
        else if (c->style & WS_TABSTOP)
            out.push_back(c);
    }
}

// The upper-case mnemonic of a label ("はい(&Y)" gives 'Y'); 0 for none.
// "&&" is a plain '&'; double-byte characters are stepped over.
BYTE MnemonicOf(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        BYTE c = (BYTE)text[i];
        // The second byte belongs to the same character and must not be examined as one of its
        // own.
        if (IsDBCSLeadByte(c) && i + 1 < text.size()) {
            ++i;
            continue;
        }
        if (c != '&' || i + 1 >= text.size())
            continue;
        BYTE next = (BYTE)text[i + 1];
        if (next == '&') {
            ++i;
            continue;
        }
        // "&Save" gives 'S' and "A && &B" gives 'B'. The first single '&' decides, and one
        // standing before a double-byte character gives 0.
        return IsDBCSLeadByte(next) ? 0 : (BYTE)toupper(next);
    }
    return 0;
}

// Other controls, such as edits, hold content in which '&' means nothing special, as does a label
// with SS_NOPREFIX.
bool HasMnemonicText(const Window* c)
{
    if (!c->cls)
        return false;
    if (c->cls->kind == ControlKind::Button)
        return true;
    return c->cls->kind == ControlKind::Static && !(c->style & SS_NOPREFIX);
}

// Usable buttons and labels under parent (pages included) in tab order.
void MnemonicItems(Window* parent, std::vector<Window*>& out, int depth)
{
    if (depth > 32)
        return;
    for (Window* c : parent->children) {
        if (!Usable(c) || c->destroying)
            continue;
        // WS_TABSTOP is not required here, unlike in TabItems, because labels normally lack it.
        if (c->exStyle & WS_EX_CONTROLPARENT)
            MnemonicItems(c, out, depth + 1);
        else if (HasMnemonicText(c))
            out.push_back(c);
    }
}

// Presses the control whose label has key as its mnemonic: a button is
// focused and clicked, a label moves the focus to the tab stop after it.
// Several controls with the same mnemonic take the focus in turn and none
// is pressed. False when no control has it.
bool PressMnemonic(Window* dialog, WPARAM key)
{
    // Upper-cased like the result of MnemonicOf, so 's' finds "&Save". Keys from 0x80 up become 0
    // and match nothing.
    BYTE wanted = key < 0x80 ? (BYTE)toupper((int)key) : 0;
    if (!wanted)
        return false;
    std::vector<Window*> items;
    MnemonicItems(dialog, items, 0);
    std::vector<Window*> matches;
    for (Window* c : items)
        if (MnemonicOf(c->text) == wanted)
            matches.push_back(c);
    if (matches.empty())
        return false;
    HWND self = dialog->hwnd;
    if (matches.size() > 1) {
        Window* focus = Live(GetFocus());
        auto it = std::find(matches.begin(), matches.end(), focus);
        // With matches A, B and C, focus on B moves to C, and focus on C or outside the three
        // moves to A.
        Window* next = it == matches.end() || it + 1 == matches.end() ? matches.front() : *(it + 1);
        FocusControl(next);
        return true;
    }
    Window* target = matches.front();
    // A group box is a Button by class but acts as a label, so it is told apart by its style.
    if (target->cls->kind == ControlKind::Static || (target->style & BS_TYPEMASK) == BS_GROUPBOX) {
        // A label hands the focus to the control that follows it.
        Window* after = nullptr;
        bool passed = false;
        for (Window* c : target->parent ? target->parent->children : std::vector<Window*>{}) {
            if (c == target) {
                passed = true;
                continue;
            }
            if (passed && Usable(c) && (c->style & WS_TABSTOP)) {
                after = c;
                break;
            }
        }
        if (after)
            FocusControl(after);
        // The key counts as used even when no tab stop follows the label among its siblings.
        return true;
    }
    // Handles are kept because focus handlers may destroy the dialog or the button, and the Window
    // pointers cannot be relied on after that.
    HWND button = target->hwnd;
    FocusControl(target);
    if (Live(self) && Live(button))
        ::SendMessage(button, BM_CLICK, 0, 0);
    return true;
}

} // namespace

// Steps through the list built by TabItems and wraps at both ends. Without any tab stop the given
// control comes back unchanged; a null or dead control starts at the first item, or the last when
// going backwards.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    Window* d = Live(dialog);
    if (!d)
        return nullptr;
    std::vector<Window*> items;
    TabItems(d, items, 0);
    if (items.empty())
        return control;
    Window* c = Live(control);
    // A control that is not a tab stop counts from the tab stop before it.
    auto it = std::find(items.begin(), items.end(), c);
    if (it == items.end()) {
        if (!c)
            return previous ? items.back()->hwnd : items.front()->hwnd;
        // Lists all controls in the same order as TabItems, hidden ones included, to find the last
        // tab stop in front of c. With tab stops A and B and a label between them, next from the
        // label finds A and so gives B.
        std::vector<Window*> all;
        std::function<void(Window*)> walk = [&](Window* p) {
            for (Window* k : p->children) {
                all.push_back(k);
                if (k->exStyle & WS_EX_CONTROLPARENT)
                    walk(k);
            }
        };
        walk(d);
        auto pos = std::find(all.begin(), all.end(), c);
        Window* after = nullptr;
        for (auto p = all.begin(); p != pos && p != all.end(); ++p)
            if (std::find(items.begin(), items.end(), *p) != items.end())
                after = *p;
        if (!after)
            return previous ? items.back()->hwnd : items.front()->hwnd;
        it = std::find(items.begin(), items.end(), after);
        if (previous)
            return it == items.begin() ? items.back()->hwnd : (*(it - 1))->hwnd;
        return it + 1 == items.end() ? items.front()->hwnd : (*(it + 1))->hwnd;
    }
    if (previous)
        return it == items.begin() ? items.back()->hwnd : (*(it - 1))->hwnd;
    return it + 1 == items.end() ? items.front()->hwnd : (*(it + 1))->hwnd;
}

// Circles through the siblings of control that share its group, skipping hidden and disabled ones.
// Containers are not entered.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    Window* c = Live(control);
    if (!Live(dialog) || !c || !c->parent)
        return nullptr;
    const auto& sib = c->parent->children;
    auto it = std::find(sib.begin(), sib.end(), c);
    if (it == sib.end())
        return nullptr;
    // The group runs from a WS_GROUP control to the next one.
    size_t index = (size_t)(it - sib.begin());
    size_t start = index;
    // Without a WS_GROUP control on either side, the group reaches to the first or last sibling.
    while (start > 0 && !(sib[start]->style & WS_GROUP))
        --start;
    size_t end = index + 1;
    while (end < sib.size() && !(sib[end]->style & WS_GROUP))
        ++end;
    size_t n = end - start;
    for (size_t step = 1; step < n; ++step) {
        // Adding n keeps the unsigned value from dropping below zero. For a group of 4 starting at
        // 2, previous from index 2 gives 2 + (0 + 4 - 1) % 4 = 5, and next from index 5 gives 2 +
        // (3 + 1) % 4 = 2.
        size_t i = previous ? start + (index - start + n - step) % n : start + (index - start + step) % n;
        if (Usable(sib[i]))
            return sib[i]->hwnd;
    }
    // No other usable member: the caller gets its own control back and leaves the focus where it
    // is.
    return control;
}

// TRUE means the message is finished, either used as a dialog key or already dispatched here, so
// the caller must not dispatch it again. FALSE is returned only when the message does not belong
// to this dialog.
BOOL IsDialogMessage(HWND dialog, MSG* msg)
{
    Window* d = Live(dialog);
    if (!d || !msg || !msg->hwnd)
        return FALSE;
    // A control-parent child dialog (a page) navigates within its dialog.
    for (int depth = 0; d->parent && (d->style & WS_CHILD) && (d->exStyle & WS_EX_CONTROLPARENT) && depth < 32; ++depth)
        d = d->parent;
    dialog = d->hwnd;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))
        return FALSE;
    HWND target = msg->hwnd;
    auto dispatch = [msg] {
        TranslateMessage(msg);
        DispatchMessage(msg);
        return TRUE;
    };
    // Alt and a mnemonic key press the control it names.
    if (msg->message == WM_SYSCHAR && PressMnemonic(d, msg->wParam))
        return TRUE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR)
        return dispatch();
    // The message itself goes along, so the control can decide about this particular key.
    LRESULT code = ::SendMessage(target, WM_GETDLGCODE, msg->wParam, (LPARAM)msg);
    // Answering may have destroyed the target or the dialog, which leaves nobody to receive the
    // message.
    if (!Live(dialog) || !Live(target))
        return TRUE;
    if (code & DLGC_WANTALLKEYS)
        return dispatch();
    if (msg->message == WM_CHAR) {
        WPARAM c = msg->wParam;
        if (c == '\t' && !(code & DLGC_WANTTAB))
            return TRUE;
        // Enter and Escape take effect on WM_KEYDOWN, and so does Tab above. Their characters are
        // swallowed so that no control reacts to the same key a second time.
        if (c == '\r' || c == 0x1B)
            return TRUE;
        // The key alone, where the focused control takes no characters.
        if (!(code & DLGC_WANTCHARS) && c > ' ' && PressMnemonic(d, c))
            return TRUE;
        return dispatch();
    }
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    switch (msg->wParam) {
    case VK_TAB: {
        if (code & DLGC_WANTTAB)
            return dispatch();
        // Ctrl+Tab is not a focus move here and goes to the focused control.
        if (GetKeyState(VK_CONTROL) & 0x8000)
            return dispatch();
        HWND next = GetNextDlgTabItem(dialog, GetFocus(), shift);
        if (Window* n = Live(next))
            FocusControl(n);
        return TRUE;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        if (code & DLGC_WANTARROWS)
            return dispatch();
        HWND focus = GetFocus();
        if (!focus || !IsChild(dialog, focus))
            return dispatch();
        bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
        HWND next = GetNextDlgGroupItem(dialog, focus, back);
        if (next && next != focus) {
            SetFocus(next);
            Window* n = Live(next);
            // Among auto radio buttons the selection follows the focus, so the newly focused one
            // is also clicked. Other controls only receive the focus.
            if (n && n->cls->kind == ControlKind::Button && (n->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                ::SendMessage(next, BM_CLICK, 0, 0);
        }
        return TRUE;
    }
    case VK_RETURN: {
        HWND focus = GetFocus();
        WORD id;
        LRESULT focusCode = focus ? ::SendMessage(focus, WM_GETDLGCODE, 0, 0) : 0;
        // A focused push button is pressed by Enter even when another button is the default.
        if (focus && IsChild(dialog, focus) && (focusCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            id = (WORD)GetDlgCtrlID(focus);
        } else {
            LRESULT def = ::SendMessage(dialog, DM_GETDEFID, 0, 0);
            // DC_HASDEFID in the high word tells a real id from a plain 0 answer; without it Enter
            // stands for IDOK.
            id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : (WORD)IDOK;
        }
        HWND button = GetDlgItem(dialog, id);
        // A disabled button blocks the command with a beep. A missing one does not: the procedure
        // still gets the command, with a null handle.
        if (button && !IsWindowEnabled(button)) {
            MessageBeep(0);
            return TRUE;
        }
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
        return TRUE;
    }
    // Escape follows the same rule as Enter but always means IDCANCEL, whichever control has the
    // focus.
    case VK_ESCAPE: {
        HWND button = GetDlgItem(dialog, IDCANCEL);
        if (button && !IsWindowEnabled(button)) {
            MessageBeep(0);
            return TRUE;
        }
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)button);
        return TRUE;
    }
    default:
        return dispatch();
    }
}
