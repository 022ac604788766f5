/*
 * Hands the header and the form text RMIDdata to MatchRiffForm and returns its answer.
 */
#include "filetypes/RmiFileType.h"

#include "filetypes/MediaBytes.h"

const char* CRmiFileType::GetExtension()
{
    return ".RMI";
}

int CRmiFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    return MatchRiffForm(header, size, "RMIDdata", false);
}
