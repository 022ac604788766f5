// Found Oracle objects written through the outputs: a chained row read
// across its blocks, the CSV read back by Python's csv module, the isql
// script run in sqlite3 and the recovery file's records.
#include "database/DbObjectPages.h"
#include "database/oracle/OracleExtractor.h"
#include "database/oracle/test/OracleBlockBuilder.h"
#include "database/scan/DbPageScan.h"
#include "database/test/DbTestBench.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orablk;

namespace {

// Scans an in-memory volume for Oracle blocks, turns the hits into found objects and writes them
// through COracleExtractor, then checks the files with outside readers or against exact text.
// Place fills the volume, RunDbPageScan collects the pages, MakeRecords must follow before
// Normal(0) is used, and the extractor opens that object. Output paths on drive E are mapped to
// the temporary directory, so the results can be read back as host files. Output must be closed
// before it is read. The host given to the scan discards progress and messages.
class QuietHost : public IDbPageScanHost {
public:
    void SetText(int, const char*) override {}
    void SetProgress(int) override {}
    void Pump() override {}
    // Never cancelling lets the scan run to the end of its range.
    bool IsCancelRequested() override { return false; }
    void ShowMessage(int) override {}
};

Row R(uint8_t flag, std::vector<Value> values)
{
    Row r;
    r.flag = flag;
    r.values = std::move(values);
    return r;
}

// Writes straight into the volume's memory, so the sector and the block's length must fit in the
// size the bench was made with.
void Place(testdb::DbBench& bench, const Block& b, ULONGLONG sector)
{
    Bytes block = Build(b);
    std::memcpy(&bench.Volume().m_data[(size_t)sector * 512], block.data(), block.size());
}

// The object id is fixed at 301, so all blocks of a test belong to one found object and the scan's
// result is expected to be 1.
Block B(uint32_t address, int order, std::vector<Row> rows)
{
    Block b;
    b.objectId = 301;
    b.address = address;
    b.order = order;
    b.rows = std::move(rows);
    return b;
}

} // namespace

TEST(DbScanOutput, FoundObjectInEveryOutput)
{
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
    // The mapping has to stay alive while extractors write to E:\out, so it is declared outside
    // the loops.
    ScopedDriveTable drives(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        testdb::DbBench bench(2048);
        bench.Doc().m_dbEngine = DB_ENGINE_ORACLE;
        // An Oracle NUMBER holds base-100 digits, each stored plus one, after an exponent byte:
        // 0x0D and 0x23 are 12 and 34. In the same way 0xC1, 0x05 below is 4.
        Bytes number = {0xC2, 0x0D, 0x23}; // 1234
        Row first;
        first.flag = 0x28;
        // The address is that of the block placed at sector 301, far from the block holding this
        // piece. The row can be completed only by following the address, not by reading on.
        first.address = 0x00400003;
        first.values = {V("chained \"row\", one")};
        Row last;
        last.flag = 0x04;
        last.values = {V(Bytes{0xC1, 0x05})};
        Place(bench, B(0x00400001, order, {R(0x2C, {V("O'Reilly"), V(Bytes{0xC1, 0x02})}), R(0x2C, {V("b"), Null()})}),
              33);
        // The text would close the SQL string and drop the table if its quote were copied
        // unchanged. SQLite ignores case in table names, so t is the table T created below.
        Place(bench, B(0x00400002, order, {R(0x2C, {V("'); DROP TABLE t; --"), V(number)}), first}), 49);
        // Two continuation pieces in the next block: the chain goes on with the first.
        Row other = last;
        // This number is 9900. The CSV must show 4 for the chained row, so a 9900 there would mean
        // that the wrong piece was joined.
        other.values = {V(Bytes{0xC2, 0x64})};
        Place(bench, B(0x00400003, order, {last, other}), 301);
        QuietHost host;
        ASSERT_EQ(RunDbPageScan(bench.Doc(), bench.Volume(), 0, 2047, host), 1);
        bench.MakeRecords();
        ASSERT_TRUE(bench.Normal(0));
        EXPECT_STREQ(bench.Normal(0)->GetName(), "N00001");
        CDbColumnDef columns[2];
        columns[0].Set("NAME", 4, 40, 0, 1, 0, 0);
        columns[1].Set("N", 17, 10, 0, 1, 0, 0);
        struct Mode {
            int mode;
            const char* file;
        };
        std::string o = std::to_string(order);
        for (Mode m : {Mode{DB_OUTPUT_CSV, ".csv"}, Mode{DB_OUTPUT_ISQL, "-0.dat"}, Mode{DB_OUTPUT_RECOVERY, ".dat"},
                       Mode{DB_OUTPUT_SQLLOADER, ".dat"}}) {
            COracleExtractor x(&bench.Volume(), "T", columns, 2, 1, order, 8192, "\r\n");
            // Order and mode are both in the name, so the passes do not overwrite each other in
            // the shared folder.
            std::string name = "N" + o + "m" + std::to_string(m.mode);
            ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), ("E:\\out\\" + name).c_str(), "E:\\out\\", m.mode));
            // Two rows start in each of the first two blocks. The third holds continuation pieces
            // alone, which do not count as records.
            EXPECT_EQ(x.GetRecordCount(), 4u);
            int n = 0;
            // The extractor stands on the first record once it is open, so the loop writes before
            // it moves. The limit of 10 ends the test if MoveNext keeps succeeding.
            do {
                x.WriteRecord();
                ++n;
            } while (n < 10 && x.MoveNext());
            // Closing comes before any reading, so the checks below see the complete file.
            EXPECT_TRUE(x.CloseOutput());
            EXPECT_EQ(n, 4);
            std::string path = dir.File("out/" + name + m.file);
            if (m.mode == DB_OUTPUT_CSV) {
                // newline='' passes the line ends to the csv module unchanged, and cp932 is the
                // encoding the file is read with.
                std::string py = "python3 -c \"import csv,sys; print(list(csv.reader(open(sys.argv[1], "
                                 "encoding='cp932', newline=''))))\" " + path;
                FILE* p = popen(py.c_str(), "r");
                char buffer[2048] = {};
                size_t got = fread(buffer, 1, sizeof buffer - 1, p);
                pclose(p);
                EXPECT_EQ(std::string(buffer, got),
                          "[['NAME', 'N'], [\"O'Reilly\", '1'], ['b', ''], [\"'); DROP TABLE t; --\", '1234'], "
                          "['chained \"row\", one', '4']]\n");
            } else if (m.mode == DB_OUTPUT_ISQL) {
                std::string script = ReadHostFile(path);
                std::string sql = "CREATE TABLE [T] ([NAME] TEXT, [N] NUMERIC);\n";
                size_t at = 0;
                while (at < script.size()) {
                    size_t end = script.find("\r\n", at);
                    // A last line without a line end is taken up to the end of the script. The
                    // step past end then leaves the loop.
                    if (end == std::string::npos)
                        end = script.size();
                    std::string line = script.substr(at, end - at);
                    if (line != "GO" && line.rfind("SET ", 0) != 0)
                        sql += line + "\n";
                    at = end + 2;
                }
                ASSERT_TRUE(WriteHostFile(dir.File("run.sql"), sql));
                // The database name carries the order, because CREATE TABLE would fail on a file
                // left by the first pass.
                std::string cmd = "sqlite3 -bail " + dir.File("t" + o + ".db") + " < " + dir.File("run.sql") +
                                  " && sqlite3 " + dir.File("t" + o + ".db") + " 'SELECT NAME, N FROM T;'";
                FILE* p = popen(cmd.c_str(), "r");
                char buffer[2048] = {};
                size_t got = fread(buffer, 1, sizeof buffer - 1, p);
                pclose(p);
                EXPECT_EQ(std::string(buffer, got),
                          "O'Reilly|1\nb|\n'); DROP TABLE t; --|1234\nchained \"row\", one|4\n");
            } else if (m.mode == DB_OUTPUT_SQLLOADER) {
                // The NULL NUMBER writes no characters.
                EXPECT_EQ(ReadHostFile(path), "\"O'Reilly\",1\r\n\"b\",\r\n\"'); DROP TABLE t; --\",1234\r\n"
                                              "\"chained \"\"row\"\", one\",4\r\n");
            } else {
                std::string data = ReadHostFile(path);
                EXPECT_NE(data.find("O'Reilly"), std::string::npos);
                EXPECT_NE(data.find("chained \"row\", one"), std::string::npos);
                // The NULL NUMBER is the byte 255 after "b".
                EXPECT_NE(data.find(std::string("b\xFF", 2)), std::string::npos);
            }
        }
    }
}

// A row split over blocks keeps every column whichever way its columns fall
// into the pieces: read one column at a time, in CSV and in the isql script.
TEST(DbScanOutput, SplitRowsKeepEveryColumn)
{
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
    ScopedDriveTable drives(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    const std::string text = "\x93\xFA\x96\x7B\x8C\xEA text";
    // part1 followed by part2 gives exactly text, so a value cut between two pieces has to compare
    // equal to the uncut one.
    const Value name = V(text), part1 = V("\x93\xFA\x96\x7B"), part2 = V("\x8C\xEA text");
    const Value number = N(-1234), date = V(Date(2004, 3, 15, 10, 20, 30)), k = N(7), nullValue = Null();
    const std::string day = "2004-03-15 10:20:30";
    // next is the address of the block holding the following piece, or 0 for the last piece.
    auto piece = [](uint8_t flag, uint32_t next, std::vector<Value> values) {
        Row r = R(flag, std::move(values));
        r.address = next;
        return r;
    };
    const uint32_t b2 = 0x00400002, b3 = 0x00400003, b4 = 0x00400004;
    // The pieces decide what goes on the volume and truth what must come back, whichever way the
    // row was cut.
    struct Case {
        const char* what;
        int columns; // N NUMBER, NAME VARCHAR2, D DATE and, with 4, K NUMBER
        // Pieces of the split row in blocks 2, 3 and 4 (the last may be empty).
        std::vector<Row> pieces[3];
        std::vector<std::string> truth; // the split row's texts, "" for NULL
    };
    // Pieces flagged 0x02 or 0x06 open with the rest of the value that ended the piece before, so
    // part1 and part2 become one NAME and not two columns. In the last case NAME gathers text from
    // three blocks. The case with a NULL at the end of a piece checks that it still counts as a
    // column; otherwise the date would slide into NAME.
    const std::vector<Case> cases = {
        {"2+1", 3, {{piece(0x28, b3, {number, name})}, {piece(0x04, 0, {date})}, {}}, {"-1234", text, day}},
        {"1+2", 3, {{piece(0x28, b3, {number})}, {piece(0x04, 0, {name, date})}, {}}, {"-1234", text, day}},
        {"a value continued",
         3,
         {{piece(0x29, b3, {number, part1})}, {piece(0x06, 0, {part2, date})}, {}},
         {"-1234", text, day}},
        {"a NULL ends the first piece",
         3,
         {{piece(0x28, b3, {number, nullValue})}, {piece(0x04, 0, {date})}, {}},
         {"-1234", "", day}},
        {"1+2+1",
         4,
         {{piece(0x28, b3, {number})}, {piece(0x01, b4, {name, date})}, {piece(0x04, 0, {k})}},
         {"-1234", text, day, "7"}},
        {"2+1+1, continued twice",
         4,
         {{piece(0x29, b3, {number, part1})}, {piece(0x02, b4, {part2})}, {piece(0x06, 0, {V(" end"), nullValue, k})}},
         {"-1234", text + " end", "", "7"}},
    };
    CDbColumnDef columns[4];
    columns[0].Set("N", 17, 22, 0, 1, 0, 0);
    columns[1].Set("NAME", 4, 40, 0, 1, 0, 0);
    columns[2].Set("D", 20, 7, 0, 1, 0, 0);
    columns[3].Set("K", 17, 22, 0, 1, 0, 0);
    // A row of texts as CSV and as the values of an INSERT.
    auto csv = [&](const std::vector<std::string>& row) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i)
            line += (i ? "," : "") + (row[i].empty() || i == 0 || i == 3 ? row[i] : "\"" + row[i] + "\"");
        return line + "\r\n";
    };
    // An empty text stands for NULL here. The row after the split one becomes VALUES
    // (3,'after',NULL); when there are three columns.
    auto values = [&](const std::vector<std::string>& row) {
        std::string line = "\tVALUES (";
        for (size_t i = 0; i < row.size(); ++i)
            line += (i ? "," : "") + (row[i].empty() ? "NULL"
                                      : i == 1   ? "'" + row[i] + "'"
                                      : i == 2   ? "{ts '" + row[i] + "'}"
                                                 : row[i]);
        return line + ");\r\n";
    };
    // Counts over cases and orders alike, so no two passes share an output name.
    int run = 0;
    for (const Case& c : cases) {
        for (int order : {1, 2}) {
            SCOPED_TRACE(std::string(c.what) + (order == 1 ? ", little-endian" : ", big-endian"));
            testdb::DbBench bench(2048);
            bench.Doc().m_dbEngine = DB_ENGINE_ORACLE;
            // A whole row before the split row and one after it.
            std::vector<std::string> before = {"1", "before", day, "9"}, after = {"3", "after", "", "9"};
            // With three columns this drops K from the texts, and the resize of the values below
            // does the same for the stored rows, keeping both in step.
            before.resize((size_t)c.columns);
            after.resize((size_t)c.columns);
            std::vector<Value> beforeValues = {N(1), V("before"), date, N(9)};
            std::vector<Value> afterValues = {N(3), V("after"), Null(), N(9)};
            beforeValues.resize((size_t)c.columns);
            afterValues.resize((size_t)c.columns);
            // The whole rows stand around the split one: one before its first piece, one after its
            // continuation in the next block. A reader that lost its place after following the
            // chain would return the wrong third record.
            std::vector<Row> first = {R(0x2C, beforeValues), c.pieces[0][0]};
            std::vector<Row> second = c.pieces[1];
            second.push_back(R(0x2C, afterValues));
            Place(bench, B(b2, order, first), 33);
            Place(bench, B(b3, order, second), 49);
            // Cases cut in two leave the third list empty, and then no third block is placed.
            if (!c.pieces[2].empty())
                Place(bench, B(b4, order, c.pieces[2]), 65);
            QuietHost host;
            ASSERT_EQ(RunDbPageScan(bench.Doc(), bench.Volume(), 0, 2047, host), 1);
            bench.MakeRecords();
            ASSERT_TRUE(bench.Normal(0));
            const std::vector<std::string> truth[3] = {before, c.truth, after};
            {
                // The record list: each column on its own, in order and out of order.
                COracleExtractor x(&bench.Volume(), "T", columns, c.columns, 1, order, 8192, "\r\n");
                // No paths are given: this pass reads the records column by column through
                // GetColumnText.
                ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), nullptr, nullptr, DB_OUTPUT_SQLLOADER));
                ASSERT_EQ(x.GetRecordCount(), 3u);
                for (int record = 0; record < 3; ++record) {
                    SCOPED_TRACE(record);
                    // Opening already stands on record 0, so MoveNext is called from the second
                    // record on.
                    ASSERT_TRUE(record == 0 || x.MoveNext());
                    // Goes forward, repeats the last column, steps back and jumps, because a
                    // column's text must not depend on which columns were read before it.
                    for (int col : {0, 1, 2, 3, 3, 2, 0, 2, 1}) {
                        if (col >= c.columns)
                            continue;
                        char out[128];
                        x.GetColumnText(col, out, sizeof out);
                        EXPECT_EQ(std::string(out), truth[record][(size_t)col]) << col;
                    }
                }
            }
            std::string o = std::to_string(run++);
            for (int mode : {DB_OUTPUT_CSV, DB_OUTPUT_ISQL}) {
                // A new extractor starts again at the first record; the one above has moved to the
                // third.
                COracleExtractor x(&bench.Volume(), "T", columns, c.columns, 1, order, 8192, "\r\n");
                std::string out = "S" + o + "m" + std::to_string(mode);
                ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), ("E:\\out\\" + out).c_str(), "E:\\out\\", mode));
                const int n = testdb::WriteAllRecords(x, 10);
                EXPECT_TRUE(x.CloseOutput());
                EXPECT_EQ(n, 3);
                std::string written =
                    ReadHostFile(dir.File("out/" + out + (mode == DB_OUTPUT_CSV ? ".csv" : "-0.dat")));
                if (mode == DB_OUTPUT_CSV) {
                    std::string head = c.columns == 4 ? "N,NAME,D,K\r\n" : "N,NAME,D\r\n";
                    // The CSV is compared whole, so an extra, missing or misplaced line fails. The
                    // isql script holds other lines too, so there each row's VALUES text is
                    // searched for.
                    EXPECT_EQ(written, head + csv(before) + csv(c.truth) + csv(after));
                } else {
                    for (const auto& row : truth)
                        EXPECT_NE(written.find(values(row)), std::string::npos) << values(row) << written;
                }
            }
        }
    }
}
