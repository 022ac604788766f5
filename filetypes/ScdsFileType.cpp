/*
 * Matches on four leading bytes and opens the content only when asked to measure.
 */
#include "filetypes/ScdsFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include <cstring>

const char* CScdsFileType::GetExtension()
{
    return ".scds";
}

int CScdsFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                         const BYTE* header, DWORD* size, int measure, char*)
{
    if (!header || memcmp(header, "SCDS", 4) != 0)
        return 0;
    if (size)
        *size = 0;
    if (!measure)
        return 1;
    CEntryReader local;
    CEntryReader* content = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    // When measuring, content that cannot be opened turns the match into a refusal, with size
    // already 0.
    if (!content)
        return 0;
    ULONGLONG end = FindZeroPaddedEnd(content, 0, 4);
    CloseIfOwn(local, reader);
    // Ends beyond 32 bits are capped at 0xFFFFFFFF.
    if (size)
        *size = end > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)end;
    return 1;
}
