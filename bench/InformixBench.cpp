// Informix: dbprobe's page scan over a 2 GiB flat image whose first 500 MB
// are a built root chunk followed by data pages in runs of 1,000 pages
// (against cat reading the same image, in the same run); and the records of
// a found run of 1,000,000 rows written as CSV.
#include "bench/DbScanTiming.h"
#include "database/DbObjectPages.h"
#include "database/informix/InformixExtractor.h"
#include "database/informix/test/InformixPageBuilder.h"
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

using namespace ifxpage;

namespace {

// DataPage produces the same four-column rows for both benchmarks, numbered from firstRow, so page
// contents are repeatable. The scan benchmark writes them to an image file with zero pages between
// runs and random bytes behind, then hands the file to TimeScanAgainstCat. The CSV benchmark puts
// them straight into a volume in memory, registers each page, and runs the extractor over the
// records. OrderColumns must describe the columns in the order in which DataPage appends them.
const int kPageSize = 4096;
const int kRowsPerPage = 100;

using dbbench::Seconds;
using dbbench::TimeScanAgainstCat;

// A data page of orders-shaped rows (INTEGER, INTEGER, FLOAT, DATE).
Bytes DataPage(uint32_t page, int firstRow, int rows)
{
    Page p;
    // The page number fills the low 20 bits below a fixed 0x100000, so page 200 gets 0x1000C8.
    // BM_InformixCsv builds the same address when it registers a page.
    p.address = 0x100000 | (page & 0xFFFFF);
    p.stamp = 0x9000 + page;
    for (int r = firstRow; r < firstRow + rows; ++r) {
        Bytes row;
        Append(row, Integer(r).bytes);
        Append(row, Integer(r % 97).bytes);
        Append(row, Float(r + 0.5, "", 1).bytes);
        Append(row, Date(36524 + r % 1000, "").bytes);
        p.rows.push_back(row);
    }
    return BuildPage(p);
}

std::vector<CDbColumnDef> OrderColumns()
{
    std::vector<CDbColumnDef> columns(4);
    columns[0].Set("order_num", 12, 10, 0, 0, 0, 0);
    columns[1].Set("customer_num", 12, 10, 0, 0, 0, 0);
    columns[2].Set("weight", 14, 16, 0, 0, 0, 0);
    columns[3].Set("ship_date", 20, 4, 0, 0, 0, 0);
    return columns;
}

void BM_InformixScanImage(benchmark::State& state)
{
    const unsigned long long size = (unsigned long long)state.range(0) << 20;
    const unsigned long long informix = 500ull << 20;
    TempDir dir;
    std::string image = dir.File("disk.img");
    {
        // The inner block closes the stream, and so flushes the whole image to the file, before
        // the scan opens it.
        std::ofstream out(image, std::ios::binary);
        Bytes root = RootChunk("disk.img").Image();
        out.write((const char*)root.data(), (std::streamsize)root.size());
        // Counting starts behind the root chunk, so the chunk is part of the 500 MiB.
        unsigned long long written = root.size();
        // Runs of 1,000 pages, each followed by a page of zeros.
        Bytes zeros(kPageSize, 0);
        for (uint32_t k = 0; written < informix; ++k, written += kPageSize) {
            // k from 0 to 999 gives data and k = 1000 gives zeros, then the cycle restarts at
            // 1001. The row numbers belonging to a zero page are skipped: the page after it starts
            // at row 100,100.
            Bytes page = k % 1001 == 1000 ? zeros : DataPage(200 + k, (int)k * kRowsPerPage, kRowsPerPage);
            out.write((const char*)page.data(), (std::streamsize)page.size());
        }
        // A fixed seed makes the filler the same in every run.
        std::mt19937_64 rng(7);
        std::vector<char> chunk(1 << 20);
        for (; written < size; written += chunk.size()) {
            for (char& c : chunk)
                c = (char)rng();
            out.write(chunk.data(), (std::streamsize)chunk.size());
        }
    }
    TimeScanAgainstCat(state, image, size, "informix");
}
BENCHMARK(BM_InformixScanImage)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_InformixCsv(benchmark::State& state)
{
    const int records = (int)state.range(0);
    // Rounds up, so a partly filled last page is counted: 1,000,000 records take 10,000 pages, and
    // 1,050 would take 11.
    const int pages = (records + kRowsPerPage - 1) / kRowsPerPage;
    TempDir dir;
    ScopedDriveTable drives(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    // The volume is sized in 512-byte sectors: 10,000 pages of 4,096 bytes are 80,000 sectors.
    testdb::DbBench bench((ULONGLONG)pages * kPageSize / 512);
    SetDbPageSize(kPageSize, 512);
    for (int k = 0; k < pages; ++k) {
        // The last page takes what is left; with 1,050 records page 10 would get 50 rows.
        int rows = std::min(kRowsPerPage, records - k * kRowsPerPage);
        Bytes page = DataPage((uint32_t)k, k * kRowsPerPage, rows);
        std::memcpy(bench.Volume().m_data.data() + (size_t)k * kPageSize, page.data(), page.size());
        // Page k lies at byte k * 4096 of the volume, which is sector k * 8. The two must agree,
        // or the registered page would point at other bytes.
        GetDbNormalObjects().AddPage((ULONGLONG)k * 8, 0x100001, 0, 0x100000 | (DWORD)k, (WORD)rows, 0, 0);
    }
    bench.MakeRecords();
    std::vector<CDbColumnDef> columns = OrderColumns();
    double seconds = 0;
    for (auto _ : state) {
        // The clock covers making the extractor, opening the output, writing and closing. The
        // check of the record count comes after it.
        auto t0 = std::chrono::steady_clock::now();
        CInformixExtractor x(&bench.Volume(), "orders", columns.data(), (int)columns.size(), 0, 1, kPageSize,
                             "\r\n");
        if (!x.OpenExtractorOutput(bench.Normal(0), "E:\\orders", "E:\\", DB_OUTPUT_CSV)) {
            state.SkipWithError("open failed");
            return;
        }
        // The record is written before the first MoveNext, so the extractor has to stand on the
        // first record once the output is open. The count below would show a record lost at either
        // end.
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
BENCHMARK(BM_InformixCsv)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
