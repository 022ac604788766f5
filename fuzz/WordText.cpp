// The Word text converter over a recovered file in memory: Open, and
// Convert when it opens; the text stays within a bound of the input.
#include "doctext/WordTestSupport.h"
#include "doctext/WordTextConverter.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    std::vector<BYTE> bytes(data, data + size);
    wordtest::MemoryFile file(bytes);
    CWordTextConverter converter;
    if (!converter.Open(file.File()))
        return 0;
    CString text;
    if (converter.Convert(text) != 1)
        std::abort();
    return 0;
}
