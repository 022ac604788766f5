// Sector image reader: the input is the image file, read with the sector
// size chosen by its magic field's last byte (27, zero in real images: 512).
// Whatever reads must read the same again, sector by sector.
#include "core/BinImageMemoryFile.h"
#include "core/BinImageReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Most sectors one input reads.
const ULONGLONG kMaxSectors = 256;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const DWORD kSectorSizes[] = {512, 128, 1024, 2048, 4096, 256, 0, 1};
    const DWORD sectorSize = kSectorSizes[(size > 27 ? data[27] : 0) % 8];
    CBinImageMemoryFile file(std::vector<BYTE>(data, data + size));
    CBinImageReader reader(file, sectorSize);
    const ULONGLONG total = reader.ReadBinHeader();
    if (total == 0) {
        Check(reader.GetRangeCount() <= 0);
        return 0;
    }
    Check(reader.IsBinImage() && reader.GetRangeCount() > 0);
    reader.GuessSectorSize();
    if (sectorSize == 0)
        return 0;
    const DWORD n = (DWORD)std::min(total, kMaxSectors);
    std::vector<BYTE> all((size_t)n * sectorSize);
    ULONGLONG bytes = 0;
    const bool whole = reader.ReadBinSectors(all.data(), 0, n, bytes);
    Check(bytes == (whole ? all.size() : 0));
    std::vector<BYTE> one(sectorSize);
    for (DWORD x = 0; x < n; ++x) {
        const bool ok = reader.ReadBinSectors(one.data(), x, 1, bytes);
        if (whole)
            Check(ok && memcmp(one.data(), all.data() + (size_t)x * sectorSize, sectorSize) == 0);
        ULONGLONG source = 0;
        Check(reader.ImageToSource(x, source));
    }
    // The last sector and one past it.
    reader.ReadBinSectors(one.data(), total - 1, 1, bytes);
    Check(!reader.ReadBinSectors(one.data(), total, 1, bytes));
    return 0;
}
