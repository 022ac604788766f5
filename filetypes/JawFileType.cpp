/*
 * Leaves the header test to the shared word-processor helper; a null size is allowed and still
 * gives a match.
 */
#include "filetypes/JawFileType.h"

#include "filetypes/WordProcessorHeads.h"

const char* CJawFileType::GetExtension()
{
    return ".JAW";
}

int CJawFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!(IsPlainWordProcessorHeader(header, 0x00020000, 1)))
        return 0;
    if (size)
        *size = 0;
    return 1;
}
