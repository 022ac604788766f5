// The sector search over disk panes of real images: every match forward and
// backward, round the end, against grep's offsets of the same bytes (a FAT
// image made by mkfs.fat and a sparse 1 GiB image with planted patterns);
// offsets in the sector, negation, case folding, Stop, the messages, and a
// host that closes while the search runs.
#include "sectortools/ui/DiskSectorEditWnd.h"

#include "sectortools/ui/SectorImageForTest.h"
#include "sectortools/ui/SectorSearchForTest.h"
#include "sectortools/ui/SectorWindowReader.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

// A pattern no tool writes by itself (no byte repeats, so no match overlaps another).
const std::string kPattern = "Qx7#Zk";

class SectorSearch : public SectorImageTest {
protected:
    void TearDown() override
    {
        if (host.tool)
            CSectorSearchDlg::DestroyTool(host.tool);
        host.tool = nullptr;
        if (host.m_hWnd)
            host.DestroyWindow();
        frame.reset();
        paneHost.reset();
        pane.reset();
        SectorImageTest::TearDown();
    }
    // Writes bytes into the image at offset.
    void Plant(ULONGLONG offset, const std::string& bytes)
    {
        FILE* f = fopen(Image().c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fseeko(f, (off_t)offset, SEEK_SET), 0);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        fclose(f);
    }
    // grep's byte offsets of the pattern in the image.
    std::vector<ULONGLONG> GrepOffsets(const std::string& pattern)
    {
        std::string expr;
        char hex[8];
        for (unsigned char c : pattern) {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            expr += hex;
        }
        const std::string out = dir.File("grep.txt");
        RunTool("LC_ALL=C grep -obUaP '" + expr + "' '" + Image() + "' > '" + out + "'");
        std::vector<ULONGLONG> offsets;
        std::istringstream lines(ReadHostFile(out));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                offsets.push_back(std::stoull(line.substr(0, line.find(':'))));
        return offsets;
    }
    // The pane, its host and the dialog over the open document.
    void OpenSearch()
    {
        pane = std::make_unique<CDiskSectorEditWnd>();
        pane->m_document = &doc;
        pane->AllocBuffer();
        frame = std::make_unique<CPaneFrame>();
        ASSERT_TRUE(frame->Create(*pane, 520, 300));
        pane->ResetView();
        paneHost = std::make_unique<CPaneSearchHost>(*pane);
        LPCSTR cls = AfxRegisterWndClass(0, nullptr, (HBRUSH)(COLOR_BTNFACE + 1));
        ASSERT_TRUE(host.CreateEx(0, cls, "host", WS_OVERLAPPED | WS_CAPTION, CRect(0, 0, 300, 200), nullptr, 0));
        host.tool = new CSectorSearchDlg(&host);
        host.tool->m_host = paneHost.get();
        host.tool->m_document = &doc;
        ASSERT_TRUE(host.tool->CreateModeless());
        host.tool->ShowWindow(SW_SHOW);
        winui::test::PumpAll();
    }
    CSectorSearchDlg& Dlg() { return *host.tool; }
    void AddEntry(const std::string& bytes, const char* offset = "", int negate = 0, int ignoreCase = 0)
    {
        Dlg().m_hex.SetData(reinterpret_cast<const BYTE*>(bytes.data()), (int)bytes.size());
        Dlg().CheckDlgButton(CSectorSearchDlg::kNegate, negate);
        Dlg().CheckDlgButton(CSectorSearchDlg::kIgnoreCase, ignoreCase);
        Dlg().SetDlgItemText(CSectorSearchDlg::kOffset, offset);
        Dlg().OnAdd();
    }
    // Find from where the caret is, once; the selection's first byte after
    // it (all ones when the pane has no selection).
    ULONGLONG FindOnce()
    {
        Dlg().OnFind();
        ULONGLONG first = ~0ULL, last = ~0ULL;
        if (!pane->GetSelection(first, last))
            return ~0ULL;
        EXPECT_EQ(pane->GetCaretByte(), first) << "the caret stands on the match";
        return first;
    }
    // Finds until a match comes round again: the matches in order.
    std::vector<ULONGLONG> FindAll(bool forward, size_t most)
    {
        if (forward)
            Dlg().OnForward();
        else
            Dlg().OnBackward();
        std::vector<ULONGLONG> found;
        while (found.size() <= most) {
            const ULONGLONG at = FindOnce();
            if (at == ~0ULL || (!found.empty() && at == found.front()))
                break;
            found.push_back(at);
        }
        return found;
    }
    void CaretTo(ULONGLONG byte)
    {
        pane->GoToByte(byte);
        pane->SetSelection(~0ULL, ~0ULL, 1);
    }

    ScriptedPrompt prompt;
    std::unique_ptr<CDiskSectorEditWnd> pane;
    std::unique_ptr<CPaneFrame> frame;
    std::unique_ptr<CPaneSearchHost> paneHost;
    CSearchHostWindow host;
};

TEST_F(SectorSearch, MatchesOfAFatImageEqualGrepForwardAndBackward)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mkfs.fat is not installed";
    ASSERT_EQ(InImageFolder("mkfs.fat -C f.img 4096 >/dev/null && printf 'keep Qx7#Zk here' > a.txt && "
                            "mcopy -i f.img a.txt ::A.TXT"),
              0);
    const ULONGLONG size = 4096 * 1024;
    // Inside a sector, across the 32 KiB window, across a sector, ending at the last byte.
    for (ULONGLONG at : std::initializer_list<ULONGLONG>{1000ull, 32768ull - 3, 5 * 512ull + 509, size - (ULONGLONG)kPattern.size()})
        Plant(at, kPattern);
    const std::vector<ULONGLONG> expected = GrepOffsets(kPattern);
    ASSERT_EQ(expected.size(), 5u) << "the four planted and the file's";
    ASSERT_TRUE(Open());
    OpenSearch();
    AddEntry(kPattern);
    ASSERT_EQ(Dlg().m_entries.m_entries.size(), 1u);
    winui::test::Grab(Dlg().m_hWnd, winui::test::GrabPath("sector-search-226"));

    CaretTo(0);
    EXPECT_EQ(FindAll(true, 10), expected);
    CaretTo(0);
    const std::vector<ULONGLONG> backward(expected.rbegin(), expected.rend());
    EXPECT_EQ(FindAll(false, 10), backward) << "from byte 0 backward the last match comes first";
    // Forward from the last byte wraps to the first match.
    CaretTo(size - 1);
    Dlg().OnForward();
    EXPECT_EQ(FindOnce(), expected.front());
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(SectorSearch, MatchesOfAGibibyteImageEqualGrepForwardAndBackwardRoundTheEnd)
{
    ASSERT_EQ(InImageFolder("truncate -s 1G f.img"), 0);
    const ULONGLONG size = 1ull << 30, tail = size - (64ull << 20);
    // Near both ends (each pass crosses the end of the image, not all of it):
    // across a 32 KiB window, inside a sector, ending at the last byte.
    for (ULONGLONG at : std::initializer_list<ULONGLONG>{0x1007ull, 32768ull * 100 - 2, tail + 100,
                                                          size - (ULONGLONG)kPattern.size()})
        Plant(at, kPattern);
    const std::vector<ULONGLONG> expected = GrepOffsets(kPattern);
    ASSERT_EQ(expected.size(), 4u);
    ASSERT_TRUE(Open("S:\\f.img", SOURCE_FLAT_FILE));
    OpenSearch();
    AddEntry(kPattern);
    // Forward from 64 MiB before the end: the last two, then round to the first two.
    CaretTo(tail);
    EXPECT_EQ(FindAll(true, 3), (std::vector<ULONGLONG>{expected[2], expected[3], expected[0], expected[1]}));
    // Backward from just after the second: the first two, then round to the last two.
    CaretTo(expected[1] + 1000);
    EXPECT_EQ(FindAll(false, 3), (std::vector<ULONGLONG>{expected[1], expected[0], expected[3], expected[2]}));
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(SectorSearch, MatchesOfRandomBytesEqualGrepAcrossReadRunsAndAtAnUnevenEnd)
{
    // Random bytes (many near matches), 1 MiB read runs, and data that ends
    // inside its last sector.
    const ULONGLONG size = 3 * (1ull << 20) + 2272;
    ASSERT_EQ(InImageFolder("head -c " + std::to_string(size) + " /dev/urandom > f.img"), 0);
    for (ULONGLONG at : {32768ull * 3 - 1, (1ull << 20) - 3, (2ull << 20) - 5})
        Plant(at, kPattern);
    Plant((3ull << 20) - 2, "Qx9!");  // across the last run's start
    Plant(size - 10, "Qx7#");         // a prefix that does not go on
    Plant(size - 4, "Qx9!");          // ending at the last byte
    Plant(size - 600, "k3%");
    ASSERT_TRUE(Open("S:\\f.img", SOURCE_FLAT_FILE));
    OpenSearch();
    // One entry; two sharing their first bytes; two that do not.
    const std::vector<std::vector<std::string>> sets = {{kPattern}, {kPattern, "Qx9!"}, {"Qx9!", "k3%"}};
    for (const auto& set : sets) {
        SCOPED_TRACE(set.back());
        for (int i = 0; i < 4 && !Dlg().m_entries.m_entries.empty(); ++i) {
            Dlg().m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
            Dlg().OnDelete();
        }
        ASSERT_TRUE(Dlg().m_entries.m_entries.empty());
        std::vector<ULONGLONG> expected;
        for (const std::string& pattern : set) {
            AddEntry(pattern);
            for (ULONGLONG at : GrepOffsets(pattern))
                expected.push_back(at);
        }
        ASSERT_EQ(Dlg().m_entries.m_entries.size(), set.size());
        std::sort(expected.begin(), expected.end());
        ASSERT_GE(expected.size(), set.size());
        CaretTo(0);
        EXPECT_EQ(FindAll(true, expected.size() + 1), expected);
        CaretTo(0);
        EXPECT_EQ(FindAll(false, expected.size() + 1), std::vector<ULONGLONG>(expected.rbegin(), expected.rend()));
    }
    EXPECT_TRUE(prompt.Shown().empty());
}

class SectorSearchSmall : public SectorSearch {
protected:
    // A flat image of sectors sectors of zeros.
    void MakeImage(int sectors)
    {
        ASSERT_EQ(InImageFolder("truncate -s " + std::to_string(sectors * 512) + " f.img"), 0);
    }
    void OpenImage()
    {
        ASSERT_TRUE(Open("S:\\f.img", SOURCE_FLAT_FILE));
        OpenSearch();
    }
};

TEST_F(SectorSearchSmall, EntriesWithOffsetsAreTriedOnlyThereUntilAnUnboundOneIsAdded)
{
    MakeImage(16);
    Plant(5, "AB");        // not at a bound offset
    Plant(512, "AB");      // sector 1, offset 0
    Plant(2048 + 20, "CD"); // offset 20
    Plant(3072 + 16, "CD"); // sector 6, offset 16
    OpenImage();
    AddEntry("AB", "0");
    AddEntry("CD", "16");
    CaretTo(0);
    EXPECT_EQ(FindAll(true, 5), (std::vector<ULONGLONG>{512, 3088}));
    // One entry without an offset: every entry is tried everywhere.
    AddEntry("ZZ");
    CaretTo(0);
    EXPECT_EQ(FindAll(true, 5), (std::vector<ULONGLONG>{5, 512, 2068, 3088}));
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(SectorSearchSmall, NegationAndCaseFolding)
{
    MakeImage(16);
    Plant(3000, "\x07");
    Plant(4000, "xx\xE9yy");
    Plant(5000, "abc");
    Plant(6000, "ABC");
    OpenImage();
    // A negated zero byte finds the first byte that is not zero.
    AddEntry(std::string(1, '\0'), "", 1);
    CaretTo(0);
    EXPECT_EQ(FindOnce(), 3000u);
    EXPECT_EQ(Dlg().m_list.GetItemText(0, 1).Str(), "00 ");

    struct Case {
        std::string pattern;
        int ignoreCase;
        std::vector<ULONGLONG> found;
    } const cases[] = {
        {"\xC9", 1, {}}, // folding is for a to z only
        {"\xE9", 1, {4002}},
        {"ABC", 1, {5000, 6000}},
        {"abc", 1, {5000, 6000}},
        {"abc", 0, {5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + (c.ignoreCase ? " folded" : ""));
        Dlg().m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        Dlg().OnDelete();
        while (Dlg().m_list.GetItemCount()) {
            Dlg().m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
            Dlg().OnDelete();
        }
        ASSERT_TRUE(Dlg().m_entries.m_entries.empty());
        AddEntry(c.pattern, "", 0, c.ignoreCase);
        CaretTo(0);
        if (c.found.empty())
            prompt.Answer(IDOK);
        prompt.Clear();
        EXPECT_EQ(FindAll(true, 4), c.found);
        if (c.found.empty()) {
            ASSERT_EQ(prompt.Shown().size(), 1u);
            EXPECT_EQ(prompt.Shown()[0].stringId, 51326u);
        }
    }
}

TEST_F(SectorSearchSmall, FindWithATypedPatternAndNoEntryAddsItFirst)
{
    MakeImage(8);
    Plant(1500, "needle");
    OpenImage();
    CaretTo(0);
    const std::string typed = "needle";
    Dlg().m_hex.SetData(reinterpret_cast<const BYTE*>(typed.data()), (int)typed.size());
    EXPECT_EQ(FindOnce(), 1500u);
    EXPECT_TRUE(prompt.Shown().empty());
    ASSERT_EQ(Dlg().m_list.GetItemCount(), 1);
    EXPECT_EQ(Dlg().m_entries.m_entries.size(), 1u);
    winui::test::Grab(Dlg().m_hWnd, winui::test::GrabPath("SectorSearch_TypedPattern"));
}

TEST_F(SectorSearchSmall, MessagesOfTheInputsAndOfNoMatch)
{
    MakeImage(8);
    OpenImage();
    struct Case {
        const char* what;
        std::function<void()> act;
        UINT message;
    } const cases[] = {
        {"Find without entries", [&] { Dlg().OnFind(); }, 51324},
        {"Add without bytes", [&] { Dlg().OnAdd(); }, 51495},
        {"an offset of 512", [&] { AddEntry("A", "512"); }, 51493},
        {"a negative offset", [&] { AddEntry("A", "-1"); }, 51493},
        {"no match", [&] { AddEntry("nowhere"); Dlg().OnFind(); }, 51326},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.Clear();
        prompt.Answer(IDOK);
        c.act();
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, c.message);
    }
    EXPECT_EQ(Dlg().m_entries.m_entries.size(), 1u) << "only the last entry was added";
}

TEST_F(SectorSearchSmall, StopLeavesTheCaretOnTheLastTestedByteWithoutAMessage)
{
    MakeImage(4096);
    OpenImage();
    AddEntry("absent");
    CaretTo(0);
    HWND stop = ::GetDlgItem(Dlg().m_hWnd, CSectorSearchDlg::kStop);
    ::PostMessage(Dlg().m_hWnd, WM_COMMAND, MAKEWPARAM(CSectorSearchDlg::kStop, BN_CLICKED), (LPARAM)stop);
    Dlg().OnFind();
    EXPECT_TRUE(prompt.Shown().empty());
    EXPECT_EQ(Dlg().m_running, 0);
    ASSERT_NE(Dlg().m_lastSearched, ~0ULL);
    EXPECT_LT(Dlg().m_lastSearched, 4096ull * 512 - 1) << "stopped before the end";
    EXPECT_EQ(pane->GetCaretByte(), Dlg().m_lastSearched);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(Dlg().m_hWnd, CSectorSearchDlg::kFind)));
    EXPECT_FALSE(::IsWindowEnabled(stop));
}

TEST_F(SectorSearchSmall, TheHostClosingOrCancelDuringTheSearchEndsItWithoutAMessage)
{
    MakeImage(4096);
    OpenImage();
    AddEntry("absent");
    CaretTo(0);
    // The host's closing notice reaches it while the search pumps.
    HWND tool = Dlg().m_hWnd;
    ::PostMessage(host.m_hWnd, WM_SECTOR_TOOL_CLOSED, 2, 0);
    Dlg().OnFind(); // deletes the dialog when it returns
    EXPECT_EQ(host.closings, 1);
    EXPECT_EQ(host.tool, nullptr);
    EXPECT_FALSE(::IsWindow(tool));
    EXPECT_TRUE(prompt.Shown().empty());

    // Cancel while searching: the search ends, then the tool asks to be closed.
    host.tool = new CSectorSearchDlg(&host);
    host.tool->m_host = paneHost.get();
    host.tool->m_document = &doc;
    ASSERT_TRUE(host.tool->CreateModeless());
    AddEntry("absent");
    ::PostMessage(Dlg().m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    Dlg().OnFind();
    EXPECT_TRUE(prompt.Shown().empty());
    winui::test::PumpAll();
    EXPECT_EQ(host.closings, 2);
    EXPECT_EQ(host.tool, nullptr);
}

TEST(SectorWindowReader, ReadsWholeSectorsInWindowsAndNothingPastTheData)
{
    CMemorySectorPane pane;
    pane.data.resize(200 * 512);
    for (size_t i = 0; i < pane.data.size(); ++i)
        pane.data[i] = BYTE(i * 7 + i / 512);
    CPaneSearchHost host(pane);
    CSectorWindowReader* holder = nullptr;
    {
        // The data ends 100 bytes into the last sector.
        CSectorWindowReader reader(&host, 512, &holder, 199 * 512 + 100);
        EXPECT_EQ(holder, &reader);
        EXPECT_EQ(reader.GetUnitCount(), 200u);
        struct Case {
            ULONGLONG pos;
            int length;
            int backward;
            bool some;
        } const cases[] = {
            {0, 4, 0, true},          {32766, 4, 0, true},       {64 * 512 - 1, 1, 0, true},
            {199 * 512 + 96, 4, 0, true}, {199 * 512 + 97, 4, 0, false}, // past the data
            {199 * 512 + 99, 1, 1, true}, {10, 4, 1, true},          {5000, 0, 0, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.pos);
            const BYTE* bytes = reader.GetBytes(c.pos, c.length, c.backward);
            ASSERT_EQ(bytes != nullptr, c.some);
            if (bytes)
                EXPECT_EQ(std::string((const char*)bytes, (size_t)c.length),
                          std::string((const char*)pane.data.data() + c.pos, (size_t)c.length));
        }
        // A window holds 64 sectors.
        EXPECT_EQ(reader.LoadWindow(190, 0), 10);
        EXPECT_EQ(reader.LoadWindow(190, 1), 64);
        EXPECT_EQ(reader.GetWindowFirstByte(), 127u * 512);
    }
    EXPECT_EQ(holder, nullptr);
}

} // namespace
