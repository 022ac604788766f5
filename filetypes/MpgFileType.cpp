#include "filetypes/MpgFileType.h"

#include "filetypes/ContentTests.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MediaBytes.h"
#include "filetypes/StructureBytes.h"

namespace {
const DWORD kPackHeader = 0x000001BA;

// A system header or one of the packets that the walk steps over.
bool IsPacketCode(DWORD code)
{
    return (code >= 0x000001BB && code <= 0x000001C0) || code == 0x000001E0 || code == 0x000001F0;
}
}

const char* CMpgFileType::GetExtension()
{
    return ".MPG";
}

const char* const* CMpgFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".MPG", ".MPEG", ".DAT", nullptr};
    return kExtensions;
}

bool CMpgFileType::IsMpegStartCode(const BYTE* bytes)
{
    return bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] >= 0xB0 && bytes[3] <= 0xBF;
}

DWORD CMpgFileType::WalkProgramStream(CStructureBytes& bytes)
{
    ULONGLONG position = 0;
    for (;;) {
        BYTE head[14] = {};
        bytes.ReadAt(head, position, sizeof head);
        DWORD code = MediaBe32(head);
        DWORD length;
        if (code == kPackHeader)
            length = 14 + (head[13] & 7);
        else if (IsPacketCode(code))
            length = MediaBe16(head + 4) + 6;
        else
            break;
        position += length;
        if (position > 0xFFFFFFFFull)
            return 0;
    }
    return (DWORD)position;
}

int CMpgFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size)
        return 0;
    *size = 0;
    if (!IsMpegStartCode(header))
        return 0;
    if (header[4] >= 0x40 && header[4] <= 0x7F) {
        DWORD c = 14 + (header[13] & 7);
        if (c >= 21 || !IsPacketCode(MediaBe32(header + c)))
            return 0;
        CEntryReader local;
        CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
        if (r) {
            CStructureBytes bytes(r);
            *size = WalkProgramStream(bytes);
            CloseIfOwn(local, reader);
        }
        return 1;
    }
    return IsMpegStartCode(header + 12) ? 1 : 0;
}

int CMpgFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                  int count, DWORD*, int)
{
    return WalkContentClusters(this, doc, reader, record, first, count, IsCompressedLooking, 1);
}
