// Message boxes: MessageBox goes through the registered prompt; the layer's
// own box is a modal dialog made from a template built here.
#include "platform/winui/MessageBox.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Prompt.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/WinResources.h"
#include "platform/winui/WinDialog.h"

#include <QFontMetrics>
#include <QStringList>

#include <algorithm>

// Writes an extended dialog template in memory: the header here, then one entry for each call of
// Item. The order and width of every field are fixed by the format, so none may be moved or left
// out.
DialogTemplateBuilder::DialogTemplateBuilder(DWORD style, DWORD exStyle, short x, short y, short cx, short cy,
                                             const std::string& title, const std::string& faceName, WORD pointSize,
                                             WORD menuId)
{
    // The style bit announces the font fields after the title. It hangs on the same condition as
    // the block that writes them; if the two differed, a reader would take font data for items.
    if (!faceName.empty())
        style |= DS_SETFONT;
    Word(1);
    Word(0xFFFF);
    Dword(0);
    Dword(exStyle);
    Dword(style);
    // The number of items is not known yet, so its place, byte 16, is remembered and Item fills it
    // in.
    m_countOffset = m_bytes.size();
    Word(0);
    Word((WORD)x);
    Word((WORD)y);
    Word((WORD)cx);
    Word((WORD)cy);
    if (menuId) {
        // 0xFFFF says that a number follows instead of a name.
        Word(0xFFFF);
        Word(menuId);
    } else {
        Word(0); // no menu
    }
    Word(0); // class
    String(title);
    if (!faceName.empty()) {
        Word(pointSize);
        Word(400);
        // Italic and character set are single bytes, so they are not written with Word; 1 is
        // DEFAULT_CHARSET.
        m_bytes.push_back(0);
        m_bytes.push_back(1);
        String(faceName);
    }
}

DialogTemplateBuilder& DialogTemplateBuilder::Item(const std::string& className, const std::string& text, DWORD id,
                                                   DWORD style, short x, short y, short cx, short cy, DWORD exStyle)
{
    // Items must start on a 4-byte boundary. A header without menu and font and with the title "A"
    // ends at 34, so two zero bytes are added.
    Align();
    Dword(0);
    Dword(exStyle);
    Dword(style);
    Word((WORD)x);
    Word((WORD)y);
    Word((WORD)cx);
    Word((WORD)cy);
    Dword(id);
    // These three classes are written by their predefined numbers. The comparison is exact, so
    // other spellings and classes go into the template by name.
    WORD ordinal = className == "Button" ? 0x80 : className == "Edit" ? 0x81 : className == "Static" ? 0x82 : 0;
    if (ordinal) {
        Word(0xFFFF);
        Word(ordinal);
    } else {
        String(className);
    }
    String(text);
    // No creation data follows the item.
    Word(0);
    ++m_count;
    // The count in the header is renewed with every item, low byte first, so the template is
    // complete after each call and needs no closing step.
    m_bytes[m_countOffset] = (BYTE)(m_count & 0xFF);
    m_bytes[m_countOffset + 1] = (BYTE)(m_count >> 8);
    return *this;
}

// Refers to the builder's own buffer: pointers into it hold only while the builder lives and no
// further item is added.
const std::vector<BYTE>& DialogTemplateBuilder::Bytes()
{
    return m_bytes;
}

void DialogTemplateBuilder::Word(WORD v)
{
    m_bytes.push_back((BYTE)(v & 0xFF));
    m_bytes.push_back((BYTE)(v >> 8));
}

void DialogTemplateBuilder::Dword(DWORD v)
{
    Word((WORD)(v & 0xFFFF));
    Word((WORD)(v >> 16));
}

// Template strings are UTF-16 with a zero word at the end.
void DialogTemplateBuilder::String(const std::string& ansi)
{
    for (char16_t c : AnsiToWide(ansi))
        Word((WORD)c);
    Word(0);
}

void DialogTemplateBuilder::Align()
{
    while (m_bytes.size() % 4)
        m_bytes.push_back(0);
}

namespace {

struct ButtonSpec {
    int id;
    const char* text;
};

// Must differ from the button ids, since the dialog procedure finds the controls by id.
const int kIconId = 0x0014;

INT_PTR CALLBACK MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // lParam is the icon name given to DialogBoxIndirectParam, null for a box without an icon.
        if (lParam)
            ::SendDlgItemMessage(dialog, kIconId, STM_SETICON, (WPARAM)::LoadIcon(nullptr, (LPCSTR)lParam), 0);
        return TRUE;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        int id = LOWORD(wParam);
        // Escape and the close box send IDCANCEL even if there is no such button. A box with only
        // OK then answers IDOK; Yes/No and Abort/Retry/Ignore ignore it and stay open, so the
        // caller gets an answer it offered.
        if (id == IDCANCEL && !GetDlgItem(dialog, IDCANCEL)) {
            // Escape answers the only button of a box without Cancel (MB_OK).
            if (GetDlgItem(dialog, IDOK) && !GetDlgItem(dialog, IDNO))
                id = IDOK;
            else
                return TRUE;
        }
        EndDialog(dialog, id);
        return TRUE;
    }
    return FALSE;
}

} // namespace

int ShowMessageBoxWindow(HWND owner, const std::string& text, const std::string& caption, UINT type)
{
    std::vector<ButtonSpec> buttons;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{IDOK, "OK"}, {IDCANCEL, "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b"}}; break;
    case MB_YESNO: buttons = {{IDYES, "\x82\xcd\x82\xa2(&Y)"}, {IDNO, "\x82\xa2\x82\xa2\x82\xa6(&N)"}}; break;
    case MB_YESNOCANCEL:
        buttons = {{IDYES, "\x82\xcd\x82\xa2(&Y)"}, {IDNO, "\x82\xa2\x82\xa2\x82\xa6(&N)"},
                   {IDCANCEL, "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b"}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{IDABORT, "\x92\x86\x8e\x7e(&A)"}, {IDRETRY, "\x8d\xc4\x8e\x8e\x8d\x73(&R)"},
                   {IDIGNORE, "\x96\xb3\x8e\x8b(&I)"}};
        break;
    case MB_RETRYCANCEL: buttons = {{IDRETRY, "\x8d\xc4\x8e\x8e\x8d\x73(&R)"}, {IDCANCEL, "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b"}}; break;
    // MB_OK, and types not listed above, get a single OK button.
    default: buttons = {{IDOK, "OK"}}; break;
    }
    // MB_DEFBUTTON2 on a box with one button falls back to that button.
    int defIndex = (type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    LPCSTR icon = nullptr;
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: icon = IDI_HAND; break;
    case MB_ICONQUESTION: icon = IDI_QUESTION; break;
    case MB_ICONEXCLAMATION: icon = IDI_EXCLAMATION; break;
    case MB_ICONASTERISK: icon = IDI_ASTERISK; break;
    default: break;
    }
    QFontMetrics fm(winui::FontFromHandle(nullptr));
    LONG units = GetDialogBaseUnits();
    // A dialog unit is baseX / 4 pixels wide and baseY / 8 high. Both are divisors below, hence at
    // least 1.
    int baseX = std::max<int>(1, LOWORD(units)), baseY = std::max<int>(1, HIWORD(units));
    // As wide as the longest line allows, then as high as the wrapped text needs.
    QString shown = winui::FromAnsi(text);
    int textWidth = 0;
    for (const QString& line : shown.split('\n'))
        textWidth = std::max(textWidth, fm.horizontalAdvance(line));
    // With baseX 8 a line of 400 pixels gives 200 + 8 = 208 units. The limits keep short texts
    // readable and make long ones wrap.
    short textCx = (short)std::clamp(MulDiv(textWidth, 4, baseX) + 8, 60, 300);
    // Back to pixels from the limited width, so that the height is measured with the wrapping the
    // control will have; 208 units are 416 pixels.
    int wrapWidth = MulDiv(textCx, baseX, 4);
    int textHeight = fm.boundingRect(QRect(0, 0, wrapWidth, 100000), Qt::TextWordWrap, shown).height();
    short textCy = (short)std::clamp(MulDiv(textHeight, 8, baseY) + 4, 8, 400);
    // Each button takes 56 units: 50 for itself and 6 for the gap.
    short buttonsCx = (short)(buttons.size() * 56);
    // The icon stands left of the text, 32 pixels square.
    short iconCx = icon ? (short)(MulDiv(32, 4, baseX) + 8) : 0;
    short iconCy = icon ? (short)MulDiv(32, 8, baseY) : 0;
    // The button row is placed below textCy, so it must clear the icon as well as the text.
    textCy = std::max(textCy, iconCy);
    short cx = (short)std::max<int>(iconCx + textCx + 20, buttonsCx + 14);
    // The text starts at 8 and the buttons reach from textCy + 18 to textCy + 32, which leaves 8
    // units below them.
    short cy = (short)(textCy + 40);
    DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 0, cx, cy, caption);
    if (icon)
        b.Item("Static", "", (DWORD)kIconId, WS_VISIBLE | SS_ICON, 10, 8, iconCy, iconCy);
    // SS_NOPREFIX shows an ampersand in the message as it is; in the button texts it marks the
    // access key.
    b.Item("Static", text, 0xFFFF, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, (short)(10 + iconCx), 8, textCx, textCy);
    // Half of the 6-unit gap is added because the last button has no neighbour: with cx 182 and
    // three buttons, x is 7 + 3 = 10 and 10 units remain on the right.
    short x = (short)((cx - buttonsCx) / 2 + 3);
    for (size_t i = 0; i < buttons.size(); ++i) {
        DWORD style = WS_VISIBLE | WS_TABSTOP | ((int)i == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                      (i == 0 ? WS_GROUP : 0);
        b.Item("Button", buttons[i].text, (DWORD)buttons[i].id, style, (short)(x + i * 56), (short)(textCy + 18), 50, 14);
    }
    INT_PTR r = DialogBoxIndirectParam(nullptr, b.Bytes().data(), b.Bytes().size(), owner, MessageBoxProc,
                                       (LPARAM)icon);
    // A negative result means the dialog could not be run; callers then see a cancelled box, not
    // an unknown id.
    return r < 0 ? IDCANCEL : (int)r;
}

// A null text becomes an empty one, while a null caption is handed on for the prompt to deal with.
// The owner is not passed along.
int MessageBox(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    return PromptMessage(0, text ? text : "", type, caption);
}
