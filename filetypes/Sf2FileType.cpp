/*
 * Hands the header and the form text sfbk to MatchRiffForm and returns its answer.
 */
#include "filetypes/Sf2FileType.h"

#include "filetypes/MediaBytes.h"

const char* CSf2FileType::GetExtension()
{
    return ".SF2";
}

int CSf2FileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    return MatchRiffForm(header, size, "sfbk", true);
}
