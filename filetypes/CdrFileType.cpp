/*
 * Hands the match to the shared RIFF helper MatchRiffForm, asking for the form "CDR".
 */
#include "filetypes/CdrFileType.h"

#include "filetypes/MediaBytes.h"

const char* CCdrFileType::GetExtension()
{
    return ".CDR";
}

int CCdrFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    return MatchRiffForm(header, size, "CDR", true);
}
