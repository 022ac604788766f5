/*
 * Filters OLE2 headers by their sector counts, then reads one directory sector and looks for the
 * expected streams in it. The cheap header tests come first, so most of the work is spent only on
 * plausible candidates. The length is an upper estimate from the FAT size, not a walk of the
 * chains.
 */
#include "filetypes/Oa3FileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/Ole2Probe.h"
#include "filetypes/WordProcessorHeads.h"

const char* COa3FileType::GetExtension()
{
    return ".OA3";
}

const char* const* COa3FileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".OA3", nullptr};
    return kExtensions;
}

int COa3FileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int, char*)
{
    if (size)
        *size = 0;
    if (!IsOle2Header(header) || !IsOle2FatCountPossible(header))
        return 0;
    CEntryReader local;
    CEntryReader* content = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!content)
        return 0;
    BYTE buffer[1024] = {};
    const DWORD fatCount = ReadLe32At(header + 0x2C);
    const ULONGLONG tableSectors = (ULONGLONG)fatCount + ReadLe32At(header + 0x48);
    const DWORD dirSector = ReadLe32At(header + 0x30);
    // A 512-byte table sector holds 128 four-byte entries, so with one table sector the directory
    // must start below sector 128.
    if ((ULONGLONG)dirSector * 4 >= tableSectors * 512) {
        CloseIfOwn(local, reader);
        return 0;
    }
    const ULONGLONG limit = (tableSectors * 65536) | 512;
    const ULONGLONG dir = ((ULONGLONG)dirSector + 1) * 512;
    if (dir <= limit && content->ReadAt(buffer, dir, 512) == 0) {
        CloseIfOwn(local, reader);
        return 0;
    }
    CloseIfOwn(local, reader);
    if (!HasOasysDocumentStreams(buffer))
        return 0;
    if (size) {
        // Each FAT sector maps 128 sectors of 512 bytes, plus the header: two give 131,584.
        ULONGLONG length = (ULONGLONG)fatCount * 65536 + 512;
        *size = length > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)length;
    }
    return 1;
}
