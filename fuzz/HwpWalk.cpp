// The HWP 2.x/3.x walk over a document in memory, raw or deflated (the
// input's document information says which): a result of 0 to 3, offsets
// within the input, a title that fits its buffer.
#include "doctext/HwpReader.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    HwpReader hwp;
    static const BYTE empty = 0;
    hwp.OpenMemory(size ? data : &empty, size);
    char name[HWP_NAME_SIZE + 1];
    name[HWP_NAME_SIZE] = 0x5A;
    int result = hwp.LoadWithName(0, name);
    if (result < 0 || result > 3 || name[HWP_NAME_SIZE] != 0x5A || strlen(name) >= HWP_NAME_SIZE)
        std::abort();
    if (hwp.m_endOffset > size || hwp.m_ext1Offset > size + 4 || hwp.m_ext2Offset > size + 4)
        std::abort();
    if (result == 0 && hwp.m_endOffset == 0)
        std::abort();
    return 0;
}
