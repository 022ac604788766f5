// LONG, LONG RAW, CLOB, BLOB and NCLOB values of found objects: locators
// inline and with chunk block lists, UTF-16 in both orders, LONG values in
// whole rows and along chained pieces, and their outputs.
#include "database/DbObjectPages.h"
#include "database/oracle/OracleExtractor.h"
#include "database/oracle/test/OracleDictionaryImage.h"
#include "database/test/DbRecoveryFileReader.h"
#include "database/test/DbTestBench.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

using namespace orablk;

namespace {

// The data bytes of one chunk block: 8132, the same length the extractor delivers for a listed
// block.
const int kChunk = 8192 - 60;

// A found object numbered 700 on a test volume, built block by block. Its pages have to be added
// before MakeRecords turns them into the object that the extractor opens.
struct Object {
    testdb::DbBench bench{4096};
    // The sector for the next block. It advances by 16 sectors, so blocks of 8192 bytes lie one
    // after another without overlapping.
    ULONGLONG next = 16;
    // Places a block and records it as a page of object 700 with its block number.
    void Add(const Bytes& block, uint32_t address, WORD rows)
    {
        std::memcpy(&bench.Volume().m_data[next * 512], block.data(), block.size());
        GetDbNormalObjects().AddPage(next, 700, 2, address, rows, 1, 2);
        next += 16;
    }
    void AddRows(uint32_t address, int order, std::vector<Row> rows)
    {
        Block b;
        b.order = order;
        b.objectId = 700;
        b.address = address;
        b.rows = std::move(rows);
        // Rows flagged 0x2C or 0x28 begin a record and are counted. Continuation pieces such as
        // 0x02 and 0x06 add nothing, so a block of pieces is recorded with 0 rows.
        WORD heads = 0;
        for (const Row& r : b.rows)
            heads += r.flag == 0x2C || r.flag == 0x28 ? 1 : 0;
        Add(Build(b), address, heads);
    }
};

// The value under test is column 1, behind an ID of 1.
Row WithValue(Value v, uint8_t flag = 0x2C)
{
    Row r;
    r.flag = flag;
    r.values = {N(1), std::move(v)};
    return r;
}

// The chunks of column 1 of record 0 under a definition (ID NUMBER, column of the type).
std::vector<std::string> Chunks(Object& o, int order, int type, int* opened = nullptr)
{
    o.bench.MakeRecords();
    CDbColumnDef columns[2];
    columns[0].Set("ID", 17, 22, 0, 1, 0, 0);
    columns[1].Set("V", type, 4000, 0, 1, 0, 0);
    COracleExtractor x(&o.bench.Volume(), "T", columns, 2, 1, order, 8192, "\r\n");
    std::vector<std::string> out;
    if (!o.bench.Normal(0) || !x.OpenExtractorOutput(o.bench.Normal(0), nullptr, nullptr, DB_OUTPUT_SQLLOADER) ||
        !x.GoToColumn(1))
        return out;
    int ok = x.OpenLargeObject(type);
    if (opened)
        *opened = ok;
    if (!ok)
        return out;
    // Larger than a block, because the readers limit a chunk by the extractor's own buffer and
    // don't know the size of this one.
    std::vector<BYTE> buffer(8192 + 1024);
    unsigned length = 0;
    // The guard ends the loop after 100 chunks, so a chain that fails to stop shows up as a wrong
    // result and not as a hang.
    for (int guard = 0; guard < 100 && x.ReadLargeObject(buffer.data(), &length); ++guard)
        out.emplace_back((const char*)buffer.data(), length);
    x.CloseLargeObject();
    return out;
}

// Bytes counting up from first and wrapping at 256. Started with the block number, the first byte
// of a chunk tells which block it came from.
Bytes Fill(size_t n, uint8_t first)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = (uint8_t)(first + i);
    return b;
}

} // namespace

TEST(OracleLargeObject, LocatorsOf39And40BytesAndListedBlocks)
{
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        {
            Object o;
            // A head of 36 bytes and 3 of data make 39, one short of the least length accepted;
            // the next case adds one byte and passes.
            Bytes short39 = InlineLocator({1, 2, 3});
            o.AddRows(FileBlock(60), order, {WithValue(V(short39))});
            int opened = -1;
            EXPECT_TRUE(Chunks(o, order, 28, &opened).empty());
            // The start value of -1 would remain if the setup had failed, so 0 proves that the
            // open itself refused the locator.
            EXPECT_EQ(opened, 0);
        }
        {
            Object o;
            o.AddRows(FileBlock(60), order, {WithValue(V(InlineLocator({1, 2, 3, 4})))});
            EXPECT_EQ(Chunks(o, order, 28), (std::vector<std::string>{std::string("\x01\x02\x03\x04")}));
        }
        // The two ids differ in their last byte alone, so all four bytes have to be compared.
        uint8_t id[4] = {0xA1, 0xB2, 0xC3, 0xD4};
        uint8_t other[4] = {0xA1, 0xB2, 0xC3, 0xD5};
        {
            // Three listed blocks, and a fourth of the same object after them that is not read.
            Object o;
            o.AddRows(FileBlock(60), order,
                      {WithValue(V(ListedLocator({FileBlock(61), FileBlock(62), FileBlock(63)})))});
            // Block 64 carries the same id as the listed ones. It is left out because a list
            // shorter than 12 ends with its last entry.
            for (uint32_t b = 61; b <= 64; ++b)
                o.Add(BuildChunkBlock(8192, order, FileBlock(b), id, Fill(kChunk, (uint8_t)b)), FileBlock(b), 0);
            std::vector<std::string> chunks = Chunks(o, order, 28);
            ASSERT_EQ(chunks.size(), 3u);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(chunks[i].size(), (size_t)kChunk);
                EXPECT_EQ((uint8_t)chunks[i][0], 61 + i);
            }
        }
        {
            // Twelve listed blocks go on with the blocks after the twelfth
            // until one of another object.
            Object o;
            std::vector<uint32_t> listed;
            // Blocks 61 to 72 are exactly 12, the length from which a list may go on.
            for (uint32_t b = 61; b <= 72; ++b)
                listed.push_back(FileBlock(b));
            o.AddRows(FileBlock(60), order, {WithValue(V(ListedLocator(listed)))});
            for (uint32_t b = 61; b <= 75; ++b)
                o.Add(BuildChunkBlock(8192, order, FileBlock(b), b == 75 ? other : id, Fill(kChunk, (uint8_t)b)),
                      FileBlock(b), 0);
            std::vector<std::string> chunks = Chunks(o, order, 28);
            // The 12 listed blocks and then 73 and 74. Block 75 has the other id and ends the
            // value, so the last chunk begins with 74.
            ASSERT_EQ(chunks.size(), 14u);
            EXPECT_EQ((uint8_t)chunks[13][0], 74);
        }
    }
}

TEST(OracleLargeObject, ClobChunksByTheirFirstByteAndNclobBigEndian)
{
    struct Case {
        int type;
        Bytes data;
        const char* text;
    };
    // Type 27 gives AB from either byte order, while type 49 is read high byte first and must not
    // give AB from 41 00 42 00.
    for (Case c : {Case{27, {0x41, 0x00, 0x42, 0x00}, "AB"}, Case{27, {0x00, 0x41, 0x00, 0x42}, "AB"},
                   Case{49, {0x00, 0x41, 0x00, 0x42}, "AB"}, Case{49, {0x41, 0x00, 0x42, 0x00}, "\xE4\x80"}}) {
        for (bool inlined : {true, false}) {
            SCOPED_TRACE(std::to_string(c.type) + (inlined ? " inline" : " listed"));
            Object o;
            uint8_t id[4] = {1, 2, 3, 4};
            if (inlined) {
                o.AddRows(FileBlock(60), 1, {WithValue(V(InlineLocator(c.data)))});
            } else {
                o.AddRows(FileBlock(60), 1, {WithValue(V(ListedLocator({FileBlock(61)})))});
                o.Add(BuildChunkBlock(8192, 1, FileBlock(61), id, c.data), FileBlock(61), 0);
            }
            std::vector<std::string> chunks = Chunks(o, 1, c.type);
            ASSERT_EQ(chunks.size(), 1u);
            // The fourth case's text serves as a marker. Its bytes aren't compared with the
            // result.
            if (std::string(c.text) == "\xE4\x80") {
                // Read big-endian: U+4100 U+4200, not "AB".
                EXPECT_NE(chunks[0].substr(0, 2), "AB");
            } else {
                // Two characters are compared because a listed block delivers its full 8132 bytes,
                // not just the 4 that were put in.
                EXPECT_EQ(chunks[0].substr(0, 2), c.text);
            }
        }
    }
}

TEST(OracleLargeObject, LongValuesInWholeRowsAndAlongTheirPieces)
{
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        // 300 bytes are more than a one-byte length can express, so the longer form of the length
        // prefix is covered too.
        std::string text(300, 'L');
        {
            Object o;
            o.AddRows(FileBlock(60), order, {WithValue(V(text))});
            EXPECT_EQ(Chunks(o, order, 5), (std::vector<std::string>{text}));
        }
        for (bool loop : {false, true}) {
            SCOPED_TRACE(loop);
            Object o;
            // The head piece holds both columns of the definition, so the first chunk comes from
            // the head itself and the chain adds the other two.
            Row head = WithValue(V("part1"), 0x28);
            head.address = FileBlock(61);
            o.AddRows(FileBlock(60), order, {head});
            Row middle;
            middle.flag = 0x02;
            middle.address = FileBlock(62);
            middle.values = {V("part2")};
            o.AddRows(FileBlock(61), order, {middle});
            Row last;
            // In the loop case the third piece is flagged as a middle one and points back to block
            // 61. Otherwise flag 0x06 ends the value, although the piece names the same address.
            last.flag = loop ? 0x02 : 0x06;
            last.address = FileBlock(61);
            last.values = {V("part3")};
            o.AddRows(FileBlock(62), order, {last});
            // The last piece ends the value; a chain back to a visited block stops it.
            EXPECT_EQ(Chunks(o, order, 8), (std::vector<std::string>{"part1", "part2", "part3"}));
        }
    }
}

// Writes the same two records in three output modes, one with a text and one with NULL, to show
// where the text goes and that NULL gets no file.
TEST(OracleLargeObject, ClobInlineInMode1AndInAFileOfItsOwnInModes2And5)
{
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
    ScopedDriveTable drives(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    for (int mode : {DB_OUTPUT_SQLLOADER, DB_OUTPUT_ISQL, DB_OUTPUT_RECOVERY}) {
        SCOPED_TRACE(mode);
        Object o;
        o.AddRows(FileBlock(60), 1,
                  {WithValue(V(InlineLocator({'h', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0}))), WithValue(Null())});
        o.bench.MakeRecords();
        CDbColumnDef columns[2];
        columns[0].Set("ID", 17, 22, 0, 1, 0, 0);
        columns[1].Set("DOC", 27, 4000, 0, 1, 0, 0);
        COracleExtractor x(&o.bench.Volume(), "T", columns, 2, 1, 1, 8192, "\r\n");
        std::string name = "m" + std::to_string(mode);
        ASSERT_TRUE(x.OpenExtractorOutput(o.bench.Normal(0), ("E:\\out\\" + name).c_str(), "E:\\out\\", mode));
        // Without an output path the column's text is its first chunk.
        ASSERT_EQ(x.GetRecordCount(), 2u);
        for (int n = 0; n < 2; ++n) {
            // The output opens on the first record, so MoveNext is needed just between the two
            // writes.
            EXPECT_EQ(x.WriteRecord(), 1);
            if (n == 0)
                ASSERT_TRUE(x.MoveNext());
        }
        ASSERT_TRUE(x.CloseOutput());
        std::string lobFile = dir.File("out/N00001-f1/0.dat");
        if (mode == DB_OUTPUT_SQLLOADER) {
            EXPECT_EQ(ReadHostFile(dir.File("out/" + name + ".dat")), "1,\"hello\"\r\n1,\r\n");
        } else if (mode == DB_OUTPUT_ISQL) {
            EXPECT_EQ(ReadHostFile(lobFile), "hello");
            std::string script = ReadHostFile(dir.File("out/" + name + "-0.dat"));
            // The NULL record's statement is looked for here; the text of the other record is
            // checked through its own file.
            EXPECT_NE(script.find("VALUES (1,NULL);"), std::string::npos) << script;
        } else {
            EXPECT_EQ(ReadHostFile(lobFile), "hello");
            RecoveryFile file(ReadHostFile(dir.File("out/" + name + ".dat")));
            ASSERT_TRUE(file.ok);
            ASSERT_EQ(file.records.size(), 2u);
            // The recovery record stores the path relative to the output folder, with a backslash.
            EXPECT_EQ(file.records[0][1].value_or("-"), "N00001-f1\\0.dat");
            // NULL stays a missing value and doesn't become an empty text.
            EXPECT_FALSE(file.records[1][1].has_value());
        }
        // The next mode writes to the same path. Removing the file keeps one mode's output from
        // satisfying the check of the next.
        std::remove(lobFile.c_str());
    }
    // The first chunk as the column's text.
    Object o;
    o.AddRows(FileBlock(60), 1, {WithValue(V(InlineLocator({'h', 0, 'i', 0})))});
    o.bench.MakeRecords();
    CDbColumnDef columns[2];
    columns[0].Set("ID", 17, 22, 0, 1, 0, 0);
    columns[1].Set("DOC", 27, 4000, 0, 1, 0, 0);
    COracleExtractor x(&o.bench.Volume(), "T", columns, 2, 1, 1, 8192, "\r\n");
    ASSERT_TRUE(x.OpenExtractorOutput(o.bench.Normal(0), nullptr, nullptr, DB_OUTPUT_SQLLOADER));
    char text[200];
    // Asking for the column's text needs no OpenLargeObject call by the caller.
    ASSERT_TRUE(x.GetColumnText(1, text, sizeof text));
    EXPECT_STREQ(text, "hi");
}

// Scans for rows in a block where they don't lie next to each other.
TEST(OracleRows, ScanNextRowStepsByteByByteToTheNextRow)
{
    Object o;
    Block b;
    b.objectId = 700;
    b.address = FileBlock(60);
    for (int i = 0; i < 3; ++i) {
        Row r;
        r.flag = 0x2C;
        r.values = {V("AAAAA"), V("BBBBB"), V("CCCCC"), V("DDDDD"), V("EEEEE")};
        // A row takes 33 bytes, 3 of header and five values of 6, so rows placed 100 apart leave
        // gaps that the scan has to cross.
        r.offset = 1000 + 100 * i;
        b.rows.push_back(r);
    }
    o.Add(Build(b), FileBlock(60), 3);
    o.bench.MakeRecords();
    COracleExtractor x(&o.bench.Volume(), 1, 8192);
    ASSERT_TRUE(x.OpenExtractorOutput(o.bench.Normal(0), nullptr, nullptr, DB_OUTPUT_SQLLOADER));
    // Opening already stands on the first row, so the first scan finds the second one and the next
    // scan the third, 100 bytes on.
    ASSERT_EQ(x.ScanNextRow(), 1);
    EXPECT_EQ(x.GetRowFlag(), 0x2C);
    const BYTE* second = x.GetRowPtr();
    ASSERT_EQ(x.ScanNextRow(), 1);
    EXPECT_EQ(x.GetRowPtr() - second, 100);
    // Past the last row the object ends.
    EXPECT_EQ(x.ScanNextRow(), 0);
}
