#include "filetypes/TarFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/ArchiveProbes.h"
#include "filetypes/FileTypeMeasures.h"

#include <cctype>
#include <cstring>

unsigned long ReadTarChecksumText(const BYTE* header)
{
    int i = 148;
    while (i < FILETYPE_HEADER_BYTES && isspace(header[i]))
        ++i;
    if (i < FILETYPE_HEADER_BYTES && header[i] == '+')
        ++i;
    unsigned long value = 0;
    for (; i < FILETYPE_HEADER_BYTES && header[i] >= '0' && header[i] <= '7'; ++i)
        value = value * 8 + (unsigned long)(header[i] - '0');
    return value;
}

namespace {
// An octal field as tar writes it: blanks, at least one digit, then only
// NUL or blank to the field's end.
bool IsOctalField(const BYTE* field, int width)
{
    int i = 0;
    while (i < width && field[i] == ' ')
        ++i;
    int digits = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i)
        ++digits;
    if (digits == 0)
        return false;
    for (; i < width; ++i)
        if (field[i] != 0 && field[i] != ' ')
            return false;
    return true;
}

bool HasUstarMagic(const BYTE* header)
{
    return memcmp(header + 257, "ustar", 5) == 0 && (header[262] == 0 || header[262] == ' ');
}

// The old layout: a printable name, octal mode, owner, size and time, a
// plain type flag, and nothing after the link name.
bool HasV7Layout(const BYTE* header)
{
    if (header[0] == 0)
        return false;
    for (int i = 0; i < 100 && header[i]; ++i)
        if (header[i] < 0x20 || header[i] == 0x7F)
            return false;
    static const int kFields[][2] = {{100, 8}, {108, 8}, {116, 8}, {124, 12}, {136, 12}};
    for (const auto& field : kFields)
        if (!IsOctalField(header + field[0], field[1]))
            return false;
    if (header[156] != 0 && (header[156] < '0' || header[156] > '7'))
        return false;
    for (int i = 257; i < FILETYPE_HEADER_BYTES; ++i)
        if (header[i])
            return false;
    return true;
}
}

bool IsPlausibleTarHeader(const BYTE* header)
{
    return header && IsOctalField(header + 148, 8) && ReadTarChecksumText(header) > 0 &&
           (HasUstarMagic(header) || HasV7Layout(header));
}

const char* CTarFileType::GetExtension()
{
    return ".TAR";
}

int CTarFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char*)
{
    IArchiveProbes* probes = GetArchiveProbes();
    if (!header || !size || !probes || !IsPlausibleTarHeader(header) ||
        !probes->TarHeaderChecksumOk(header, ReadTarChecksumText(header)))
        return 0;
    *size = 0;
    if (measure) {
        CEntryReader local;
        if (!OpenEntryAt(local, doc, reader, sectorLow, sectorHigh))
            return 0;
        CloseIfOwn(local, reader);
    }
    return 1;
}
