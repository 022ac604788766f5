#include "database/DbObjectPages.h"

#include "core/DiskVolume.h"
#include "database/DatabaseCore.h"
#include "database/DbPageGeometry.h"
#include "database/test/DbTestBench.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testdb::DbBench;

TEST(DbObjectPagesTest, BlockCountersFollowTheVirtualFile)
{
    DbBench bench;
    CDbObjectPagesArray& objects = GetDbNormalObjects();
    // 8,192-byte pages on 512-byte sectors: 16 pages a 128 KB block.
    for (DWORD page = 1; page <= 17; ++page)
        ASSERT_TRUE(objects.AddPage(100 + page * 16, 5, 1, page, 3, 0, 4));
    ASSERT_EQ(objects.GetCount(), 1);
    CDbObjectPages* o = objects.GetAt(0);
    EXPECT_EQ(o->blockRowCounts, (std::vector<WORD>{48, 3}));
    EXPECT_EQ(o->rowCount, 51u);
    EXPECT_EQ(o->sectorCount, 17u * 16);
    EXPECT_EQ(o->byteSize, 17u * 8192);
    EXPECT_EQ(o->maxColumns, 4);
    // Adjacent pages on disk are one extent.
    EXPECT_EQ(o->extents.GetCount(), 1);
    EXPECT_EQ(o->extents.m_total, 17u * 16);
    // Another kind byte is another object; a gap on disk a new extent.
    ASSERT_TRUE(objects.AddPage(5000, 5, 2, 1, 1, 0, 2));
    ASSERT_TRUE(objects.AddPage(9000, 5, 1, 18, 1, 0, 6));
    EXPECT_EQ(objects.GetCount(), 2);
    EXPECT_EQ(o->extents.GetCount(), 2);
    EXPECT_EQ(o->maxColumns, 6);
    EXPECT_EQ(objects.Find(5, 2), objects.GetAt(1));
    EXPECT_EQ(objects.Find(6, 1), nullptr);
}

TEST(DbObjectPagesTest, RecordsAreFoundByTheirBlock)
{
    CDbObjectPages o;
    o.blockRowCounts = {10, 0, 5};
    o.byteSize = 3 * 131072;
    struct Case {
        ULONGLONG record;
        bool found;
        int block;
        ULONGLONG first;
        DWORD rows;
    } cases[] = {{0, true, 0, 0, 10}, {9, true, 0, 0, 10}, {10, true, 2, 10, 5}, {14, true, 2, 10, 5},
                 {15, false, 0, 0, 0}};
    for (const Case& c : cases) {
        int block = -1;
        ULONGLONG first = 99;
        DWORD rows = 99;
        EXPECT_EQ(o.FindBlockOfRecord(c.record, &block, &first, &rows), c.found) << c.record;
        ULONGLONG pos = 1;
        EXPECT_EQ(o.LocateRecord(c.record, &pos, &first, &rows), c.found) << c.record;
        if (c.found) {
            EXPECT_EQ(block, c.block) << c.record;
            EXPECT_EQ(first, c.first) << c.record;
            EXPECT_EQ(rows, c.rows) << c.record;
            EXPECT_EQ(pos, (ULONGLONG)c.block * 131072) << c.record;
        } else {
            EXPECT_EQ(pos, o.byteSize) << c.record;
        }
    }
}

TEST(DbObjectPagesTest, MergedObjectsKeepTheirPartsApart)
{
    DbBench bench;
    CDbObjectPagesArray& objects = GetDbNormalObjects();
    // Part one: 17 pages (2 blocks, the second holding one page); part two: 3 pages.
    for (DWORD p = 0; p < 17; ++p)
        objects.AddPage(16 + p * 16, 1, 0, p, 2, 1, 1);
    for (DWORD p = 0; p < 3; ++p)
        objects.AddPage(4000 + p * 16, 1, 9, 100 + p, 7, 1, 3);
    ASSERT_EQ(objects.GetCount(), 2);
    CDbObjectPages* a = objects.GetAt(0);
    CDbObjectPages* b = objects.GetAt(1);
    b->objectKind = 0;
    b->chainLastPage = 44;
    CDbObjectPages other;
    other.objectId = 2;
    EXPECT_FALSE(a->Merge(other));
    ASSERT_TRUE(a->Merge(*b));
    ASSERT_EQ(a->parts.size(), 2u);
    EXPECT_EQ(a->parts[0].blocks, 2);
    EXPECT_EQ(a->parts[0].bytes, 17u * 8192);
    EXPECT_EQ(a->blockRowCounts, (std::vector<WORD>{32, 2, 21}));
    EXPECT_EQ(a->rowCount, 34u + 21);
    EXPECT_EQ(a->maxColumns, 3);
    EXPECT_EQ(a->chainLastPage, 44);
    // Block 2 starts where part two starts, not at 2 x 128 KB.
    EXPECT_EQ(a->BlockOffset(1), 131072u);
    EXPECT_EQ(a->BlockOffset(2), 17u * 8192);
    EXPECT_EQ(a->BlockOffset(3), a->byteSize);
    ULONGLONG offset = 0;
    ASSERT_TRUE(a->FindPageOffset(101, &offset));
    EXPECT_EQ(offset, 18u * 8192);
}

TEST(DbObjectPagesTest, ListedPagesGoIntoPageRuns)
{
    DbBench bench;
    CDbObjectPagesArray& objects = GetDbNormalObjects();
    EXPECT_TRUE(objects.AddPage(16, 3, 0, 40, 1, 0, 1));
    EXPECT_EQ(objects.GetAt(0)->pageRuns.GetCount(), 0);
    // From the first listed page on, every page is listed.
    EXPECT_TRUE(objects.AddPage(32, 3, 0, 7, 1, 1, 1));
    EXPECT_TRUE(objects.AddPage(48, 3, 0, 9, 1, 0, 1));
    EXPECT_EQ(objects.m_listedPages, 1);
    ULONGLONG offset = 0;
    ASSERT_TRUE(objects.GetAt(0)->FindPageOffset(9, &offset));
    EXPECT_EQ(offset, 2u * 8192);
    objects.RemoveAll();
    EXPECT_EQ(objects.GetCount(), 0);
    EXPECT_EQ(objects.m_listedPages, 1);
}

TEST(DbObjectPagesTest, KeyedPagesAndUnusableGeometry)
{
    DbBench bench;
    CDbObjectPagesArray& objects = GetDbNormalObjects();
    EXPECT_TRUE(objects.AddPageByKeys(16, 1, 2, 3, 4));
    EXPECT_TRUE(objects.AddPageByKeys(32, 1, 2, 3, 4));
    EXPECT_TRUE(objects.AddPageByKeys(48, 1, 5, 3, 4));
    EXPECT_EQ(objects.GetCount(), 2);
    EXPECT_EQ(objects.FindByKeys(1, 2, 3)->rowCount, 8u);
    EXPECT_TRUE(objects.FindByKeys(1, 5, 3)->MatchesObjectIds(3, 5));
    EXPECT_FALSE(objects.FindByKeys(1, 5, 3)->MatchesObjectIds(3, 0));
    // No page smaller than a sector is ever recorded.
    SetDbPageSize(2048, 4096);
    EXPECT_FALSE(objects.AddPage(16, 9, 0, 0, 1, 0, 1));
    EXPECT_FALSE(objects.AddPageByKeys(16, 9, 9, 9, 1));
    EXPECT_EQ(objects.GetCount(), 2);
}

TEST(DbObjectPagesTest, RecordsOfTheTwoCollections)
{
    DbBench bench;
    GetDbNormalObjects().AddPage(16, 10, 0, 0, 1, 0, 1);
    GetDbDeletedObjects().AddPage(32, 20, 0, 0, 1, 0, 1);
    GetDbDeletedObjects().AddPage(64, 21, 0, 0, 1, 0, 1);
    bench.MakeRecords();
    ASSERT_EQ(bench.Doc().m_dbNormalObjects.GetCount(), 1);
    ASSERT_EQ(bench.Doc().m_dbDeletedObjects.GetCount(), 2);
    CFileRecord* d2 = bench.Deleted(1);
    EXPECT_STREQ(d2->GetName(), "D00002");
    EXPECT_EQ(d2->m_status, RECORD_STATUS_DB_DELETED);
    EXPECT_EQ(d2->m_size, 16u * 512);
    EXPECT_EQ(FindDbObjectPages(d2), GetDbDeletedObjects().GetAt(1));
    EXPECT_EQ(FindDbObjectPages(bench.Normal(0)), GetDbNormalObjects().GetAt(0));
    CFileRecord past = *d2;
    past.m_location = 2;
    EXPECT_EQ(FindDbObjectPages(&past), nullptr);
    EXPECT_EQ(FindDbObjectPages(nullptr), nullptr);

    CFileRecord out;
    out.m_size = 1;
    EXPECT_FALSE(MakeDbObjectRecord(20, &out));
    EXPECT_EQ(out.m_kind, RECORD_KIND_FILE);
    EXPECT_EQ(out.m_status, RECORD_STATUS_DB_LIVE);
    EXPECT_EQ(out.m_size, 1u);
    ASSERT_TRUE(MakeDbObjectRecord(10, &out));
    EXPECT_EQ(out.m_location, 0u);
    EXPECT_EQ(out.m_recordNumber, 0u);
    EXPECT_EQ(out.m_size, 16u * 512);
    EXPECT_EQ(out.m_attributes, RECORD_ATTR_ARCHIVE);
    // The document's clearing empties both collections.
    bench.Doc().ClearResults();
    EXPECT_EQ(GetDbNormalObjects().GetCount(), 0);
    EXPECT_EQ(GetDbDeletedObjects().GetCount(), 0);
}

TEST(DbObjectPagesTest, PageEntryBlocks)
{
    CDbPageEntryBlocks blocks;
    EXPECT_EQ(blocks.GetEntryPointers(), nullptr);
    for (int i = 0; i < DB_PAGE_ENTRY_BLOCK + 1; ++i)
        ASSERT_TRUE(blocks.Push(1000 + i, i, i + 1, i - 1, (WORD)i));
    EXPECT_EQ(blocks.GetTotal(), 1025);
    EXPECT_EQ(blocks.GetBlockCount(), 2);
    DbPageEntry** pointers = blocks.GetEntryPointers();
    ASSERT_NE(pointers, nullptr);
    EXPECT_EQ(pointers[0]->diskSector, 0u);
    EXPECT_EQ(pointers[0]->sequence, 0);
    EXPECT_EQ(pointers[1]->sequence, 1);
    EXPECT_EQ(pointers[1025]->sequence, 1025);
    EXPECT_EQ(pointers[1025]->diskSector, 2024u);
    EXPECT_EQ(pointers[1025]->prevPageId, 1023);
    delete[] pointers;

    CDbChainedObjectArray chained;
    ASSERT_TRUE(chained.AddPage(1, 7, 1, 100, 101, 0, 3, 2));
    ASSERT_TRUE(chained.AddPage(2, 8, 1, 200, 0, 0, 3, 1));
    ASSERT_TRUE(chained.AddPage(3, 7, 1, 101, 0, 100, 3, 5));
    ASSERT_EQ(chained.GetCount(), 2);
    EXPECT_EQ(chained.GetAt(0)->entries.GetTotal(), 2);
    EXPECT_EQ(chained.GetAt(0)->maxColumns, 5);
    EXPECT_EQ(chained.GetAt(2), nullptr);
    chained.RemoveAll();
    EXPECT_EQ(chained.GetCount(), 0);
}

// The pages of an object, placed at odd sectors of a FAT image, read through
// the entry reader as the concatenation of the pages in the order found.
TEST(DbObjectPagesTest, AnObjectReadsThroughTheEntryReader)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat and mtools are not installed";
    TempDir dir;
    const ULONGLONG sectors[] = {4001, 2203, 4017, 3335};
    std::string make = "cd '" + dir.Path() + "' && mkfs.fat -C -F 16 f.img 16384 >/dev/null && " +
                       "head -c 300000 /dev/urandom > filler && mcopy -i f.img filler ::/filler";
    for (int i = 0; i < 4; ++i) {
        std::string n = std::to_string(i);
        make += " && head -c 8192 /dev/urandom > p" + n + " && dd if=p" + n + " of=f.img bs=512 seek=" +
                std::to_string(sectors[i]) + " conv=notrunc status=none";
    }
    // What dd cuts out of the image, in the order found.
    make += " && : > expected";
    for (ULONGLONG s : sectors)
        make += " && dd if=f.img bs=512 skip=" + std::to_string(s) + " count=16 status=none >> expected";
    ASSERT_EQ(RunTool(make), 0);
    ScopedDriveTable drives(dir.File("drives.txt"), "drive S type=3 folder=" + dir.Path());
    CCorvessaDoc doc;
    RegisterDatabaseCore(&doc);
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "S:\\f.img");
    CDiskVolume* volume = doc.m_engine.GetVolume();
    volume->ResetSourceState(FALSE);
    ASSERT_TRUE(volume->OpenSource("S:\\f.img", SOURCE_DISK_IMAGE));
    doc.m_volume = volume;
    EXPECT_EQ(g_dbGeometry.sectorsPerPage, 16u);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(GetDbNormalObjects().AddPage(sectors[i], 77, 0, (DWORD)i, 1, 0, 1));
    doc.AddDbObjectRecords();
    ASSERT_EQ(doc.m_dbNormalObjects.GetCount(), 1);
    CFileRecord* record = doc.m_dbNormalObjects.GetAt(0);
    EXPECT_STREQ(record->GetName(), "N00001");
    EXPECT_EQ(record->m_size, 4u * 8192);

    std::string expected = ReadHostFile(dir.File("expected"));
    ASSERT_EQ(expected.size(), 4u * 8192);
    CEntryReader reader(volume);
    ASSERT_TRUE(reader.Open(record, 0, TRUE));
    std::string got(expected.size() + 100, '\0');
    EXPECT_EQ(reader.ReadAt(got.data(), 0, got.size()), expected.size());
    got.resize(expected.size());
    EXPECT_TRUE(got == expected);
    // Reads straddling two pages that lie apart on disk.
    std::string middle(100, '\0');
    EXPECT_EQ(reader.ReadAt(middle.data(), 8192 - 50, 100), 100u);
    EXPECT_EQ(middle, expected.substr(8192 - 50, 100));
    doc.m_volume = nullptr;
    GetDbNormalObjects().RemoveAll();
}

} // namespace
