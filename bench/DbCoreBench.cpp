// Database core: recording pages as a scan does, writing CSV from the test
// engine (against sqlite3 -csv exporting the same rows), and the page reads
// of random seeks.
#include "database/test/DbTestBench.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <sys/resource.h>

namespace {

using namespace testdb;

long PeakKilobytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// 10,000,000 pages of one object in listed mode: 99% in ascending order,
// every hundredth scattered.
void BM_AddPage(benchmark::State& state)
{
    const DWORD pages = (DWORD)state.range(0);
    SetDbPageSize(8192, 512);
    std::mt19937 random(1);
    std::vector<DWORD> numbers(pages);
    DWORD next = 0;
    for (DWORD i = 0; i < pages; ++i)
        numbers[i] = i % 100 == 99 ? 0x80000000u + (DWORD)(random() % 0x7FFFFFFF) : next++;
    int runs = 0;
    for (auto _ : state) {
        CDbObjectPagesArray objects;
        for (DWORD i = 0; i < pages; ++i)
            if (!objects.AddPage(64 + (ULONGLONG)i * 16, 1, 0, numbers[i], 5, 1, 3))
                state.SkipWithError("AddPage failed");
        runs = objects.GetAt(0)->pageRuns.GetCount();
        benchmark::DoNotOptimize(objects.GetAt(0)->rowCount);
    }
    state.counters["runs"] = runs;
    state.counters["peak_MB"] = (double)PeakKilobytes() / 1024;
    state.counters["pages/s"] = benchmark::Counter((double)pages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AddPage)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1,000,000 records of 10 columns (an INT and nine CHAR(12)) as CSV, and
// sqlite3 exporting the same rows from a table with -csv, in the same run.
void BM_CsvOutput(benchmark::State& state)
{
    const int records = (int)state.range(0);
    TempDir dir;
    ScopedDriveTable drives(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    CDbTableDef def = MakeTable("T", 9, 12);
    const int perPage = RowsPerPage(def, 8192);
    ULONGLONG sectors = ((ULONGLONG)records / perPage + 2) * 16 + 64;
    DbBench bench(sectors);
    for (int first = 0; first < records; first += perPage) {
        std::vector<Row> rows;
        for (int i = first; i < std::min(first + perPage, records); ++i) {
            Row r;
            r.values.push_back(std::to_string(i));
            for (int c = 1; c < 10; ++c)
                r.values.push_back("v" + std::to_string(i % 1000) + "_" + std::to_string(c));
            rows.push_back(r);
        }
        bench.PlacePage(def, 1, rows, 64 + (ULONGLONG)(first / perPage) * 16);
    }
    bench.MakeRecords();
    // The same rows in sqlite3.
    std::string sql = "CREATE TABLE t(ID INT";
    for (int c = 1; c < 10; ++c)
        sql += ", C" + std::to_string(c) + " TEXT";
    sql += "); WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(records - 1) +
           ") INSERT INTO t SELECT i";
    for (int c = 1; c < 10; ++c)
        sql += ", 'v' || (i % 1000) || '_" + std::to_string(c) + "'";
    sql += " FROM n;";
    std::string db = dir.File("t.db");
    if (std::system(("sqlite3 '" + db + "' \"" + sql + "\"").c_str()) != 0) {
        state.SkipWithError("sqlite3 failed");
        return;
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        CTestExtractor x(&bench.Volume(), def);
        if (!x.OpenExtractorOutput(bench.Normal(0), "E:\\out", "E:\\", DB_OUTPUT_CSV)) {
            state.SkipWithError("open failed");
            return;
        }
        do
            x.WriteRecord();
        while (x.MoveNext());
        x.Close();
        auto t1 = std::chrono::steady_clock::now();
        std::system(("sqlite3 -csv '" + db + "' 'SELECT * FROM t' > '" + dir.File("sqlite.csv") + "'").c_str());
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    double n = (double)state.iterations() * records;
    state.counters["records/s"] = n / ours;
    state.counters["sqlite3_records/s"] = n / theirs;
    state.counters["ratio"] = theirs / ours;
}
BENCHMARK(BM_CsvOutput)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Page loads of random seeks over 100,000 records.
void BM_RandomSeek(benchmark::State& state)
{
    CDbTableDef def = MakeTable("T", 1, 40);
    const int records = 100000, perPage = 37;
    DbBench bench((ULONGLONG)(records / perPage + 2) * 17 + 64);
    PlaceNumberedObject(bench, def, 1, records, perPage, 64, 1);
    bench.MakeRecords();
    CTestExtractor x(&bench.Volume(), def);
    if (!x.OpenExtractorOutput(bench.Normal(0), nullptr, nullptr, DB_OUTPUT_CSV)) {
        state.SkipWithError("open failed");
        return;
    }
    std::mt19937 random(7);
    long seeks = 0;
    int before = x.loads;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x.SeekRecord(random() % records));
        ++seeks;
    }
    state.counters["page_reads/seek"] = (double)(x.loads - before) / (double)seeks;
    state.counters["pages/block"] = (double)(g_dbGeometry.sectorsPerBlock / g_dbGeometry.sectorsPerPage);
}
BENCHMARK(BM_RandomSeek);

} // namespace
