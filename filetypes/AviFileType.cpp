/*
 * Recognises AVI video by passing its form name to the shared RIFF header test.
 */
#include "filetypes/AviFileType.h"

#include "filetypes/MediaBytes.h"

const char* CAviFileType::GetExtension()
{
    return ".AVI";
}

int CAviFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    return MatchRiffForm(header, size, "AVI ", true);
}
