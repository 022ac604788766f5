/*
 * Recognises a DXF file by its exact first 42 bytes, CR LF line ends included, and on request lets
 * CDwgLengthScanner look for its end.
 */
#include "filetypes/DxfFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/DwgLengthScanner.h"
#include "filetypes/FileTypeMeasures.h"

#include <cstring>

const char* CDxfFileType::GetExtension()
{
    return ".DXF";
}

int CDxfFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char*)
{
    static const char kHead[] = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n";
    if (!header || !size || memcmp(header, kHead, sizeof kHead - 1) != 0)
        return 0;
    *size = 0;
    if (!measure)
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    r->Seek(0);
    CDwgLengthScanner scanner;
    // An end of 0 means that no closing line was found; the file still matches, with size 0.
    ULONGLONG end = scanner.FindDxfEnd(r);
    *size = end > 0xFFFFFFFF ? 0xFFFFFFFF : (DWORD)end;
    CloseIfOwn(local, reader);
    return 1;
}
