// The compound-document probe per OLE2-looking cluster (time and bytes
// allocated) and the length finder on a fragmented workbook of about 20 MB
// (time and sectors read), beside reading the workbook once with cat. The
// workbook is written by LibreOffice, copied with mcopy onto a FAT16 image whose
// free space was fragmented by filler files, then deleted.
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "filetypes/BiffFileType.h"
#include "filetypes/Ole2LengthFinder.h"
#include "filetypes/Ole2Probe.h"
#include "office/Ole2DocumentChecks.h"
#include "platform/win32/TestDrives.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {
std::atomic<unsigned long long> allocatedBytes{0};
}

void* operator new(size_t n)
{
    allocatedBytes += n;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace {
const char* kWork = "/tmp/corvessa-ole2-length-bench";

int Run(const std::string& command)
{
    return std::system(command.c_str());
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The workbook, the image and the deleted workbook's clusters, made once.
struct Fixture {
    bool ok = false;
    std::string book, image;
    std::vector<DWORD> chain;
    DWORD filler = 0; // a cluster of a filler file still in use
    ULONGLONG size = 0;
    std::unique_ptr<ScopedDriveTable> drives;
    std::unique_ptr<CCorvessaDoc> doc;

    Fixture()
    {
        std::string w = kWork;
        book = w + "/BOOK.XLS";
        image = w + "/frag.img";
        std::string make =
            "set -e; mkdir -p " + w + "; cd " + w + "; export MTOOLS_SKIP_CHECK=1;"
            "[ -s BOOK.XLS ] || { /usr/bin/python3 -c \"\n"
            "with open('book.csv', 'w') as f:\n"
            "    for r in range(60000):\n"
            "        f.write(','.join('r%dc%d-%08x' % (r, c, (r * 7919 + c * 104729) & 0xffffffff) for c in range(10)) + '\\n')\n"
            "\" && HOME=" + w + " soffice -env:UserInstallation=file://" + w + "/profile --headless --convert-to xls "
            "book.csv >/dev/null 2>&1 && mv book.xls BOOK.XLS; };"
            "rm -f frag.img; mkfs.fat -C -F 16 -S 512 -s 4 frag.img 65536 >/dev/null;"
            "mkdir -p fill; for i in $(seq 0 199); do head -c 6144 /usr/share/common-licenses/GPL-3 > fill/F$i.TXT; done;"
            "mcopy -i frag.img fill/* ::/; for i in $(seq 1 2 199); do mdel -i frag.img ::/F$i.TXT; done;"
            "mcopy -i frag.img BOOK.XLS ::/BOOK.XLS";
        if (Run(make) != 0)
            return;
        size = Read(book).size();
        drives = std::make_unique<ScopedDriveTable>(w + "/drives.txt", "drive X type=3 folder=\"" + w + "\"");
        doc = std::make_unique<CCorvessaDoc>();
        if (!doc->OnNewDocument() || !(doc->m_volume = doc->m_engine.GetVolume()))
            return;
        doc->m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\frag.img");
        doc->m_volume->ResetSourceState(FALSE);
        if (!doc->m_volume->OpenSource("X:\\frag.img", SOURCE_DISK_IMAGE) || !doc->m_volume->LoadAllocationTables())
            return;
        // The workbook's first cluster: the first free cluster after the fillers were
        // written is where mcopy began; follow its chain, then free it.
        CDiskVolume& v = *doc->m_volume;
        for (DWORD c = v.GetFirstClusterNumber(); c <= v.GetLastClusterNumber() && chain.empty(); ++c) {
            BYTE sector[4096];
            if (v.ReadClusterSectors(sector, c, 1) != 1 || memcmp(sector, "\xD0\xCF\x11\xE0", 4) != 0)
                continue;
            v.WalkFatChain(0, c, 0, &chain);
        }
        for (DWORD c : chain)
            v.SetFatEntry(0, c, 0);
        // The fillers lie before the workbook's first cluster.
        filler = v.GetFirstClusterNumber() + 1;
        ok = chain.size() > 1000 && v.GetFatEntry(0, filler) != 0;
    }
};

Fixture& GetFixture()
{
    static Fixture f;
    return f;
}

void BM_Ole2ProbePerCluster(benchmark::State& state)
{
    Fixture& f = GetFixture();
    if (!f.ok) {
        state.SkipWithError("no fixture (LibreOffice, mtools)");
        return;
    }
    CDiskVolume& v = *f.doc->m_volume;
    DWORD sector = (DWORD)v.ClusterToSector(f.chain[0]);
    BYTE header[512];
    v.ReadSectors(header, sector, 1);
    CBiffFileType biff;
    unsigned long long before = allocatedBytes;
    for (auto _ : state) {
        DWORD size = 0;
        ResetOle2Probe();
        benchmark::DoNotOptimize(biff.Match(f.doc.get(), nullptr, sector, 0, header, &size, 1, nullptr));
    }
    state.counters["bytes_allocated"] =
        benchmark::Counter((double)(allocatedBytes - before), benchmark::Counter::kAvgIterations);
    state.counters["kind"] = GetOle2Probe().kind;
}
BENCHMARK(BM_Ole2ProbePerCluster)->Unit(benchmark::kMicrosecond);

// The deleted workbook's chain as gathered (0: whole; 1: a filler cluster in
// place of one three quarters in, where the sheet's cell records lie),
// measured with previous free clusters.
void BM_MeasureOle2LengthFragmented(benchmark::State& state)
{
    Fixture& f = GetFixture();
    if (!f.ok) {
        state.SkipWithError("no fixture (LibreOffice, mtools)");
        return;
    }
    RegisterOle2DocumentChecks();
    CFileRecord record;
    record.m_size = f.size;
    record.m_status = RECORD_STATUS_FOUND;
    int result = 0;
    ULONGLONG sectors = 0;
    bool repaired = false;
    for (auto _ : state) {
        std::vector<DWORD> list = f.chain;
        if (state.range(0))
            list[list.size() * 3 / 4] = f.filler;
        COle2LengthFinder finder(f.doc.get(), &record);
        finder.m_kind = 2;
        result = finder.MeasureOle2Length(f.doc.get(), 0, &record, (int)list.size(), list.data(), 1);
        sectors = finder.SectorsRead();
        repaired = list == f.chain;
    }
    state.counters["result"] = result;
    state.counters["clusters"] = (double)f.chain.size();
    state.counters["repaired"] = repaired;
    state.counters["sectors_read"] = (double)sectors;
    state.counters["file_sectors"] = (double)((f.size + 511) / 512);
}
BENCHMARK(BM_MeasureOle2LengthFragmented)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CatOfTheWorkbook(benchmark::State& state)
{
    Fixture& f = GetFixture();
    if (!f.ok) {
        state.SkipWithError("no fixture (LibreOffice, mtools)");
        return;
    }
    for (auto _ : state)
        Run("cat '" + f.book + "' > /dev/null");
}
BENCHMARK(BM_CatOfTheWorkbook)->Unit(benchmark::kMillisecond)->Iterations(5);
}
