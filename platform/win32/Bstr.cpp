#include "platform/win32/Bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

BSTR SysAllocStringLen(const WCHAR* text, UINT length)
{
    // The byte length must fit the 32-bit prefix.
    if (length > (UINT32_MAX - sizeof(uint32_t) - sizeof(WCHAR)) / sizeof(WCHAR))
        return nullptr;
    const size_t bytes = size_t(length) * sizeof(WCHAR);
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(WCHAR)));
    if (!block)
        return nullptr;
    const uint32_t prefix = uint32_t(bytes);
    std::memcpy(block, &prefix, sizeof prefix);
    BSTR text16 = reinterpret_cast<BSTR>(block + sizeof(uint32_t));
    if (text)
        std::memcpy(text16, text, bytes);
    else
        std::memset(text16, 0, bytes);
    text16[length] = 0;
    return text16;
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t));
}

UINT SysStringLen(BSTR text)
{
    if (!text)
        return 0;
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t), sizeof prefix);
    return prefix / sizeof(WCHAR);
}
