#include "core/MediumName.h"

#include "platform/win32/CodePage.h"

namespace {
bool IsValidIn(UINT codePage, std::string_view bytes)
{
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), (int)bytes.size(), nullptr, 0) > 0;
}
}

std::string DecodeMediumName(std::string_view bytes, bool windows1252)
{
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && (unsigned char)c < 0x80;
    if (ascii || IsValidIn(932, bytes))
        return std::string(bytes);
    if (IsValidIn(CP_UTF8, bytes))
        return Utf8ToAnsi(bytes);
    if (windows1252 && IsValidIn(1252, bytes))
        return WideToAnsiString(AnsiToWide(bytes, 1252));
    return std::string(bytes);
}
