/*
 * Version 2 like .JAW, but with 0 as the last argument, which is all that separates the two tests.
 */
#include "filetypes/JtwFileType.h"

#include "filetypes/WordProcessorHeads.h"

const char* CJtwFileType::GetExtension()
{
    return ".JTW";
}

int CJtwFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!(IsPlainWordProcessorHeader(header, 0x00020000, 0)))
        return 0;
    if (size)
        *size = 0;
    return 1;
}
