// Any bytes as an ALZ archive: the header walk lists it and every member is
// read to its end (output capped); the bytes are also decoded as the packed
// data of an ALZ-bzip2 member. Nothing may fault, hang or hand out more than
// the member's size.
#include "archives/AlzArchive.h"
#include "archives/AlzBzip2Reader.h"
#include "archives/ArchiveEntry.h"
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
    std::vector<BYTE> buffer(32768);
    {
        CAlzArchive reader;
        reader.AttachStream(&stream);
        reader.BuildEntryList();
        for (int i = 0; i < reader.GetEntryCount() && i < 64 && budget > 0; ++i) {
            CArchiveEntry* entry = reader.GetEntry(i);
            if (!reader.OpenEntry(entry))
                continue;
            unsigned long long total = 0;
            for (;;) {
                int got = reader.ReadEntry(buffer.data(), (int)buffer.size());
                if (got <= 0)
                    break;
                total += (unsigned long long)got;
                Check(total <= entry->m_size);
                if (total >= budget)
                    break;
            }
            budget -= std::min(budget, total);
            reader.CloseEntry();
        }
        reader.AttachStream(nullptr);
    }
    CAlzBzip2Reader bzip2;
    bzip2.Start(&stream, 0, size, 4u << 20);
    unsigned long long total = 0;
    for (int got; (got = bzip2.Read(buffer.data(), (int)buffer.size())) > 0;)
        total += (unsigned long long)got;
    Check(total <= (4u << 20));
    return 0;
}
