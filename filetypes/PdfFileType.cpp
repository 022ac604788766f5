/*
 * Accepts the mark at either offset without opening the entry, so header must hold at least 420
 * bytes.
 */
#include "filetypes/PdfFileType.h"

#include <cstring>

const char* CPdfFileType::GetExtension()
{
    return ".PDF";
}

int CPdfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || (memcmp(header, "%PDF-", 5) != 0 && memcmp(header + 415, "%PDF-", 5) != 0))
        return 0;
    if (size)
        *size = 0;
    return 1;
}
