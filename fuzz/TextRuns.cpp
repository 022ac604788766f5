// Fuzz target: text runs by code page and the printable and ASCII byte
// runs over arbitrary bytes. The first byte chooses the code page and the
// three Korean classes, the second the minimum run; counting must equal
// buffer mode, and nothing may be written past the counted size.
#include "core/MemoryStream.h"
#include "core/TextRuns.h"
#include "sectortools/ByteRuns.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const LONG kCodePages[] = {932, 936, 949, 950, 1252};
const BYTE kGuard = 0xA5;

void Check(bool ok)
{
    if (!ok)
        abort();
}

template <typename Run>
void CountThenFill(const uint8_t* data, size_t size, Run run)
{
    CMemoryStream counting(size);
    Check(counting.Open());
    counting.Fill(data, size);
    const int count = run(counting, nullptr, 1);
    Check(count >= 0);
    std::vector<BYTE> buffer((size_t)count + 16, kGuard);
    CMemoryStream filling(size);
    Check(filling.Open());
    filling.Fill(data, size);
    Check(run(filling, (char*)buffer.data(), 0) == count);
    for (size_t i = (size_t)count; i < buffer.size(); ++i)
        Check(buffer[i] == kGuard);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    TextRunOptions options;
    options.codePage = kCodePages[data[0] % 5];
    options.acceptHangul = (data[0] >> 3) & 1;
    options.acceptHanja = (data[0] >> 4) & 1;
    options.acceptJamo = (data[0] >> 5) & 1;
    const int minRun = data[1] % 10;
    data += 2;
    size -= 2;
    CountThenFill(data, size, [&](ByteStream& s, char* buffer, int countOnly) {
        return ExtractTextRuns(&s, buffer, nullptr, countOnly, minRun, options);
    });
    for (ByteRunKind kind : {BYTE_RUNS_PRINTABLE, BYTE_RUNS_ASCII})
        CountThenFill(data, size, [&](ByteStream& s, char* buffer, int countOnly) {
            return CollectByteRuns(s, buffer, countOnly, minRun, kind);
        });
    return 0;
}
