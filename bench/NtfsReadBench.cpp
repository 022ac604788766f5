// Reads of the LZNT1-compressed files of ntfs-basic.img (records 78 and 80,
// 150,000 bytes each) through the entry reader, opened once per iteration as
// a recovery opens them: the decoder's throughput without process start.
// Also the plain (uncompressed, 140-fragment) docs/frag-a.bin, record 76.
// Counter: MB/s of file data (bytes_per_second).
#include "core/DiskVolumeNT.h"
#include "core/MemoryVolumeForTest.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "engine/NtfsFolderReader.h"
#include "platform/win32/DriveTable.h"
#include "testsupport/Fixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Image {
    TestEngine engine;
    std::unique_ptr<CDiskVolumeNT> volume;
    bool opened = false;
    Image()
    {
        std::string dir = SharedFixtureDir();
        if (dir.empty())
            return;
        std::string table = "/tmp/corvessa-ntfs-read-bench-drives.txt";
        FILE* f = fopen(table.c_str(), "w");
        if (!f)
            return;
        fprintf(f, "drive X type=3 folder=\"%s\"\n", dir.c_str());
        fclose(f);
        setenv("CORVESSA_DRIVES", table.c_str(), 1);
        setenv("TZ", ":/etc/localtime", 0);
        ReloadDriveTablesForTest();
        RegisterNtfsInodes();
        volume = std::make_unique<CDiskVolumeNT>(&engine);
        volume->ResetSourceState(FALSE);
        opened = volume->OpenSource("X:\\ntfs-basic.img", SOURCE_DISK_IMAGE) != FALSE;
    }
};

Image& GetImage()
{
    static Image image;
    return image;
}

void ReadRecords(benchmark::State& state, std::vector<ULONGLONG> numbers)
{
    Image& image = GetImage();
    if (!image.opened) {
        state.SkipWithError("ntfs-basic.img not found");
        return;
    }
    std::vector<CFileRecord> records(numbers.size());
    CNtfsInode inode;
    for (size_t i = 0; i < numbers.size(); ++i)
        if (!FillRecordFromMft(inode, image.volume.get(), numbers[i], records[i]) || records[i].m_kind == 0) {
            state.SkipWithError("record not found");
            return;
        }
    std::vector<BYTE> piece(1 << 20);
    CEntryReader reader(image.volume.get());
    long long bytes = 0;
    for (auto _ : state) {
        for (const CFileRecord& r : records) {
            if (!reader.Open(&r, 0, TRUE)) {
                state.SkipWithError("open failed");
                return;
            }
            ULONGLONG got;
            while ((got = reader.Read(piece.data(), piece.size())) > 0)
                bytes += (long long)got;
            reader.Close();
        }
    }
    state.SetBytesProcessed(bytes);
}

void BM_NtfsCompressedRead(benchmark::State& state)
{
    ReadRecords(state, {78, 80});
}
BENCHMARK(BM_NtfsCompressedRead)->Unit(benchmark::kMicrosecond);

void BM_NtfsFragmentedRead(benchmark::State& state)
{
    ReadRecords(state, {76});
}
BENCHMARK(BM_NtfsFragmentedRead)->Unit(benchmark::kMicrosecond);

} // namespace
