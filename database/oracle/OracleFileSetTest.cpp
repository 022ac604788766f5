// Oracle tables read straight from a built datafile through the extent map
// of their segment header.
#include "database/DbFileSet.h"
#include "database/oracle/OracleExtractor.h"
#include "database/oracle/test/OracleDictionaryImage.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace orablk;

namespace {

// Builds a datafile image in memory: the EMP blocks in the given byte order and one segment header
// holding the extents as passed. The file begins as zeros, so a block that nothing is placed in,
// such as block 40 of the first test, reads as no segment header.
Bytes Datafile(int order, const std::vector<std::pair<uint32_t, uint32_t>>& extents, uint32_t headerBlock,
               size_t blocks)
{
    Bytes file(blocks * 8192, 0);
    // Places are counted in sectors of 512 bytes. The copy has no bounds check, so blocks must be
    // large enough for the header block and the EMP blocks.
    auto put = [&](size_t sector, const Bytes& b) { std::copy(b.begin(), b.end(), file.begin() + (long)(sector * 512)); };
    for (const PlacedBlock& b : EmpBlocks(0, order))
        put(b.sector, b.bytes);
    SegmentHeader h;
    h.order = order;
    h.address = FileBlock(headerBlock);
    h.objectNumber = 301;
    h.extents = extents;
    // A block of 8192 bytes is 16 sectors, so header block 10 goes to sector 160, byte 81920.
    put(16 * (size_t)headerBlock, BuildSegmentHeader(h));
    return file;
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char*)bytes.data(), (long)bytes.size());
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(OracleFileSet, SegmentExtentsMergeIntoRuns)
{
    TempDir dir;
    ScopedDriveTable drives(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        // Blocks 100 to 109 and 110 to 114 touch and must come back as one run of 15, while 200
        // stands alone. These blocks lie past the 64 of the image, so the map has to be read
        // without touching them.
        WriteFile(dir.File("users.dbf"),
                  Datafile(order, {{FileBlock(100), 10}, {FileBlock(110), 5}, {FileBlock(200), 1}}, 10, 64));
        COracleExtractor x(nullptr, order, 8192);
        CDbFileNameList names;
        names.Add("E:\\users.dbf");
        ASSERT_TRUE(x.OpenFileSet(names));
        CDbFileExtentList list;
        ASSERT_TRUE(x.ReadSegmentExtents(1, FileBlock(10), &list));
        EXPECT_EQ(list.objectId, 301u);
        EXPECT_EQ(list.fileNo, 1);
        EXPECT_EQ(list.extents, (std::vector<std::pair<DWORD, DWORD>>{{100, 15}, {200, 1}}));
        // A block that is no segment header.
        EXPECT_FALSE(x.ReadSegmentExtents(1, FileBlock(40), &list));
        // The set holds one file, so file number 2 finds nothing, although block 10 would be a
        // header in file 1.
        EXPECT_FALSE(x.ReadSegmentExtents(2, FileBlock(10), &list));
    }
}

TEST(OracleFileSet, ATableThroughItsSegmentEqualsTheFoundObjectsRows)
{
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
    ScopedDriveTable drives(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        // The header sits in block 39, directly before the two data blocks it lists as separate
        // extents.
        WriteFile(dir.File("users.dbf"), Datafile(order, {{FileBlock(40), 1}, {FileBlock(41), 1}}, 39, 48));
        std::vector<CDbColumnDef> columns(3);
        columns[0].Set("EMPNO", 17, 22, 0, 1, 0, 0);
        columns[1].Set("ENAME", 4, 10, 0, 1, 0, 0);
        columns[2].Set("HIRED", 20, 7, 0, 1, 0, 0);
        CDbTableDef def;
        std::snprintf(def.name, sizeof def.name, "EMP");
        for (const CDbColumnDef& c : columns)
            def.AddColumn(c);
        COracleExtractor x(nullptr, "EMP", def.GetColumns(), 3, 1, order, 8192, "\r\n");
        CDbFileNameList names;
        names.Add("E:\\users.dbf");
        ASSERT_TRUE(x.OpenFileSet(names));
        CDbFileExtentList list;
        ASSERT_TRUE(x.ReadSegmentExtents(1, FileBlock(39), &list));
        CDbFileExtentListArray map;
        ASSERT_TRUE(map.AddList(list));
        // The order of calls matters: the file set is opened first, the extents are read from it,
        // and the map made of them opens the table.
        ASSERT_TRUE(x.OpenFileSetTable(301, &def, &map));
        ASSERT_TRUE(x.OpenMappedOutput("E:\\out\\EMP", "E:\\out\\", DB_OUTPUT_CSV));
        // Record numbers count from 0 across the whole map, and the first failing seek ends the
        // table.
        for (ULONGLONG r = 0; x.SeekRecordMapped(r); ++r)
            x.WriteRecord();
        ASSERT_TRUE(x.CloseOutput());
        EXPECT_TRUE(x.IsMapComplete());
        EXPECT_EQ(x.GetRecordCount(), 3u);
        // The rows the scan's found object gives (dbprobe rows of the same blocks).
        EXPECT_EQ(ReadFile(dir.File("out/EMP.csv")),
                  "EMPNO,ENAME,HIRED\r\n7369,\"SMITH\",\"1980-04-01 09:00:00\"\r\n7499,\"ALLEN\",\"1981-04-01 "
                  "09:00:00\"\r\n7521,\"WARD\",\"1981-04-01 09:00:00\"\r\n");
        // Another object's id in the filter: no records.
        COracleExtractor y(nullptr, "EMP", def.GetColumns(), 3, 1, order, 8192, "\r\n");
        ASSERT_TRUE(y.OpenFileSet(names));
        CDbFileExtentListArray other;
        CDbFileExtentList again;
        ASSERT_TRUE(y.ReadSegmentExtents(1, FileBlock(39), &again));
        // The extents still lead to the blocks of object 301, so the id alone has to keep their
        // rows out.
        again.objectId = 999;
        ASSERT_TRUE(other.AddList(again));
        y.OpenFileSetTable(999, &def, &other);
        EXPECT_FALSE(y.SeekRecordMapped(0));
        // A map past the file's 48 blocks is refused.
        CDbFileExtentListArray beyond;
        CDbFileExtentList far;
        far.objectId = 301;
        far.fileNo = 1;
        // Nine blocks from 40 reach block 48, one past the last block, 47.
        far.extents = {{40, 9}};
        ASSERT_TRUE(beyond.AddList(far));
        EXPECT_FALSE(y.OpenFileSetTable(301, &def, &beyond));
    }
}
