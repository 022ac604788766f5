// Any bytes read as the ZIP records other than local headers: at every
// central header, signature record and end record signature, the reader
// for it. A record read whole must end inside the input, where its fixed
// part and its variable parts say.
#include "archives/ZipRecords.h"
#include "core/MemoryBuffer.h"
#include "engine/StreamIO.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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
    CStreamIO stream;
    stream.OverMemory(&memory);
    for (size_t at = 0; at + 4 <= size; ++at) {
        if (data[at] != 'P' || data[at + 1] != 'K')
            continue;
        stream.Seek((LONGLONG)at, 0);
        if (data[at + 2] == 1 && data[at + 3] == 2) {
            CZipCentralHeader h;
            if (ReadZipCentralHeader(&stream, h))
                Check((size_t)stream.Tell() == at + 46 + h.m_name.size() + h.m_extra.size() + h.m_comment.size() &&
                      h.m_name.size() == h.m_nameLength && h.m_comment.size() == h.m_commentLength &&
                      (size_t)stream.Tell() <= size);
        } else if (data[at + 2] == 5 && data[at + 3] == 5) {
            CZipDigitalSignature s;
            if (ReadZipDigitalSignature(&stream, s))
                Check((size_t)stream.Tell() == at + 6 + s.m_length && (size_t)stream.Tell() <= size);
        } else if (data[at + 2] == 5 && data[at + 3] == 6) {
            CZipEndRecord e;
            if (ReadZipEndRecord(&stream, e))
                Check((size_t)stream.Tell() == at + 22 + e.m_commentLength && (size_t)stream.Tell() <= size);
        }
    }
    return 0;
}
