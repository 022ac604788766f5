/*
 * Decides from the header alone; the eight binary bytes are compared first, so the text search
 * runs only behind them.
 */
#include "filetypes/EpsFileType.h"

#include "filetypes/MediaBytes.h"

const char* CEpsFileType::GetExtension()
{
    return ".EPS";
}

int CEpsFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || memcmp(header, "\xC5\xD0\xD3\xC6\x1E\0\0\0", 8) != 0 ||
        !HeaderTextContains(header, 30, "%!PS-Adobe-3.0 EPS"))
        return 0;
    *size = 0;
    return 1;
}
