#include "platform/win32/ExportText.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/MbcsLead.h"
#include "platform/win32/UserDefinedCodes.h"

bool HasRunLocalCodes(std::string_view text)
{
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
    size_t i = 0;
    while (i < text.size()) {
        if (!IsCp932LeadByte((BYTE)text[i])) {
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            return i;
        i += 2;
    }
    return text.size();
}
