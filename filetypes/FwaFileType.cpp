/*
 * Recognises a compound document stored 512 bytes behind an eight-byte tag and estimates its
 * length from counts in the inner header.
 */
#include "filetypes/FwaFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/Ole2Probe.h"
#include <cstring>

const char* CFwaFileType::GetExtension()
{
    return ".FWA";
}

int CFwaFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int, char*)
{
    if (!header || memcmp(header, "MRNDBFMT", 8) != 0)
        return 0;
    CEntryReader local;
    CEntryReader* content = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!content)
        return 0;
    BYTE inner[512] = {};
    content->ReadAt(inner, 512, sizeof inner);
    CloseIfOwn(local, reader);
    if (!IsOle2Header(inner))
        return 0;
    if (size) {
        // One 512-byte allocation sector maps 128 sectors of 512 bytes, hence 65536 bytes; 1024
        // adds the outer and inner headers. Two such sectors give 132096.
        ULONGLONG length = ((ULONGLONG)ReadLe32At(inner + 0x2C) + ReadLe32At(inner + 0x48)) * 65536 + 1024;
        *size = length > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)length;
    }
    return 1;
}
