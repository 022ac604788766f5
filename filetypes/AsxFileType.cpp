/*
 * Recognises an ASX playlist from the header bytes alone, without regard to letter case. An
 * opening tag without a closing one is no match.
 */
#include "filetypes/AsxFileType.h"

#include "filetypes/MediaBytes.h"

#include <cctype>

const char* CAsxFileType::GetExtension()
{
    return ".ASX";
}

namespace {
// Only p is lower-cased, so text must be given in lower case.
bool TextIs(const BYTE* p, const char* text)
{
    for (size_t i = 0; text[i]; ++i)
        if (tolower(p[i]) != text[i])
            return false;
    return true;
}
}

int CAsxFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || !TextIs(header, "<asx version"))
        return 0;
    // A closing tag at 100 gives size 106.
    for (int i = 0; i <= 505; ++i)
        if (TextIs(header + i, "</asx>")) {
            *size = (DWORD)i + 6;
            return 1;
        }
    return 0;
}
