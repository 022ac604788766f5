/*
 * Hands the whole job to MatchFirstDirectoryEntry, which gets the entry name to look for and the
 * pattern for the file name.
 */
#include "filetypes/JhdFileType.h"

#include "filetypes/WordProcessorHeads.h"

const char* CJhdFileType::GetExtension()
{
    return ".JHD";
}

int CJhdFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int, char* name)
{
    return MatchFirstDirectoryEntry(doc, reader, sectorLow, sectorHigh, header, "FDMIndex", size, name, "%s.jhd");
}
