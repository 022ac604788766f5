// Chain navigation and the "Cluster Value" drop on the volume map over a
// FAT12 image with a fragmented file, against mshowfat.
#include "sectortools/ui/DiskFatMapCtrl.h"

#include "platform/afx/ui/OleDropTarget.h"
#include "sectortools/ui/ClusterValueSource.h"
#include "sectortools/ui/FatMapForTest.h"
#include "sectortools/ui/SectorImageForTest.h"

#include <cstring>

namespace {

// Opens a FAT12 image in which C.TXT lies in separate runs and shows its map in a 500 by 300
// frame. The owner and view are recorders, so a test can check what the map reports as well as
// what it stores.
class FatMapChain : public SectorImageTest {
protected:
    void SetUp() override
    {
        SectorImageTest::SetUp();
        // A global outlives the fixture: TearDown puts it back to -1, its initial value, or later
        // tests in the same process would start with copy 0.
        g_currentFatCopy = 0;
        if (!HaveFatTools())
            GTEST_SKIP() << "mkfs.fat or mtools missing";
        // C fills the hole the deleted A left before B, then goes on after B.
        ASSERT_EQ(InImageFolder("mkfs.fat -C -F 12 f.img 1024 >/dev/null && seq 1 3000 > a && seq 1 9000 > b"
                                " && seq 1 20000 > c && mcopy -i f.img a ::A.TXT && mcopy -i f.img b ::B.TXT"
                                " && mdel -i f.img ::A.TXT && mcopy -i f.img c ::C.TXT"),
                  0);
        // The expected chain comes from mtools, not from the code under test.
        chain = MshowfatClusters(Image(), "C.TXT");
        ASSERT_GT(chain.size(), 10u);
        ASSERT_NE(chain[1] + 1, chain.back()) << "C is not fragmented";
        ASSERT_TRUE(Open());
        map.m_doc = &doc;
        map.m_view = &view;
        map.SetOwner(&owner);
        frame = std::make_unique<CMapFrame>();
        ASSERT_TRUE(frame->Create(map, 500, 300));
    }
    void TearDown() override
    {
        // The frame goes before the base class's TearDown, while the document the map points to is
        // still there.
        frame.reset();
        g_currentFatCopy = -1;
        SectorImageTest::TearDown();
    }
    // The first position where the chain jumps.
    size_t Gap() const
    {
        // For clusters 2, 3, 9 this gives 1, the position of the 3. A chain without a jump gives
        // chain.size(), so tests that use chain[gap + 1] need C.TXT to be fragmented.
        for (size_t i = 0; i + 1 < chain.size(); ++i)
            if (chain[i + 1] != chain[i] + 1)
                return i;
        return chain.size();
    }

    std::vector<DWORD> chain;
    CDiskFatMapCtrl map;
    CRecordingFatOwner owner;
    CRecordingFatView view;
    std::unique_ptr<CMapFrame> frame;
    ScriptedPrompt prompt;
};

TEST_F(FatMapChain, MarkChainOfAnyClusterGivesTheWholeChainInRed)
{
    const size_t gap = Gap();
    // The head, both sides of the jump and the tail: from the tail the backward search has to find
    // every link, from the head none.
    for (size_t from : {(size_t)0, gap, gap + 1, chain.size() - 1}) {
        SCOPED_TRACE(from);
        map.MarkChainOf(chain[from]);
        EXPECT_EQ(map.m_list, chain);
    }
    // Brings the head onto the visible page, so that the painted cells include marked ones.
    map.GoTo(chain[0]);
    winui::test::PumpAll();
    const auto cells = PaintCells(map);
    for (const auto& [cell, painted] : cells) {
        const bool inChain = std::find(chain.begin(), chain.end(), (DWORD)cell) != chain.end();
        EXPECT_EQ(painted.color, inChain ? RGB(255, 0, 0) : RGB(0, 0, 0)) << cell;
    }
    // A free cluster is a chain of its own; cluster 1 none.
    const DWORD free = doc.m_volume->FindNextFreeFatCluster(0, chain.back());
    map.MarkChainOf(free);
    EXPECT_EQ(map.m_list, std::vector<DWORD>{free});
    // Cluster 1 lies below the first cluster number, so the call returns after emptying the list
    // that the free cluster had just filled.
    map.MarkChainOf(1);
    EXPECT_TRUE(map.m_list.empty());
}

TEST_F(FatMapChain, MarkChainOfStopsOnALoop)
{
    // The chain's last cluster sent back to its head: the walk ends within
    // the cluster count.
    doc.m_volume->SetFatEntryAllCopies(chain.back(), chain[0]);
    // In a ring each cluster has a predecessor and no link ends the walk, so the limit on the
    // number of steps is what stops it.
    map.MarkChainOf(chain[3]);
    EXPECT_LE(map.m_list.size(), (size_t)doc.m_volume->m_clusterCount);
    EXPECT_FALSE(map.m_list.empty());
}

TEST_F(FatMapChain, PredecessorAndSuccessorFollowTheLinks)
{
    const size_t gap = Gap();
    struct Case {
        const char* name;
        DWORD from;
        bool successor;
        int result;
        DWORD to;
    };
    // The two refused moves have different causes: no entry holds the head's number, and the last
    // cluster's entry holds an end mark instead of a cluster number. In both the cursor must stay
    // and the owner must hear nothing.
    const Case cases[] = {
        {"successor across the gap", chain[gap], true, 1, chain[gap + 1]},
        {"predecessor across the gap", chain[gap + 1], false, 1, chain[gap]},
        {"predecessor of the head", chain[0], false, 0, chain[0]},
        {"successor of the last cluster", chain.back(), true, 0, chain.back()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before GoTo, so the comparison below would also catch a report made by GoTo
        // itself.
        owner.currentClusters.clear();
        map.GoTo(c.from);
        const int r = c.successor ? map.GoToSuccessor() : map.GoToPredecessor();
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(map.m_cursor, c.to);
        if (c.result) {
            EXPECT_EQ(owner.currentClusters, std::vector<std::string>{std::to_string(c.to)});
        } else {
            EXPECT_TRUE(owner.currentClusters.empty());
        }
    }
}

TEST_F(FatMapChain, ADroppedClusterValueBecomesTheEntryOfTheCellUnderIt)
{
    // Cell 100 has to be on the visible page, as GetCellRect fails for cells outside it.
    map.GoTo(100);
    winui::test::PumpAll();
    CRect cell;
    ASSERT_TRUE(map.GetCellRect(100, cell));
    // 258 needs more than eight bits; an entry cut to one byte would read 2.
    CClusterValueSource value(258);
    ASSERT_TRUE(value.HasValue());
    EXPECT_EQ(AfxDeliverDrop(map.m_hWnd, POINT{cell.left + 3, cell.top + 3}, value), (DROPEFFECT)DROPEFFECT_COPY);
    // The drop reaches both FAT copies, yet counts as a single undo step.
    EXPECT_EQ(doc.m_volume->GetFatEntry(0, 100), 258u);
    EXPECT_EQ(doc.m_volume->GetFatEntry(1, 100), 258u);
    ASSERT_EQ(map.m_undo.size(), 1u);
    EXPECT_EQ(map.m_undo[0].first, 100u);

    // Refused: off the cells, data of another format, a block too short.
    COleDataSource other;
    // Four bytes including the terminator, so this block is not short like the next one; its
    // format is what gets it refused.
    HGLOBAL text = ::GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(::GlobalLock(text), "abc", 4);
    ::GlobalUnlock(text);
    other.CacheGlobalData(CF_TEXT, text);
    COleDataSource shortBlock;
    HGLOBAL two = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 2);
    std::memset(::GlobalLock(two), 7, 2);
    ::GlobalUnlock(two);
    shortBlock.CacheGlobalData(CClusterValueSource::GetFormat(), two);
    CClusterValueSource offCells(9);
    struct Case {
        const char* name;
        COleDataSource* data;
        POINT at;
    };
    // The point (1, 1) lies in the margin, as the cells begin 8 pixels below the top of the client
    // area.
    const Case cases[] = {{"off the cells", &offCells, POINT{1, 1}},
                          {"another format", &other, POINT{cell.left + 3, cell.top + 3}},
                          {"a short block", &shortBlock, POINT{cell.left + 3, cell.top + 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AfxDeliverDrop(map.m_hWnd, c.at, *c.data);
        // The accepted drop's 258 and its one undo step must both survive each refused drop.
        EXPECT_EQ(doc.m_volume->GetFatEntry(0, 100), 258u);
        EXPECT_EQ(map.m_undo.size(), 1u);
    }
}

} // namespace
