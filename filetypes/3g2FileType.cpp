#include "filetypes/3g2FileType.h"

#include "filetypes/MediaBytes.h"

const char* C3g2FileType::GetExtension()
{
    return ".3G2";
}

int C3g2FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !BytesAre(header + 4, "ftyp3g2") || !BytesAre(header + 16, "3g2"))
        return 0;
    *size = 0;
    return 1;
}
