// The volume FAT map over FAT12, FAT16 and FAT32 images made by mkfs.fat and
// mtools: every painted cell against the entry fatcat reads, the marks'
// texts, the FAT copies, editing into every copy, and the double click.
#include "sectortools/ui/DiskFatMapCtrl.h"

#include "sectortools/ui/FatMapForTest.h"
#include "sectortools/ui/SectorImageForTest.h"

#include <cstdio>

namespace {

class DiskFatMap : public SectorImageTest {
protected:
    void SetUp() override
    {
        SectorImageTest::SetUp();
        g_currentFatCopy = 0;
    }
    void TearDown() override
    {
        frame.reset();
        g_currentFatCopy = -1;
        SectorImageTest::TearDown();
    }
    // An image of the FAT kind with a few files, one of them fragmented.
    bool MakeImage(int bits, int kilobytes)
    {
        const std::string make = "mkfs.fat -C -F " + std::to_string(bits) + (bits == 32 ? " -s 1" : "") +
                                 " f.img " + std::to_string(kilobytes) + " >/dev/null 2>&1";
        return InImageFolder("rm -f f.img && " + make +
                             " && seq 1 3000 > a && seq 1 9000 > b && seq 1 20000 > c"
                             " && mcopy -i f.img a ::A.TXT && mcopy -i f.img b ::B.TXT"
                             " && mdel -i f.img ::A.TXT && mcopy -i f.img c ::C.TXT && mmd -i f.img ::DIR") == 0;
    }
    void Show(int width = 640, int height = 400)
    {
        map.m_doc = &doc;
        map.m_view = &view;
        map.SetOwner(&owner);
        frame = std::make_unique<CMapFrame>();
        ASSERT_TRUE(frame->Create(map, width, height));
        PaintCells(map);
    }
    // The text the map must show for a cluster, from fatcat's reading of
    // copy 1 (fatcat gives every mark as 0xFFFFFFFF).
    std::string Expected(DWORD cluster)
    {
        const long long v = FatcatEntry(Image(), cluster);
        if (v == 0xFFFFFFFFll)
            return "EOF";
        return std::to_string(v);
    }

    CDiskFatMapCtrl map;
    CRecordingFatOwner owner;
    CRecordingFatView view;
    std::unique_ptr<CMapFrame> frame;
};

TEST_F(DiskFatMap, EveryPaintedCellIsTheEntryFatcatReads)
{
    if (!HaveFatTools() || RunTool("command -v fatcat >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat, mtools or fatcat missing";
    struct Case {
        int bits;
        int kilobytes;
    };
    for (const Case c : {Case{12, 1024}, Case{16, 20000}, Case{32, 40000}}) {
        SCOPED_TRACE(c.bits);
        ASSERT_TRUE(MakeImage(c.bits, c.kilobytes));
        ASSERT_TRUE(Open());
        Show();
        ASSERT_GT(map.m_cols, 0);
        ASSERT_GT(map.m_rows, 0);
        EXPECT_EQ(map.m_digits, (int)std::to_string(doc.m_volume->GetLastClusterNumber()).size());
        // The first screen, then the last one.
        for (int screen = 0; screen < 2; ++screen) {
            if (screen == 1) {
                map.GoTo(map.GetLastIndex());
                winui::test::PumpAll();
            }
            const auto cells = PaintCells(map);
            ASSERT_FALSE(cells.empty());
            for (const auto& [cell, painted] : cells) {
                if (cell < 2) {
                    EXPECT_EQ(painted.text, "EOF");
                    continue;
                }
                EXPECT_EQ(painted.text, Expected((DWORD)cell)) << "cluster " << cell;
            }
            if (screen == 1) {
                EXPECT_TRUE(cells.count(doc.m_volume->GetLastClusterNumber()));
            }
        }
        frame.reset();
        doc.m_volume->Close();
        doc.m_volume = nullptr;
    }
}

TEST_F(DiskFatMap, Fat12MarksReadAsEndOrBadAndReservedValuesAsNumbers)
{
    if (!HaveFatTools() || RunTool("command -v fatcat >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat, mtools or fatcat missing";
    ASSERT_TRUE(MakeImage(12, 1024));
    struct Case {
        DWORD cluster;
        DWORD value;
        const char* text;
    };
    const Case cases[] = {{60, 0xFF0, "EOF"}, {61, 0xFF3, "4083"}, {62, 0xFF7, "BAD"},
                          {63, 0xFF8, "EOF"}, {64, 0xFFF, "EOF"}, {65, 0xFEF, "4079"}};
    for (const Case& c : cases)
        ASSERT_EQ(InImageFolder("fatcat f.img -w " + std::to_string(c.cluster) + " -v " + std::to_string(c.value) +
                                " -t 0 >/dev/null"),
                  0);
    ASSERT_TRUE(Open());
    Show();
    map.GoTo(65);
    winui::test::PumpAll();
    const auto cells = PaintCells(map);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cluster);
        ASSERT_TRUE(cells.count(c.cluster));
        EXPECT_EQ(cells.at(c.cluster).text, c.text);
    }
    // fatcat folds every value from 0xFF0 up into one mark.
    EXPECT_EQ(FatcatEntry(Image(), 62), 0xFFFFFFFFll);
    EXPECT_EQ(FatcatEntry(Image(), 65), 0xFEF);
}

TEST_F(DiskFatMap, TheChosenCopyIsShownAndNoCopyShowsZeroEverywhere)
{
    if (!HaveFatTools() || RunTool("command -v fatcat >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat, mtools or fatcat missing";
    ASSERT_TRUE(MakeImage(16, 20000));
    ASSERT_EQ(InImageFolder("fatcat f.img -w 700 -v 123 -t 2 >/dev/null && fatcat f.img -w 3 -v 0 -t 2 >/dev/null"), 0);
    const std::string differences = CommandOutput("fatcat '" + Image() + "' -2");
    EXPECT_NE(differences.find("[000002bc] 1:00000000 2:0000007b"), std::string::npos) << differences;
    ASSERT_TRUE(Open());
    ASSERT_EQ(doc.m_volume->GetFatCopiesInUse(), 2);
    Show();
    struct Case {
        int copy;
        DWORD cluster;
        std::string text;
    };
    const Case cases[] = {
        {0, 700, std::to_string(FatcatEntry(Image(), 700, 1))}, {1, 700, std::to_string(FatcatEntry(Image(), 700, 2))},
        {0, 3, std::to_string(FatcatEntry(Image(), 3, 1))},     {1, 3, std::to_string(FatcatEntry(Image(), 3, 2))},
        {-1, 700, "0"},                                         {-1, 3, "0"},
    };
    EXPECT_EQ(cases[1].text, "123");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy);
        g_currentFatCopy = c.copy;
        map.GoTo(c.cluster);
        winui::test::PumpAll();
        const auto cells = PaintCells(map);
        ASSERT_TRUE(cells.count(c.cluster));
        EXPECT_EQ(cells.at(c.cluster).text, c.text);
    }
    g_currentFatCopy = -1;
    for (const auto& [cell, painted] : PaintCells(map))
        EXPECT_EQ(painted.text, "0") << cell;
}

TEST_F(DiskFatMap, EditsReachEveryCopyInMemoryAndNothingOnTheImage)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    ASSERT_TRUE(MakeImage(12, 1024));
    const std::string before = ReadHostFile(Image());
    ASSERT_TRUE(Open());
    Show();
    CDiskVolume* v = doc.m_volume;
    struct Case {
        const char* text;
        DWORD entry;
    };
    const Case cases[] = {{" 77 ", 77}, {"EOF", v->GetEndOfChainMark()}, {"BAD", v->GetBadClusterMark()}, {"0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        map.SetValueFromText(100, c.text);
        EXPECT_EQ(v->GetFatEntry(0, 100), c.entry);
        EXPECT_EQ(v->GetFatEntry(1, 100), c.entry);
    }
    ASSERT_EQ(map.m_undo.size(), 4u);
    EXPECT_EQ(map.m_undo[1].oldValue, 77u);
    map.RemoveRange(2, 3);
    for (DWORD c = 2; c < 5; ++c)
        EXPECT_EQ(v->GetFatEntry(1, c), 0u);
    EXPECT_EQ(ReadHostFile(Image()), before);
}

TEST_F(DiskFatMap, DoubleClickMovesTheOpenSectorEditorToTheCluster)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    ASSERT_TRUE(MakeImage(12, 1024));
    ASSERT_TRUE(Open());
    Show();
    CRect cell;
    ASSERT_TRUE(map.GetCellRect(5, cell));
    const LPARAM at = MAKELPARAM(cell.left + 3, cell.top + 3);
    ::SendMessage(map.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    EXPECT_TRUE(view.editorClusters.empty());
    view.editorOpen = true;
    ::SendMessage(map.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ASSERT_TRUE(map.GetCellRect(1, cell));
    ::SendMessage(map.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(cell.left + 3, cell.top + 3));
    EXPECT_EQ(view.editorClusters, std::vector<DWORD>{5});
}

} // namespace
