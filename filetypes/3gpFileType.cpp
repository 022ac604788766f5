#include "filetypes/3gpFileType.h"

#include "filetypes/MediaBytes.h"

const char* C3gpFileType::GetExtension()
{
    return ".3GP";
}

int C3gpFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !BytesAre(header + 4, "ftyp3gp") || !BytesAre(header + 16, "3gp"))
        return 0;
    *size = 0;
    return 1;
}
