// Any bytes as a damaged ZIP archive: the repair's header search and member
// reading over them. Every member found must lie inside the input, in order.
#include "archives/ZipRepair.h"
#include "core/MemoryBuffer.h"
#include "engine/StreamIO.h"

#include <cstdint>
#include <cstdlib>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemoryBuffer memory;
    if (size && memory.Write(data, size) != size)
        return 0;
    memory.Seek(0, 0);
    CStreamIO stream;
    stream.OverMemory(&memory);
    CZipRepair repair;
    Check(repair.ScanEntries(&stream));
    unsigned long long last = 0;
    bool first = true;
    for (CZipFoundEntry* f = repair.GetFirstEntry(); f; f = repair.GetNextEntry()) {
        Check(f->m_offset + f->m_length <= size);
        Check(first || f->m_offset > last);
        last = f->m_offset;
        first = false;
    }
    return 0;
}
