/*
 * Recognises ASF media by the GUID at the start of the header, then reads the entry cluster by
 * cluster in search of the file properties object, which holds the file size. A match stands even
 * when that object is not found; the size then stays 0.
 */
#include "filetypes/AsfFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MediaBytes.h"
#include "filetypes/StructureBytes.h"

#include <vector>

const char* CAsfFileType::GetExtension()
{
    return ".ASF";
}

namespace {
// {75B22630-668E-11CF-A6D9-00AA0062CE6C}
const BYTE kHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// {8CABDCA1-A947-11CF-8EE4-00C00C205365}
const BYTE kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const DWORD kSearchBytes = 131072;
}

int CAsfFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int, char*)
{
    if (!header || !size || memcmp(header, kHeaderObject, sizeof kHeaderObject) != 0)
        return 0;
    *size = 0;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    // The object is looked for cluster by cluster, wholly inside one.
    const DWORD c = MediaClusterBytes(doc);
    std::vector<BYTE> cluster(c);
    CStructureBytes bytes(r);
    bytes.Seek(0);
    for (DWORD covered = c; covered < kSearchBytes; covered += c) {
        // A short read would otherwise leave the previous cluster's bytes behind the new ones, to
        // be searched again.
        memset(cluster.data(), 0, c);
        if (bytes.Read(cluster.data(), c) == 0)
            break;
        // The size is a 64-bit little-endian value at offset 40 of the object, its high half at
        // 44, so the bound keeps i + 47 inside the buffer.
        for (DWORD i = 0; i + 48 < c; ++i)
            if (memcmp(&cluster[i], kFileProperties, sizeof kFileProperties) == 0) {
                // A length beyond 32 bits leaves the default size.
                *size = MediaLe32(&cluster[i + 44]) ? 0 : MediaLe32(&cluster[i + 40]);
                CloseIfOwn(local, reader);
                return 1;
            }
    }
    CloseIfOwn(local, reader);
    return 1;
}
