// Any bytes as a TAR archive: the listing (long-name, pax and sparse
// records included), every member read to its end (output capped), and the
// carving walk over the same bytes. Nothing may fault or hang; the walk's
// length never passes the data.
#include "archives/ArchiveEntry.h"
#include "archives/TarArchive.h"
#include "archives/TarHeader.h"
#include "core/MemoryBuffer.h"
#include "engine/StreamIO.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

class MemorySource : public ITarByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    size_t ReadAt(ULONGLONG offset, void* buffer, size_t count) override
    {
        if (offset >= m_size)
            return 0;
        size_t n = count < m_size - offset ? count : (size_t)(m_size - offset);
        memcpy(buffer, m_data + offset, n);
        return n;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemorySource source(data, size);
    ULONGLONG length = 0;
    if (WalkTarSource(source, length, nullptr, nullptr))
        Check(length <= size);
    if (size >= 512) {
        IsTarHeaderBlock(data);
        IsValidTarHeader(data);
        char shortName[1024];
        std::string path((const char*)data, strnlen((const char*)data, 100));
        MakeShortPathName(path.c_str(), shortName);
    }
    CMemoryBuffer memory;
    if (size && memory.Write(data, size) != size)
        return 0;
    memory.Seek(0, 0);
    CStreamIO stream;
    stream.OverMemory(&memory);
    CTarArchive reader;
    reader.AttachStream(&stream);
    reader.BuildEntryList();
    std::vector<BYTE> buffer(65536);
    unsigned long long budget = 8u << 20;
    for (int i = 0; i < reader.GetEntryCount() && i < 256 && budget; ++i) {
        CArchiveEntry* entry = reader.GetEntry(i);
        if (!reader.OpenEntry(entry))
            continue;
        unsigned long long total = 0;
        for (;;) {
            int got = reader.ReadEntry(buffer.data(), (int)buffer.size());
            if (got <= 0)
                break;
            total += (unsigned)got;
            Check(total <= entry->m_size);
            if (total >= budget)
                break;
        }
        budget -= total < budget ? total : budget;
        reader.CloseEntry();
    }
    return 0;
}
