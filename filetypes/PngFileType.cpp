#include "filetypes/PngFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MediaBytes.h"
#include "filetypes/StructureBytes.h"

#include <vector>

namespace {
const BYTE kSignature[16] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,
                             0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52};
const BYTE kIend[8] = {0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
const ULONGLONG kSearchLimit = 0x1400000;
}

const char* CPngFileType::GetExtension()
{
    return ".PNG";
}

int CPngFileType::IsApplicable(CCorvessaDoc* doc)
{
    return PictureSizesApply(doc);
}

int CPngFileType::FindIend(const BYTE* buffer, int length, bool first)
{
    if (!first && length >= (int)sizeof kSignature && memcmp(buffer, kSignature, sizeof kSignature) == 0)
        return 0;
    const int half = length / 2;
    for (int i = 0; i < half;) {
        const BYTE* hit = (const BYTE*)memchr(buffer + i, kIend[0], (size_t)(half - i));
        if (!hit)
            break;
        i = (int)(hit - buffer);
        if (i + (int)sizeof kIend <= length && memcmp(hit, kIend, sizeof kIend) == 0)
            return i + 8;
        ++i;
    }
    return -1;
}

DWORD CPngFileType::EstimateSize(const BYTE* header)
{
    ULONGLONG pixels = (ULONGLONG)MediaBe32(header + 16) * MediaBe32(header + 20);
    BYTE colourType = header[25];
    ULONGLONG n = colourType == 2 || colourType == 6 ? pixels * 3 : pixels;
    ULONGLONG size = n > kSearchLimit ? pixels * 2 : n + 1024;
    if (size <= 2048)
        size += 512;
    return StatedSize(size, 0);
}

int CPngFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char*)
{
    if (!header || !size || memcmp(header, kSignature, sizeof kSignature) != 0)
        return 0;
    *size = 0;
    if (!measure || !IsApplicable(doc))
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (r) {
        const DWORD s = MediaSectorBytes(doc);
        std::vector<BYTE> buffer(2 * (size_t)s, 0);
        CStructureBytes bytes(r);
        bytes.Seek(0);
        if (bytes.Read(buffer.data(), s) > 0) {
            ULONGLONG covered = 0;
            bool first = true;
            for (ULONGLONG read = s; read < kSearchLimit; read += s) {
                memset(&buffer[s], 0, s);
                if (bytes.Read(&buffer[s], s) == 0)
                    break;
                int at = FindIend(buffer.data(), (int)buffer.size(), first);
                first = false;
                if (at == 0) {
                    CloseIfOwn(local, reader);
                    return 0;
                }
                if (at > 0) {
                    CloseIfOwn(local, reader);
                    *size = StatedSize(covered + (ULONGLONG)at, 0);
                    return 1;
                }
                covered += s;
                memcpy(buffer.data(), &buffer[s], s);
            }
        }
        CloseIfOwn(local, reader);
    }
    *size = EstimateSize(header);
    return 1;
}
