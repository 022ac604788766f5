/*
 * Same helper as .JAW, but for version 3 (0x00030000); the last argument 1 separates it from .JUW,
 * which passes 0.
 */
#include "filetypes/JbwFileType.h"

#include "filetypes/WordProcessorHeads.h"

const char* CJbwFileType::GetExtension()
{
    return ".JBW";
}

int CJbwFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!(IsPlainWordProcessorHeader(header, 0x00030000, 1)))
        return 0;
    if (size)
        *size = 0;
    return 1;
}
