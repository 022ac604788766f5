// DB2: dbprobe's page scan over a 2 GiB flat image whose first 500 MB are
// built DB2 pages of one table (against cat reading the same image, in the
// same run), and the records of a found object of 1,000,000 rows written
// as CSV. The pages come from the tests' page builder.
#include "database/DbObjectPages.h"
#include "database/db2/Db2Extractor.h"
#include "database/db2/test/Db2Bench.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace db2page;

namespace {

const int kPageSize = 8192;

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

CDbTableDef Employees()
{
    return MakeDefinition("EMPLOYEE", {{"EMPNO", 2, 6, 0, 0},
                                       {"FIRSTNME", 3, 12, 0, 0},
                                       {"SALARY", 18, 9, 2, 1},
                                       {"HIREDATE", 20, 4, 0, 0},
                                       {"BONUS", 12, 4, 0, 1},
                                       {"EDLEVEL", 10, 2, 0, 0}});
}

// Pages of rows first, first + 1, ...; the rows a page holds.
Bytes EmployeePage(const CDbTableDef& def, int first, int* rows)
{
    std::vector<Bytes> built;
    size_t used = 0;
    for (int r = first;; ++r) {
        Bytes row = BuildRow(def,
                             {Text(Digits(r % 1000000, 6)), Text("name" + std::to_string(r % 100000)),
                              r % 7 == 3 ? Null() : Decimal(1000000 + r % 100000, 9, 2),
                              Date(1990 + r % 30, 1 + r % 12, 1 + r % 28), r % 5 == 0 ? Null() : Integer(r, 1),
                              SmallInt(12 + r % 9, 1)},
                             1);
        if (used + row.size() + 64 >= RowRoom(kPageSize, built.size() + 1))
            break;
        used += row.size();
        built.push_back(row);
    }
    *rows = (int)built.size();
    PageShape shape;
    shape.key1 = 3;
    shape.key2 = 4;
    shape.key3 = 2;
    return BuildPage(shape, built);
}

std::string RunTimed(const std::string& command, double* seconds)
{
    auto t0 = std::chrono::steady_clock::now();
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while (p && (n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    if (p)
        pclose(p);
    *seconds = Seconds(t0, std::chrono::steady_clock::now());
    return out;
}

void BM_Db2ScanImage(benchmark::State& state)
{
    const unsigned long long size = (unsigned long long)state.range(0) << 20;
    const unsigned long long pages = 500ull * 1024 * 1024 / kPageSize;
    TempDir dir;
    std::string image = dir.File("disk.img");
    CDbTableDef def = Employees();
    int first = 0;
    {
        std::ofstream out(image, std::ios::binary);
        for (unsigned long long k = 0; k < pages; ++k) {
            int rows = 0;
            Bytes page = EmployeePage(def, first, &rows);
            first += rows;
            out.write((const char*)page.data(), (std::streamsize)page.size());
        }
        std::mt19937_64 rng(7);
        std::vector<char> chunk(1 << 20);
        for (unsigned long long written = pages * kPageSize; written < size; written += chunk.size()) {
            for (char& c : chunk)
                c = (char)rng();
            out.write(chunk.data(), (std::streamsize)chunk.size());
        }
    }
    std::string dbprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/dbprobe/dbprobe";
    double ours = 0, cat = 0;
    for (auto _ : state) {
        double t = 0;
        RunTimed("cat " + image + " > /dev/null", &t);
        cat += t;
        std::string out = RunTimed(dbprobe + " scan " + image + " 2 2>/dev/null", &t);
        ours += t;
        // One object holding every row of the pages.
        if (out.find("result\t1") == std::string::npos ||
            out.find("N00001\t2\t0\t" + std::to_string(pages) + "\t") == std::string::npos ||
            out.find("\t" + std::to_string(first) + "\t") == std::string::npos) {
            state.SkipWithError("scan failed");
            return;
        }
    }
    double mb = (double)state.iterations() * (double)size / (1 << 20);
    state.counters["MB/s"] = mb / ours;
    state.counters["cat_MB/s"] = mb / cat;
    state.counters["ratio"] = cat / ours;
}
BENCHMARK(BM_Db2ScanImage)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Db2CsvRecords(benchmark::State& state)
{
    const int records = (int)state.range(0);
    TempDir dir;
    ScopedDriveTable drives(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    CDbTableDef def = Employees();
    std::vector<Bytes> pages;
    std::vector<int> rowsOf;
    for (int first = 0; first < records;) {
        int rows = 0;
        pages.push_back(EmployeePage(def, first, &rows));
        rows = std::min(rows, records - first);
        rowsOf.push_back(rows);
        first += rows;
    }
    testdb::DbBench bench((ULONGLONG)pages.size() * 16 + 16);
    PageShape shape;
    shape.key1 = 3;
    shape.key2 = 4;
    shape.key3 = 2;
    for (size_t k = 0; k < pages.size(); ++k)
        PlaceDb2Page(bench, shape, pages[k], k * 16, (WORD)rowsOf[k]);
    bench.MakeRecords();
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        CDb2Extractor x(&bench.Volume(), def.name, def.GetColumns(), def.GetColumnCount(), def.GetColumnCount(), 0,
                        kPageSize, "\r\n");
        if (!x.OpenExtractorOutput(bench.Normal(0), "E:\\found", "E:\\", DB_OUTPUT_CSV)) {
            state.SkipWithError("open failed");
            return;
        }
        do
            x.WriteRecord();
        while (x.MoveNext());
        x.CloseOutput();
        seconds += Seconds(t0, std::chrono::steady_clock::now());
        if (x.GetRecordsWritten() != (ULONGLONG)records) {
            state.SkipWithError("records missing");
            return;
        }
    }
    state.counters["records/s"] = (double)state.iterations() * records / seconds;
}
BENCHMARK(BM_Db2CsvRecords)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
