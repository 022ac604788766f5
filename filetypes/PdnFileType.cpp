/*
 * Leaves the work to the shared directory check, passing "Contents" as the entry name and "%s.pdn"
 * as the name pattern.
 */
#include "filetypes/PdnFileType.h"

#include "filetypes/WordProcessorHeads.h"

const char* CPdnFileType::GetExtension()
{
    return ".PDN";
}

int CPdnFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int, char* name)
{
    return MatchFirstDirectoryEntry(doc, reader, sectorLow, sectorHigh, header, "Contents", size, name, "%s.pdn");
}
