// dbprobe scan over images: a flat image of blocks at odd sectors among
// random data and zero runs, and an mkfs.fat image whose data area holds
// blocks, scanned over a cluster range.
#include "database/DbFileSet.h"
#include "database/oracle/test/OracleBlockBuilder.h"
#include "database/oracle/test/OracleDictionaryImage.h"
#include "database/test/DbRecoveryFileReader.h"
#include "database/test/DbProbeRun.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace orablk;

namespace {

// Builds disk images in memory, saves them to a temporary directory and runs dbprobe on them
// through a shell command, then compares the printed lines and the written files with rows known
// beforehand. Data flows one way: the block builder gives bytes, PutAt lays them at a sector,
// WriteImage saves the image and RunProbe returns the program's text. Background such as random
// bytes or zeros has to be filled in before the blocks, since a later write replaces what is
// there. The tests share the program's path and the helpers, but each has its own temporary
// directory, so they can run in any order.
const std::string& kDbprobe = testdb::DbprobePath();

// Copies without growing the image: the caller sizes it so that sector * 512 plus the block's
// length still fits.
void PutAt(std::vector<uint8_t>& image, const Bytes& block, size_t sector)
{
    std::copy(block.begin(), block.end(), image.begin() + (long)(sector * 512));
}

Row R(uint8_t flag, std::vector<Value> values)
{
    Row r;
    r.flag = flag;
    r.values = std::move(values);
    return r;
}

// The address is the one a chained row's first piece names to reach its next piece, so two blocks
// of one object must not share it.
Block B(uint32_t objectId, uint32_t address, int order, std::vector<Row> rows)
{
    Block b;
    b.objectId = objectId;
    b.address = address;
    b.order = order;
    b.rows = std::move(rows);
    return b;
}

// Two tables: 301 with two blocks back to back (one with a chained row's
// first piece, its last piece in the third block) and 302 with deleted rows;
// a block with a wrong tail word.
void PlaceTables(std::vector<uint8_t>& image, size_t base, int order)
{
    // Flag 0x2C marks a whole live row and 0x3C the same row deleted, so this block gives one row
    // to the normal object and one to the deleted one. The offsets from base are odd to keep
    // blocks off even sectors: base 500 puts this one at sector 503.
    PutAt(image, Build(B(301, 0x00400001, order, {R(0x2C, {V("a"), V("1")}), R(0x3C, {V("b"), V("2")})})), base + 3);
    // 0x28 is the first piece of a row without its end. Its address names the block placed at base
    // + 77, where the piece flagged 0x04 supplies the second column, so the row reads c, 4.
    Row first;
    first.flag = 0x28;
    first.address = 0x00400003;
    first.values = {V("c")};
    // A block takes 16 sectors, so base + 19 is the sector right after the block at base + 3. The
    // scan has to resume exactly at the end of a hit to find it.
    PutAt(image, Build(B(301, 0x00400002, order, {R(0x2C, {V("d"), V("3")}), first})), base + 19);
    Row last;
    last.flag = 0x04;
    last.values = {V("4")};
    PutAt(image, Build(B(301, 0x00400003, order, {last})), base + 77);
    PutAt(image, Build(B(302, 0x00800001, order, {R(0x2C, {V("x")}), R(0x3C, {V("y")}), R(0x3C, {V("z")})})),
          base + 131);
    // The id is a real one on purpose: if this block were accepted, 302 would show two blocks and
    // two live rows instead of one of each.
    Block bad = B(302, 0x00800002, order, {R(0x2C, {V("w")})});
    bad.badTail = true;
    PutAt(image, Build(bad), base + 201);
}

// Returns false when the file cannot be opened. The stream is closed on return, so a command
// started afterwards reads the finished image.
bool WriteImage(const std::string& path, const std::vector<uint8_t>& image)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char*)image.data(), (long)image.size());
    return (bool)out;
}

} // namespace

TEST(DbProbeScan, FlatImageInBothOrders)
{
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        TempDir dir;
        std::vector<uint8_t> image(4096 * 512);
        std::mt19937 rng(11);
        for (uint8_t& b : image)
            b = (uint8_t)rng();
        // Sectors 1000 to 1399 become a zero run. The last placed block starts at 701 and ends at
        // 716, so neither the fill nor the blocks touch each other.
        std::fill(image.begin() + 1000 * 512, image.begin() + 1400 * 512, 0);
        PlaceTables(image, 500, order);
        std::string path = dir.File("flat.img");
        ASSERT_TRUE(WriteImage(path, image));
        std::string out = testdb::RunProbe(kDbprobe + " scan " + path + " 1");
        std::string o = std::to_string(order);
        // Without a dictionary the definitions are guessed from the rows; the
        // deleted rows of an object id take the same one.
        EXPECT_NE(out.find("N00001\t301\t2\t3\t48\t3\t2\t" + o + "\tTABLE001\n"), std::string::npos) << out;
        // Block 302 holds x live and y and z deleted. The same block is therefore counted in both
        // lines, as 1 block of 16 sectors, with 1 row here and 2 rows under D00002.
        EXPECT_NE(out.find("N00002\t302\t2\t1\t16\t1\t1\t" + o + "\tTABLE002\n"), std::string::npos) << out;
        // The one deleted row of 301 is b, 2 in the first block. The N00001 line has 3 blocks, 48
        // sectors and 3 rows: a, d and the chained c, whose two pieces count once.
        EXPECT_NE(out.find("D00001\t301\t2\t1\t16\t1\t2\t" + o + "\tTABLE001\n"), std::string::npos) << out;
        EXPECT_NE(out.find("D00002\t302\t2\t1\t16\t2\t1\t" + o + "\tTABLE002\n"), std::string::npos) << out;
        // Five blocks were placed, and the one with the wrong tail is not a hit.
        EXPECT_NE(out.find("hits\t4\n"), std::string::npos) << out;
        // Each sector is tried as a block start except the 15 that follow the start of a hit: 4096
        // - 4 * 15 = 4036. The rejected block skips nothing, so its inner sectors are tried too.
        EXPECT_NE(out.find("candidates\t" + std::to_string(4096 - 4 * 15) + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("result\t1\n"), std::string::npos) << out;
        // A range of the first block alone.
        out = testdb::RunProbe(kDbprobe + " scan " + path + " 1 503 518");
        EXPECT_NE(out.find("hits\t1\n"), std::string::npos) << out;
    }
}

TEST(DbProbeScan, ClusterRangeOfAFatImage)
{
    TempDir dir;
    std::string path = dir.File("fat.img");
    // With -C mkfs.fat creates the file itself, and the size is given in units of 1024 bytes,
    // hence the check for 16384 * 1024 below. -s 4 fixes the cluster at 4 sectors, which the range
    // arithmetic relies on.
    ASSERT_EQ(RunTool("mkfs.fat -C -F 16 -s 4 -S 512 " + path + " 16384 >/dev/null"), 0);
    std::vector<uint8_t> image;
    {
        std::ifstream in(path, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_EQ(image.size(), 16384u * 1024);
    // The layout is read from the boot sector's little-endian fields, not assumed, because
    // mkfs.fat chooses the number of reserved sectors and the FAT size.
    unsigned reserved = image[14] | image[15] << 8;
    unsigned fats = image[16];
    unsigned rootEntries = image[17] | image[18] << 8;
    unsigned fatSectors = image[22] | image[23] << 8;
    // The root directory of FAT16 lies between the FATs and the data area at 32 bytes an entry;
    // 512 entries, for example, take 32 sectors.
    size_t dataStart = reserved + fats * fatSectors + rootEntries * 32 / 512;
    // Cluster 2 is the first data sector; cluster c starts at dataStart + (c - 2) * 4.
    PlaceTables(image, dataStart + 400, 1);
    ASSERT_TRUE(WriteImage(path, image));
    // Data sector 400 belongs to cluster 2 + 400 / 4 = 102, and the last block ends at data sector
    // 616 in cluster 156, so clusters 2 to 300 cover all the blocks.
    std::string out = testdb::RunProbe(kDbprobe + " scan --fs " + path + " 1 2 300");
    EXPECT_NE(out.find("N00001\t301\t2\t3\t48\t3\t2\t1\tTABLE001\n"), std::string::npos) << out;
    EXPECT_NE(out.find("hits\t4\n"), std::string::npos) << out;
    // Clusters 2 to 100 end before the tables.
    out = testdb::RunProbe(kDbprobe + " scan --fs " + path + " 1 2 100");
    EXPECT_NE(out.find("hits\t0\n"), std::string::npos) << out;
}

namespace {

// The two flags let a test put the dictionary and the table it describes on one image or on
// separate ones. The first 4096 sectors start as zeros and the rest as random bytes from a fixed
// seed, so each run gets the same image.
std::vector<uint8_t> DictionaryImage(int order, bool withDictionary, bool withTables)
{
    std::vector<uint8_t> image(6144 * 512, 0);
    std::mt19937 rng(5);
    for (size_t i = 4096 * 512; i < image.size(); ++i)
        image[i] = (uint8_t)rng();
    std::vector<PlacedBlock> blocks;
    if (withDictionary)
        blocks = DictionaryBlocksV2(3, order);
    if (withTables)
        for (PlacedBlock& b : EmpBlocks(3, order))
            blocks.push_back(b);
    // Blocks go in last, over the background.
    for (const PlacedBlock& b : blocks)
        PutAt(image, b.bytes, b.sector);
    return image;
}

// A file that cannot be opened gives an empty string, so a missing output shows up as a failed
// comparison.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// With the dictionary on the image, object 301 is listed as EMP and not under a guessed TABLE001,
// and its rows come out under the real column names.
TEST(DbProbeScan, TheDictionaryOnTheImageNamesTheObjects)
{
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        TempDir dir;
        std::string path = dir.File("datafile.img");
        ASSERT_TRUE(WriteImage(path, DictionaryImage(order, true, true)));
        std::string out = testdb::RunProbe(kDbprobe + " scan " + path + " 1");
        // EMP's two blocks, three rows, three columns.
        EXPECT_NE(out.find("\t301\t2\t2\t32\t3\t3\t" + std::to_string(order) + "\tEMP\n"), std::string::npos) << out;
        out = testdb::RunProbe(kDbprobe + " tables " + path + " 1");
        EXPECT_NE(out.find("CREATE TABLE EMP"), std::string::npos) << out;
        EXPECT_NE(out.find("EMPNO"), std::string::npos) << out;
        EXPECT_NE(out.find("CREATE TABLE LONGTAB"), std::string::npos) << out;
        // The object's name from the scan.
        std::string scan = testdb::RunProbe(kDbprobe + " scan " + path + " 1");
        // The search hits the tab after the object's name. Going back to the line break before it
        // and taking 6 characters gives a name such as N00001. If the object stood on the first
        // line, rfind would return npos and npos + 1 wraps to 0, the start of the text.
        size_t at = scan.find("\t301\t");
        ASSERT_NE(at, std::string::npos);
        std::string object = scan.substr(scan.rfind('\n', at) + 1, 6);
        out = testdb::RunProbe(kDbprobe + " rows " + path + " 1 " + object);
        EXPECT_EQ(out, "EMPNO,ENAME,HIRED\r\n7369,\"SMITH\",\"1980-04-01 09:00:00\"\r\n7499,\"ALLEN\",\"1981-04-01 "
                       "09:00:00\"\r\n7521,\"WARD\",\"1981-04-01 09:00:00\"\r\n");
    }
}

// The tables image is the same in both scans. The name EMP must come from the file given with
// --dictionary, because without that option the same line ends in TABLE001.
TEST(DbProbeScan, ADictionaryInADatafileOfItsOwn)
{
    TempDir dir;
    std::string tables = dir.File("tables.img");
    std::string dictionary = dir.File("system.dbf");
    ASSERT_TRUE(WriteImage(tables, DictionaryImage(1, false, true)));
    ASSERT_TRUE(WriteImage(dictionary, DictionaryImage(1, true, false)));
    std::string out = testdb::RunProbe(kDbprobe + " scan --dictionary " + dictionary + " " + tables + " 1");
    EXPECT_NE(out.find("\t301\t2\t2\t32\t3\t3\t1\tEMP\n"), std::string::npos) << out;
    out = testdb::RunProbe(kDbprobe + " scan " + tables + " 1");
    EXPECT_NE(out.find("\t301\t2\t2\t32\t3\t3\t1\tTABLE001\n"), std::string::npos) << out;
}

TEST(DbProbeScan, WriteGivesEveryModesFiles)
{
    TempDir dir;
    std::string path = dir.File("datafile.img");
    ASSERT_TRUE(WriteImage(path, DictionaryImage(2, true, true)));
    std::string scan = testdb::RunProbe(kDbprobe + " scan " + path + " 1");
    size_t at = scan.find("\t301\t");
    ASSERT_NE(at, std::string::npos) << scan;
    std::string object = scan.substr(scan.rfind('\n', at) + 1, 6);
    // Each mode gets its own folder because the files are named after the object: modes 1 and 5
    // would both write the same .dat name.
    std::map<int, std::string> folders;
    for (int mode = 1; mode <= 5; ++mode) {
        folders[mode] = dir.File("out" + std::to_string(mode));
        ASSERT_EQ(RunTool("mkdir " + folders[mode]), 0);
        // The folder must exist before the call, and the printed count has to be 3 in each mode
        // whatever the format.
        std::string out = testdb::RunProbe(kDbprobe + " write " + path + " 1 " + object + " " + std::to_string(mode) + " " +
                                   folders[mode]);
        EXPECT_EQ(out, "records\t3\n") << mode;
    }
    std::string base = "/" + object;
    // SQL*Loader: control file and data.
    EXPECT_NE(ReadText(folders[1] + base + ".ctl").find("HIRED DATE(20) \"YYYY-MM-DD HH24:MI:SS\""),
              std::string::npos);
    EXPECT_EQ(ReadText(folders[1] + base + ".dat"),
              "7369,\"SMITH\",\"1980-04-01 09:00:00\"\r\n7499,\"ALLEN\",\"1981-04-01 09:00:00\"\r\n"
              "7521,\"WARD\",\"1981-04-01 09:00:00\"\r\n");
    // isql into sqlite3 without its GO and SET lines.
    std::string script = ReadText(folders[2] + base + "-0.dat");
    // The table is created here so that the script's INSERT lines have a target. The date column
    // is TEXT, which keeps the literal as written.
    std::string sql = "CREATE TABLE [EMP] ([EMPNO] NUMERIC, [ENAME] TEXT, [HIRED] TEXT);\n";
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // sqlite3 has no ODBC date escape: {ts '...'} becomes the plain literal.
        for (size_t p; (p = line.find("{ts '")) != std::string::npos;) {
            // Removing 4 characters leaves the opening quote at p, so the search for the end
            // starts at p + 1. {ts '1980-04-01 09:00:00'} becomes '1980-04-01 09:00:00'. Each pass
            // removes one opening, so the loop ends.
            line.erase(p, 4);
            size_t close = line.find("'}", p + 1);
            if (close != std::string::npos)
                line.erase(close + 1, 1);
        }
        if (line != "GO" && line.rfind("SET ", 0) != 0)
            sql += line + "\n";
    }
    {
        // The inner scope closes the file, so its text is on disk before sqlite3 reads it.
        std::ofstream f(dir.File("run.sql"));
        f << sql;
    }
    // -bail stops at the first bad statement with an error status. The && then skips the SELECT,
    // and the comparison fails on the missing rows.
    EXPECT_EQ(testdb::RunProbe("sqlite3 -bail " + dir.File("e.db") + " < " + dir.File("run.sql") + " && sqlite3 " +
                       dir.File("e.db") + " 'SELECT EMPNO, ENAME, HIRED FROM EMP;'"),
              "7369|SMITH|1980-04-01 09:00:00\n7499|ALLEN|1981-04-01 09:00:00\n7521|WARD|1981-04-01 09:00:00\n")
        << script;
    // CSV through Python's csv module.
    EXPECT_EQ(testdb::RunProbe("python3 -c \"import csv,sys; print(list(csv.reader(open(sys.argv[1], encoding='cp932', "
                       "newline=''))))\" " + folders[3] + base + ".csv"),
              "[['EMPNO', 'ENAME', 'HIRED'], ['7369', 'SMITH', '1980-04-01 09:00:00'], ['7499', 'ALLEN', "
              "'1981-04-01 09:00:00'], ['7521', 'WARD', '1981-04-01 09:00:00']]\n");
    // In this format each field, the last one included, is followed by a bar.
    EXPECT_EQ(ReadText(folders[4] + base + ".unl"),
              "7369|SMITH|1980-04-01 09:00:00|\r\n7499|ALLEN|1981-04-01 09:00:00|\r\n"
              "7521|WARD|1981-04-01 09:00:00|\r\n");
    RecoveryFile recovery(ReadText(folders[5] + base + ".dat"));
    ASSERT_TRUE(recovery.ok);
    EXPECT_EQ(recovery.engine, 1);
    EXPECT_EQ(recovery.columns, (std::vector<std::string>{"EMPNO", "ENAME", "HIRED"}));
    EXPECT_EQ(recovery.count, 3u);
    ASSERT_EQ(recovery.records.size(), 3u);
    // value_or turns a NULL into a dash, which makes the comparison fail instead of throwing.
    EXPECT_EQ(recovery.records[2][1].value_or("-"), "WARD");
    EXPECT_EQ(recovery.records[0][2].value_or("-"), "1980-04-01 09:00:00");
}

TEST(DbProbeScan, FilesReadsAnOracleTableThroughASerialisedPageMap)
{
    TempDir dir;
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        // The file is 64 blocks of 8192 bytes. The map's run of 2 blocks from 40 lies inside it,
        // while the later run of 30 blocks from 40 would end at 70.
        std::vector<uint8_t> file(64 * 8192, 0);
        std::vector<PlacedBlock> blocks = DictionaryBlocksV2(0, order);
        for (const PlacedBlock& b : EmpBlocks(0, order))
            blocks.push_back(b);
        for (const PlacedBlock& b : blocks)
            PutAt(file, b.bytes, b.sector);
        std::string path = dir.File("system.dbf");
        ASSERT_TRUE(WriteImage(path, file));
        // EMP's blocks 40 and 41 as one run of the map.
        CDbFileExtentListArray map;
        CDbFileExtentList emp;
        emp.objectId = 301;
        emp.fileNo = 1;
        emp.extents = {{40, 2}};
        ASSERT_TRUE(map.AddList(emp));
        std::vector<BYTE> bytes = map.Serialize();
        // Both passes reuse these file names; opening them for output replaces the old contents.
        ASSERT_TRUE(WriteImage(dir.File("emp.map"), std::vector<uint8_t>(bytes.begin(), bytes.end())));
        std::string out = testdb::RunProbe(kDbprobe + " files 1 " + path + " --map " + dir.File("emp.map"));
        EXPECT_EQ(out, "EMP\t301\t3\t2\n");
        out = testdb::RunProbe(kDbprobe + " files 1 " + path + " --map " + dir.File("emp.map") + " --table EMP");
        EXPECT_EQ(out, "EMPNO,ENAME,HIRED\r\n7369,\"SMITH\",\"1980-04-01 09:00:00\"\r\n7499,\"ALLEN\",\"1981-04-01 "
                       "09:00:00\"\r\n7521,\"WARD\",\"1981-04-01 09:00:00\"\r\n");
        // A map of another size than it states, or past the file, is refused.
        bytes.push_back(0);
        ASSERT_TRUE(WriteImage(dir.File("bad.map"), std::vector<uint8_t>(bytes.begin(), bytes.end())));
        EXPECT_EQ(testdb::RunProbe(kDbprobe + " files 1 " + path + " --map " + dir.File("bad.map")), "");
        emp.extents = {{40, 30}};
        CDbFileExtentListArray far;
        ASSERT_TRUE(far.AddList(emp));
        bytes = far.Serialize();
        ASSERT_TRUE(WriteImage(dir.File("far.map"), std::vector<uint8_t>(bytes.begin(), bytes.end())));
        EXPECT_EQ(testdb::RunProbe(kDbprobe + " files 1 " + path + " --map " + dir.File("far.map")), "");
    }
}
