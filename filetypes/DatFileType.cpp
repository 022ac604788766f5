#include "filetypes/DatFileType.h"

#include "filetypes/MediaBytes.h"

const char* CDatFileType::GetExtension()
{
    return ".DAT";
}

int CDatFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    return MatchRiffForm(header, size, "CDXA", true);
}
