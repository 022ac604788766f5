/*
 * Walks the OLE2 directory once and decides from three stream flags, which all start at 0.
 */
#include "filetypes/JfwFileType.h"

#include "filetypes/Ole2Probe.h"
#include "filetypes/WordProcessorHeads.h"

const char* CJfwFileType::GetExtension()
{
    return ".JFW";
}

int CJfwFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int, char*)
{
    int summary = 0, lineMark = 0, index = 0;
    int walked = WalkIchitaroDirectory(doc, reader, sectorLow, sectorHigh, header, &summary, &lineMark, &index);
    if (walked < 0)
        return 1;
    if (!walked || !(summary && !lineMark && !index))
        return 0;
    // The OLE2 header holds the count of FAT sectors at 0x2C. Each maps 128 sectors of 512 bytes,
    // so 2 of them give 2 * 65536 + 512 = 131584, header included.
    if (size)
        *size = ReadLe32At(header + 0x2C) * 65536u + 512u;
    return 1;
}
