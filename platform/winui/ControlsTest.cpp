// Each control sends the notifications its parent handles, driven by
// synthetic input; owner-draw and self-painted controls are checked on
// their grabbed pixels (PNGs under the build folder).
#include "platform/winui/CommCtrl.h"

#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using winui::test::Click;
using winui::test::Grab;
using winui::test::GrabPath;
using winui::test::Key;
using winui::test::MouseDown;
using winui::test::MouseMove;
using winui::test::MouseUp;
using winui::test::PumpAll;
using winui::test::Type;

namespace {

// CP932 text.
const char kNihon[] = "\x93\xFA\x96\x7B";         // 日本
const char kHint[] = "\x83\x71\x83\x93\x83\x67";   // ヒント
const char kKatakana[] = "\xB6\xC5";              // ｶﾅ (half-width)

struct Note {
    UINT message;
    int id;
    UINT code;
};

struct Drawn {
    UINT type;
    UINT id;
    UINT item;
    UINT action;
    UINT state;
    ULONG_PTR data;
};

std::vector<Note> g_notes;
std::vector<Drawn> g_drawn;
UINT g_measureHeight = 0;
bool g_refuseChanging = false;
bool g_refuseDelta = false;
NMUPDOWN g_lastDelta{};
SYSTEMTIME g_lastDate{};
HBRUSH g_listBrush = nullptr;

COLORREF StateColor(UINT state)
{
    if (state & ODS_DISABLED)
        return RGB(128, 128, 128);
    return (state & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 0, 255);
}

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        g_notes.push_back({message, LOWORD(wParam), HIWORD(wParam)});
        return 0;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        g_notes.push_back({message, (int)hdr->idFrom, hdr->code});
        if (hdr->code == TCN_SELCHANGING)
            return g_refuseChanging;
        if (hdr->code == UDN_DELTAPOS) {
            g_lastDelta = *reinterpret_cast<NMUPDOWN*>(lParam);
            return g_refuseDelta;
        }
        if (hdr->code == DTN_DATETIMECHANGE)
            g_lastDate = reinterpret_cast<NMDATETIMECHANGE*>(lParam)->st;
        if (hdr->code == TTN_GETDISPINFO) {
            auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
            strcpy(info->szText, "callback");
        }
        return 0;
    }
    case WM_VSCROLL:
        g_notes.push_back({message, GetDlgCtrlID((HWND)lParam), LOWORD(wParam)});
        return 0;
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        g_drawn.push_back({dis->CtlType, dis->CtlID, dis->itemID, dis->itemAction, dis->itemState, dis->itemData});
        HBRUSH b = CreateSolidBrush(StateColor(dis->itemState));
        FillRect(dis->hDC, &dis->rcItem, b);
        DeleteObject(b);
        return TRUE;
    }
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        g_notes.push_back({message, (int)mis->CtlID, mis->CtlType});
        if (g_measureHeight)
            mis->itemHeight = g_measureHeight;
        return TRUE;
    }
    case WM_CTLCOLORLISTBOX:
        if (g_listBrush)
            return (LRESULT)g_listBrush;
        break;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void SendQtMouse(HWND hwnd, QEvent::Type type, int x, int y, Qt::MouseButtons buttons)
{
    QWidget* w = winui::WidgetOf(hwnd);
    ASSERT_NE(w, nullptr);
    QPointF local(x, y);
    QMouseEvent e(type, local, local, w->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void DoubleClick(HWND hwnd, int x, int y)
{
    SendQtMouse(hwnd, QEvent::MouseButtonPress, x, y, Qt::LeftButton);
    SendQtMouse(hwnd, QEvent::MouseButtonRelease, x, y, Qt::NoButton);
    SendQtMouse(hwnd, QEvent::MouseButtonDblClick, x, y, Qt::LeftButton);
    SendQtMouse(hwnd, QEvent::MouseButtonRelease, x, y, Qt::NoButton);
}

void Wheel(HWND hwnd, int delta)
{
    QWidget* w = winui::WidgetOf(hwnd);
    ASSERT_NE(w, nullptr);
    QPointF local(2, 2);
    QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

QImage Pixels(HWND hwnd, const std::string& name)
{
    EXPECT_TRUE(Grab(hwnd, GrabPath(name)));
    QWidget* w = winui::WidgetOf(hwnd);
    return w ? w->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

COLORREF At(const QImage& image, int x, int y)
{
    QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

int Count(UINT message, UINT code, int id = -1)
{
    int n = 0;
    for (const Note& note : g_notes)
        if (note.message == message && note.code == code && (id < 0 || note.id == id))
            ++n;
    return n;
}

// The codes of the notifications of one message, in order.
std::vector<UINT> Codes(UINT message)
{
    std::vector<UINT> out;
    for (const Note& note : g_notes)
        if (note.message == message)
            out.push_back(note.code);
    return out;
}

class ControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ParentProc;
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "ControlsTestParent";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        m_baseline = winui::LiveWindowCount();
        g_notes.clear();
        g_drawn.clear();
        g_measureHeight = 0;
        g_refuseChanging = g_refuseDelta = false;
        m_parent = CreateWindowEx(0, "ControlsTestParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                                  300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_parent, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(m_parent);
        PumpAll();
        winui::FreeDestroyedWindows();
        EXPECT_EQ(winui::LiveWindowCount(), m_baseline);
        if (g_listBrush) {
            DeleteObject(g_listBrush);
            g_listBrush = nullptr;
        }
    }
    HWND Make(const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy, int id, DWORD ex = 0)
    {
        HWND h = CreateWindowEx(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, m_parent,
                                (HMENU)(UINT_PTR)id, nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        return h;
    }
    void Input()
    {
        PumpAll();
    }

    HWND m_parent = nullptr;
    size_t m_baseline = 0;
};

TEST_F(ControlsTest, OwnerDrawButtonIsPaintedByTheParentThroughItsStates)
{
    HWND b = Make(WC_BUTTON, "skin", BS_OWNERDRAW, 10, 10, 60, 30, 101);
    QImage up = Pixels(b, "ownerdraw-up");
    ASSERT_FALSE(g_drawn.empty());
    EXPECT_EQ(g_drawn.back().type, (UINT)ODT_BUTTON);
    EXPECT_EQ(g_drawn.back().id, 101u);
    EXPECT_EQ(g_drawn.back().action, (UINT)ODA_DRAWENTIRE);
    EXPECT_EQ(At(up, 30, 15), RGB(0, 0, 255));

    g_drawn.clear();
    MouseDown(b, 20, 10);
    Input();
    // Pressing draws the selection (and the focus) at once.
    bool selectDrawn = false;
    for (const Drawn& d : g_drawn)
        if (d.action == ODA_SELECT && (d.state & ODS_SELECTED) && (d.state & ODS_FOCUS))
            selectDrawn = true;
    EXPECT_TRUE(selectDrawn);
    EXPECT_EQ(At(Pixels(b, "ownerdraw-down"), 30, 15), RGB(255, 0, 0));
    EXPECT_EQ(Count(WM_COMMAND, BN_CLICKED, 101), 0);

    MouseUp(b, 20, 10);
    Input();
    EXPECT_EQ(Count(WM_COMMAND, BN_CLICKED, 101), 1);
    EXPECT_EQ(At(Pixels(b, "ownerdraw-released"), 30, 15), RGB(0, 0, 255));

    // Released outside: no click.
    MouseDown(b, 20, 10);
    MouseMove(b, 200, 10);
    MouseUp(b, 200, 10);
    Input();
    EXPECT_EQ(Count(WM_COMMAND, BN_CLICKED, 101), 1);

    // The space key clicks; a disabled button draws disabled.
    Key(b, VK_SPACE);
    Input();
    EXPECT_EQ(Count(WM_COMMAND, BN_CLICKED, 101), 2);
    EnableWindow(b, FALSE);
    EXPECT_EQ(At(Pixels(b, "ownerdraw-disabled"), 30, 15), RGB(128, 128, 128));
    EXPECT_TRUE(g_drawn.back().state & ODS_DISABLED);
}

TEST_F(ControlsTest, PushButtonTurnedOwnerDrawByItsStyle)
{
    HWND b = Make(WC_BUTTON, "push", BS_PUSHBUTTON, 10, 10, 60, 30, 102);
    Pixels(b, "push-before");
    EXPECT_TRUE(g_drawn.empty());
    SetWindowLong(b, GWL_STYLE, (GetWindowLong(b, GWL_STYLE) & ~BS_TYPEMASK) | BS_OWNERDRAW);
    EXPECT_EQ(At(Pixels(b, "push-ownerdraw"), 5, 5), RGB(0, 0, 255));
    ASSERT_FALSE(g_drawn.empty());
    EXPECT_EQ(g_drawn.back().id, 102u);
}

TEST_F(ControlsTest, StaticShowsBitmapAndIconAndNotifiesClicks)
{
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 24, 16);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, bitmap);
    RECT all{0, 0, 24, 16};
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    FillRect(mem, &all, green);
    SelectObject(mem, old);

    HWND s = Make(WC_STATIC, "", SS_BITMAP | SS_NOTIFY, 10, 10, 100, 100, 201);
    EXPECT_EQ(SendMessage(s, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bitmap), 0);
    EXPECT_EQ((HBITMAP)SendMessage(s, STM_GETIMAGE, IMAGE_BITMAP, 0), bitmap);
    RECT r;
    GetClientRect(s, &r);
    EXPECT_EQ(r.right, 24); // the static takes the bitmap's size
    EXPECT_EQ(r.bottom, 16);
    EXPECT_EQ(At(Pixels(s, "static-bitmap"), 12, 8), RGB(0, 200, 0));

    Click(s, 5, 5);
    Input();
    EXPECT_EQ(Count(WM_COMMAND, STN_CLICKED, 201), 1);
    DoubleClick(s, 5, 5);
    Input();
    EXPECT_EQ(Count(WM_COMMAND, STN_DBLCLK, 201), 1);

    // An icon made of a colour bitmap and a mask.
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
    HDC m2 = CreateCompatibleDC(screen);
    HGDIOBJ o2 = SelectObject(m2, mask);
    PatBlt(m2, 0, 0, 16, 16, BLACKNESS);
    SelectObject(m2, o2);
    HBITMAP color = CreateCompatibleBitmap(screen, 16, 16);
    o2 = SelectObject(m2, color);
    RECT sq{0, 0, 16, 16};
    HBRUSH red = CreateSolidBrush(RGB(220, 0, 0));
    FillRect(m2, &sq, red);
    SelectObject(m2, o2);
    ICONINFO info{TRUE, 8, 8, mask, color};
    HICON icon = CreateIconIndirect(&info);
    ASSERT_NE(icon, nullptr);
    HWND i = Make(WC_STATIC, "", SS_ICON | SS_CENTERIMAGE, 120, 10, 40, 40, 202);
    SendMessage(i, STM_SETICON, (WPARAM)icon, 0);
    QImage iconPixels = Pixels(i, "static-icon");
    EXPECT_EQ(At(iconPixels, 20, 20), RGB(220, 0, 0)); // centred
    EXPECT_EQ(At(iconPixels, 2, 2), GetSysColor(COLOR_BTNFACE));
    // A static without SS_NOTIFY lets clicks through.
    Click(i, 20, 20);
    Input();
    EXPECT_EQ(Count(WM_COMMAND, STN_CLICKED, 202), 0);

    // Owner-draw statics are drawn by the parent.
    HWND o = Make(WC_STATIC, "", SS_OWNERDRAW, 200, 10, 30, 30, 203);
    EXPECT_EQ(At(Pixels(o, "static-ownerdraw"), 15, 15), RGB(0, 0, 255));
    EXPECT_EQ(g_drawn.back().type, (UINT)ODT_STATIC);

    DestroyWindow(s);
    DestroyWindow(i);
    DestroyIcon(icon);
    for (HGDIOBJ obj : {(HGDIOBJ)bitmap, (HGDIOBJ)green, (HGDIOBJ)mask, (HGDIOBJ)color, (HGDIOBJ)red})
        DeleteObject(obj);
    DeleteDC(mem);
    DeleteDC(m2);
    ReleaseDC(nullptr, screen);
}

std::string TextOf(HWND h)
{
    char buf[512] = {};
    GetWindowText(h, buf, sizeof buf);
    return buf;
}

// Text pixels of a grab: dark ones (black or the grey text colour) inside
// the control's frame.
int TextPixels(const QImage& image)
{
    int n = 0;
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 4; x < image.width() - 4; ++x)
            if (QColor::fromRgb(image.pixel(x, y)).lightness() < 170)
                ++n;
    return n;
}

TEST_F(ControlsTest, DisabledControlsAndThoseOfADisabledOwnerDrawTheirText)
{
    struct Case {
        const char* cls;
        DWORD style;
        DWORD ex;
    } cases[] = {
        {WC_STATIC, SS_LEFT, 0},
        {WC_BUTTON, BS_AUTORADIOBUTTON, 0},
        {WC_BUTTON, BS_AUTOCHECKBOX, 0},
        {WC_BUTTON, BS_PUSHBUTTON, 0},
        {WC_EDIT, ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
    };
    std::vector<HWND> controls;
    int id = 700;
    for (const Case& c : cases)
        controls.push_back(Make(c.cls, "12345 MMMM", c.style, 10, 10 + (id - 700) * 30, 160, 24, id++, c.ex));
    PumpAll();
    std::vector<int> enabled;
    for (HWND h : controls)
        enabled.push_back(TextPixels(Pixels(h, "disabled-text-" + std::to_string(GetDlgCtrlID(h)) + "-on")));
    // Disabled one by one, then enabled again under an owner disabled as a
    // modal question does: the text stays, greyed where disabled.
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(cases[i].cls);
        ASSERT_GT(enabled[i], 20);
        EnableWindow(controls[i], FALSE);
        PumpAll();
        const int off = TextPixels(Pixels(controls[i], "disabled-text-" + std::to_string(700 + i) + "-off"));
        EXPECT_GT(off, enabled[i] / 3);
        EnableWindow(controls[i], TRUE);
    }
    EnableWindow(m_parent, FALSE);
    PumpAll();
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(cases[i].cls);
        EXPECT_EQ(TextPixels(Pixels(controls[i], "disabled-text-" + std::to_string(700 + i) + "-owner")),
                  enabled[i]);
    }
    EnableWindow(m_parent, TRUE);
}

TEST_F(ControlsTest, MultiLineEditEditsCp932LinesAndNotifies)
{
    HWND e = Make(WC_EDIT, "", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL, 10, 10, 200, 80, 301,
                  WS_EX_CLIENTEDGE);
    Click(e, 5, 5);
    Input();
    EXPECT_EQ(Count(WM_COMMAND, EN_SETFOCUS, 301), 1);
    Type(e, std::string("ab\r") + kNihon + kKatakana);
    Input();
    EXPECT_EQ(TextOf(e), std::string("ab\r\n") + kNihon + kKatakana);
    EXPECT_EQ(Count(WM_COMMAND, EN_CHANGE, 301), 7); // a, b, line break, two kanji, two kana
    EXPECT_EQ(Count(WM_COMMAND, EN_UPDATE, 301), 7);
    EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessage(e, EM_LINEINDEX, 1, 0), 4);
    EXPECT_EQ(SendMessage(e, EM_LINELENGTH, 4, 0), 6);
    EXPECT_EQ(SendMessage(e, EM_LINEFROMCHAR, 5, 0), 1);

    // Up keeps the column (bytes, never inside a double-byte character).
    DWORD a = 0, b = 0;
    SendMessage(e, EM_SETSEL, 6, 6); // after 日
    Key(e, VK_UP);
    Input();
    SendMessage(e, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 2u);

    // Backspace at a line start removes the whole line break.
    SendMessage(e, EM_SETSEL, 4, 4);
    Type(e, "\b");
    Input();
    EXPECT_EQ(TextOf(e), std::string("ab") + kNihon + kKatakana);

    SendMessage(e, EM_SETSEL, 0, 2);
    SendMessage(e, EM_REPLACESEL, TRUE, (LPARAM)"x\r\ny");
    EXPECT_EQ(TextOf(e), std::string("x\r\ny") + kNihon + kKatakana);
    SendMessage(e, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
    EXPECT_EQ(a, 4u);

    // The limit keeps whole characters and says so.
    SendMessage(e, EM_LIMITTEXT, 12, 0);
    SendMessage(e, EM_SETSEL, -1, -1);
    SendMessage(e, EM_REPLACESEL, TRUE, (LPARAM)kNihon);
    EXPECT_EQ(TextOf(e), std::string("x\r\ny") + kNihon + kKatakana + "\x93\xFA");
    EXPECT_EQ(Count(WM_COMMAND, EN_MAXTEXT, 301), 1);

    SendMessage(e, EM_SETREADONLY, TRUE, 0);
    int changes = Count(WM_COMMAND, EN_CHANGE, 301);
    Type(e, "z");
    Input();
    EXPECT_EQ(Count(WM_COMMAND, EN_CHANGE, 301), changes);
    Pixels(e, "edit-multiline");

    SetFocus(m_parent);
    EXPECT_EQ(Count(WM_COMMAND, EN_KILLFOCUS, 301), 1);
}

TEST_F(ControlsTest, ListBoxSelectsByMouseKeysAndWheel)
{
    g_listBrush = CreateSolidBrush(RGB(0xE6, 0xE6, 0xE6));
    HWND l = Make(WC_LISTBOX, "", LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER, 10, 10, 150, 80, 401);
    const char* words[] = {"pear", "Apple", "fig", "banana", "cherry", "date", "grape", "kiwi"};
    for (const char* word : words)
        SendMessage(l, LB_ADDSTRING, 0, (LPARAM)word);
    SendMessage(l, LB_ADDSTRING, 0, (LPARAM)kNihon);
    EXPECT_EQ(SendMessage(l, LB_GETCOUNT, 0, 0), 9);
    char buf[64];
    EXPECT_EQ(SendMessage(l, LB_GETTEXT, 0, (LPARAM)buf), 5);
    EXPECT_STREQ(buf, "Apple"); // sorted, case-insensitively
    EXPECT_EQ(SendMessage(l, LB_GETTEXTLEN, 8, 0), 4);
    EXPECT_EQ(SendMessage(l, LB_FINDSTRING, (WPARAM)-1, (LPARAM)"CH"), 2);
    EXPECT_EQ(SendMessage(l, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)"FIG"), 4);
    EXPECT_EQ(SendMessage(l, LB_FINDSTRING, (WPARAM)-1, (LPARAM)"zz"), LB_ERR);
    EXPECT_EQ(SendMessage(l, LB_SETITEMDATA, 3, 0x1234), TRUE);
    EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 3, 0), 0x1234);
    EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 99, 0), LB_ERR);
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), LB_ERR);

    RECT item;
    ASSERT_EQ(SendMessage(l, LB_GETITEMRECT, 1, (LPARAM)&item), 1);
    Click(l, item.left + 5, (item.top + item.bottom) / 2);
    Input();
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Count(WM_COMMAND, LBN_SELCHANGE, 401), 1);
    EXPECT_EQ(Count(WM_COMMAND, LBN_SETFOCUS, 401), 1);

    Key(l, VK_DOWN);
    Input();
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Count(WM_COMMAND, LBN_SELCHANGE, 401), 2);
    Type(l, "g");
    Input();
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 5);

    SendMessage(l, LB_SETTOPINDEX, 0, 0);
    DoubleClick(l, item.left + 5, (item.top + item.bottom) / 2);
    Input();
    EXPECT_EQ(Count(WM_COMMAND, LBN_DBLCLK, 401), 1);
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);

    Wheel(l, -WHEEL_DELTA);
    Input();
    EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 3);

    SendMessage(l, LB_SETCURSEL, (WPARAM)-1, 0);
    QImage pixels = Pixels(l, "listbox");
    EXPECT_EQ(At(pixels, 140 - 20, 75), RGB(0xE6, 0xE6, 0xE6)); // the parent's brush

    EXPECT_EQ(SendMessage(l, LB_DELETESTRING, 0, 0), 8);
    EXPECT_EQ(SendMessage(l, LB_DELETESTRING, 50, 0), LB_ERR);
    SendMessage(l, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(l, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(ControlsTest, OwnerDrawListBoxMeasuresAndDrawsItems)
{
    g_measureHeight = 20;
    HWND l = Make(WC_LISTBOX, "", LBS_NOTIFY | LBS_OWNERDRAWFIXED, 10, 10, 100, 100, 402);
    EXPECT_EQ(Count(WM_MEASUREITEM, ODT_LISTBOX, 402), 1);
    EXPECT_EQ(SendMessage(l, LB_GETITEMHEIGHT, 0, 0), 20);
    // Without LBS_HASSTRINGS the item is its data.
    SendMessage(l, LB_ADDSTRING, 0, 0x51);
    SendMessage(l, LB_ADDSTRING, 0, 0x52);
    SendMessage(l, LB_SETCURSEL, 1, 0);
    g_drawn.clear();
    QImage pixels = Pixels(l, "listbox-ownerdraw");
    ASSERT_GE(g_drawn.size(), 2u);
    EXPECT_EQ(g_drawn[0].type, (UINT)ODT_LISTBOX);
    EXPECT_EQ(g_drawn[0].data, 0x51u);
    EXPECT_EQ(g_drawn[1].item, 1u);
    EXPECT_TRUE(g_drawn[1].state & ODS_SELECTED);
    EXPECT_EQ(At(pixels, 50, 10), RGB(0, 0, 255));
    EXPECT_EQ(At(pixels, 50, 30), RGB(255, 0, 0));
    EXPECT_EQ(SendMessage(l, LB_FINDSTRING, (WPARAM)-1, 0x52), 1);
}

TEST_F(ControlsTest, DropListComboSelectsFromItsListAndByKeys)
{
    HWND c = Make(WC_COMBOBOX, "", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 150, 150, 501);
    RECT r;
    GetClientRect(c, &r);
    EXPECT_LT(r.bottom, 40); // the template height is the dropped height
    for (const char* s : {"zero", "one", "two", "three"})
        SendMessage(c, CB_ADDSTRING, 0, (LPARAM)s);
    SendMessage(c, CB_ADDSTRING, 0, (LPARAM)kNihon);
    EXPECT_EQ(SendMessage(c, CB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(SendMessage(c, CB_SETCURSEL, 0, 0), 0);
    EXPECT_EQ(TextOf(c), "zero");
    EXPECT_EQ(SendMessage(c, CB_SETITEMDATA, 2, 77), TRUE);
    EXPECT_EQ(SendMessage(c, CB_GETITEMDATA, 2, 0), 77);

    Click(c, 20, 5);
    Input();
    EXPECT_TRUE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(Count(WM_COMMAND, CBN_DROPDOWN, 501), 1);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(SendMessage(c, CB_GETCOMBOBOXINFO, 0, (LPARAM)&info));
    ASSERT_NE(info.hwndList, nullptr);
    Pixels(info.hwndList, "combo-list");
    RECT item;
    SendMessage(info.hwndList, LB_GETITEMRECT, 2, (LPARAM)&item);
    g_notes.clear();
    Click(info.hwndList, item.left + 5, (item.top + item.bottom) / 2);
    Input();
    EXPECT_FALSE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(TextOf(c), "two");
    EXPECT_EQ(Codes(WM_COMMAND), (std::vector<UINT>{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    char buf[32];
    EXPECT_EQ(SendMessage(c, CB_GETLBTEXT, 4, (LPARAM)buf), 4);
    EXPECT_STREQ(buf, kNihon);

    // A click outside the list closes it without a change.
    Click(c, 20, 5);
    Input();
    g_notes.clear();
    Click(info.hwndList, -30, -30);
    Input();
    EXPECT_EQ(Codes(WM_COMMAND), (std::vector<UINT>{CBN_SELENDCANCEL, CBN_CLOSEUP}));

    g_notes.clear();
    Key(c, VK_DOWN);
    Input();
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 3);
    Wheel(c, WHEEL_DELTA);
    Input();
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Count(WM_COMMAND, CBN_SELCHANGE, 501), 2);
    // Setting the selection in code says nothing.
    SendMessage(c, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(Count(WM_COMMAND, CBN_SELCHANGE, 501), 2);
    Pixels(c, "combo");
    SendMessage(c, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
}

TEST_F(ControlsTest, DropDownComboTypesInItsEditAndTellsOfTheEditsFocus)
{
    HWND c = Make(WC_COMBOBOX, "", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, 10, 10, 150, 150, 502);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(SendMessage(c, CB_GETCOMBOBOXINFO, 0, (LPARAM)&info));
    HWND edit = info.hwndItem;
    ASSERT_NE(edit, c);
    ASSERT_EQ(GetParent(edit), c);
    for (const char* s : {"10", "20", "30"})
        SendMessage(c, CB_ADDSTRING, 0, (LPARAM)s);
    // Items added or removed leave the edit's text alone.
    SetWindowText(c, "123");
    SendMessage(c, CB_ADDSTRING, 0, (LPARAM)"40");
    SendMessage(c, CB_DELETESTRING, 0, 0);
    EXPECT_EQ(TextOf(c), "123");
    EXPECT_EQ(TextOf(edit), "123");
    // The focus goes to the edit; the combo's parent hears of it.
    g_notes.clear();
    SetFocus(c);
    Input();
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(Count(WM_COMMAND, CBN_SETFOCUS, 502), 1);
    Type(edit, "9");
    Input();
    EXPECT_EQ(Count(WM_COMMAND, CBN_EDITCHANGE, 502), 1);
    SendMessage(c, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    DWORD start = 0, end = 0;
    SendMessage(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, (DWORD)TextOf(c).size());
    // A chosen item becomes the edit's text.
    SendMessage(c, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(TextOf(edit), "30");
    SetFocus(m_parent);
    Input();
    EXPECT_EQ(Count(WM_COMMAND, CBN_KILLFOCUS, 502), 1);
    // A drop list has no edit.
    HWND list = Make(WC_COMBOBOX, "", CBS_DROPDOWNLIST, 10, 40, 150, 150, 503);
    ASSERT_TRUE(SendMessage(list, CB_GETCOMBOBOXINFO, 0, (LPARAM)&info));
    EXPECT_EQ(info.hwndItem, list);
}

TEST_F(ControlsTest, ProgressDrawsItsBarInItsColours)
{
    HWND p = Make(PROGRESS_CLASS, "", PBS_SMOOTH, 10, 10, 200, 20, 601);
    EXPECT_EQ(SendMessage(p, PBM_SETRANGE, 0, MAKELPARAM(0, 100)), MAKELONG(0, 100));
    EXPECT_EQ(SendMessage(p, PBM_SETBARCOLOR, 0, 0x2BD228), (LRESULT)CLR_DEFAULT);
    SendMessage(p, PBM_SETBKCOLOR, 0, 0xFFFFFF);
    EXPECT_EQ(SendMessage(p, PBM_SETPOS, 50, 0), 0);
    QImage pixels = Pixels(p, "progress-half");
    EXPECT_EQ(At(pixels, 50, 10), (COLORREF)0x2BD228);
    EXPECT_EQ(At(pixels, 150, 10), (COLORREF)0xFFFFFF);
    EXPECT_EQ(At(pixels, 99, 10), (COLORREF)0x2BD228);
    EXPECT_EQ(At(pixels, 100, 10), (COLORREF)0xFFFFFF);

    SendMessage(p, PBM_SETSTEP, 30, 0);
    EXPECT_EQ(SendMessage(p, PBM_STEPIT, 0, 0), 50);
    EXPECT_EQ(SendMessage(p, PBM_STEPIT, 0, 0), 80);
    EXPECT_EQ(SendMessage(p, PBM_GETPOS, 0, 0), 10); // past the end it starts over
    SendMessage(p, PBM_SETPOS, 500, 0);
    EXPECT_EQ(SendMessage(p, PBM_GETPOS, 0, 0), 100);
    SendMessage(p, PBM_SETRANGE32, 0, 1000);
    PBRANGE range{};
    EXPECT_EQ(SendMessage(p, PBM_GETRANGE, FALSE, (LPARAM)&range), 1000);
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(At(Pixels(p, "progress-tenth"), 15, 10), (COLORREF)0x2BD228);
}

TEST_F(ControlsTest, TabAsksBeforeChangingAndDrawsOwnerDrawTabs)
{
    HWND t = Make(WC_TABCONTROL, "", TCS_OWNERDRAWFIXED, 10, 10, 300, 150, 701);
    const char* names[] = {"General", "Files", kNihon};
    for (int i = 0; i < 3; ++i) {
        TCITEM item{};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = const_cast<char*>(names[i]);
        item.lParam = 100 + i;
        EXPECT_EQ(SendMessage(t, TCM_INSERTITEM, i, (LPARAM)&item), i);
    }
    EXPECT_EQ(SendMessage(t, TCM_GETCURSEL, 0, 0), 0);
    g_drawn.clear();
    Pixels(t, "tab");
    ASSERT_EQ(g_drawn.size(), 3u);
    EXPECT_EQ(g_drawn[0].type, (UINT)ODT_TAB);
    EXPECT_TRUE(g_drawn[0].state & ODS_SELECTED);
    EXPECT_EQ(g_drawn[2].data, 102u);

    RECT second;
    ASSERT_TRUE(SendMessage(t, TCM_GETITEMRECT, 1, (LPARAM)&second));
    Click(t, (second.left + second.right) / 2, (second.top + second.bottom) / 2);
    Input();
    EXPECT_EQ(Codes(WM_NOTIFY), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
    EXPECT_EQ(SendMessage(t, TCM_GETCURSEL, 0, 0), 1);

    g_refuseChanging = true;
    g_notes.clear();
    Key(t, VK_RIGHT);
    Input();
    EXPECT_EQ(SendMessage(t, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Count(WM_NOTIFY, TCN_SELCHANGE), 0);
    g_refuseChanging = false;
    Key(t, VK_RIGHT);
    Input();
    EXPECT_EQ(SendMessage(t, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessage(t, TCM_SETCURSEL, 0, 0), 2);
    EXPECT_EQ(Count(WM_NOTIFY, TCN_SELCHANGE), 1); // setting it in code says nothing

    char text[32];
    TCITEM got{};
    got.mask = TCIF_TEXT | TCIF_PARAM;
    got.pszText = text;
    got.cchTextMax = sizeof text;
    ASSERT_TRUE(SendMessage(t, TCM_GETITEM, 2, (LPARAM)&got));
    EXPECT_STREQ(text, kNihon);
    EXPECT_EQ(got.lParam, 102);
}

TEST_F(ControlsTest, TabButtonDownSentAtACornerSelectsThatTab)
{
    HWND t = Make(WC_TABCONTROL, "", 0, 10, 10, 300, 150, 702);
    const char* names[] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
        TCITEM item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(names[i]);
        SendMessage(t, TCM_INSERTITEM, i, (LPARAM)&item);
    }
    // A button-down sent (no mouse) at a tab's top-left corner picks that
    // tab, even where the selected tab's wider drawing reaches over it.
    struct Step {
        int target;
        int expected;
    };
    for (Step step : {Step{1, 1}, Step{2, 2}, Step{0, 0}, Step{2, 2}, Step{1, 1}}) {
        RECT r;
        ASSERT_TRUE(SendMessage(t, TCM_GETITEMRECT, step.target, (LPARAM)&r));
        g_notes.clear();
        SendMessage(t, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left, r.top));
        EXPECT_EQ(SendMessage(t, TCM_GETCURSEL, 0, 0), step.expected) << step.target;
        EXPECT_EQ(Codes(WM_NOTIFY), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE})) << step.target;
    }
    // On the selected tab, or outside every tab, nothing is said.
    RECT r;
    ASSERT_TRUE(SendMessage(t, TCM_GETITEMRECT, 1, (LPARAM)&r));
    g_notes.clear();
    SendMessage(t, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 3, r.top + 3));
    SendMessage(t, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(290, 100));
    EXPECT_TRUE(Codes(WM_NOTIFY).empty());
    EXPECT_EQ(SendMessage(t, TCM_GETCURSEL, 0, 0), 1);
    // A refused change keeps the tab.
    g_refuseChanging = true;
    ASSERT_TRUE(SendMessage(t, TCM_GETITEMRECT, 0, (LPARAM)&r));
    SendMessage(t, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left, r.top));
    g_refuseChanging = false;
    EXPECT_EQ(SendMessage(t, TCM_GETCURSEL, 0, 0), 1);
}

TEST_F(ControlsTest, UpDownStepsItsBuddyAndAsksFirst)
{
    HWND e = Make(WC_EDIT, "", ES_NUMBER, 10, 10, 80, 22, 801, WS_EX_CLIENTEDGE);
    HWND u = Make(UPDOWN_CLASS, "", UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 0, 0, 16, 22, 802);
    EXPECT_EQ((HWND)SendMessage(u, UDM_GETBUDDY, 0, 0), e);
    RECT er, ur;
    GetWindowRect(e, &er);
    GetWindowRect(u, &ur);
    EXPECT_EQ(er.right - er.left, 64); // the buddy gives way
    EXPECT_EQ(ur.left, er.right);
    SendMessage(u, UDM_SETRANGE, 0, MAKELPARAM(10, 1));
    EXPECT_EQ(SendMessage(u, UDM_GETRANGE, 0, 0), MAKELONG(10, 1));
    SendMessage(u, UDM_SETPOS, 0, MAKELPARAM(5, 0));
    EXPECT_EQ(TextOf(e), "5");

    Click(u, 8, 3);
    Input();
    EXPECT_EQ(g_lastDelta.iPos, 5);
    EXPECT_EQ(g_lastDelta.iDelta, 1);
    EXPECT_EQ(g_lastDelta.hdr.code, UDN_DELTAPOS);
    EXPECT_EQ(TextOf(e), "6");
    EXPECT_EQ(LOWORD(SendMessage(u, UDM_GETPOS, 0, 0)), 6);
    EXPECT_EQ(Count(WM_VSCROLL, SB_THUMBPOSITION, 802), 1);
    EXPECT_EQ(Count(WM_VSCROLL, SB_ENDSCROLL, 802), 1);

    Click(u, 8, 18);
    Input();
    EXPECT_EQ(TextOf(e), "5");
    g_refuseDelta = true;
    Click(u, 8, 3);
    Input();
    EXPECT_EQ(TextOf(e), "5");
    g_refuseDelta = false;

    // The range holds; the wheel steps too.
    SendMessage(u, UDM_SETPOS, 0, MAKELPARAM(10, 0));
    Click(u, 8, 3);
    Input();
    EXPECT_EQ(TextOf(e), "10");
    SetFocus(u);
    Wheel(u, -WHEEL_DELTA);
    Input();
    EXPECT_EQ(TextOf(e), "9");
    // A buddy that holds no number answers an error.
    SetWindowText(e, "x");
    EXPECT_NE(HIWORD(SendMessage(u, UDM_GETPOS, 0, 0)), 0);
    // Base 16 writes and reads the buddy as "0x" and hexadecimal digits.
    EXPECT_EQ(SendMessage(u, UDM_SETBASE, 16, 0), 10);
    EXPECT_EQ(SendMessage(u, UDM_SETBASE, 8, 0), 0) << "only 10 and 16";
    EXPECT_EQ(SendMessage(u, UDM_GETBASE, 0, 0), 16);
    SetWindowText(e, "0x0008");
    Click(u, 8, 3);
    Input();
    EXPECT_EQ(TextOf(e), "0x0009");
    EXPECT_EQ(LOWORD(SendMessage(u, UDM_GETPOS, 0, 0)), 9);
    SendMessage(u, UDM_SETBASE, 10, 0);
    Pixels(u, "updown");
}

TEST_F(ControlsTest, DatePickerChangesFieldsByKeysAndNotifies)
{
    HWND d = Make(DATETIMEPICK_CLASS, "", DTS_SHORTDATEFORMAT, 10, 10, 140, 24, 901);
    SYSTEMTIME now{};
    EXPECT_EQ(SendMessage(d, DTM_GETSYSTEMTIME, 0, (LPARAM)&now), GDT_VALID);
    EXPECT_GE(now.wYear, 2000); // today by default
    SYSTEMTIME set{2024, 2, 0, 28, 0, 0, 0, 0};
    EXPECT_TRUE(SendMessage(d, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&set));
    SYSTEMTIME bad{2023, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_FALSE(SendMessage(d, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&bad));
    EXPECT_FALSE(SendMessage(d, DTM_SETSYSTEMTIME, GDT_NONE, 0)); // no DTS_SHOWNONE
    EXPECT_EQ(Count(WM_NOTIFY, DTN_DATETIMECHANGE), 0);

    Click(d, 10, 12); // the year
    Input();
    Key(d, VK_RIGHT);
    Key(d, VK_RIGHT); // the day
    Key(d, VK_UP);
    Input();
    EXPECT_EQ(Count(WM_NOTIFY, DTN_DATETIMECHANGE, 901), 1);
    EXPECT_EQ(g_lastDate.wDay, 29);
    EXPECT_EQ(g_lastDate.wDayOfWeek, 4); // Thursday
    Key(d, VK_UP);
    Input();
    EXPECT_EQ(g_lastDate.wDay, 1); // wraps in the month
    EXPECT_EQ(g_lastDate.wMonth, 2);
    Key(d, VK_LEFT);
    Wheel(d, -WHEEL_DELTA);
    Input();
    SYSTEMTIME got{};
    EXPECT_EQ(SendMessage(d, DTM_GETSYSTEMTIME, 0, (LPARAM)&got), GDT_VALID);
    EXPECT_EQ(got.wMonth, 1);
    EXPECT_EQ(got.wDay, 1);
    EXPECT_EQ(Count(WM_NOTIFY, DTN_DATETIMECHANGE, 901), 3);
    Pixels(d, "datetime");
}

TEST_F(ControlsTest, TooltipShowsForItsToolsAsQtTooltip)
{
    HWND b = Make(WC_BUTTON, "tool", BS_PUSHBUTTON, 10, 10, 80, 30, 1001);
    HWND other = Make(WC_BUTTON, "other", BS_PUSHBUTTON, 10, 60, 80, 30, 1002);
    HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, m_parent,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    SendMessage(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = m_parent;
    ti.uId = (UINT_PTR)b;
    ti.lpszText = const_cast<char*>(kHint);
    EXPECT_TRUE(SendMessage(tip, TTM_ADDTOOL, 0, (LPARAM)&ti));
    TOOLINFO cb{};
    cb.cbSize = sizeof cb;
    cb.uFlags = TTF_IDISHWND;
    cb.hwnd = m_parent;
    cb.uId = (UINT_PTR)other;
    cb.lpszText = LPSTR_TEXTCALLBACK;
    EXPECT_TRUE(SendMessage(tip, TTM_ADDTOOL, 0, (LPARAM)&cb));
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 2);

    Input();
    QCoreApplication::processEvents();
    MouseMove(b, 20, 10);
    EXPECT_TRUE(QToolTip::isVisible());
    Input();
    EXPECT_EQ(winui::ToAnsi(QToolTip::text()), kHint);
    EXPECT_EQ(Count(WM_NOTIFY, TTN_SHOW), 1);

    // The other tool is relayed by hand and asks for its text.
    MSG msg{};
    msg.hwnd = other;
    msg.message = WM_MOUSEMOVE;
    msg.lParam = MAKELPARAM(5, 5);
    SendMessage(tip, TTM_RELAYEVENT, 0, (LPARAM)&msg);
    EXPECT_EQ(Count(WM_NOTIFY, TTN_POP), 1);
    EXPECT_EQ(Count(WM_NOTIFY, TTN_GETDISPINFO), 1);
    EXPECT_EQ(QToolTip::text().toStdString(), "callback");

    ti.lpszText = const_cast<char*>("new text");
    SendMessage(tip, TTM_UPDATETIPTEXT, 0, (LPARAM)&ti);
    char text[80] = {};
    ti.lpszText = text;
    EXPECT_TRUE(SendMessage(tip, TTM_GETTEXT, 0, (LPARAM)&ti));
    EXPECT_STREQ(text, "new text");

    SendMessage(tip, TTM_ACTIVATE, FALSE, 0);
    EXPECT_EQ(Count(WM_NOTIFY, TTN_POP), 2);
    MouseMove(b, 25, 10);
    Input();
    EXPECT_EQ(Count(WM_NOTIFY, TTN_SHOW), 2); // none while inactive
    DestroyWindow(tip);
}

} // namespace
