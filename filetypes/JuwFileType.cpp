/*
 * Version 3 counterpart of .JBW, with the last argument 0 instead of 1. A null size does not
 * prevent a match.
 */
#include "filetypes/JuwFileType.h"

#include "filetypes/WordProcessorHeads.h"

const char* CJuwFileType::GetExtension()
{
    return ".JUW";
}

int CJuwFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!(IsPlainWordProcessorHeader(header, 0x00030000, 0)))
        return 0;
    if (size)
        *size = 0;
    return 1;
}
