// Any bytes as a gzip file: the listing decodes every member, the member is
// read through its entry stream (output capped) and again after a seek
// back, a TAR archive inside is listed; the carving probe runs on the same
// bytes; a reader that learns the size on reading reads the member too.
// Nothing may fault, hang or hand out more than the member's size, and a
// size learnt by reading to the end is the one the listing gave.
#include "archives/ArchiveEntry.h"
#include "archives/GzipArchive.h"
#include "archives/TarArchive.h"
#include "core/MemoryBuffer.h"
#include "engine/InflateReader.h"
#include "engine/StreamIO.h"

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
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int measure = 0; measure < 2; ++measure) {
        InflateReader probe;
        if (!probe.OpenMemory(data, size))
            return 0;
        char name[100] = {0};
        ULONGLONG length = 0;
        ProbeGzipInflater(probe, name, sizeof name, &length, 1048576, measure);
        Check(strlen(name) < sizeof name);
    }
    CMemoryBuffer memory;
    if (size && memory.Write(data, size) != size)
        return 0;
    memory.Seek(0, 0);
    CStreamIO stream;
    stream.OverMemory(&memory);
    CGzipArchive reader;
    reader.AttachStream(&stream);
    reader.BuildEntryList();
    if (reader.GetEntryCount() != 1)
        return 0;
    CArchiveEntry* entry = reader.GetEntry(0);
    CStreamIO* member = reader.OpenEntryStream(entry);
    if (!member)
        return 0;
    std::vector<char> buffer(65536);
    unsigned long long total = 0;
    for (;;) {
        DWORD got = member->Read(buffer.data(), (DWORD)buffer.size());
        if (!got)
            break;
        total += got;
        Check(total <= entry->m_size);
        if (total >= (8u << 20))
            break;
    }
    member->Seek(0, 0);
    member->Read(buffer.data(), 100);
    if (entry->m_displayKind == 57) {
        member->Seek(0, 0);
        CTarArchive tar;
        tar.AttachStream(member);
        tar.BuildEntryList();
        tar.AttachStream(nullptr);
    }
    member->Delete(1);

    CGzipArchive learning;
    learning.AttachStream(&stream);
    learning.SetSizesLearntOnRead(true);
    learning.BuildEntryList();
    CArchiveEntry* learnt = learning.GetEntry(0);
    Check(learnt && learnt->m_size == kEntrySizeUnknown);
    if (CStreamIO* again = learning.OpenEntryStream(learnt)) {
        unsigned long long read = 0;
        for (;;) {
            DWORD got = again->Read(buffer.data(), (DWORD)buffer.size());
            if (!got)
                break;
            read += got;
            Check(learnt->m_size == kEntrySizeUnknown || read <= learnt->m_size);
            if (read >= (8u << 20))
                break;
        }
        if (read < (8u << 20)) {
            Check(learnt->m_size == entry->m_size);
            Check(read == total || total >= (8u << 20));
        }
        again->Delete(1);
    }
    learning.AttachStream(nullptr);
    return 0;
}
