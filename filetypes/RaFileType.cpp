#include "filetypes/RaFileType.h"

#include "filetypes/MediaBytes.h"

const char* CRaFileType::GetExtension()
{
    return ".RA";
}

int CRaFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !BytesAre(header, ".ra\xFD"))
        return 0;
    *size = 0;
    return 1;
}
