// FAT map table files: the input is read as a ".fat" and as an ".fft" file,
// for the cluster count its own header names and for one more. A load that
// succeeds must hand out exactly the entries its length holds and save
// back to the same bytes; every other load must hand out nothing.
#include "sectortools/FatTableFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

ULONGLONG HeaderCount(const uint8_t* data, size_t size)
{
    ULONGLONG v = 0;
    if (size >= 23)
        for (int i = 7; i >= 0; --i)
            v = v << 8 | data[15 + i];
    return v;
}

void One(bool fat, const uint8_t* data, size_t size, ULONGLONG clusters, DWORD chunk)
{
    FatTableTransfer transfer;
    transfer.chunkBytes = chunk;
    int steps = 0;
    transfer.progress = [&](ULONGLONG done, ULONGLONG total) {
        Check(done <= total);
        // Cancel some runs part way.
        return !(size & 1) || ++steps < 2;
    };
    std::vector<DWORD> out = {0xDEADBEEF};
    auto read = MemoryTableReader(data, size);
    const FatTableResult r = fat ? ReadFatTable(read, size, clusters, transfer, out)
                                 : ReadFftTable(read, size, clusters, transfer, out);
    if (r != FAT_TABLE_OK) {
        Check(out.size() == 1 && out[0] == 0xDEADBEEF);
        return;
    }
    Check((fat ? FatTableFileSize(out.size()) : FftTableFileSize(out.size())) == size);
    Check(!fat || out.size() == clusters);
    Check(out.size() <= clusters);
    std::string saved;
    auto write = [&](const BYTE* p, size_t n) {
        saved.append((const char*)p, n);
        return true;
    };
    FatTableTransfer plain;
    Check((fat ? WriteFatTable(write, clusters, out, plain) : WriteFftTable(write, clusters, out, plain)) ==
          FAT_TABLE_OK);
    Check(saved.size() == size && saved.compare(0, size, (const char*)data, size) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ULONGLONG count = HeaderCount(data, size);
    const DWORD chunk = size > 0 ? 1u << (data[size - 1] % 13) : 512;
    for (bool fat : {true, false}) {
        One(fat, data, size, count, chunk);
        One(fat, data, size, count + 1, 512);
    }
    return 0;
}
