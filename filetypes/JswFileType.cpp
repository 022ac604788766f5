/*
 * Asks the shared helper for version 1 and passes -1, where the version 2 and 3 types pass 0 or 1.
 */
#include "filetypes/JswFileType.h"

#include "filetypes/WordProcessorHeads.h"

const char* CJswFileType::GetExtension()
{
    return ".JSW";
}

int CJswFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!IsPlainWordProcessorHeader(header, 0x00010000, -1))
        return 0;
    if (size)
        *size = 0;
    return 1;
}
