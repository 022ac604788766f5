// SQL Server: dbprobe's page scan over a 2 GiB flat image whose first
// 500 MB are a built database file (against cat reading the same image, in
// the same run); records of a found object of 1,000,000 rows written as
// CSV; and the same table read through its IAM map from the file set
// against reading it as a found object.
#include "database/DbFileSet.h"
#include "database/DbObjectPages.h"
#include "database/sqlserver/SqlServerExtractor.h"
#include "database/sqlserver/test/SqlServerDatabaseImage.h"
#include "database/test/DbTestBench.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace sqlpage;

namespace {

// Page k of the large table holds rows k * 40 to k * 40 + 39. The page builder, the page count and
// the entries added for the found object all divide the rows this way, so they must share this
// constant.
const int kRowsPerPage = 40;
// The table starts on a multiple of 64, so its first extent is bit 0 of a bitmap byte (64 / 64 =
// byte 1). Page 63, just before it, is taken by the IAM page.
const uint32_t kFirstPage = 64;

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Page k (from kFirstPage) of a large CUSTOMERS-shaped table of object 101.
Bytes TablePage(const UserTable& t, uint32_t k, int records)
{
    std::vector<Column> columns = t.Columns();
    Page p;
    p.objectId = t.objectId;
    p.number = kFirstPage + k;
    p.fixedRowLength = FixedRowLength(columns);
    // The last page may be short: with 100 records, page 2 starts at row 80 and stops at row 99.
    for (int r = (int)k * kRowsPerPage; r < std::min(records, (int)(k + 1) * kRowsPerPage); ++r) {
        std::vector<Value> values;
        for (size_t c = 0; c < columns.size(); ++c)
            values.push_back(t.value(r, (int)c));
        p.rows.push_back(BuildRow(TableRow(columns, values)));
    }
    return BuildPage(p);
}

// The database file: the built catalogue and tables, then the large table's
// pages from page 64 with one IAM page (page 63) mapping them by extents.
Bytes LargeDatabase(int records, std::vector<CDbColumnDef>* defs)
{
    SqlDatabase db;
    const UserTable& t = db.Table("CUSTOMERS");
    // Rounds up, so a partly filled last page counts: 1,000,000 rows give 25,000 pages and
    // 1,000,001 give 25,001.
    uint32_t pages = (uint32_t)((records + kRowsPerPage - 1) / kRowsPerPage);
    Bytes image = db.Image();
    // The file is sized to whole extents of 8 pages, with the added space zeroed. For 3 table
    // pages, (64 + 3 + 7) / 8 * 8 gives 72 pages.
    image.resize((size_t)(kFirstPage + pages + 7) / 8 * 8 * kPageSize, 0);
    for (uint32_t k = 0; k < pages; ++k) {
        Bytes page = TablePage(t, k, records);
        std::copy(page.begin(), page.end(), image.begin() + (long)(kFirstPage + k) * kPageSize);
    }
    // One bit stands for an extent of 8 pages, so one byte covers 64 pages; the extra byte makes
    // room for a last group that is not full.
    Bytes bitmap((size_t)(kFirstPage + pages) / 64 + 1, 0);
    // Stepping by 8 from a multiple of 8 meets each extent once. Page 64 sets bit 0 of byte 1,
    // page 72 sets bit 1, and page 128 moves on to byte 2.
    for (uint32_t page = kFirstPage; page < kFirstPage + pages; page += 8)
        bitmap[page / 64] |= (uint8_t)(1 << (page % 64 / 8));
    Bytes iam = BuildIamPage(t.objectId, 63, 0, {}, bitmap);
    // Replaces whatever the built catalogue image had at page 63, so this has to come after the
    // image is made.
    std::copy(iam.begin(), iam.end(), image.begin() + 63L * kPageSize);
    defs->clear();
    for (const TableColumn& c : t.columns) {
        CDbColumnDef d;
        d.Set(c.column.name.c_str(), c.column.type, c.column.length, c.column.scale, 1, 0, 0);
        defs->push_back(d);
    }
    return image;
}

// Runs a shell command, collects its standard output and times it from before the shell starts
// until it has exited. The exit status is not passed on, so a caller has to judge success by the
// text returned; a pipe that could not be opened gives an empty string.
std::string RunTimed(const std::string& command, double* seconds)
{
    auto t0 = std::chrono::steady_clock::now();
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    // Draining the pipe to its end keeps the command from stalling on a full pipe before pclose
    // waits for it.
    while (p && (n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    if (p)
        pclose(p);
    *seconds = Seconds(t0, std::chrono::steady_clock::now());
    return out;
}

void BM_SqlServerScanImage(benchmark::State& state)
{
    // The argument is in MiB: 2048 becomes 2,147,483,648 bytes, one more than a 32-bit int can
    // hold.
    const unsigned long long size = (unsigned long long)state.range(0) << 20;
    // Dividing first gives whole pages: 500 MiB of 8 KB pages is 64,000 pages, or 2,560,000
    // records.
    const int records = (int)(500ull * 1024 * 1024 / kPageSize * kRowsPerPage);
    TempDir dir;
    std::string image = dir.File("disk.img");
    {
        std::vector<CDbColumnDef> defs;
        Bytes file = LargeDatabase(records, &defs);
        // The stream closes at the end of this block, so the image is fully written before cat or
        // dbprobe opens it; the block also frees the database bytes before timing starts.
        std::ofstream out(image, std::ios::binary);
        out.write((const char*)file.data(), (std::streamsize)file.size());
        // A fixed seed makes the random filler the same in every run.
        std::mt19937_64 rng(7);
        std::vector<char> chunk(1 << 20);
        // The filler goes out in whole 1 MiB chunks, so the image can end up to a chunk beyond the
        // asked size.
        for (unsigned long long written = file.size(); written < size; written += chunk.size()) {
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
        std::string out = RunTimed(dbprobe + " scan " + image + " 4 2>/dev/null", &t);
        ours += t;
        // RunTimed gives no exit status, so the result line in the output is what tells a finished
        // scan from a failed one.
        if (out.find("result\t1") == std::string::npos) {
            state.SkipWithError("scan failed");
            return;
        }
    }
    double mb = (double)state.iterations() * (double)size / (1 << 20);
    state.counters["MB/s"] = mb / ours;
    state.counters["cat_MB/s"] = mb / cat;
    // Time of cat over time of the scan: 0.5 means that the scan took twice as long as cat.
    state.counters["ratio"] = cat / ours;
}
BENCHMARK(BM_SqlServerScanImage)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SqlServerCsvAndMappedRead(benchmark::State& state)
{
    const int records = (int)state.range(0);
    TempDir dir;
    ScopedDriveTable drives(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    std::vector<CDbColumnDef> defs;
    Bytes image = LargeDatabase(records, &defs);
    {
        std::ofstream out(dir.File("big.mdf"), std::ios::binary);
        out.write((const char*)image.data(), (std::streamsize)image.size());
    }
    uint32_t pages = (uint32_t)((records + kRowsPerPage - 1) / kRowsPerPage);
    // The image is a whole number of pages, so dividing by 512 loses nothing and the copy below
    // fills the volume exactly as the file on E is laid out.
    testdb::DbBench bench(image.size() / 512);
    std::memcpy(bench.Volume().m_data.data(), image.data(), image.size());
    for (uint32_t k = 0; k < pages; ++k) {
        // The last page gets only the rows that are left, matching what TablePage put there.
        int rows = std::min(kRowsPerPage, records - (int)k * kRowsPerPage);
        // The position is in sectors, 16 to a page: page 64 lies at sector 1,024, which is byte
        // 524,288. The object number must be the one the definition below carries.
        GetDbNormalObjects().AddPage((ULONGLONG)(kFirstPage + k) * 16, 101, 0, kFirstPage + k, (WORD)rows, 0, 5);
    }
    bench.MakeRecords();
    CDbTableDef def;
    std::snprintf(def.name, sizeof def.name, "BIG");
    def.objectId = 101;
    // The low 32 bits name page 63, where LargeDatabase put the IAM page, and the high 32 bits
    // hold 1.
    def.catalogPage = 63 | (1ull << 32);
    def.engineValue9 = (int)pages;
    for (const CDbColumnDef& c : defs)
        def.AddColumn(c);
    CDbFileNameList names;
    names.Add("E:\\big.mdf");
    double found = 0, mapped = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        CSqlServerExtractor x(&bench.Volume(), "BIG", def.GetColumns(), def.GetColumnCount(), 1, 1, kPageSize,
                              "\r\n");
        if (!x.OpenExtractorOutput(bench.Normal(0), "E:\\found", "E:\\", DB_OUTPUT_CSV)) {
            state.SkipWithError("open failed");
            return;
        }
        // Opening the output already stands on the first record, so each record is written before
        // moving on.
        do
            x.WriteRecord();
        while (x.MoveNext());
        // Closing comes before the clock is read, so finishing the file counts as part of the
        // time; the mapped read does the same.
        x.CloseOutput();
        auto t1 = std::chrono::steady_clock::now();
        // This extractor is given no volume: its pages come from the file set opened next, not
        // from the entries added above.
        CSqlServerExtractor y(nullptr, "BIG", def.GetColumns(), def.GetColumnCount(), 1, 1, kPageSize, "\r\n");
        // The order matters: the files are opened first, then the table is found through its map,
        // then the output is made. The first failure skips the rest.
        if (!y.OpenFileSet(names) || !y.OpenMapped(101, &def) ||
            !y.OpenMappedOutput("E:\\mapped", "E:\\", DB_OUTPUT_CSV)) {
            state.SkipWithError("mapped open failed");
            return;
        }
        for (ULONGLONG r = 0; y.SeekRecordMapped(r); ++r)
            y.WriteRecord();
        y.CloseOutput();
        auto t2 = std::chrono::steady_clock::now();
        // Both counts must be complete, or a read that stopped early would pass for a fast one.
        // The check comes after the last clock reading and is not timed.
        if (x.GetRecordsWritten() != (ULONGLONG)records || y.GetRecordsWritten() != (ULONGLONG)records) {
            state.SkipWithError("records missing");
            return;
        }
        found += Seconds(t0, t1);
        mapped += Seconds(t1, t2);
    }
    double n = (double)state.iterations() * records;
    state.counters["found_records/s"] = n / found;
    state.counters["mapped_records/s"] = n / mapped;
    // Above 1 the mapped read is faster: 4 seconds found against 2 seconds mapped gives 2.
    state.counters["mapped_vs_found"] = found / mapped;
}
BENCHMARK(BM_SqlServerCsvAndMappedRead)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
