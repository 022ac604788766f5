#include "filetypes/AmcFileType.h"

#include "filetypes/MediaBytes.h"

const char* CAmcFileType::GetExtension()
{
    return ".AMC";
}

namespace {
bool HasAmcBrands(const BYTE* header)
{
    for (int i = 0; i < 492; ++i)
        if (BytesAre(header + i, "ftyp") && BytesAre(header + i + 4, "isom") && BytesAre(header + i + 12, "mp41"))
            return true;
    return false;
}
}

int CAmcFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || !HasAmcBrands(header))
        return 0;
    *size = 0;
    return 1;
}
