#include "filetypes/MelFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MediaBytes.h"
#include "filetypes/StructureBytes.h"

#include <vector>

const char* CMelFileType::GetExtension()
{
    return ".MEL";
}

namespace {
bool IsMelodyText(BYTE b)
{
    return (b >= 32 && b <= 127) || b == 8 || b == 9 || b == 10 || b == 13;
}
}

int CMelFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || !BytesAre(header, "<MEL=0,"))
        return 0;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    const DWORD s = MediaSectorBytes(doc);
    std::vector<BYTE> buffer(s);
    CStructureBytes bytes(r);
    bytes.Seek(0);
    ULONGLONG total = 0;
    for (int reads = 1;; ++reads) {
        size_t n = bytes.Read(buffer.data(), s);
        if (n == 0)
            break;
        size_t g = 0;
        while (g < n && IsMelodyText(buffer[g]))
            ++g;
        total += g;
        if (g != n && reads >= 2)
            break;
    }
    CloseIfOwn(local, reader);
    *size = StatedSize(total, 0);
    return 1;
}
