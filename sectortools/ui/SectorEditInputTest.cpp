// Keys and mouse of the sector editor through synthetic input: keys to the
// hidden key edit, mouse messages to the pane, the drag timer on the test
// clock; and the undo and redo stacks.
#include "sectortools/ui/SectorEditWnd.h"

#include "core/MemoryVolumeForTest.h"
#include "core/ui/ModalScriptForTest.h"
#include "engine/CorvessaDoc.h"
#include "sectortools/ui/OffsetRangeDlg.h"
#include "sectortools/ui/SectorPaneForTest.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class SectorEditInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        volume = std::make_unique<CMemoryVolume>(&engine, 64, 512);
        doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "X:\\");
        doc.m_volume = volume.get();
        pane.m_document = &doc;
        pane.m_host = &host;
        pane.AllocBuffer();
        pane.data.assign(512 * 40, 0);
    }
    void TearDown() override
    {
        frame.reset();
        FinishWindowTest();
        doc.m_volume = nullptr;
    }
    // A pane of the given row length (16, 32, 48 bytes).
    void Show(int bytesPerRow)
    {
        if (!frame) {
            frame = std::make_unique<CPaneFrame>();
            ASSERT_TRUE(frame->Create(pane, 90 * 6, 33 * 13));
            PaintLogged(pane);
        }
        const int w = pane.m_charWidth;
        const int cells = bytesPerRow == 16 ? 90 : 76 + 66 * (bytesPerRow / 16 - 1) + 4;
        frame->Resize(pane, cells * w, 20 * pane.m_lineHeight);
        PaintLogged(pane);
        ASSERT_EQ(pane.m_bytesPerRow, bytesPerRow);
        ASSERT_EQ(pane.m_visibleLines, 20);
    }
    void Key(int vk, bool control = false)
    {
        winui::test::Key(frame->keys.m_hWnd, vk, false, control);
        winui::test::PumpAll();
    }
    void Type(const std::string& text)
    {
        winui::test::Type(frame->keys.m_hWnd, text);
        winui::test::PumpAll();
    }
    // Client point of a byte's high digit on the screen.
    CPoint PointOfByte(ULONGLONG byte)
    {
        const ULONGLONG line = pane.LineOfByte(byte);
        const int i = (int)(byte - pane.ByteOfLine(line));
        const int row = (int)(line - pane.m_topLine);
        return CPoint((pane.m_hexAreaColumn + 3 * i + 2 * (i / 16)) * pane.m_charWidth + 1,
                      row * pane.m_lineHeight + pane.m_lineHeight / 2);
    }
    void Mouse(UINT message, UINT flags, CPoint p)
    {
        ::SendMessage(pane.m_hWnd, message, flags, MAKELPARAM((WORD)(short)p.x, (WORD)(short)p.y));
    }

    TestEngine engine;
    CCorvessaDoc doc;
    std::unique_ptr<CMemoryVolume> volume;
    CMemorySectorPane pane;
    CRecordingPaneHost host;
    std::unique_ptr<CPaneFrame> frame;
    ScriptedPrompt prompt;
};

TEST_F(SectorEditInput, CaretKeysThroughTheKeyEdit)
{
    struct Case {
        const char* name;
        int row;          // bytes per row
        int editable;
        int column;       // caret column: 1 digits, 0 text
        ULONGLONG nibble; // caret before
        int key;
        ULONGLONG after;  // caret after
    } cases[] = {
        {"Down from the last row to the next sector's first", 48, 0, 1, 2 * 490, VK_DOWN, 2 * 522},
        {"Down onto a short last row", 48, 0, 1, 2 * 470, VK_DOWN, 2 * 511},
        {"Up from the first row past a short row", 48, 0, 1, 2 * (512 + 40), VK_UP, 2 * 511},
        {"Up keeps the offset in a full row", 48, 0, 1, 2 * (512 + 10), VK_UP, 2 * 490},
        {"Down within a sector", 16, 0, 1, 2 * 20, VK_DOWN, 2 * 36},
        {"Left in an editable digit column: one digit", 16, 1, 1, 2 * 5 + 1, VK_LEFT, 2 * 5},
        {"Left in a read-only pane: one byte", 16, 0, 1, 2 * 5 + 1, VK_LEFT, 2 * 4 + 1},
        {"Left in the text column: one byte", 16, 1, 0, 2 * 5, VK_LEFT, 2 * 4},
        {"Right at the last byte stays", 16, 0, 1, 2 * (512 * 40 - 1), VK_RIGHT, 2 * (512 * 40 - 1)},
        {"Up at the first row stays", 16, 0, 1, 2 * 3, VK_UP, 2 * 3},
        {"End", 16, 0, 1, 0, VK_END, 2 * (512 * 40 - 1)},
        {"Home", 16, 0, 1, 2 * 700, VK_HOME, 0},
        {"Page Down keeps the place in the row", 16, 0, 1, 2 * 3, VK_NEXT, 2 * (3 + 16 * 20)},
        {"Page Up", 16, 0, 1, 2 * (3 + 16 * 20), VK_PRIOR, 2 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(c.row);
        pane.SetEditable(c.editable);
        pane.m_caretColumn = c.column;
        pane.SetCaret(c.nibble, 0);
        PaintLogged(pane);
        host.sectorsChanged.clear();
        Key(c.key);
        EXPECT_EQ(pane.GetCaretNibble(), c.after);
        if (c.after != c.nibble) {
            ASSERT_FALSE(host.sectorsChanged.empty());
            EXPECT_EQ(host.sectorsChanged.back(), pane.SectorOfNibble(c.after));
        }
        EXPECT_LE(pane.m_topLine, pane.CaretLineOfNibble(pane.GetCaretNibble()));
        EXPECT_GT(pane.m_topLine + 20, pane.LineOfNibble(pane.GetCaretNibble()));
    }
    // Page Down moved the view by a page too; End shows the last page.
    Show(16);
    pane.SetCaret(0, 0);
    Key(VK_NEXT);
    EXPECT_EQ(pane.m_topLine, 20u);
    Key(VK_END);
    EXPECT_EQ(pane.m_topLine, pane.m_totalLines - 20);
    winui::test::Grab(pane.m_hWnd, winui::test::GrabPath("sectored-keys-end"));
}

TEST_F(SectorEditInput, TypingDigitsAndTextAndTheLettersWithControl)
{
    Show(16);
    // Read-only: typing changes nothing.
    Type("a5");
    EXPECT_TRUE(pane.m_undo.empty());
    pane.SetEditable(1);
    pane.SetCaret(0, 0);
    Type("a");
    EXPECT_EQ(pane.GetByte(0), 0xA0);
    EXPECT_EQ(pane.GetCaretNibble(), 1u);
    Type("5");
    EXPECT_EQ(pane.GetByte(0), 0xA5);
    EXPECT_EQ(pane.GetCaretNibble(), 2u) << "the next byte's high digit";
    ASSERT_EQ(pane.m_undo.size(), 2u);
    // Not a hexadecimal digit: nothing.
    Type("g");
    EXPECT_EQ(pane.m_undo.size(), 2u);
    // The text column takes the character.
    pane.m_caretColumn = 0;
    Type("Z");
    EXPECT_EQ(pane.GetByte(1), 'Z');
    EXPECT_EQ(pane.GetCaretNibble(), 4u);
    winui::test::Grab(pane.m_hWnd, winui::test::GrabPath("sectored-typed"));
    // Ctrl+Z undoes, Ctrl+Y redoes, Backspace undoes.
    Key('Z', true);
    EXPECT_EQ(pane.GetByte(1), 0);
    Key('Y', true);
    EXPECT_EQ(pane.GetByte(1), 'Z');
    Key(VK_BACK);
    EXPECT_EQ(pane.GetByte(1), 0);
    // Ctrl+A selects the data; on an empty source it does nothing.
    Key('A', true);
    EXPECT_EQ(pane.m_anchor, 0u);
    EXPECT_EQ(pane.m_end, 512u * 40 - 1);
    pane.m_anchor = pane.m_end = SECTOR_EDIT_NONE;
    pane.data.clear();
    pane.display = 512;
    Key('A', true);
    EXPECT_EQ(pane.m_anchor, SECTOR_EDIT_NONE);
}

TEST_F(SectorEditInput, ControlGGoesToAnOffsetBelowTheDisplaySize)
{
    Show(16);
    struct Case {
        const char* text;
        ULONGLONG caret;
    } cases[] = {{"1F0", 2 * 0x1F0}, {"5000", 2 * 0x1F0} /* the display size: nothing */, {"0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int hexPreset = -1;
        ModalScript script;
        script.Then([&](CDialog& d) {
            hexPreset = (int)::IsDlgButtonChecked(d.m_hWnd, IDC_OFFSET_HEX);
            ::SetDlgItemText(d.m_hWnd, IDC_OFFSET_TEXT, c.text);
            ClickControl(d, IDOK);
        });
        Key('G', true);
        EXPECT_EQ(hexPreset, 1);
        EXPECT_EQ(pane.GetCaretNibble(), c.caret);
    }
}

TEST_F(SectorEditInput, ClicksShiftClicksAndADragAboveThePane)
{
    Show(16);
    pane.GoToSector(3);
    PaintLogged(pane);
    const ULONGLONG base = 3 * 512;
    // A click: caret there, no selection; the host hears of it.
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, PointOfByte(base + 20));
    Mouse(WM_LBUTTONUP, 0, PointOfByte(base + 20));
    EXPECT_EQ(pane.GetCaretByte(), base + 20);
    EXPECT_EQ(pane.m_anchor, SECTOR_EDIT_NONE);
    EXPECT_EQ(host.activated, 1);
    // Shift+click extends from the caret's byte; the caret stays.
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, PointOfByte(base + 40));
    Mouse(WM_LBUTTONUP, MK_SHIFT, PointOfByte(base + 40));
    EXPECT_EQ(pane.m_anchor, base + 20);
    EXPECT_EQ(pane.m_end, base + 40);
    EXPECT_EQ(pane.GetCaretByte(), base + 20);
    ULONGLONG a = 0, e = 0;
    EXPECT_EQ(pane.GetSelection(a, e), 1);

    // A drag held above the pane: one line up per 10 ms tick, the end on
    // the first byte of the top line (pointer left of the digits).
    const SYSTEMTIME start{2026, 12, 0, 27, 12, 0, 0, 0};
    winui::test::TestClock clock(start);
    const ULONGLONG top = pane.m_topLine;
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, PointOfByte(base + 100));
    Mouse(WM_MOUSEMOVE, MK_LBUTTON, CPoint(2, -8));
    EXPECT_EQ(pane.m_topLine, top - 1);
    for (int tick = 1; tick <= 5; ++tick) {
        clock.Advance(10);
        winui::test::PumpAll();
        EXPECT_EQ(pane.m_topLine, top - 1 - (ULONGLONG)tick) << tick;
        EXPECT_EQ(pane.m_end, pane.ByteOfLine(pane.m_topLine)) << tick;
    }
    EXPECT_EQ(pane.m_anchor, base + 100);
    Mouse(WM_LBUTTONUP, 0, CPoint(2, -8));
    clock.Advance(50);
    winui::test::PumpAll();
    EXPECT_EQ(pane.m_topLine, top - 6) << "the timer stopped with the button";
    // The wheel scrolls a line each way.
    ::SendMessage(pane.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-120), 0);
    EXPECT_EQ(pane.m_topLine, top - 5);
    ::SendMessage(frame->keys.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)120), 0);
    EXPECT_EQ(pane.m_topLine, top - 6) << "through the key edit";
}

TEST_F(SectorEditInput, UndoAndRedoStacksAndTheirStates)
{
    Show(16);
    pane.SetEditable(1);
    auto states = [this]() {
        std::string s;
        for (const auto& r : pane.m_undo)
            s += (char)('0' + r.state);
        s += "|";
        for (const auto& r : pane.m_redo)
            s += (char)('0' + r.state);
        return s;
    };
    pane.data[7] = 0x11;
    pane.ReloadAndRedraw();
    PaintLogged(pane);
    pane.SetCaret(2 * 7, 0);
    Type("c3");
    EXPECT_EQ(pane.GetByte(7), 0xC3);
    EXPECT_EQ(states(), "22|");
    pane.Undo();
    pane.Undo();
    EXPECT_EQ(pane.GetByte(7), 0x11);
    EXPECT_EQ(states(), "|11") << "undone before any write: held by the volume";
    EXPECT_EQ(pane.HasUnwrittenEdits(), 0);
    pane.Redo();
    EXPECT_EQ(pane.GetByte(7), 0xC1);
    EXPECT_EQ(states(), "2|1");
    // A new edit empties the redo stack.
    pane.SetCaret(2 * 9, 0);
    Type("f");
    EXPECT_EQ(states(), "22|");
    // Laid over a reloaded buffer: undo records give their new bytes, then
    // redo records their old ones, so a later redo record wins.
    pane.m_undo.clear();
    pane.m_redo.clear();
    SectorEditRecord undone, redone;
    undone.offset = redone.offset = 7;
    undone.length = redone.length = 1;
    undone.oldByte = 0x11;
    undone.newByte = 0x22;
    redone.oldByte = 0x33;
    redone.newByte = 0x44;
    pane.m_undo.push_back(undone);
    pane.m_redo.push_back(redone);
    BYTE buffer[512] = {};
    EXPECT_EQ(pane.ApplyEditsToBuffer(buffer, 0, 0), 1u);
    EXPECT_EQ(buffer[7], 0x33);
    EXPECT_EQ(pane.ApplyEditsToBuffer(buffer, 1, 3), 0u) << "no record there";
    // An edit of many bytes: one record; the applied sectors counted.
    std::vector<BYTE> many(512 * 3, 0xEE);
    pane.WriteBytes(512 * 2 + 100, many.data(), (int)many.size(), 1);
    ASSERT_FALSE(pane.m_undo.empty());
    EXPECT_EQ(pane.m_undo.back().length, 512 * 3);
    EXPECT_EQ(pane.m_redo.size(), 0u);
    std::vector<BYTE> sectors(512 * 5, 0);
    EXPECT_EQ(pane.ApplyEditsToBuffer(sectors.data(), 2, 6), 4u);
    EXPECT_EQ(sectors[99], 0);
    EXPECT_EQ(sectors[100], 0xEE);
    EXPECT_EQ(sectors[100 + 512 * 3 - 1], 0xEE);
    EXPECT_EQ(sectors[100 + 512 * 3], 0);
    // Reset reports unwritten edits before dropping them.
    EXPECT_TRUE(pane.ResetView());
    EXPECT_FALSE(pane.ResetView());
    EXPECT_EQ(host.resets, 2);
}

} // namespace
