/*
 * Knows the cache index by its opening text alone; sizeof minus 1 leaves out the NUL, so whatever
 * version digits follow are accepted.
 */
#include "filetypes/IndexDatFileType.h"

#include <cstring>

const char* CIndexDatFileType::GetExtension()
{
    return "INDEX.DAT";
}

int CIndexDatFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header,
                             DWORD* size, int, char*)
{
    static const char kSignature[] = "Client UrlCache MMF Ver";
    if (!header || !size || memcmp(header, kSignature, sizeof kSignature - 1) != 0)
        return 0;
    *size = 0;
    return 1;
}
