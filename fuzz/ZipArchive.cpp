// Any bytes as a ZIP archive: its central directory or the header search
// lists it, every member is read through its entry stream (output capped),
// read again after a seek back, and a member that is itself a ZIP is listed
// in turn. Nothing may fault, hang or hand out more than the member's size.
#include "archives/ArchiveEntry.h"
#include "archives/ZipArchive.h"
#include "core/MemoryBuffer.h"
#include "engine/StreamIO.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
const unsigned long long kMaxOutput = 8u << 20;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void Walk(CStreamIO* stream, int depth, unsigned long long& budget)
{
    CZipArchive reader;
    reader.AttachStream(stream);
    reader.BuildEntryList();
    std::vector<char> buffer(65536);
    for (int i = 0; i < reader.GetEntryCount() && i < 64 && budget > 0; ++i) {
        CArchiveEntry* entry = reader.GetEntry(i);
        Check(entry->m_dataOffset <= (unsigned long long)stream->GetLength());
        CStreamIO* member = reader.OpenEntryStream(entry);
        if (!member)
            continue;
        unsigned long long total = 0;
        char magic[4] = {0};
        for (;;) {
            DWORD got = member->Read(buffer.data(), (DWORD)buffer.size());
            if (!got)
                break;
            if (total == 0 && got >= 4)
                std::copy(buffer.data(), buffer.data() + 4, magic);
            total += got;
            Check(total <= entry->m_size);
            if (total >= budget)
                break;
        }
        budget -= std::min(budget, total);
        member->Seek(0, 0);
        member->Read(buffer.data(), 100);
        if (depth < 2 && magic[0] == 'P' && magic[1] == 'K' && magic[2] == 3 && magic[3] == 4) {
            member->Seek(0, 0);
            Walk(member, depth + 1, budget);
        }
        member->Delete(1);
    }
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
    unsigned long long budget = kMaxOutput;
    Walk(&stream, 0, budget);
    return 0;
}
