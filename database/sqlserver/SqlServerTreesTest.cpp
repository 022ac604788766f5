// Index-tree walks and page-chain reads over a volume holding built pages
// at their page numbers.
#include "database/DbObjectPages.h"
#include "database/sqlserver/SqlServerExtractor.h"
#include "database/sqlserver/test/SqlServerPageBuilder.h"
#include "database/test/DbTestBench.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sqlpage;

namespace {

const std::vector<Column> kRows = {{"ID", 11, 4}};

class TreeBench {
public:
    TreeBench() : bench(128 * 16)
    {
        std::fill(bench.Volume().m_data.begin(), bench.Volume().m_data.end(), 0);
        def.Set("ID", 11, 4, 0, 1, 0, 0);
    }
    void Set(uint32_t number, const Bytes& page)
    {
        std::memcpy(&bench.Volume().m_data[(size_t)number * kPageSize], page.data(), page.size());
    }
    // A data page of rows with ids first, first + 1, ...
    void Data(uint32_t number, int first, int count, uint32_t previous = 0, uint32_t next = 0)
    {
        Page p;
        p.objectId = 500;
        p.number = number;
        p.previous = previous;
        p.next = next;
        p.fixedRowLength = 8;
        for (int i = 0; i < count; ++i)
            p.rows.push_back(BuildRow(TableRow(kRows, {V(Le32((uint32_t)(first + i)))})));
        Set(number, BuildPage(p));
    }
    // An index page whose rows point at the children from a pointer offset.
    void Index(uint32_t number, int fixedLength, int pointerAt, const std::vector<uint32_t>& children,
               uint8_t indexId = 1)
    {
        Page p;
        p.type = 2;
        p.indexId = indexId;
        p.objectId = 500;
        p.number = number;
        p.fixedRowLength = fixedLength;
        for (uint32_t c : children) {
            Bytes row((size_t)fixedLength, 0xEE);
            row[0] = 0x06;
            Put32(row, (size_t)pointerAt, c);
            p.rows.push_back(row);
        }
        Set(number, BuildPage(p));
    }
    std::vector<uint32_t> Listed(CSqlServerExtractor& x)
    {
        std::vector<uint32_t> pages;
        for (int i = 0; i < x.GetListedPages().GetCount(); ++i)
            pages.push_back(x.GetListedPages().GetValue(i));
        return pages;
    }
    // Ids of every record the listed read gives.
    std::vector<int> Ids(CSqlServerExtractor& x)
    {
        std::vector<int> ids;
        char text[32];
        int guard = 0;
        do {
            if (x.GetColumnText(0, text, sizeof text))
                ids.push_back(std::stoi(text));
        } while (++guard < 1000 && x.MoveNextListed());
        return ids;
    }
    testdb::DbBench bench;
    CDbColumnDef def;
};

} // namespace

TEST(SqlServerTrees, IndexTreeWalks)
{
    TreeBench t;
    t.Data(30, 0, 3);
    t.Data(31, 10, 2);
    t.Data(32, 20, 1);
    // 20 is the root; both children point at 30, read once.
    t.Index(20, 7, 1, {21, 22});
    t.Index(21, 7, 1, {30, 31});
    t.Index(22, 7, 1, {30, 32, 0});
    CSqlServerExtractor x(&t.bench.Volume(), "T", &t.def, 1, 1, 1, kPageSize, "\r\n");
    ASSERT_TRUE(x.OpenByIndexTree(20));
    EXPECT_EQ(t.Listed(x), (std::vector<uint32_t>{30, 31, 32}));
    EXPECT_EQ(t.Ids(x), (std::vector<int>{0, 1, 2, 10, 11, 20}));
    EXPECT_EQ(x.GetStatus(), DB_STATUS_PAGE_UNREAD);
    x.EndPageListRead();
    // A root that is a data page lists that page.
    ASSERT_TRUE(x.OpenByIndexTree(31));
    EXPECT_EQ(t.Listed(x), (std::vector<uint32_t>{31}));
    // A page that does not carry its number, and page 0, list nothing.
    EXPECT_FALSE(x.OpenByIndexTree(33));
    EXPECT_FALSE(x.OpenByIndexTree(0));
    // A cycle of index pages ends.
    t.Index(23, 7, 1, {24, 30});
    t.Index(24, 7, 1, {23, 32});
    ASSERT_TRUE(x.OpenByIndexTree(23));
    EXPECT_EQ(t.Listed(x), (std::vector<uint32_t>{32, 30}));
}

TEST(SqlServerTrees, PageEntriesAreTakenUnread)
{
    TreeBench t;
    t.Data(30, 0, 3);
    t.Index(20, 7, 1, {31, 30});
    // 31 is not on the volume, but the scan's entries know it.
    DbPageEntry e1, e2;
    e1.pageId = 28;
    e2.pageId = 31;
    DbPageEntry* entries[3] = {nullptr, &e1, &e2};
    CSqlServerExtractor x(&t.bench.Volume(), "T", &t.def, 1, 1, 1, kPageSize, "\r\n");
    x.SetPageEntryTable(entries, 2);
    ASSERT_TRUE(x.OpenByIndexTree(20));
    EXPECT_EQ(t.Listed(x), (std::vector<uint32_t>{31, 30}));
}

TEST(SqlServerTrees, NonclusteredWalkByKeyLength)
{
    TreeBench t;
    t.Data(40, 100, 1);
    t.Data(41, 200, 1);
    t.Data(42, 300, 1);
    // Key length 20: leaf pages (fixed length 20) give data pages at 12,
    // upper pages (18) their children at 12, pages of 19 are not followed.
    t.Index(50, 18, 12, {51, 52, 53}, 2);
    t.Index(51, 20, 12, {40, 41}, 2);
    t.Index(52, 19, 13, {42}, 2);
    t.Index(53, 20, 12, {42}, 2);
    CSqlServerExtractor x(&t.bench.Volume(), "T", &t.def, 1, 1, 1, kPageSize, "\r\n");
    x.SetIndexKind(2, 20);
    ASSERT_TRUE(x.OpenByIndexTree(50));
    EXPECT_EQ(t.Listed(x), (std::vector<uint32_t>{40, 41, 42}));
    // Index pages shorter than 7 bytes a row are not followed.
    t.Index(54, 6, 1, {40});
    CSqlServerExtractor y(&t.bench.Volume(), "T", &t.def, 1, 1, 1, kPageSize, "\r\n");
    EXPECT_FALSE(y.OpenByIndexTree(54));
}

TEST(SqlServerTrees, PageChainStopsAtAWrongBackLink)
{
    struct Case {
        const char* what;
        uint32_t previousOf62, nextOf63;
        std::vector<int> ids;
    } cases[] = {
        {"wrong back link", 99, 0, {0, 1, 2, 3}},
        {"whole chain", 61, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"back to the start", 61, 60, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeBench t;
        t.Data(60, 0, 2, 0, 61);
        t.Data(61, 2, 2, 60, 62);
        t.Data(62, 4, 2, c.previousOf62, 63);
        t.Data(63, 6, 2, 62, c.nextOf63);
        CSqlServerExtractor x(&t.bench.Volume(), "T", &t.def, 1, 1, 1, kPageSize, "\r\n");
        ASSERT_TRUE(x.OpenByPageChain(60));
        EXPECT_EQ(t.Ids(x), c.ids);
        EXPECT_EQ(x.GetStatus(), DB_STATUS_PAGE_UNREAD);
    }
}
