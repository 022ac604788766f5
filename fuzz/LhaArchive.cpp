// Any bytes as an LHA archive: the header walk lists it and every member is
// read through its decoder (output capped), and the size scanner measures
// it. Nothing may fault, hang or hand out more than the member's size.
#include "archives/ArchiveEntry.h"
#include "archives/LhaArchive.h"
#include "archives/LhaDecoders.h"
#include "archives/LhaSizeScanner.h"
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
    {
        CLhaArchive reader;
        reader.AttachStream(&stream);
        reader.BuildEntryList();
        std::vector<BYTE> buffer(4096);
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
    // The bytes as the packed data of each Huffman method.
    for (int method : {4, 5, 6, 7}) {
        LhaDecoderBase* d = CreateLhaDecoder(method, &stream, 0, size, 1u << 20);
        std::vector<BYTE> buffer(4096);
        unsigned long long total = 0;
        for (int got; (got = d->Read(buffer.data(), 0, (int)buffer.size())) > 0;)
            total += (unsigned long long)got;
        Check(total <= (1u << 20));
        delete d;
    }
    if (size >= 22)
        CLhaSizeScanner::IsHeader(data);
    return 0;
}
