// Any bytes as dropped "Cluster Value" data: the value is read only from a
// block of 4 bytes or more, and then it is the block's first 4 bytes,
// little endian; nothing may fault or read past the block.
#include "sectortools/ui/ClusterValueSource.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    if (!block)
        return 0;
    if (size)
        std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    COleDataSource source;
    source.CacheGlobalData(CClusterValueSource::GetFormat(), block);
    COleDataObject dropped;
    dropped.Attach(&source);
    DWORD value = 0xDEADBEEF;
    const BOOL read = CClusterValueSource::ReadValue(&dropped, value);
    if (read != (size >= 4))
        std::abort();
    if (read && value != (DWORD)(data[0] | data[1] << 8 | data[2] << 16 | (DWORD)data[3] << 24))
        std::abort();
    return 0;
}
