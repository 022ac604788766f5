/*
 * Judges a message by its 512 header bytes alone, without the reader; size 0 lets the default size
 * apply.
 */
#include "filetypes/EmlFileType.h"

#include "engine/RecoveredFile.h"

const char* CEmlFileType::GetExtension()
{
    return ".EML";
}

int CEmlFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header,
                        DWORD* size, int, char*)
{
    if (!header || !size || !HasMailHeader(header, FILETYPE_HEADER_BYTES))
        return 0;
    *size = 0;
    return 1;
}
