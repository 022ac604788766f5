// The sector editor's model: position arithmetic over sector and row
// sizes, the cache, the scroll position of sources beyond 2^31 lines, the
// settings and the small value dialogs.
#include "sectortools/ui/SectorEditWnd.h"

#include "core/MemoryVolumeForTest.h"
#include "core/ui/ModalScriptForTest.h"
#include "engine/CorvessaDoc.h"
#include "sectortools/SectorRowText.h"
#include "sectortools/ui/OffsetRangeDlg.h"
#include "sectortools/ui/SectorPaneForTest.h"
#include "sectortools/ui/SpinValueDlg.h"
#include "sectortools/ui/ValueEntryDlg.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class SectorEditModel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override { FinishWindowTest(); }

    // A pane over a memory volume of the sector size, showing bytes bytes.
    void Make(WORD sectorSize, ULONGLONG bytes, int bytesPerRow = 16)
    {
        volume = std::make_unique<CMemoryVolume>(&engine, 64, sectorSize);
        volume->m_sectorsPerCluster = 2;
        doc.m_volume = volume.get();
        pane = std::make_unique<CMemorySectorPane>();
        pane->m_document = &doc;
        pane->display = bytes;
        pane->m_bytesPerRow = bytesPerRow;
        pane->m_totalLines = pane->GetTotalLines();
    }
    void TearDownPane()
    {
        pane.reset();
        doc.m_volume = nullptr;
    }
    ~SectorEditModel() override { doc.m_volume = nullptr; }

    TestEngine engine;
    CCorvessaDoc doc;
    std::unique_ptr<CMemoryVolume> volume;
    std::unique_ptr<CMemorySectorPane> pane;
};

TEST_F(SectorEditModel, LinesBytesAndSectorsFollowTheSectorAndRowSizes)
{
    struct Case {
        WORD s;
        int r;
        int rows;           // P
        ULONGLONG byte;     // a byte and its line
        ULONGLONG line;
        ULONGLONG header;   // header line of sector 1 and its first byte
    } cases[] = {
        {512, 16, 32, 0, 1, 33},       {512, 16, 32, 512, 34, 33},  {512, 48, 11, 480, 11, 12},
        {512, 48, 11, 511, 11, 12},    {2048, 16, 128, 2048, 130, 129}, {4096, 16, 256, 4096, 258, 257},
        {4096, 64, 64, 4095, 64, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.s) + "/" + std::to_string(c.r) + " byte " + std::to_string(c.byte));
        Make(c.s, 1 << 20, c.r);
        EXPECT_EQ(pane->RowsPerSector(), c.rows);
        EXPECT_EQ(pane->LineOfByte(c.byte), c.line);
        EXPECT_EQ(pane->HeaderLineOfSector(1), c.header);
        EXPECT_EQ(pane->ByteOfLine(c.header), (ULONGLONG)c.s);
        EXPECT_EQ(pane->ByteOfSector(1), (ULONGLONG)c.s);
        EXPECT_EQ(pane->SectorOfByte(c.byte), c.byte / c.s);
        EXPECT_EQ(pane->LineInBlock(c.header), 0u);
    }
    // With R = 48 the last row of a 512-byte sector holds 32 bytes.
    SectorRowPlace last;
    last.rowOffset = 480;
    last.offsetInSector = 480;
    last.bytesPerRow = 48;
    last.sectorSize = 512;
    last.displaySize = 1 << 20;
    EXPECT_EQ(SectorRowByteCount(last), 32);

    // A source of 1,000 bytes: 33 + 1 + 31 lines, 2 sectors.
    Make(512, 1000);
    EXPECT_EQ(pane->GetTotalLines(), 65u);
    EXPECT_EQ(pane->GetSectorCount(), 2u);

    // The first row of a sector shows its header line with the caret.
    struct CaretCase {
        ULONGLONG byte, caretLine;
    } carets[] = {{0, 0}, {15, 0}, {16, 2}, {512, 33}, {527, 33}, {528, 35}};
    for (const CaretCase& c : carets)
        EXPECT_EQ(pane->CaretLineOfNibble(2 * c.byte), c.caretLine) << c.byte;

    // GoToSector(5): the caret on byte 2,560, high digit; the header on top.
    Make(512, 1 << 20);
    CRecordingPaneHost host;
    pane->m_host = &host;
    pane->m_anchor = 3;
    pane->m_end = 9;
    pane->GoToSector(5);
    EXPECT_EQ(pane->GetCaretNibble(), 2u * 2560);
    EXPECT_EQ(pane->m_topLine, pane->HeaderLineOfSector(5));
    EXPECT_EQ(pane->m_anchor, SECTOR_EDIT_NONE);
    EXPECT_EQ(host.sectorsChanged, std::vector<ULONGLONG>{5});

    // SetCaret to the first row of a sector far below: its header on top.
    pane->m_visibleLines = 20;
    pane->m_topLine = 0;
    pane->SetCaret(2 * 512 * 40 + 4, 0);
    EXPECT_EQ(pane->m_topLine, pane->HeaderLineOfSector(40));
    // GoToClusterIndex multiplies in 64 bits.
    pane->GoToClusterIndex(5000000);
    EXPECT_EQ(pane->GetCaretNibble(), 2ull * 5000000 * 1024);
}

TEST_F(SectorEditModel, SettingsTextModesLocalesAndTheScrollSink)
{
    Make(512, 4096);
    EXPECT_EQ(pane->m_textMode, SECTOR_TEXT_ASCII);
    EXPECT_EQ(pane->SetTextModeByIndex(6), 0);
    EXPECT_EQ(pane->m_textMode, SECTOR_TEXT_ASCII);
    EXPECT_EQ(pane->SetTextModeByIndex(2), 1);
    EXPECT_EQ(pane->m_textMode, SECTOR_TEXT_WIDE);
    EXPECT_EQ(pane->SetTextModeByIndex(4), 1);
    EXPECT_EQ(pane->m_textMode, 0);

    struct LocaleCase {
        LCID locale;
        UINT codePage;
        int index;
    } locales[] = {{0x409, 1252, 0}, {0x411, 932, 1}, {0x804, 936, 2}, {0x412, 949, 3}, {0x404, 950, 4},
                   {0x407, 1252, 0}};
    for (const LocaleCase& c : locales) {
        EXPECT_EQ(SectorPaneCodePageOfLocale(c.locale), c.codePage) << c.locale;
        EXPECT_EQ(SectorPaneLocaleIndex(c.locale), c.index) << c.locale;
    }
    EXPECT_EQ(pane->m_codePage, 932);
    EXPECT_EQ(pane->m_localeIndex, 1);

    struct Sink : ISectorScrollSink {
        std::vector<std::pair<int, ULONGLONG>> scrolled;
        int OnPaneScrolled(int id, ULONGLONG top) override
        {
            scrolled.emplace_back(id, top);
            return 1;
        }
    } sink;
    pane->m_caret = 2 * 777;
    pane->SetScrollSink(1, 0, &sink);
    EXPECT_TRUE(sink.scrolled.empty());
    pane->SetScrollSink(1, 1, &sink);
    ASSERT_EQ(sink.scrolled.size(), 1u);
    EXPECT_EQ(sink.scrolled[0], std::make_pair(1, (ULONGLONG)777));
    EXPECT_EQ(sink.OnPaneClicked(1), 1);
    EXPECT_EQ(sink.m_activePane, 1);

    const SectorMarkRange marks[] = {{1, 2, RGB(0, 0, 255)}};
    EXPECT_EQ(pane->SetMarkRanges(marks, 0), 0);
    EXPECT_TRUE(pane->m_marks.empty());
    EXPECT_EQ(pane->SetMarkRanges(marks, 1), 1);
    EXPECT_EQ(pane->m_marks.size(), 1u);
}

TEST_F(SectorEditModel, ScrollPositionsOfMoreThanTwoToTheThirtyOneLinesAreScaled)
{
    // 2^31 sectors of 512 bytes: 2^31 × 33 lines.
    Make(512, 1ull << 40);
    CPaneFrame frame;
    ASSERT_TRUE(frame.Create(*pane, 600, 400));
    pane->m_totalLines = pane->GetTotalLines();
    ASSERT_EQ(pane->m_totalLines, (1ull << 31) * 33);
    pane->m_visibleLines = 30;
    pane->UpdateScrollRange();
    SCROLLINFO info{sizeof info, SIF_ALL};
    ASSERT_TRUE(::GetScrollInfo(pane->m_hWnd, SB_VERT, &info));
    EXPECT_EQ(info.nMax, 0x7FFFFFFF);
    EXPECT_EQ(info.nPage, 30u);
    const ULONGLONG total = pane->m_totalLines;
    const ULONGLONG lines[] = {0, 12345, total / 2, total - 30};
    for (ULONGLONG line : lines) {
        pane->SetTopLine(line);
        const ULONGLONG expected = (ULONGLONG)((unsigned __int128)line * (0x7FFFFFFF - 30) / (total - 30));
        EXPECT_EQ(pane->m_topLine, line);
        EXPECT_EQ((ULONGLONG)::GetScrollPos(pane->m_hWnd, SB_VERT), expected) << line;
    }
    // Past the end: the last page.
    pane->SetTopLine(total + 5);
    EXPECT_EQ(pane->m_topLine, total - 30);
}

class SectorValueDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override { FinishWindowTest(); }
    ScriptedPrompt prompt;
};

TEST_F(SectorValueDialogs, OffsetDialogParsesItsRadixAndKeepsBelowTheLimit)
{
    struct Case {
        const char* text;
        int hex;
        ULONGLONG limit;
        UINT message;      // 0: accepted
        ULONGLONG offset;
    } cases[] = {
        {"1F", 1, ~0ull, 0, 31},
        {"1f", 1, ~0ull, 0, 31},
        {"G", 1, ~0ull, 63650, 0},
        {"100", 0, 100, 51325, 0},
        {"99", 0, 100, 0, 99},
        {"", 0, 100, 0, 0},
        {"-5", 0, ~0ull, 63650, 0},
        {"FFFFFFFFFFFFFFFF", 1, ~0ull, 0, ~0ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prompt.Clear();
        if (c.message)
            prompt.Answer(IDOK);
        COffsetRangeDlg dialog;
        dialog.m_hex = c.hex;
        dialog.m_limit = c.limit;
        dialog.m_captionId = 51315;
        std::string caption;
        ModalScript script;
        script.Then([&](CDialog& d) {
            char buffer[64] = {};
            ::GetWindowText(d.m_hWnd, buffer, sizeof buffer);
            caption = buffer;
            ::SetDlgItemText(d.m_hWnd, IDC_OFFSET_TEXT, c.text);
            ClickControl(d, IDOK);
            if (c.message) {
                EXPECT_TRUE(::IsWindow(d.m_hWnd));
                ClickControl(d, IDCANCEL);
            }
        });
        const INT_PTR result = dialog.DoModal();
        EXPECT_EQ(caption, "ASCII");
        if (c.message) {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(prompt.Shown().size(), 1u);
            EXPECT_EQ(prompt.Shown()[0].stringId, c.message);
        } else {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(dialog.m_offset, c.offset);
            EXPECT_TRUE(prompt.Shown().empty());
        }
    }
}

TEST_F(SectorValueDialogs, SpinDialogOpensAtFourAndTakesOneToTen)
{
    struct Case {
        const char* typed;
        bool accepted;
    } cases[] = {{"11", false}, {"0", false}, {"1", true}, {"10", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompt.Clear();
        if (!c.accepted)
            prompt.Answer(IDOK);
        CSpinValueDlg dialog;
        std::string first;
        UINT limit = 0;
        int lower = 0, upper = 0;
        ModalScript script;
        script.Then([&](CDialog& d) {
            auto& s = static_cast<CSpinValueDlg&>(d);
            char buffer[16] = {};
            ::GetWindowText(s.m_edit.m_hWnd, buffer, sizeof buffer);
            first = buffer;
            limit = s.m_edit.GetLimitText();
            s.m_spin.GetRange(lower, upper);
            winui::test::Grab(d.m_hWnd, winui::test::GrabPath("sectored-spin-value"));
            s.m_edit.SetWindowText(c.typed);
            ClickControl(d, IDOK);
            if (!c.accepted)
                ClickControl(d, IDCANCEL);
        });
        const INT_PTR result = dialog.DoModal();
        EXPECT_EQ(first, "4");
        EXPECT_EQ(limit, 2u);
        EXPECT_EQ(lower, 1);
        EXPECT_EQ(upper, 10);
        EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL);
        if (c.accepted) {
            EXPECT_EQ(dialog.GetValue(), atoi(c.typed));
        } else {
            ASSERT_EQ(prompt.Shown().size(), 1u);
            EXPECT_EQ(prompt.Shown()[0].stringId, 51325u);
        }
    }
}

TEST_F(SectorValueDialogs, ValueDialogTakesDecimalDigitsOnly)
{
    EXPECT_EQ(CValueEntryDlg::TemplateForFileSystem(7), (UINT)IDD_VALUE_ENTRY_UNIX);
    EXPECT_EQ(CValueEntryDlg::TemplateForFileSystem(16), (UINT)IDD_VALUE_ENTRY_UNIX);
    EXPECT_EQ(CValueEntryDlg::TemplateForFileSystem(3), (UINT)IDD_VALUE_ENTRY);
    struct Case {
        const char* typed;
        bool accepted;
        DWORD value;
    } cases[] = {{"", false, 0}, {"-1", false, 0}, {"12a", false, 0}, {"4294967296", false, 0},
                 {"0", true, 0},  {"4294967295", true, 0xFFFFFFFF}, {"1234", true, 1234}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompt.Clear();
        if (!c.accepted)
            prompt.Answer(IDOK);
        CValueEntryDlg dialog(IDD_VALUE_ENTRY);
        ModalScript script;
        script.Then([&](CDialog& d) {
            ::SetDlgItemText(d.m_hWnd, IDC_VALUE_ENTRY_TEXT, c.typed);
            ClickControl(d, IDOK);
            if (!c.accepted)
                ClickControl(d, IDCANCEL);
        });
        const INT_PTR result = dialog.DoModal();
        EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL);
        if (c.accepted) {
            EXPECT_EQ(dialog.m_value, c.value);
        } else {
            ASSERT_EQ(prompt.Shown().size(), 1u);
            EXPECT_EQ(prompt.Shown()[0].stringId, 51736u);
        }
    }
}

} // namespace
