/*
 * Differs from the .JHD recogniser only in the entry name and the name pattern; the helper's
 * result is returned unchanged.
 */
#include "filetypes/JlbFileType.h"

#include "filetypes/WordProcessorHeads.h"

const char* CJlbFileType::GetExtension()
{
    return ".JLB";
}

int CJlbFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int, char* name)
{
    return MatchFirstDirectoryEntry(doc, reader, sectorLow, sectorHigh, header, "Hint", size, name, "%s.jlb");
}
