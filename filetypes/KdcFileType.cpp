/*
 * Takes the length straight from the header, so a match needs no access to the reader.
 */
#include "filetypes/KdcFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/RawMeasures.h"
#include "filetypes/TiffCheck.h"

#include <cstring>

const char* CKdcFileType::GetExtension()
{
    return ".KDC";
}

int CKdcFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    static const BYTE kHead[4] = { 0x01, 0x25, 0x00, 0x00 };
    if (!header || !size || memcmp(header, kHead, 4) != 0)
        return 0;
    // Eight bytes are joined, high byte first: 00 00 00 00 00 01 00 00 gives 65536. Values from 5
    // MiB up are refused, so the cast to DWORD loses nothing.
    ULONGLONG value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | header[4 + i];
    if (value >= 5242880)
        return 0;
    *size = (DWORD)value;
    return 1;
}
