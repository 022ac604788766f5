// Any bytes as raw deflate data: the engine decodes them in requests of a
// size taken from the first byte, with the output capped at 16 MiB; it
// must end with a result code, hand out no more than it counts, and never
// report an input position past the end.
#include "engine/InflateReader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
const size_t kMaxOutput = 16u << 20;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // First byte: request size and window; the rest is the deflate data.
    static const LONG requests[] = {1, 7, 1000, 4096, 65536, 300000, 13, 32768};
    LONG request = requests[data[0] & 7];
    InflateReader reader;
    reader.SetResultMode(data[0] & 8 ? 0 : 1);
    if (!reader.OpenMemory(data + 1, size - 1))
        return 0;
    std::vector<BYTE> out((size_t)request);
    size_t total = 0;
    for (;;) {
        DWORD before = reader.GetTotalOut();
        int r = reader.Inflate(data[0] & 16 ? nullptr : out.data(), request);
        DWORD got = reader.GetTotalOut() - before;
        Check(got <= (DWORD)request);
        total += got;
        Check(reader.TellSource() <= size - 1);
        if (r != 0 || total >= kMaxOutput)
            break;
    }
    // A finished engine stays finished.
    if (total < kMaxOutput) {
        BYTE b;
        Check(reader.Inflate(&b, 1) != 0);
    }
    return 0;
}
