#include "platform/win32/ExportText.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/MbcsLead.h"
#include "platform/win32/UserDefinedCodes.h"

#include <cstdint>
#include <cstring>

namespace {
// Whether a byte of the text is 0xF0 or above, eight bytes at a time.
bool HasByteF0OrAbove(std::string_view text)
{
    const uint64_t high = 0xF0F0F0F0F0F0F0F0ull, ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        // A byte of y is 0 where the byte of x had all four high bits set.
        uint64_t y = (x & high) ^ high;
        if ((y - ones) & ~y & tops)
            return true;
    }
    for (; i < text.size(); ++i)
        if ((BYTE)text[i] >= 0xF0)
            return true;
    return false;
}
}

bool HasRunLocalCodes(std::string_view text)
{
    // Every code has a lead byte 0xF0-0xF9: text without such a byte has none.
    if (!HasByteF0OrAbove(text))
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        BYTE c = (BYTE)text[i];
        if (!IsCp932LeadByte(c))
            continue;
        if (i + 1 >= text.size())
            break;
        int index = UserDefinedCodeIndex(c, (BYTE)text[i + 1]);
        ++i;
        if (index < 0)
            continue;
        uint32_t character = UserDefinedCharacterAt(index);
        if (character != 0 && character != 0xE000u + (uint32_t)index)
            return true;
    }
    return false;
}

std::string ExportText(std::string_view text, bool* utf8)
{
    bool needs = HasRunLocalCodes(text);
    if (utf8)
        *utf8 = needs;
    return needs ? AnsiToUtf8(text) : std::string(text);
}

size_t WholeCharacterLength(std::string_view text)
{
    // A byte that is no lead byte ends a character; of the lead bytes after
    // the last such byte, an odd count leaves the final one alone.
    size_t leads = 0;
    while (leads < text.size() && IsCp932LeadByte((BYTE)text[text.size() - 1 - leads]))
        ++leads;
    return leads % 2 ? text.size() - 1 : text.size();
}
