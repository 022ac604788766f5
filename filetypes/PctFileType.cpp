/*
 * Recognises the picture by its header alone, while a separate check reads the sector behind the
 * first 512 bytes. Match never opens the entry and does not call that check or the zero-block
 * test.
 */
#include "filetypes/PctFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MediaBytes.h"

#include <vector>

namespace {
const BYTE kVersion2[6] = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00};
}

const char* CPctFileType::GetExtension()
{
    return ".PCT";
}

bool CPctFileType::IsZeroBlock(const BYTE* buffer)
{
    for (int i = 0; i < 512; ++i)
        if (buffer[i])
            return false;
    return true;
}

int CPctFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || !BytesAre(header, "PICT"))
        return 0;
    for (int i = 4; i < 32; ++i)
        if (header[i])
            return 0;
    *size = 0;
    return 1;
}

int CPctFileType::CheckPictVersion2(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                                    DWORD* size)
{
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    std::vector<BYTE> sector(MediaSectorBytes(doc), 0);
    size_t got = r->ReadAt(sector.data(), 512, sector.size());
    // Closed before the result is judged, so both ways out leave no reader of our own open.
    CloseIfOwn(local, reader);
    // The six opcode bytes end at byte 15, so a read of fewer than 16 bytes cannot prove them.
    if (got < 16 || memcmp(&sector[10], kVersion2, sizeof kVersion2) != 0)
        return 0;
    if (size)
        *size = 0;
    return 1;
}
