/*
 * Checks two marks in the header, fills the date that GetDate later hands out, and computes the
 * length from fields in the first 1,024 bytes of the entry.
 */
#include "filetypes/MrwFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/RawMeasures.h"
#include "filetypes/TiffCheck.h"

#include <cstring>

const char* CMrwFileType::GetExtension()
{
    return ".MRW";
}

int CMrwFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
    DWORD* size, int, char*)
{
    if (!header || !size || memcmp(header + 1, "MRM", 3) != 0 || memcmp(header + 9, "PRD", 3) != 0) {
        if (size)
            *size = 0;
        return 0;
    }
    ParseRawDate((const char*)header + 228, FILETYPE_HEADER_BYTES - 228, &m_foundDate);
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    // An entry that can't be opened still matches on its header alone, with a flat size in place
    // of the computed one.
    if (!r) {
        *size = 15728640;
        return 1;
    }
    BYTE head[1024] = {};
    r->ReadAt(head, 0, sizeof head);
    CloseIfOwn(local, reader);
    DWORD block = (DWORD)head[4] << 24 | (DWORD)head[5] << 16 | (DWORD)head[6] << 8 | head[7];
    LONGLONG rows = (SHORT)(head[24] << 8 | head[25]);
    LONGLONG columns = (SHORT)(head[26] << 8 | head[27]);
    // Eight bytes precede the block, and each sensor position takes two: block 100 with 20 columns
    // and 10 rows gives 100 + 8 + 400 = 508.
    LONGLONG value = (LONGLONG)block + 8 + columns * rows * 2;
    *size = value < 0 || value > 0xFFFFFFFFll ? 0 : (DWORD)value;
    return 1;
}

int CMrwFileType::GetDate(SYSTEMTIME* out)
{
    if (out)
        *out = m_foundDate;
    return 1;
}
