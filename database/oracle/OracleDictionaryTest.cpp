// Segment headers, the page geometry, the dictionary of both generations
// and definitions guessed from rows, over blocks built from the layouts.
#include "database/DbObjectPages.h"
#include "database/DatabaseCore.h"
#include "database/oracle/OracleDictionary.h"
#include "database/oracle/OracleExtractor.h"
#include "database/oracle/test/OracleDictionaryImage.h"
#include "database/test/DbTestBench.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace orablk;

namespace {

// Builds the expected word apart from the code under test. Order 2 takes the first byte as the
// highest and every other order takes it as the lowest: the bytes 00 40 00 0A give 0x0040000A in
// order 2 and 0x0A004000 in order 1.
uint32_t Read32(const Bytes& b, size_t at, int order)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= (uint32_t)b[at + (size_t)i] << (order == 2 ? 24 - 8 * i : 8 * i);
    return v;
}

// Copies each block to its 512-byte sector in the volume's memory. The image is not enlarged here,
// so the bench must have been made large enough for the last block.
void Put(testdb::DbBench& bench, const std::vector<PlacedBlock>& blocks)
{
    for (const PlacedBlock& b : blocks)
        std::memcpy(&bench.Volume().m_data[b.sector * 512], b.bytes.data(), b.bytes.size());
}

// Writes a definition as one line that a test can compare: name:type/length for each column, a
// space between columns and "!" after one that is not nullable. "EMPNO:17/22!" is a column of type
// 17 and length 22 that refuses NULL.
std::string Columns(const CDbTableDef& def)
{
    std::string s;
    for (int i = 0; i < def.GetColumnCount(); ++i) {
        const CDbColumnDef* c = def.GetColumn(i);
        s += std::string(i ? " " : "") + c->name + ":" + std::to_string(c->typeCode) + "/" +
             std::to_string(c->length) + (c->nullable ? "" : "!");
    }
    return s;
}

} // namespace

// Checks the block builders against fixed offsets before the other tests rely on them, then passes
// the built segment headers to CheckOracleSegmentHeader in both byte orders and both formats.
TEST(OracleBlockBuilder, SegmentHeadersLocatorsAndValuesFollowTheLayout)
{
    for (int order : {1, 2}) {
        for (uint8_t format : {1, 2}) {
            SegmentHeader h;
            h.order = order;
            h.format = format;
            h.address = 0x0040000A;
            h.objectNumber = 18;
            // Two extents of 3 and 7 blocks. The format 2 header also carries their sum, which is
            // the 10 expected at offset 40.
            h.extents = {{0x0040000A, 3}, {0x0040001E, 7}};
            Bytes b = BuildSegmentHeader(h);
            EXPECT_EQ(b[0], 16);
            EXPECT_EQ(b[1], format);
            EXPECT_EQ(Read32(b, 4, order), 0x0040000Au);
            if (format == 1) {
                EXPECT_EQ(Read32(b, 28, order), 18u);
                EXPECT_EQ(Read32(b, 32, order), 2u);
                EXPECT_EQ(Read32(b, 64, order), 0x0040000Au);
                EXPECT_EQ(Read32(b, 68, order), 3u);
                EXPECT_EQ(Read32(b, 76, order), 7u);
                // Tail: the low halves of the words at 8 and 12.
                EXPECT_EQ(Read32(b, 8188, order), 0xABCD5678u);
            } else {
                EXPECT_EQ(Read32(b, 36, order), 2u);
                EXPECT_EQ(Read32(b, 40, order), 10u);
                EXPECT_EQ(Read32(b, 100, order), 18u);
                EXPECT_EQ(Read32(b, 108, order), 0x0040000Au);
                EXPECT_EQ(Read32(b, 120, order), 7u);
                // Tail: low half of the word at 8, the type, byte 14.
                EXPECT_EQ(Read32(b, 8188, order), 0xABCD105Au);
            }
            // A detected order of 0 asks the check to work the order out. Position 10 * 8192 is
            // block 10, which agrees with the low part of address 0x0040000A in one byte order
            // only.
            BYTE type = 0, fmt = 0;
            int address = 0, detected = 0;
            EXPECT_EQ(CheckOracleSegmentHeader(10 * 8192, b.data(), 8192, &type, &fmt, &address, &detected), 1);
            EXPECT_EQ(detected, order);
            EXPECT_EQ(type, 16);
            EXPECT_EQ(address, 0x0040000A);
            // The order cannot be found at another position; a nonzero word at 2 or a wrong tail fails.
            detected = 0;
            EXPECT_EQ(CheckOracleSegmentHeader(11 * 8192, b.data(), 8192, &type, &fmt, &address, &detected), 0);
            Bytes bad = b;
            bad[2] = 1;
            // The order is given this time, so the refusal comes from the word at 2 and not from a
            // failed search for the order.
            detected = order;
            EXPECT_EQ(CheckOracleSegmentHeader(10 * 8192, bad.data(), 8192, &type, &fmt, &address, &detected), 0);
            bad = b;
            // Byte 8190 is inside the tail word at 8188. In order 1 it belongs to the half copied
            // from the word at 8; in order 2 it belongs to the lower half. Both halves are
            // compared, so one flipped bit must fail in all four cases.
            bad[8190] ^= 0x40;
            EXPECT_EQ(CheckOracleSegmentHeader(10 * 8192, bad.data(), 8192, &type, &fmt, &address, &detected), 0);
        }
    }
    // An inline locator is 36 bytes followed by the value itself, so 4 bytes of data make 40. Byte
    // 35 tells the kinds apart: 1 here, 2 for the locator below, which lists block addresses from
    // offset 36 with the high byte first.
    Bytes inl = InlineLocator({1, 2, 3, 4});
    ASSERT_EQ(inl.size(), 40u);
    EXPECT_EQ(inl[35], 1);
    EXPECT_EQ(inl[36], 1);
    Bytes listed = ListedLocator({0x00400102, 0x00400103});
    ASSERT_EQ(listed.size(), 44u);
    EXPECT_EQ(listed[35], 2);
    EXPECT_EQ(Read32(listed, 36, 2), 0x00400102u);
    uint8_t id[4] = {9, 8, 7, 6};
    Bytes chunk = BuildChunkBlock(8192, 2, 0x00400102, id, {0x41, 0x00});
    EXPECT_EQ(chunk[32], 9);
    EXPECT_EQ(chunk[35], 6);
    EXPECT_EQ(chunk[56], 0x41);
    // The value examples: 0, 1, -1, 1234, 100; the date 2004-03-15 10:20:30.
    EXPECT_EQ(Number(0), (Bytes{0x80}));
    // The first byte holds the sign and the exponent, and base-100 digits follow, each stored one
    // higher. 1234 has the digits 12 and 34, stored as 0x0D and 0x23. A negative digit is stored
    // as 101 minus the digit, so -1 gives 0x64, and 0x66 closes it. 100 drops its zero digit.
    EXPECT_EQ(Number(1), (Bytes{0xC1, 0x02}));
    EXPECT_EQ(Number(-1), (Bytes{0x3E, 0x64, 0x66}));
    EXPECT_EQ(Number(1234), (Bytes{0xC2, 0x0D, 0x23}));
    EXPECT_EQ(Number(100), (Bytes{0xC2, 0x02}));
    // Century and year are stored with 100 added: 20 becomes 0x78 and 4 becomes 0x68. Month and
    // day are stored as they are, and hour, minute and second are each one higher, so 10:20:30 is
    // 0B 15 1F.
    EXPECT_EQ(Date(2004, 3, 15, 10, 20, 30), (Bytes{0x78, 0x68, 0x03, 0x0F, 0x0B, 0x15, 0x1F}));
}

TEST(OracleSegment, ExtentsMapTheSegmentsBlocksInOrder)
{
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        testdb::DbBench bench(4096);
        Put(bench, DictionaryBlocksV2(3, order));
        COracleExtractor x(&bench.Volume(), "sysobjects", kOracleObjColumnsV2.data(), 21, 11, order, 8192, "\r\n");
        // The blocks were placed from sector 3, so block 0 of the file is at byte 1536. Without
        // this start, block numbers would map to the wrong bytes.
        x.SetDataStart(3 * 512);
        ASSERT_EQ(x.OpenSegment(FileBlock(10)), 1);
        EXPECT_EQ(x.GetEngineVersion(), 2);
        EXPECT_EQ(x.GetFileBase(), 0x00400000u);
        EXPECT_EQ(x.GetSegmentBlocks(), 4u);
        EXPECT_EQ(x.MapSegmentBlock(0), 10u);
        EXPECT_EQ(x.MapSegmentBlock(2), 12u);
        // The first extent covers blocks 10 to 12 and takes the indexes 0 to 2, so index 3 is the
        // first block of the second extent, block 30.
        EXPECT_EQ(x.MapSegmentBlock(3), 30u);
        // An index equal to the total gives 0.
        EXPECT_EQ(x.MapSegmentBlock(4), 0u);
        // The records of block 11, then (past the empty block 12) of block 30.
        std::vector<std::string> names;
        char text[64];
        // Opening the segment already stands on its first record, so the text is read before the
        // first step. A plain while loop would lose EMP.
        do {
            ASSERT_TRUE(x.GetColumnText(3, text, sizeof text));
            names.push_back(text);
        } while (x.NextSegmentRecord());
        EXPECT_EQ(names, (std::vector<std::string>{"EMP", "DEPT", "SALES_P1", "EMP_VIEW", "EMP_DUP", "DOCS",
                                                   "LONGTAB"}));
        x.CloseSegment();
        // One extent given directly: block 11 alone.
        ASSERT_EQ(x.OpenExtent(FileBlock(11), 1), 1);
        // Starts at 1 for the record the open call stands on. Block 11 holds six of the seven
        // names; LONGTAB is in block 30.
        int records = 1;
        while (x.NextSegmentRecord())
            ++records;
        EXPECT_EQ(records, 6);
        EXPECT_EQ(x.GetFileBase(), 0x00400000u);
        x.CloseSegment();
        // A header block that is not one.
        EXPECT_EQ(x.OpenSegment(FileBlock(11)), 0);
    }
}

TEST(OracleDictionary, GeometryRefusesAPageOf1024AndSearchesOn)
{
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        testdb::DbBench bench(4096);
        std::fill(bench.Volume().m_data.begin(), bench.Volume().m_data.end(), 0);
        // Two headers 2 sectors apart with block numbers 1 and 2.
        for (int i = 0; i < 2; ++i) {
            // Block numbers that rise by one over a distance of two sectors suggest a page of 1024
            // bytes, the size that must be refused.
            Bytes fake(512, 0);
            fake[0] = 6;
            fake[1] = 0xA2;
            Put32(fake, 4, FileBlock(1 + (uint32_t)i), order);
            std::memcpy(&bench.Volume().m_data[(size_t)(2 * i) * 512], fake.data(), fake.size());
        }
        int byteOrder = 0, pageSize = 0, format = 0;
        ULONGLONG dataStart = 0;
        // Only those: no geometry.
        {
            testdb::DbBench empty(4096);
            std::fill(empty.Volume().m_data.begin(), empty.Volume().m_data.end(), 0);
            // The first 2048 bytes are sectors 0 to 3, enough to hold both of the false headers at
            // sectors 0 and 2.
            std::memcpy(empty.Volume().m_data.data(), bench.Volume().m_data.data(), 2048);
            EXPECT_EQ(FindOraclePageGeometry(empty.Volume(), &byteOrder, &pageSize, &format, &dataStart), 0);
        }
        // The real blocks start at sector 3, behind the false headers, which stay in place. The
        // search therefore meets the false pair first and has to go on.
        Put(bench, DictionaryBlocksV2(3, order));
        ASSERT_EQ(FindOraclePageGeometry(bench.Volume(), &byteOrder, &pageSize, &format, &dataStart), 1);
        EXPECT_EQ(pageSize, 8192);
        EXPECT_EQ(byteOrder, order);
        EXPECT_EQ(format, 2);
        EXPECT_EQ(dataStart, 3u * 512);
        int objectHeader = 0, clusterHeader = 0, fileBase = 0;
        ASSERT_EQ(FindOracleDictionary(bench.Volume(), &objectHeader, &clusterHeader, &fileBase, &byteOrder, &format,
                                       &dataStart),
                  1);
        EXPECT_EQ(objectHeader, (int)FileBlock(10));
        EXPECT_EQ(clusterHeader, (int)FileBlock(20));
        EXPECT_EQ(fileBase, 0x00400000);
    }
}

TEST(OracleDictionary, SecondGenerationGivesTablesWithTheirColumns)
{
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        testdb::DbBench bench(4096);
        Put(bench, DictionaryBlocksV2(3, order));
        CDbTableList& list = GetDbTableList();
        // The table list is shared by the whole process, so each test empties it to be free of
        // what an earlier one left.
        list.RemoveAll();
        ASSERT_EQ(ReadOracleDictionary(bench.Doc(), &bench.Volume()), 1);
        // Sorted by name; the view and the second row of 301 are left out, the partition taken.
        ASSERT_EQ(list.GetCount(), 5);
        std::vector<std::string> names;
        for (int i = 0; i < list.GetCount(); ++i)
            names.push_back(list.GetAt(i)->name);
        EXPECT_EQ(names, (std::vector<std::string>{"DEPT", "DOCS", "EMP", "LONGTAB", "SALES_P1"}));
        EXPECT_EQ(list.m_engineVersion, 2);
        const CDbTableDef* emp = list.GetAt(list.FindByObjectId(301));
        EXPECT_EQ(Columns(*emp), "EMPNO:17/22! ENAME:4/10 HIRED:20/7");
        // 873 is the flags value that makes COracleExtractor::ReadColumnText convert a column's
        // text from UTF-8.
        EXPECT_EQ(emp->GetColumn(1)->flags, 873);
        EXPECT_EQ(emp->GetColumn(0)->scale, 0);
        EXPECT_EQ(Columns(*list.GetAt(list.FindByObjectId(302))), "DEPTNO:17/22! DNAME:4/20");
        EXPECT_EQ(Columns(*list.GetAt(list.FindByObjectId(303))), "AMOUNT:17/22");
        // A table without columns stays in the list with an empty definition.
        EXPECT_EQ(list.GetAt(list.FindByObjectId(305))->GetColumnCount(), 0);
        // Columns 3 to 5 in the next cluster block keep their numbering; the
        // LONG third column goes last and the fifth takes its place.
        EXPECT_EQ(Columns(*list.GetAt(list.FindByObjectId(306))), "C1:17/22 C2:4/5 C5:7/16 C4:20/7 LONGCOL:5/0");
    }
}

TEST(OracleDictionary, FirstGenerationGivesTablesWithoutColumns)
{
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        testdb::DbBench bench(4096);
        Put(bench, DictionaryBlocksV1(5, order));
        CDbTableList& list = GetDbTableList();
        list.RemoveAll();
        ASSERT_EQ(ReadOracleDictionary(bench.Doc(), &bench.Volume()), 1);
        ASSERT_EQ(list.GetCount(), 2);
        EXPECT_STREQ(list.GetAt(0)->name, "ITEMS");
        EXPECT_EQ(list.GetAt(0)->objectId, 402);
        EXPECT_STREQ(list.GetAt(1)->name, "ORDERS");
        EXPECT_EQ(list.GetAt(1)->GetColumnCount(), 0);
        EXPECT_EQ(list.m_engineVersion, 1);
    }
}

TEST(OracleDictionary, AFailedReadLeavesTheListAsItWas)
{
    testdb::DbBench bench(4096);
    CDbTableList& list = GetDbTableList();
    list.RemoveAll();
    auto* kept = new CDbTableDef;
    std::strcpy(kept->name, "KEPT");
    list.Add(kept);
    // No dictionary at all; then a cluster header that is missing.
    EXPECT_EQ(ReadOracleDictionary(bench.Doc(), &bench.Volume()), 0);
    ASSERT_EQ(list.GetCount(), 1);
    std::vector<PlacedBlock> blocks = DictionaryBlocksV2(3, 1);
    // Only the first four blocks stay, so the read finds part of a dictionary and must give up
    // later than in the case above. The list must still hold KEPT afterwards.
    blocks.erase(blocks.begin() + 4, blocks.end());
    Put(bench, blocks);
    EXPECT_EQ(ReadOracleDictionary(bench.Doc(), &bench.Volume()), 0);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list.GetAt(0)->name, "KEPT");
    EXPECT_EQ(ReadOracleDictionary(bench.Doc(), nullptr), 0);
    list.RemoveAll();
}

namespace {

// count records of five columns in blocks of 50: a number, a text of 1 to 7
// bytes, and three columns NULL but in one record each (a date at 160, a
// text at 120, a RAW value at 270).
void PlaceSampleObject(testdb::DbBench& bench, int count, int order)
{
    for (int first = 0, block = 0; first < count; first += 50, ++block) {
        Block b;
        b.order = order;
        b.objectId = 500;
        b.address = FileBlock(100 + (uint32_t)block);
        for (int i = first; i < std::min(first + 50, count); ++i) {
            Row r;
            r.flag = 0x2C;
            r.values = {N(i), V(std::string((size_t)(1 + i % 7), 'x')),
                        i == 160 ? V(Date(2001, 2, 3, 4, 5, 6)) : Null(), i == 120 ? V("late") : Null(),
                        i == 270 ? V(Bytes{0, 1, 2}) : Null()};
            b.rows.push_back(r);
        }
        Bytes bytes = Build(b);
        // A block of 8192 bytes fills 16 sectors, so the blocks follow each other without gaps
        // from sector 16; block 3 goes to sector 64.
        ULONGLONG sector = 16 + 16 * (ULONGLONG)block;
        std::memcpy(&bench.Volume().m_data[sector * 512], bytes.data(), bytes.size());
        bench.Volume();
        GetDbNormalObjects().AddPage(sector, 500, 2, b.address, (WORD)b.rows.size(), 1, 5);
    }
}

} // namespace

TEST(OracleGuess, SamplesEveryRecordBelow300AndThreeWindowsFrom300)
{
    struct Case {
        int records;
        const char* columns;
    };
    // The single values of fields 3, 4 and 5 are in records 160, 120 and 270. With 299 records all
    // are sampled and found. With 300 the windows reach 160 and 270 but miss 120, so field 4 stays
    // 0/0. With 100 records none of the three exists.
    for (Case c : {Case{299, "FIELD001:17/0 FIELD002:4/7 FIELD003:20/0 FIELD004:4/4 FIELD005:7/3"},
                   Case{300, "FIELD001:17/0 FIELD002:4/7 FIELD003:20/0 FIELD004:0/0 FIELD005:7/3"},
                   Case{100, "FIELD001:17/0 FIELD002:4/7 FIELD003:0/0 FIELD004:0/0 FIELD005:0/0"}}) {
        for (int order : {1, 2}) {
            SCOPED_TRACE(std::to_string(c.records) + "/" + std::to_string(order));
            testdb::DbBench bench(4096);
            PlaceSampleObject(bench, c.records, order);
            // The pages must be registered by PlaceSampleObject before the records are made from
            // them.
            bench.MakeRecords();
            ASSERT_TRUE(bench.Normal(0));
            COracleExtractor x(&bench.Volume(), order, 8192);
            ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), nullptr, nullptr, DB_OUTPUT_SQLLOADER));
            CDbTableDef def;
            ASSERT_EQ(x.GuessTableDef(&def), 1);
            std::string got = Columns(def);
            // The nullable marks are not part of the guess.
            EXPECT_EQ(got, c.columns);
        }
    }
}

TEST(OracleGuess, RowPiecesOfOneKindRefineTheObjectsDefinition)
{
    for (int order : {1, 2}) {
        Block b;
        b.order = order;
        Row live;
        live.flag = 0x2C;
        live.values = {N(7), V("seven")};
        Row deleted;
        deleted.flag = 0x3C;
        deleted.values = {N(8), V("eight"), V(Date(1999, 1, 2, 3, 4, 5))};
        Row clustered;
        // Flag 0x6C has a header one byte longer than 0x2C, for the cluster key. If that byte were
        // taken for a value length, both columns would shift.
        clustered.flag = 0x6C;
        clustered.clusterKey = 0x31;
        clustered.values = {N(9), V("a longer text")};
        b.rows = {live, deleted, clustered};
        Bytes block = Build(b);
        for (int kind : {1, 2}) {
            SCOPED_TRACE(std::to_string(order) + "/" + std::to_string(kind));
            // No volume is needed, since the block is attached from memory and holds whole rows
            // only, with no next piece to load.
            COracleExtractor x(nullptr, order, 8192);
            ASSERT_TRUE(x.AttachPage(block.data()));
            CDbObjectPages object;
            ASSERT_EQ(x.CollectRowPieces(&object, kind), 1);
            // Kind 1 merges the two live rows, whose longest text has 13 bytes. Kind 2 sees the
            // deleted row alone, which brings a third column and a text of 5 bytes.
            EXPECT_EQ(Columns(object.tableDef), kind == 1 ? "FIELD001:17/0 FIELD002:4/13"
                                                          : "FIELD001:17/0 FIELD002:4/5 FIELD003:20/0");
        }
    }
}

TEST(OracleDictionary, WritesFuzzCorpus)
{
    const char* dir = std::getenv("ORACLE_DICTIONARY_CORPUS_DIR");
    if (!dir)
        GTEST_SKIP() << "ORACLE_DICTIONARY_CORPUS_DIR not set";
    // Joins placed blocks into one image file. Gaps between blocks are filled with zeros, the
    // image grows only when a block reaches past its end, and a cut of 0 keeps the full length.
    auto save = [&](const std::string& name, const std::vector<PlacedBlock>& blocks, size_t cut) {
        Bytes image;
        for (const PlacedBlock& b : blocks) {
            if (image.size() < b.sector * 512 + b.bytes.size())
                image.resize(b.sector * 512 + b.bytes.size(), 0);
            std::copy(b.bytes.begin(), b.bytes.end(), image.begin() + (long)(b.sector * 512));
        }
        if (cut)
            image.resize(std::min(image.size(), cut));
        std::ofstream(std::string(dir) + "/" + name, std::ios::binary)
            .write((const char*)image.data(), (std::streamsize)image.size());
    };
    for (int order : {1, 2}) {
        std::string o = order == 1 ? "le" : "be";
        save(o + "-v2", DictionaryBlocksV2(3, order), 0);
        save(o + "-v1", DictionaryBlocksV1(5, order), 0);
        // Block 21 starts at sector 3 + 21 * 16 = 339. The image ends 5000 bytes into it, so a
        // reader meets a block of which only part is there.
        save(o + "-v2-cut", DictionaryBlocksV2(3, order), (3 + 21 * 16) * 512 + 5000);
    }
}
