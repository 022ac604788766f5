#include "sectortools/ui/HexViewCtrl.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/Clipboard.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/NotifyEdit.h"

#include "platform/winui/test/ScriptedFileDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

enum { kHex = 1377 };

class CSignatureOwner : public CWnd, public CSignatureEditOwner {
public:
    BOOL SyncTextAndHex(BOOL textToPattern) override
    {
        m_calls.push_back(textToPattern);
        return TRUE;
    }
    std::vector<BOOL> m_calls;
};

class CHexDialog : public CDialog {
public:
    std::vector<BYTE> m_template = [] {
        DialogTemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 90, "Hex");
        b.Item("Edit", "", kHex, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_MULTILINE | WS_VSCROLL, 5, 5, 290, 80);
        return b.Bytes();
    }();
    CHexViewCtrl m_hex;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_hex.SubclassDlgItem(kHex, this);
        return TRUE;
    }
};

class HexViewCtrl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        ASSERT_TRUE(m_dlg.CreateIndirect(m_dlg.m_template.data(), m_dlg.m_template.size()));
        winui::test::PumpAll();
    }
    void TearDown() override
    {
        if (m_dlg.GetSafeHwnd())
            m_dlg.DestroyWindow();
        FinishWindowTest();
    }
    std::string Text()
    {
        char text[2048] = {};
        ::GetWindowText(m_dlg.m_hex.m_hWnd, text, sizeof text);
        return text;
    }
    std::vector<BYTE> Bytes()
    {
        std::vector<BYTE> bytes(size_t(m_dlg.m_hex.m_length));
        m_dlg.m_hex.GetData(bytes.data(), int(bytes.size()));
        return bytes;
    }
    // As both owners set the control up.
    void Show(const std::vector<BYTE>& bytes)
    {
        m_dlg.m_hex.SetData(bytes.data(), int(bytes.size()), TRUE);
        m_dlg.m_hex.SetDisplayOptions(1, 1, 0, 1, 0, 16, 70);
        m_dlg.m_hex.LayoutNow();
        winui::test::PumpAll();
    }
    void Char(UINT ch)
    {
        ::SendMessage(m_dlg.m_hex.m_hWnd, WM_CHAR, ch, 1);
    }
    // Client point inside the high digit of the cell of byte i on the first row.
    CPoint Cell(int i)
    {
        const CHexViewCtrl& h = m_dlg.m_hex;
        return CPoint(h.m_hexX + i * 3 * h.m_charWidth + h.m_charWidth / 2, h.m_rowHeight / 2);
    }
    std::string Clipboard(UINT format)
    {
        std::string out;
        if (!::OpenClipboard(m_dlg.m_hWnd))
            return "<no clipboard>";
        if (HANDLE block = ::GetClipboardData(format)) {
            const char* p = (const char*)GlobalLock(block);
            out.assign(p, GlobalSize(block));
            GlobalUnlock(block);
        }
        ::CloseClipboard();
        return out;
    }
    CHexDialog m_dlg;
};

} // namespace

TEST_F(HexViewCtrl, BytesInAndOut)
{
    const BYTE bytes[] = {0x01, 0xAB, 0xFF};
    m_dlg.m_hex.SetData(bytes, 3);
    EXPECT_EQ(Text(), "01 AB FF ");
    BYTE out[8];
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(m_dlg.m_hex.GetData(out, sizeof out), 3);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0xAB);
    EXPECT_EQ(out[2], 0xFF);
    EXPECT_EQ(out[3], 0x55) << "nothing beyond the bytes";
    // A small buffer takes what fits; the answer is still the length.
    BYTE two[2] = {};
    EXPECT_EQ(m_dlg.m_hex.GetData(two, 2), 3);
    EXPECT_EQ(two[1], 0xAB);

    // Text set from outside: pairs of digits, in either case, with or without spaces.
    struct {
        const char* text;
        std::vector<BYTE> bytes;
    } const typed[] = {
        {"4142", {0x41, 0x42}}, {"de ad be ef", {0xDE, 0xAD, 0xBE, 0xEF}}, {"", {}}, {"4 1", {}}, {"12 3", {0x12}},
    };
    for (const auto& t : typed) {
        ::SetWindowText(m_dlg.m_hex.m_hWnd, t.text);
        BYTE got[16] = {};
        EXPECT_EQ(m_dlg.m_hex.GetData(got, sizeof got), int(t.bytes.size())) << t.text;
        EXPECT_EQ(std::vector<BYTE>(got, got + t.bytes.size()), t.bytes) << t.text;
    }

    // At most 512 bytes are taken.
    std::vector<BYTE> many(600, 0x7E);
    m_dlg.m_hex.SetData(many.data(), 600);
    std::vector<BYTE> back(600);
    EXPECT_EQ(m_dlg.m_hex.GetData(back.data(), 600), 512);
    m_dlg.m_hex.SetData(nullptr, 0);
    EXPECT_EQ(Text(), "");
}

TEST_F(HexViewCtrl, EditsAreReportedToTheSignatureEditor)
{
    CSignatureOwner owner;
    m_dlg.m_hex.SetNotify(&owner, CNotifyEdit::kSignatureEditor);
    const BYTE bytes[] = {0x41};
    m_dlg.m_hex.SetData(bytes, 1); // the owner's own change is not reported
    EXPECT_TRUE(owner.m_calls.empty());
    m_dlg.m_hex.SetFocus();
    winui::test::Type(m_dlg.m_hex.m_hWnd, "42");
    winui::test::PumpAll();
    ASSERT_FALSE(owner.m_calls.empty());
    EXPECT_EQ(owner.m_calls.back(), FALSE); // the bytes into the text field

    // Another kind is not told.
    CSignatureOwner other;
    m_dlg.m_hex.SetNotify(&other, CNotifyEdit::kFindData);
    ::SetWindowText(m_dlg.m_hex.m_hWnd, "43");
    winui::test::PumpAll();
    EXPECT_TRUE(other.m_calls.empty());
}

TEST_F(HexViewCtrl, TypedDigitsReplaceOneDigitAndGrowTheDataAtItsEnd)
{
    CHexViewCtrl& h = m_dlg.m_hex;
    Show({0x41, 0x42});
    Char('7');
    EXPECT_EQ(Bytes(), (std::vector<BYTE>{0x71, 0x42}));
    EXPECT_EQ(h.m_caret, 0);
    EXPECT_EQ(h.m_caretColumn, CHexViewCtrl::kLowDigit);
    Char('x'); // not a digit
    Char('c');
    EXPECT_EQ(Bytes(), (std::vector<BYTE>{0x7C, 0x42}));
    EXPECT_EQ(h.m_caret, 1);
    EXPECT_EQ(h.m_caretColumn, CHexViewCtrl::kHighDigit);
    // A digit on the last byte appends a zero byte first.
    Char('E');
    EXPECT_EQ(Bytes(), (std::vector<BYTE>{0x7C, 0xE2, 0x00}));
    EXPECT_EQ(Text(), "7C E2 00 ");

    // The appended zero is not drawn: the picture is the one of the two bytes alone.
    h.m_caret = 0;
    h.m_caretColumn = CHexViewCtrl::kHighDigit;
    h.PlaceCaret();
    const std::string grown = winui::test::GrabPath("hexview-grown"), two = winui::test::GrabPath("hexview-two"),
                      other = winui::test::GrabPath("hexview-other");
    ASSERT_TRUE(winui::test::Grab(h.m_hWnd, grown));
    Show({0x7C, 0xE2});
    ASSERT_TRUE(winui::test::Grab(h.m_hWnd, two));
    Show({0x7C, 0xE2, 0x01});
    ASSERT_TRUE(winui::test::Grab(h.m_hWnd, other));
    EXPECT_EQ(ReadHostFile(grown), ReadHostFile(two));
    EXPECT_NE(ReadHostFile(grown), ReadHostFile(other)) << "a nonzero last byte is drawn";
}

TEST_F(HexViewCtrl, BackspaceAtTheFirstByte)
{
    CHexViewCtrl& h = m_dlg.m_hex;
    CSignatureOwner owner;
    h.SetNotify(&owner, CNotifyEdit::kSignatureEditor);
    // On the high digit of byte 0 nothing happens.
    Show({0x41, 0x42, 0x00});
    Char('\b');
    EXPECT_EQ(Bytes(), (std::vector<BYTE>{0x41, 0x42, 0x00}));
    EXPECT_TRUE(owner.m_calls.empty());
    // On its low digit byte 0 goes and the caret is on a high digit again.
    h.m_caretColumn = CHexViewCtrl::kLowDigit;
    Char('\b');
    EXPECT_EQ(Bytes(), (std::vector<BYTE>{0x42, 0x00}));
    EXPECT_EQ(h.m_caretColumn, CHexViewCtrl::kHighDigit);
    EXPECT_EQ(owner.m_calls.size(), 1u);
    // Further on, the byte before the caret goes.
    Show({0x41, 0x42, 0x43, 0x00});
    h.m_caret = 2;
    Char('\b');
    EXPECT_EQ(Bytes(), (std::vector<BYTE>{0x41, 0x43, 0x00}));
    EXPECT_EQ(h.m_caret, 1);
}

TEST_F(HexViewCtrl, CopyOffersTheRawBytesAndTheirText)
{
    CHexViewCtrl& h = m_dlg.m_hex;
    const UINT binary = RegisterClipboardFormat("BinaryData");
    Show({0x0A, 0xFF, 0x00});
    h.SetFocus();
    // Shift+Right three times: from the high digit of byte 0 to the low digit of byte 1.
    for (int i = 0; i < 3; ++i)
        winui::test::Key(h.m_hWnd, VK_RIGHT, true);
    winui::test::PumpAll();
    EXPECT_EQ(std::min(h.m_selStart, h.m_selEnd), 0);
    EXPECT_EQ(std::max(h.m_selStart, h.m_selEnd), 2);
    h.SendMessage(WM_COMMAND, CHexViewCtrl::kCopy);
    EXPECT_EQ(Clipboard(binary), std::string("\x0A\xFF", 2));
    EXPECT_EQ(Clipboard(CF_TEXT), "0A FF ") << "three characters a byte, no terminator";

    // In the text column the bytes themselves, dots for the unprintable.
    Show({0x41, 0x0A, 0x42, 0x00});
    h.m_caretColumn = CHexViewCtrl::kTextColumn;
    h.m_selStart = 3;
    h.m_selEnd = 0;
    h.SendMessage(WM_COMMAND, CHexViewCtrl::kCopy);
    EXPECT_EQ(Clipboard(binary), std::string("A\nB", 3));
    EXPECT_EQ(Clipboard(CF_TEXT), "A.B");

    // Paste puts the bytes in after the byte of a low-digit caret; Cut takes them out again.
    Show({0x01, 0x02, 0x00});
    h.m_caretColumn = CHexViewCtrl::kLowDigit;
    h.SendMessage(WM_COMMAND, CHexViewCtrl::kPaste);
    EXPECT_EQ(Bytes(), (std::vector<BYTE>{0x01, 'A', '\n', 'B', 0x02, 0x00}));
    h.m_selStart = 1;
    h.m_selEnd = 4;
    h.SendMessage(WM_COMMAND, CHexViewCtrl::kCut);
    EXPECT_EQ(Bytes(), (std::vector<BYTE>{0x01, 0x02, 0x00}));
    EXPECT_EQ(Text(), "01 02 00 ");
}

TEST_F(HexViewCtrl, DragsEitherWaySelectTheSameBytes)
{
    CHexViewCtrl& h = m_dlg.m_hex;
    const UINT binary = RegisterClipboardFormat("BinaryData");
    struct {
        int from, to;
    } const drags[] = {{0, 1}, {1, 0}};
    for (const auto& d : drags) {
        SCOPED_TRACE(std::to_string(d.from) + " to " + std::to_string(d.to));
        Show({0x0A, 0xFF, 0x00});
        const CPoint from = Cell(d.from), to = Cell(d.to);
        winui::test::MouseDown(h.m_hWnd, from.x, from.y);
        // The move the drag is told by, then the one that selects, then the release.
        ::PostMessage(h.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        ::PostMessage(h.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        ::PostMessage(h.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
        winui::test::PumpAll();
        EXPECT_EQ(std::min(h.m_selStart, h.m_selEnd), 0);
        EXPECT_EQ(std::max(h.m_selStart, h.m_selEnd), 2);
        EXPECT_EQ(::GetCapture(), nullptr);
        h.SendMessage(WM_COMMAND, CHexViewCtrl::kCopy);
        EXPECT_EQ(Clipboard(binary), std::string("\x0A\xFF", 2));
    }
    // A click without a drag clears the selection and puts the caret on the byte.
    winui::test::Click(h.m_hWnd, Cell(1).x, Cell(1).y);
    winui::test::PumpAll();
    EXPECT_FALSE(h.HasSelection());
    EXPECT_EQ(h.m_caret, 1);
    EXPECT_EQ(h.m_caretColumn, CHexViewCtrl::kHighDigit);
}

TEST_F(HexViewCtrl, ScrollRangeAndInsertLimit)
{
    CHexViewCtrl& h = m_dlg.m_hex;
    Show(std::vector<BYTE>(20, 0x11));
    SCROLLINFO info{sizeof info, SIF_ALL};
    ASSERT_TRUE(::GetScrollInfo(h.m_hWnd, SB_VERT, &info));
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, 1) << "20 bytes at 16 a row";

    // Insert below offset 256 puts in one zero byte (or the selection's width).
    Show(std::vector<BYTE>(400, 0x22));
    h.SetFocus();
    h.m_caret = 5;
    winui::test::Key(h.m_hWnd, VK_INSERT);
    winui::test::PumpAll();
    EXPECT_EQ(h.m_length, 401);
    EXPECT_EQ(Bytes()[5], 0);
    h.m_caret = 300;
    winui::test::Key(h.m_hWnd, VK_INSERT);
    winui::test::PumpAll();
    EXPECT_EQ(h.m_length, 401) << "Insert at 300 does nothing";
    // Delete without a selection takes the caret's byte.
    h.m_caret = 5;
    winui::test::Key(h.m_hWnd, VK_DELETE);
    winui::test::PumpAll();
    EXPECT_EQ(Bytes(), std::vector<BYTE>(400, 0x22));
}

TEST_F(HexViewCtrl, SaveAsTextWritesOnlyANewFile)
{
    CHexViewCtrl& h = m_dlg.m_hex;
    ScriptedPrompt prompt;
    TempDir dir;
    std::string fresh, existing;
    ASSERT_TRUE(HostPathToWindowsPath(dir.File("fresh.txt"), fresh));
    ASSERT_TRUE(HostPathToWindowsPath(dir.File("old.txt"), existing));
    ASSERT_TRUE(WriteHostFile(dir.File("old.txt"), "keep"));
    Show({0x0A, 0xFF, 0x00});
    h.m_selStart = 0;
    h.m_selEnd = 2;
    {
        winui::test::ScriptedFileDialog files;
        files.Choose(fresh);
        files.Choose(existing);
        h.SendMessage(WM_COMMAND, CHexViewCtrl::kSaveAsText);
        EXPECT_EQ(ReadHostFile(dir.File("fresh.txt")), "0A FF ");
        EXPECT_TRUE(prompt.Shown().empty());
        // Overwriting is agreed to, yet the file is only ever created new.
        prompt.Answer(IDYES);
        prompt.Answer(IDOK);
        h.SendMessage(WM_COMMAND, CHexViewCtrl::kSaveAsText);
        ASSERT_EQ(prompt.Shown().size(), 2u);
        EXPECT_EQ(prompt.Shown()[1].stringId, (UINT)IDS_HEXVIEW_CANNOT_CREATE);
        EXPECT_EQ(ReadHostFile(dir.File("old.txt")), "keep");
        ASSERT_EQ(files.Requests().size(), 2u);
        EXPECT_TRUE(files.Requests()[0].save);
        EXPECT_EQ(files.Requests()[0].fileName, "*.txt");
    }
}

// The scanned drive is refused before anything is written.
TEST_F(HexViewCtrl, SaveAsTextRefusesTheScannedDrive)
{
    CHexViewCtrl& h = m_dlg.m_hex;
    TempDir dir;
    mkdir(dir.File("e").c_str(), 0700);
    ScopedDriveTable table(dir.File("drives.txt"), "drive E type=3 folder=" + dir.File("e") + "\n");
    CCorvessaDoc doc;
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    ScriptedPrompt prompt;
    prompt.Answer(IDOK);
    Show({0x0A, 0xFF, 0x00});
    h.m_selStart = 0;
    h.m_selEnd = 2;
    winui::test::ScriptedFileDialog files;
    files.Choose("E:\\pattern.txt");
    h.SendMessage(WM_COMMAND, CHexViewCtrl::kSaveAsText);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_SAME_DRIVE_DESTINATION);
    EXPECT_NE(access(dir.File("e/pattern.txt").c_str(), F_OK), 0);
}
