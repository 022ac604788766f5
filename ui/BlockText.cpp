#include "ui/BlockText.h"

#include "core/TextSniff.h"

#include <string>

namespace {

uint32_t Word(const BYTE* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

int IsBlockTextFile(const BYTE* header)
{
    return header && IsPaddedHeaderBlock(header) ? 1 : 0;
}

UINT GetBlockFileSize(const BYTE* header)
{
    return UINT(Word(header) * Word(header + 4));
}

CString ExtractBlockText(const BYTE* data, size_t length)
{
    std::string text;
    if (!data || length < 8)
        return CString();
    const uint64_t blockSize = Word(data + 4);
    if (blockSize == 0)
        return CString();
    uint64_t limit = Word(data);
    if (limit * blockSize < length)
        limit = length / blockSize;
    for (uint64_t block = 1; block < limit;) {
        const uint64_t offset = block * blockSize;
        if (offset + 8 > length)
            break;
        const uint32_t type = Word(data + offset);
        const uint64_t size = Word(data + offset + 4);
        if (offset + 8 + size > length || type > 1)
            break;
        if (type == 1) {
            text += "\r\n";
            text.append(reinterpret_cast<const char*>(data + offset + 8), size_t(size));
            text += "\r\n";
        }
        block += (size + blockSize + 7) / blockSize;
    }
    return CString(std::move(text));
}
