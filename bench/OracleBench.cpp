// Oracle: records of a found object of 1,000,000 rows decoded and written as
// CSV (against sqlite3 -csv exporting the same rows, in the same run), and
// dbprobe's page scan over flat images of 256 MiB and 2 GiB of mixed files
// with 1% Oracle blocks, from the page cache (against cat reading the same
// image, in the same run), with the pumps per second.
#include "database/DbObjectPages.h"
#include "database/oracle/OracleExtractor.h"
#include "database/oracle/test/OracleBlockBuilder.h"
#include "database/test/DbTestBench.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace orablk;


namespace {

// With 1,000,000 records this makes 6,667 blocks, of which the last holds 100 rows.
const int kRowsPerBlock = 150;

// Every value follows from i alone, and the SQL in BM_OracleCsv computes the same values, so a
// change here needs the same change there. Record 1234 is name234, city70, 1234 and 2014-11-03
// 10:34:34. The day stays within 1 to 28, which is valid in every month.
Row Record(int i)
{
    Row r;
    r.flag = 0x2C;
    r.values = {N(i), V("name" + std::to_string(i % 1000)), V("city" + std::to_string(i % 97)), N(i % 10000),
                V(Date(2000 + i % 20, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60))};
    return r;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Builds the pages in memory and the same rows in an SQLite database, both untimed, then runs the
// two exports in turn within each iteration.
void BM_OracleCsv(benchmark::State& state)
{
    const int records = (int)state.range(0);
    TempDir dir;
    ScopedDriveTable drives(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    int blocks = (records + kRowsPerBlock - 1) / kRowsPerBlock;
    // Each block takes 16 sectors of 512 bytes, the 8192 bytes given to the extractor, after 64
    // sectors in front. Block 2 therefore starts at sector 96.
    testdb::DbBench bench((ULONGLONG)blocks * 16 + 64);
    for (int k = 0; k < blocks; ++k) {
        Block b;
        b.objectId = 900;
        b.address = 0x00400000u + (uint32_t)k;
        // The lower bound of the two ends the last block at the record count when it is not a
        // multiple of 150.
        for (int i = k * kRowsPerBlock; i < std::min((k + 1) * kRowsPerBlock, records); ++i)
            b.rows.push_back(Record(i));
        Bytes page = Build(b);
        ULONGLONG sector = 64 + 16 * (ULONGLONG)k;
        std::memcpy(&bench.Volume().m_data[sector * 512], page.data(), page.size());
        GetDbNormalObjects().AddPage(sector, 900, 2, b.address, (WORD)b.rows.size(), 0, 5);
    }
    bench.MakeRecords();
    CDbColumnDef columns[5];
    // The columns stand in the order in which Record fills its values.
    columns[0].Set("ID", 17, 22, 0, 0, 0, 0);
    columns[1].Set("NAME", 4, 20, 0, 1, 0, 0);
    columns[2].Set("CITY", 4, 20, 0, 1, 0, 0);
    columns[3].Set("N", 17, 22, 0, 1, 0, 0);
    columns[4].Set("D", 20, 7, 0, 1, 0, 0);
    // The recursion starts at 0 and stops at records - 1, which gives exactly as many rows as the
    // blocks hold.
    std::string sql = "CREATE TABLE t(ID INT, NAME TEXT, CITY TEXT, N INT, D TEXT); WITH RECURSIVE n(i) AS (SELECT 0 "
                      "UNION ALL SELECT i + 1 FROM n WHERE i < " +
                      std::to_string(records - 1) +
                      ") INSERT INTO t SELECT i, 'name' || (i % 1000), 'city' || (i % 97), i % 10000, "
                      "printf('%04d-%02d-%02d %02d:%02d:%02d', 2000 + i % 20, 1 + i % 12, 1 + i % 28, i % 24, "
                      "i % 60, i % 60) FROM n;";
    std::string db = dir.File("t.db");
    // The shell gets the SQL within double quotes, so its string literals use single quotes.
    if (std::system(("sqlite3 '" + db + "' \"" + sql + "\"").c_str()) != 0) {
        state.SkipWithError("sqlite3 failed");
        return;
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        COracleExtractor x(&bench.Volume(), "T", columns, 5, 1, 1, 8192, "\r\n");
        if (!x.OpenExtractorOutput(bench.Normal(0), "E:\\out", "E:\\", DB_OUTPUT_CSV)) {
            state.SkipWithError("open failed");
            return;
        }
        // The first record is already current after the open, so it is written before the first
        // move; moving first would lose it.
        do
            x.WriteRecord();
        while (x.MoveNext());
        // Closing comes before the second clock reading, so finishing the output counts as part of
        // our time.
        x.CloseOutput();
        auto t1 = std::chrono::steady_clock::now();
        // An export that stopped early would look fast, so a wrong count ends the benchmark with
        // an error.
        if (x.GetRecordsWritten() != (ULONGLONG)records) {
            state.SkipWithError("records missing");
            return;
        }
        // This time includes starting the shell and sqlite3.
        std::system(("sqlite3 -csv '" + db + "' 'SELECT * FROM t' > '" + dir.File("sqlite.csv") + "'").c_str());
        auto t2 = std::chrono::steady_clock::now();
        ours += Seconds(t0, t1);
        theirs += Seconds(t1, t2);
    }
    // The rates use the separately summed seconds, because the benchmark's own time covers both
    // exports. A ratio above 1 means the extractor was faster: 2 s against 3 s gives 1.5.
    double n = (double)state.iterations() * records;
    state.counters["records/s"] = n / ours;
    state.counters["sqlite3_records/s"] = n / theirs;
    state.counters["ratio"] = theirs / ours;
}
BENCHMARK(BM_OracleCsv)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The real sample files, as the "mixed files" of the image.
std::vector<std::vector<char>> SampleFiles(const std::string& root)
{
    // Walks the tree with a list of pending folders instead of recursion. A folder that cannot be
    // opened is skipped, so a missing root gives an empty result.
    std::vector<std::vector<char>> out;
    std::vector<std::string> folders{root};
    while (!folders.empty()) {
        std::string folder = folders.back();
        folders.pop_back();
        DIR* d = opendir(folder.c_str());
        if (!d)
            continue;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // Following these two entries would keep the walk from ending.
            if (name == "." || name == "..")
                continue;
            std::string path = folder + "/" + name;
            if (e->d_type == DT_DIR) {
                folders.push_back(path);
            } else {
                std::ifstream in(path, std::ios::binary);
                std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
                // Empty files are left out because the image builder takes an index modulo the
                // sample's size.
                if (!bytes.empty())
                    out.push_back(std::move(bytes));
            }
        }
        closedir(d);
    }
    return out;
}

// Returns the command's standard output and the seconds from before its start until pclose has
// waited for its end. If popen fails, the text is empty.
std::string RunTimed(const std::string& command, double* seconds)
{
    auto t0 = std::chrono::steady_clock::now();
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    // Reading to the end keeps the command from blocking on a full pipe.
    while (p && (n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    if (p)
        pclose(p);
    *seconds = Seconds(t0, std::chrono::steady_clock::now());
    return out;
}

void BM_OracleScanImage(benchmark::State& state)
{
    // The argument is in MiB, so 256 becomes 268,435,456 bytes.
    const unsigned long long size = (unsigned long long)state.range(0) << 20;
    TempDir dir;
    std::string image = dir.File("mixed.img");
    {
        std::vector<std::vector<char>> samples = SampleFiles("/work/shared/fixtures/real");
        std::mt19937_64 rng(3);
        // The enclosing braces close this stream, which flushes the image before the commands
        // below read it.
        std::ofstream out(image, std::ios::binary);
        std::vector<char> chunk(1 << 20);
        unsigned long long written = 0, block = 0, megabyte = 0;
        while (written < size) {
            // A megabyte of sample files, random bytes and a zero run, then Oracle
            // blocks at odd sectors making up 1% of it.
            size_t at = 0;
            while (at < chunk.size()) {
                // Kind 0 is a sample, 1 is zeros, and 2 and 3 are random bytes. Without samples
                // kind 0 becomes random too.
                int kind = (int)(rng() % 4);
                // Pieces run from 4,096 to 69,631 bytes and are cut at the end of the megabyte.
                size_t n = std::min<size_t>(chunk.size() - at, 4096 + rng() % 65536);
                if (kind == 0 && !samples.empty()) {
                    // A piece begins with the sample's first byte, so the file's header is
                    // present, and a short sample repeats until the piece is full.
                    const std::vector<char>& s = samples[rng() % samples.size()];
                    for (size_t i = 0; i < n; ++i)
                        chunk[at + i] = s[i % s.size()];
                } else if (kind == 1) {
                    std::fill(chunk.begin() + (long)at, chunk.begin() + (long)(at + n), 0);
                } else {
                    for (size_t i = 0; i < n; ++i)
                        chunk[at + i] = (char)rng();
                }
                at += n;
            }
            // Five blocks every four megabytes: about 1% of the image.
            int count = megabyte++ % 4 == 3 ? 2 : 1;
            // Five blocks of 8,192 bytes in 4 MiB are 0.98%.
            for (int k = 0; k < count; ++k) {
                Block b;
                // The object ids cycle through 900, 901 and 902, while the address rises by one
                // with each block.
                b.objectId = 900 + (uint32_t)(block % 3);
                b.address = 0x00400000u + (uint32_t)block++;
                for (int i = 0; i < kRowsPerBlock; ++i)
                    b.rows.push_back(Record(i));
                Bytes page = Build(b);
                // The start is odd: 1 to 979 for the first block and 1025 to 2003 for the second.
                // With 16 sectors each they neither overlap nor pass the megabyte's 2,048 sectors.
                size_t sector = 1 + 1024 * (size_t)k + 2 * (size_t)(rng() % 490);
                std::memcpy(chunk.data() + sector * 512, page.data(), page.size());
            }
            out.write(chunk.data(), (std::streamsize)chunk.size());
            written += chunk.size();
        }
    }
    std::string dbprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/dbprobe/dbprobe";
    double cat = 0, scan = 0, pumps = 0;
    double warm = 0;
    // This untimed pass brings the image into the page cache, so the first measured cat has no
    // disk reads that the scan would be spared.
    RunTimed("cat '" + image + "' > /dev/null", &warm);
    for (auto _ : state) {
        double a = 0, b = 0;
        RunTimed("cat '" + image + "' > /dev/null", &a);
        std::string out = RunTimed(dbprobe + " scan '" + image + "' 1 2>/dev/null", &b);
        // The offsets 6 and 5 used below are the lengths of these labels with their tabs.
        size_t p = out.find("pumps\t");
        size_t h = out.find("hits\t");
        if (p == std::string::npos || h == std::string::npos) {
            state.SkipWithError("dbprobe failed");
            return;
        }
        pumps += std::strtod(out.c_str() + p + 6, nullptr);
        // Hits are those of the latest scan, whereas pumps are summed over the iterations for the
        // rate.
        state.counters["hits"] = std::strtod(out.c_str() + h + 5, nullptr);
        cat += a;
        scan += b;
    }
    double mb = (double)state.iterations() * (double)size / 1048576.0;
    state.counters["scan_MB/s"] = mb / scan;
    state.counters["cat_MB/s"] = mb / cat;
    // A ratio of 1 means the scan keeps up with cat; 0.1 s against 0.4 s gives 0.25.
    state.counters["ratio"] = cat / scan;
    state.counters["pumps/s"] = pumps / scan;
}
BENCHMARK(BM_OracleScanImage)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
