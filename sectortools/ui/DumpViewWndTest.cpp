// The dump view through synthetic input: typing in insert and overwrite
// mode, Backspace and Delete, Shift selection with keys and drags (the 10 ms
// drag timer on the test clock), copy offering "BinaryData" with a text of
// dots, paste preferring "BinaryData" and taking a text block whole, a full
// buffer refusing, focus recreating the caret, and the rows.
#include "sectortools/ui/DumpViewWnd.h"

#include "platform/afx/ui/OleDataObject.h"
#include "platform/winui/Caret.h"
#include "platform/winui/ScrollBar.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using winui::test::PumpAll;

// Keys and characters, dispatched.
void Key(HWND hwnd, int vk, bool shift = false, bool control = false)
{
    winui::test::Key(hwnd, vk, shift, control);
    PumpAll();
}

void Type(HWND hwnd, const std::string& text)
{
    winui::test::Type(hwnd, text);
    PumpAll();
}

class ChangeCounter : public CEditChangeSink {
public:
    int changes = 0;
    BOOL OnEditChange(BOOL textToHex) override
    {
        EXPECT_FALSE(textToHex);
        ++changes;
        return TRUE;
    }
};

std::string Bytes(const CDumpViewWnd& view)
{
    std::string s(256, '\0');
    s.resize((size_t)view.GetData(reinterpret_cast<BYTE*>(s.data()), 256));
    return s;
}

// The clipboard's block of a format, "<none>" when it has none.
std::string Clipboard(UINT format)
{
    COleDataObject data;
    data.AttachClipboard();
    if (!data.IsDataAvailable((CLIPFORMAT)format))
        return "<none>";
    HGLOBAL block = data.GetGlobalData((CLIPFORMAT)format);
    std::string s((const char*)GlobalLock(block), GlobalSize(block));
    GlobalUnlock(block);
    GlobalFree(block);
    return s;
}

HGLOBAL Block(const std::string& bytes)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

class DumpViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        LPCSTR cls = AfxRegisterWndClass(0, nullptr, (HBRUSH)(COLOR_BTNFACE + 1));
        ASSERT_TRUE(frame.CreateEx(0, cls, "dump", WS_OVERLAPPED | WS_CAPTION, CRect(0, 0, 600, 300), nullptr, 0));
        ASSERT_TRUE(other.CreateEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, CRect(0, 250, 50, 270), &frame, 2));
        ::ShowWindow(frame.m_hWnd, SW_SHOW);
        PumpAll();
    }
    void TearDown() override
    {
        frame.DestroyWindow();
        FinishWindowTest();
    }
    // The view with capacity bytes, 16 bytes per row and rows visible rows.
    void Make(int capacity, int rows = 4)
    {
        ASSERT_TRUE(view.CreateBuffer(4, capacity));
        ASSERT_TRUE(view.CreateEx(0, CDumpViewWnd::kClassName, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL,
                                  CRect(0, 0, 400, 100), &frame, 1170));
        view.m_notify = &sink;
        PumpAll();
        Repaint();
        ASSERT_GT(view.m_charWidth, 0);
        view.MoveWindow(0, 0, 53 * view.m_charWidth + kScrollBarSize, rows * view.m_rowHeight);
        PumpAll();
        Repaint();
        ASSERT_EQ(view.m_bytesPerRow, 16);
        ASSERT_EQ(view.m_visibleRows, rows);
        view.SetFocus();
        PumpAll();
    }
    void Repaint()
    {
        ::RedrawWindow(view.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        PumpAll();
    }
    void SetBytes(const std::string& bytes)
    {
        view.SetData(reinterpret_cast<const BYTE*>(bytes.data()), (int)bytes.size());
        PumpAll();
    }
    // A move with the left button held (the test input's moves carry no button).
    void Drag(int x, int y) { ::SendMessage(view.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
    CPoint PointOfByte(int byte)
    {
        const int column = view.m_offsetTextLength + 3 * (byte % 16);
        return CPoint(column * view.m_charWidth + 1, (byte / 16) * view.m_rowHeight + 2);
    }

    CWnd frame;
    CEdit other;
    CDumpViewWnd view;
    ChangeCounter sink;
};

TEST_F(DumpViewTest, TypingInsertsOrOverwritesAndBackspaceAndDeleteRemove)
{
    Make(256);
    Type(view.m_hWnd, "41");
    EXPECT_EQ(Bytes(view), "\x41");
    EXPECT_EQ(view.m_caret, 2u) << "the caret after the byte";
    Type(view.m_hWnd, "42");
    EXPECT_EQ(Bytes(view), "AB");
    EXPECT_EQ(sink.changes, 4);

    // Overwrite: a high digit keeps the low nibble, a low digit the high one.
    Key(view.m_hWnd, VK_HOME);
    Key(view.m_hWnd, VK_INSERT);
    EXPECT_EQ(view.m_insert, 0);
    Type(view.m_hWnd, "7");
    EXPECT_EQ(Bytes(view), "\x71\x42");
    Type(view.m_hWnd, "c");
    EXPECT_EQ(Bytes(view), "\x7c\x42");
    Type(view.m_hWnd, "9");
    EXPECT_EQ(Bytes(view), "\x7c\x92");

    // Delete at the end and Backspace at byte 0 do nothing.
    const int before = sink.changes;
    Key(view.m_hWnd, VK_END);
    Key(view.m_hWnd, VK_DELETE);
    EXPECT_EQ(Bytes(view), "\x7c\x92");
    Key(view.m_hWnd, VK_BACK);
    EXPECT_EQ(Bytes(view), "\x7c");
    EXPECT_EQ(view.m_caret, 2u);
    Key(view.m_hWnd, VK_HOME);
    Key(view.m_hWnd, VK_BACK);
    EXPECT_EQ(Bytes(view), "\x7c");
    Key(view.m_hWnd, VK_DELETE);
    EXPECT_EQ(Bytes(view), "");
    EXPECT_EQ(sink.changes, before + 2);
}

TEST_F(DumpViewTest, ShiftSelectionCopiesBinaryDataAndDotsAndPastePrefersIt)
{
    Make(256);
    SetBytes(std::string("\x00\x41\x7F\xFF\x0A", 5));
    const UINT binary = RegisterClipboardFormat("BinaryData");
    // Shift+Right moves a whole byte and selects from the old caret's byte.
    Key(view.m_hWnd, VK_HOME);
    Key(view.m_hWnd, VK_RIGHT, true);
    ASSERT_TRUE(view.HasSelection());
    Key(view.m_hWnd, 'C', false, true);
    EXPECT_EQ(Clipboard(binary), std::string("\x00\x41", 2));
    EXPECT_EQ(Clipboard(CF_TEXT), ".A") << "no terminator, dots for what is not printable";
    // Shift+End selects to the end: the copy holds the bytes there are.
    Key(view.m_hWnd, VK_HOME);
    Key(view.m_hWnd, VK_END, true);
    Key(view.m_hWnd, 'C', false, true);
    EXPECT_EQ(Clipboard(binary), std::string("\x00\x41\x7F\xFF\x0A", 5));
    EXPECT_EQ(Clipboard(CF_TEXT), ".A...");

    // Paste: "BinaryData" over text; a text block whole, its terminator too.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, Block("zz"));
    SetClipboardData(binary, Block("\x01\x02"));
    CloseClipboard();
    SetBytes("AB");
    Key(view.m_hWnd, VK_HOME);
    Key(view.m_hWnd, VK_RIGHT);
    Key(view.m_hWnd, VK_RIGHT);
    Key(view.m_hWnd, 'V', false, true);
    EXPECT_EQ(Bytes(view), "A\x01\x02" "B");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, Block(std::string("hi\0", 3)));
    CloseClipboard();
    Key(view.m_hWnd, 'V', false, true);
    EXPECT_EQ(Bytes(view), std::string("Ahi\0\x01\x02" "B", 7));
}

TEST_F(DumpViewTest, DragsSelectTheSameBytesEitherWayAndTheTimerFollowsThePointer)
{
    winui::test::TestClock clock(SYSTEMTIME{2026, 12, 1, 28, 4, 0, 0, 0});
    Make(256, 2);
    std::string bytes;
    for (int i = 0; i < 80; ++i)
        bytes += char(0x30 + i % 40);
    SetBytes(bytes);
    const UINT binary = RegisterClipboardFormat("BinaryData");
    auto drag = [&](int from, int to) {
        const CPoint a = PointOfByte(from), b = PointOfByte(to);
        winui::test::MouseDown(view.m_hWnd, a.x, a.y);
        PumpAll();
        Drag(b.x, b.y);
        PumpAll();
        winui::test::MouseUp(view.m_hWnd, b.x, b.y);
        PumpAll();
        Key(view.m_hWnd, 'C', false, true);
        return Clipboard(binary);
    };
    const std::string leftToRight = drag(3, 9);
    EXPECT_EQ(leftToRight, bytes.substr(3, 7));
    EXPECT_EQ(drag(9, 3), leftToRight);

    // Held below the last row: every 10 ms tick scrolls a row and moves the end on.
    const CPoint a = PointOfByte(1);
    winui::test::MouseDown(view.m_hWnd, a.x, a.y);
    PumpAll();
    Drag(a.x, 3 * view.m_rowHeight);
    PumpAll();
    const ULONGLONG top = view.m_topRow;
    const ULONGLONG end = view.m_end;
    clock.Advance(10);
    PumpAll();
    clock.Advance(10);
    PumpAll();
    EXPECT_GT(view.m_topRow, top);
    EXPECT_GT(view.m_end, end);
    winui::test::MouseUp(view.m_hWnd, a.x, 3 * view.m_rowHeight);
    PumpAll();
    EXPECT_EQ(view.m_dragTimer, 0u);
}

TEST_F(DumpViewTest, AFullBufferRefusesAndFocusRecreatesTheCaret)
{
    Make(4);
    SetBytes("ABCD");
    const int before = sink.changes;
    Key(view.m_hWnd, VK_HOME);
    Type(view.m_hWnd, "5");
    EXPECT_EQ(Bytes(view), "ABCD") << "no room to insert";
    EXPECT_EQ(sink.changes, before);
    // Overwrite pastes only within the capacity.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(RegisterClipboardFormat("BinaryData"), Block("wxyz"));
    CloseClipboard();
    Key(view.m_hWnd, VK_INSERT);
    Key(view.m_hWnd, VK_RIGHT);
    Key(view.m_hWnd, VK_RIGHT);
    Key(view.m_hWnd, VK_RIGHT);
    Key(view.m_hWnd, VK_RIGHT);
    Key(view.m_hWnd, 'V', false, true);
    EXPECT_EQ(Bytes(view), "ABwx");

    // The caret: two pixels in insert mode, a character in overwrite mode,
    // gone with the focus and made again with it.
    winui::CaretInfo caret;
    ASSERT_TRUE(winui::GetCaretInfo(caret));
    EXPECT_EQ(caret.owner, view.m_hWnd);
    EXPECT_EQ(caret.rect.right - caret.rect.left, view.m_charWidth);
    other.SetFocus();
    PumpAll();
    EXPECT_FALSE(winui::GetCaretInfo(caret));
    Key(view.m_hWnd, VK_INSERT);
    view.SetFocus();
    PumpAll();
    ASSERT_TRUE(winui::GetCaretInfo(caret));
    EXPECT_EQ(caret.owner, view.m_hWnd);
    EXPECT_EQ(caret.rect.right - caret.rect.left, 2);
    EXPECT_TRUE(caret.shown);
    EXPECT_EQ(caret.rect.left, view.m_caretPoint.x);
}

TEST_F(DumpViewTest, RowsCoverTheBytesAndTheCaretAfterThem)
{
    Make(256);
    SetBytes(std::string(20, 'x'));
    Key(view.m_hWnd, VK_HOME);
    Repaint();
    EXPECT_EQ(view.m_totalRows, 2u);
    SetBytes(std::string(32, 'y'));
    Key(view.m_hWnd, VK_END);
    Repaint();
    EXPECT_EQ(view.m_totalRows, 3u) << "the row after the last byte holds the caret";
    EXPECT_TRUE(winui::test::Grab(view.m_hWnd, winui::test::GrabPath("dump-view")));
}

} // namespace
