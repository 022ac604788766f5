// The Informix partition mode, reserved pages, chunk-file detector and
// catalogue over root chunk files made by the project's own builder (no
// real Informix chunk file exists here).
#include "database/informix/InformixCatalog.h"

#include "database/DatabaseCore.h"
#include "database/DbPageGeometry.h"
#include "database/informix/InformixRootInfo.h"
#include "database/informix/test/InformixPageBuilder.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>

using namespace ifxpage;

namespace {

// Gives each test a temporary folder mounted as drive E and a document with the database core
// registered. The table list and the root information are shared by the whole process, so they are
// emptied both before and after a test.
class InformixChunkFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_drives = std::make_unique<ScopedDriveTable>(m_dir.File("drives.conf"), "drive E folder=" + m_dir.Path());
        RegisterDatabaseCore(&m_doc);
        ASSERT_TRUE(m_doc.m_engine.Initialize());
        GetDbTableList().RemoveAll();
        GetInformixRootInfo().Clear();
    }
    void TearDown() override
    {
        GetDbTableList().RemoveAll();
        GetInformixRootInfo().Clear();
        // FailedReadsKeepTheDefinitions ends with this value at 3. Putting 13 back keeps the tests
        // independent of the order they run in.
        GetInformixRootInfo().firstTblspacePage = 13;
        m_doc.m_dbScanByteOrder = 0;
    }
    // The file in the test folder; its path on drive E.
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        std::ofstream out(m_dir.File(name), std::ios::binary);
        out.write((const char*)bytes.data(), (long)bytes.size());
        return "E:\\" + name;
    }

    // Members are destroyed in reverse order, so the document and the drive table go before the
    // folder they rely on.
    TempDir m_dir;
    std::unique_ptr<ScopedDriveTable> m_drives;
    CCorvessaDoc m_doc;
};

// Records of an open partition as text of column c.
std::vector<std::string> ColumnTexts(CInformixExtractor& x, int column)
{
    std::vector<std::string> texts;
    char text[256];
    // An opened partition already stands on its first record, so the text is read before the first
    // move.
    do {
        if (!x.GetColumnText(column, text, sizeof text))
            break;
        texts.push_back(text);
    } while (x.MoveNextInPartition());
    return texts;
}

} // namespace

TEST(InformixPartition, LogicalPagesThroughExtents)
{
    // Each pair is a first logical page and its physical address: logical 0 to 7 start at page
    // 100, 8 to 15 at page 500. The third entry only marks the end at 16, so the extent count
    // passed below is 2.
    const InformixExtent extents[] = {{0, 0x100000 | 100}, {8, 0x100000 | 500}, {16, 0}};
    const struct {
        DWORD logical;
        DWORD physical;
    } cases[] = {{0, 0x100064}, {3, 0x100067}, {7, 0x10006B}, {8, 0x1001F4}, {9, 0x1001F5}, {15, 0x1001FB}, {16, 0}};
    // Logical 9 lies one page into the second extent: 500 + (9 - 8) = 501, which is 0x1F5, giving
    // 0x1001F5. Logical 16 is past the last extent and gives 0, the answer for no page.
    for (const auto& c : cases)
        EXPECT_EQ(MapInformixLogicalPage(extents, 2, 16, c.logical), c.physical) << c.logical;
    // The first extent does cover page 6, but the limit of 5 is applied as well and wins.
    EXPECT_EQ(MapInformixLogicalPage(extents, 2, 5, 6), 0u) << "beyond the page limit";
    EXPECT_EQ(MapInformixLogicalPage(extents, 0, 16, 3), 0u);
    EXPECT_EQ(MapInformixLogicalPage(nullptr, 2, 16, 3), 0u);
}

TEST(InformixCatalogue, ColumnTypesAndLengths)
{
    // 261 and 269 are 5 and 13 with bit 8 set and must map like them. Coltype 9 has no code and
    // gives type 0 with its length unchanged. The rows with collength 0x0A02 and 0x0802 show the
    // split into length and scale.
    const struct {
        int coltype, collength;
        int type, length, scale;
    } cases[] = {
        {0, 15, 1, 15, 0},     {1, 2, 10, 2, 0},       {2, 4, 12, 4, 0},         {3, 0x1000, 14, 16, 0},
        {4, 0x0800, 42, 8, 0}, {5, 0x0A02, 18, 10, 2}, {261, 0x0A02, 18, 10, 2}, {6, 4, 43, 4, 0},
        {7, 4, 20, 4, 0},      {8, 0x0802, 26, 8, 2},  {10, 0, 24, 0, 0},        {11, 56, 40, 56, 0},
        {12, 56, 35, 56, 0},   {13, 20, 3, 20, 0},     {15, 8, 32, 8, 0},        {16, 30, 33, 30, 0},
        {17, 10, 41, 10, 0},   {18, 10, 44, 10, 0},    {40, 200, 46, 200, 0},    {41, 1, 45, 1, 0},
        {9, 4, 0, 4, 0},       {269, 20, 3, 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coltype);
        InformixCatalogColumn column;
        std::strcpy(column.name, "c");
        column.coltype = c.coltype;
        column.collength = c.collength;
        CDbColumnDef d = MakeInformixColumnDef(column);
        EXPECT_EQ(d.typeCode, c.type);
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.scale, c.scale);
        EXPECT_EQ(d.nullable, 0);
    }
    EXPECT_EQ(GetInformixSystablesColumns().size(), 20u);
    // ReadInformixSystables filters rows on column 10 by number, so this position must stay
    // tabtype.
    EXPECT_STREQ(GetInformixSystablesColumns()[10].name, "tabtype");
    EXPECT_EQ(GetInformixSyscolumnsColumns().size(), 8u);
    EXPECT_EQ(GetInformixTblspaceExtentColumns().size(), 5u);
    EXPECT_EQ(GetInformixTblspaceExtentColumns()[2].typeCode, 12);
}

TEST_F(InformixChunkFiles, ReservedPageCopiesByTheirStamps)
{
    // A higher stamp remembered from earlier pages would make the parser keep the old entries, so
    // the test starts with none.
    ResetReservedPageRanges();
    CInformixRootInfo& info = GetInformixRootInfo();
    // The copies share one address and differ in stamp, dbspace name and dbspace number, so the
    // stamp alone decides which copy counts.
    auto page = [](DWORD stamp, const char* name, int n = 1) {
        Page p;
        p.address = 0x100004;
        p.stamp = stamp;
        p.rows = {DbspaceRow(n, name, 1)};
        return BuildPage(p);
    };
    // A copy replaces the kept one when its stamp is equal or higher: 100 after 101 changes
    // nothing, while a second 101 takes over.
    const struct {
        DWORD stamp;
        const char* name;
        const char* kept;
    } steps[] = {
        {100, "first", "first"},
        {101, "one higher", "one higher"},
        {100, "lower", "one higher"},
        {101, "the same", "the same"},
    };
    for (const auto& s : steps) {
        Bytes b = page(s.stamp, s.name);
        // A copy with a lower stamp is still a well-formed page, so the result is 1 even when its
        // entries are not taken.
        EXPECT_EQ(ParseInformixReservedPage(m_doc, b.data()), 1);
        ASSERT_NE(info.GetDbspace(1), nullptr);
        EXPECT_STREQ(info.GetDbspace(1)->name, s.kept) << s.name;
    }
    DWORD start = 0, count = 0, stamp = 0;
    ASSERT_TRUE(GetReservedPageRange(1, &start, &count, &stamp));
    EXPECT_EQ(stamp, 101u);
    EXPECT_STREQ(info.GetDbspace(1)->secondName, "informix");
    EXPECT_EQ(info.GetDbspace(1)->values[1], 11u);
    // A dbspace number above 2,048 stops the page.
    Bytes big = page(102, "big", 2049);
    EXPECT_EQ(ParseInformixReservedPage(m_doc, big.data()), 0);
    EXPECT_EQ(info.GetDbspace(2049), nullptr);
    // The page with number 2049 had the highest stamp, 102, yet dbspace 1 keeps the name from the
    // last accepted copy.
    EXPECT_EQ(info.FindDbspaceByName("the same"), 1);
    // Entries whose offsets leave the page end the walk without reading outside
    // it.
    Page bad;
    bad.address = 0x100006;
    bad.stamp = 5;
    // 4000 + 200 = 4200 lies beyond a page of 4096 bytes. The page still parses with 1 and just
    // adds no chunk.
    bad.slots = {Slot{-1, 4000, 200}};
    Bytes b = BuildPage(bad);
    EXPECT_EQ(ParseInformixReservedPage(m_doc, b.data()), 1);
    EXPECT_EQ(info.CountChunks(), 0);
}

TEST_F(InformixChunkFiles, DetectsChunkFilesOfBothPageSizesAndOrders)
{
    for (int size : {2048, 4096})
        for (int order : {1, 2})
            for (DWORD number : {0u, 5u}) {
                SCOPED_TRACE(std::to_string(size) + " " + std::to_string(order) + " page " + std::to_string(number));
                Page p;
                p.pageSize = size;
                p.order = order;
                // The high part of the address is chunk 2, the low part the page number.
                p.address = 0x200000 | number;
                p.rows = {Bytes(40, 3)};
                // A sector of something else before the page.
                Bytes file(1024, 0x55);
                Append(file, BuildPage(p));
                std::string path = Write("chunk", file);
                int pageSize = 0, byteOrder = 0, skew = -1, mode = 0;
                DWORD address = 0;
                ASSERT_EQ(DetectInformixChunk(path.c_str(), &pageSize, &byteOrder, &skew, &mode, &address), 1);
                EXPECT_EQ(pageSize, size);
                EXPECT_EQ(byteOrder, order);
                EXPECT_EQ(address, 0x200000 | number);
                // Page 0 found in the file gives mode 1, a later page mode 2.
                EXPECT_EQ(mode, number == 0 ? 1 : 2);
                // The skew is the space before the chunk's page 0, in 1024ths of a page. Page 0
                // found at byte 1024 gives 1024 * 1024 / 2048 = 512 for small pages and 256 for
                // large ones. Page 5 would put page 0 before the start of the file, so the skew is
                // 0.
                EXPECT_EQ(skew, number * size < 1024 ? (int)((1024 - number * size) * 1024 / size) : 0);
            }
    int a = 0, b = 0, c = 0, d = 0;
    DWORD e = 0;
    // A file without a page in it and a file that does not exist both give 0.
    EXPECT_EQ(DetectInformixChunk(Write("none", Bytes(8192, 0x11)).c_str(), &a, &b, &c, &d, &e), 0);
    EXPECT_EQ(DetectInformixChunk("E:\\missing", &a, &b, &c, &d, &e), 0);
}

TEST_F(InformixChunkFiles, RootChunkAndCatalogueOfTwoDatabases)
{
    RootChunk chunk("root.chunk");
    std::string path = Write("root.chunk", chunk.Image());
    // Loading comes first because it fills info.databases, without which ScanInformixCatalog
    // returns 0.
    ASSERT_EQ(LoadInformixChunkFile(m_doc, path.c_str(), 0), 1);
    CInformixRootInfo& info = GetInformixRootInfo();
    EXPECT_EQ(info.firstTblspacePage, 13);
    // Reserved pages: the newer dbspace copy, chunks with the continuation page.
    ASSERT_EQ(info.CountDbspaces(), 2);
    EXPECT_STREQ(info.GetDbspace(1)->name, "rootdbs");
    EXPECT_STREQ(info.GetDbspace(2)->name, "datadbs");
    // Chunk paths rebased onto the chosen file's folder; those that would
    // leave it are dropped.
    ASSERT_NE(info.GetChunk(1), nullptr);
    EXPECT_STREQ(info.GetChunk(1)->path, "E:\\root.chunk");
    ASSERT_NE(info.GetChunk(2), nullptr);
    EXPECT_STREQ(info.GetChunk(2)->path, "E:\\more\\chunk2");
    for (int n : {3, 4, 5, 6})
        EXPECT_EQ(info.GetChunk(n), nullptr) << n;
    EXPECT_EQ(info.CountChunks(), 2);
    // Dropped paths are compared as a set, so the order in which they were found does not matter.
    EXPECT_EQ(std::set<std::string>(info.droppedChunkPaths.begin(), info.droppedChunkPaths.end()),
              (std::set<std::string>{"../../x", "/etc/x", "C:\\x", "/opt/ifx/data/../../x"}));
    // The tblspace tblspace and the database entries.
    EXPECT_EQ(info.tblspaceExtentCount, 2);
    EXPECT_EQ(info.tblspacePageLimit, 60u);
    ASSERT_EQ(info.databases.size(), 2u);
    EXPECT_STREQ(info.databases[0].name, "stores");
    // This is the systables partition number of stores, the first one ScanInformixCatalog opens.
    EXPECT_EQ(info.databases[0].partnum, 0x100003u);
    EXPECT_STREQ(info.databases[1].name, "sales");
    EXPECT_STREQ(info.databases[1].owner, "informix");

    ASSERT_EQ(ScanInformixCatalog(m_doc, path.c_str(), 0), 1);
    CDbTableList& list = GetDbTableList();
    std::set<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i)
        names.insert(list.GetAt(i)->name);
    // Views give nothing, a second row of one name nothing more, a name of
    // an earlier database comes with its own database's name.
    EXPECT_EQ(names,
              (std::set<std::string>{"customer", "orders", "syscolumns", "systables", "items", "sales.customer",
                                     "sales.syscolumns", "sales.systables"}));
    for (const Database& db : chunk.Databases())
        for (const Table& t : db.tables) {
            // Tables the builder describes without columns are left out of this comparison; the
            // set of names above has already covered them.
            if (t.columns.empty())
                continue;
            // Three names occur in both databases, but of these only customer is compared here, so
            // it is the one that needs its prefixed form.
            std::string name = db.name == "sales" && t.name == "customer" ? "sales.customer" : t.name;
            SCOPED_TRACE(name);
            int index = list.FindByName(name.c_str());
            ASSERT_GE(index, 0);
            const CDbTableDef* def = list.GetAt(index);
            EXPECT_EQ(def->objectId, t.tabid);
            EXPECT_EQ(def->engineValue1, (int)t.partnum);
            EXPECT_EQ(def->catalogRows, t.rows.size());
            // Columns are compared by position, which also checks that they were added in colno
            // order.
            ASSERT_EQ(def->GetColumnCount(), (int)t.columns.size());
            for (size_t c = 0; c < t.columns.size(); ++c)
                EXPECT_STREQ(def->GetColumn((int)c)->name, t.columns[c].name.c_str());
        }
    // Column 3 is a packed type: its collength 0x0A02 splits into length 10 and scale 2.
    const CDbTableDef* customer = list.GetAt(list.FindByName("customer"));
    EXPECT_EQ(customer->GetColumn(3)->typeCode, 18);
    EXPECT_EQ(customer->GetColumn(3)->length, 10);
    EXPECT_EQ(customer->GetColumn(3)->scale, 2);
    // No syscolumns row carries the tabid of systables, so its definition is listed with no
    // columns.
    EXPECT_EQ(list.GetAt(list.FindByName("systables"))->GetColumnCount(), 0);
}

TEST_F(InformixChunkFiles, PartitionsReadThroughTheirExtents)
{
    RootChunk chunk("root.chunk");
    // Only this copy of the image is changed; chunk keeps the rows that the results are compared
    // with. Page 18 is the first tblspace page 13 plus logical page 5.
    Bytes image = chunk.Image();
    // customer's partition page (logical 5, page 18) says one page in use of
    // three.
    Put32(image, 18 * 4096 + 24 + 40, 1, 1);
    std::string path = Write("root.chunk", image);
    ASSERT_EQ(LoadInformixChunkFile(m_doc, path.c_str(), 0), 1);
    CDiskVolume* volume = m_doc.CreateDiskVolume();
    ASSERT_TRUE(volume->OpenSource(path.c_str(), 4));
    // The same step ScanInformixCatalog takes before it reads, repeated here because this test
    // drives the extractor directly.
    SetDbEnginePageSize(DB_ENGINE_INFORMIX, volume->m_sectorSize);
    const Table& customer = chunk.Find("stores", "customer");
    // The column definitions come from the builder's description and not from a catalogue scan, so
    // a fault there cannot hide one in the partition reads.
    std::vector<CDbColumnDef> columns;
    for (const Column& c : customer.columns) {
        InformixCatalogColumn k;
        std::snprintf(k.name, sizeof k.name, "%s", c.name.c_str());
        k.coltype = c.coltype;
        k.collength = c.collength;
        columns.push_back(MakeInformixColumnDef(k));
    }
    for (int filter : {DB_ROWS_LIVE, DB_ROWS_LIVE | DB_ROWS_DELETED}) {
        SCOPED_TRACE(filter);
        CInformixExtractor x(volume, "customer", columns.data(), (int)columns.size(), 0, 1, 4096, "\r\n");
        // The filter is set before the partition opens, and the page limit checked below depends
        // on it.
        x.SetRowFilter(filter);
        ASSERT_EQ(x.OpenPartition((int)customer.partnum), 1);
        EXPECT_EQ(x.GetExtentCount(), 1);
        // Pages in use, or with bit 1 the extents to their end (the
        // valid page without rows passed over).
        EXPECT_EQ(x.GetPageLimit(), filter == DB_ROWS_LIVE ? 1u : 3u);
        std::vector<std::string> numbers = ColumnTexts(x, 0);
        // The one page counted as in use holds six rows; going on to the end of the extent gives
        // all twelve.
        ASSERT_EQ(numbers.size(), filter == DB_ROWS_LIVE ? 6u : 12u);
        // The last text is matched with row 5 or row 11, so a row skipped or read twice on the way
        // would show.
        EXPECT_EQ(numbers.back(), customer.rows[numbers.size() - 1][0].text);
    }
    // orders in two extents, in logical order.
    const Table& orders = chunk.Find("stores", "orders");
    {
        CDbColumnDef integer;
        // One column definition is enough, since only the first field of each orders row is
        // compared.
        integer.Set("order_num", 12, 10, 0, 0, 0, 0);
        CInformixExtractor x(volume, "orders", &integer, 1, 0, 1, 4096, "\r\n");
        ASSERT_EQ(x.OpenPartition((int)orders.partnum), 1);
        std::vector<std::string> numbers = ColumnTexts(x, 0);
        ASSERT_EQ(numbers.size(), orders.rows.size());
        // Every row is compared in turn, because the order across the two extents is what is being
        // tested.
        for (size_t r = 0; r < numbers.size(); ++r)
            EXPECT_EQ(numbers[r], orders.rows[r][0].text);
        // A partition number whose page is no partition page does not open.
        EXPECT_EQ(x.OpenPartition(0x100001 + 40), 0);
    }
    // The extractors were given this volume, and their scopes have ended by here.
    m_doc.DeleteDiskVolume(volume);
}

TEST_F(InformixChunkFiles, FailedReadsKeepTheDefinitions)
{
    // A table placed in the shared list beforehand, which each failing scan below must leave
    // there.
    auto kept = std::make_unique<CDbTableDef>();
    std::strcpy(kept->name, "KEPT");
    GetDbTableList().Add(kept.release());
    // No database entries: the catalogue read fails.
    EXPECT_EQ(ScanInformixCatalog(m_doc, "E:\\none", 0), 0);
    // A root chunk whose systables partition pages are damaged.
    RootChunk chunk("root.chunk");
    Bytes image = chunk.Image();
    // Both databases need a damaged page: with one of them readable the scan would count it and
    // return 1. Page 16 is 13 + 3, the systables partition 0x100003 of stores.
    for (int page : {16, 20})
        image[(size_t)page * 4096 + 4095] ^= 0xFF;
    std::string path = Write("root.chunk", image);
    // Loading still succeeds, so the 0 that follows comes from the catalogue read itself.
    ASSERT_EQ(LoadInformixChunkFile(m_doc, path.c_str(), 0), 1);
    EXPECT_EQ(ScanInformixCatalog(m_doc, path.c_str(), 0), 0);
    ASSERT_EQ(GetDbTableList().GetCount(), 1);
    EXPECT_STREQ(GetDbTableList().GetAt(0)->name, "KEPT");
    // A chunk that is not the root: only its tblspace is read, and it is chunk 1.
    Page p;
    p.address = 0x200003;
    p.rows = {Bytes(40, 1)};
    Bytes other((size_t)8 * 4096, 0);
    for (int n = 0; n < 8; ++n) {
        // Page n of the file carries number n + 3, so the file opens with page 3 of chunk 2, the
        // value firstTblspacePage is expected to take below.
        p.address = 0x200000 | (DWORD)(n + 3);
        Bytes b = BuildPage(p);
        std::memcpy(other.data() + (size_t)n * 4096, b.data(), b.size());
    }
    std::string second = Write("second.chunk", other);
    EXPECT_EQ(LoadInformixChunkFile(m_doc, second.c_str(), 0), 0) << "no partition page at page 4";
    EXPECT_EQ(GetInformixRootInfo().firstTblspacePage, 3);
    // The entries of the root chunk loaded before must be gone even though this load fails.
    EXPECT_EQ(GetInformixRootInfo().databases.size(), 0u);
}
