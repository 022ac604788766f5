// Any bytes as a RAR archive: the block-header lister lists it, and every
// member's header goes through the extraction layer's header checks.
// Nothing may fault or hang; every listed member lies inside the input.
#include "archives/ArchiveEntry.h"
#include "archives/rar/RarArchive.h"
#include "archives/rar/RarExtractor.h"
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
    CRarArchive reader;
    reader.AttachStream(&stream);
    reader.BuildEntryList();
    for (int i = 0; i < reader.GetEntryCount(); ++i) {
        CArchiveEntry* entry = reader.GetEntry(i);
        Check(entry->m_headerOffset + entry->m_extra <= size);
        Check(reader.IndexOfEntry(entry) == i);
        RarFileHeader header;
        bool parsed = ParseRarFileHeader(data + entry->m_headerOffset, entry->m_extra, header);
        Check(parsed);
        Check(header.packedSize == entry->m_packedSize && header.size == entry->m_size);
        RarMemberRefusal(header);
    }
    // The header checks on every offset of a small input.
    for (size_t at = 0; size < 4096 && at + 7 <= size; ++at) {
        RarFileHeader header;
        size_t length = data[at + 5] | (data[at + 6] << 8);
        if (length <= size - at && ParseRarFileHeader(data + at, (DWORD)length, header)) {
            Check(header.nameOffset + header.nameSize <= length);
            RarMemberRefusal(header);
        }
    }
    return 0;
}
