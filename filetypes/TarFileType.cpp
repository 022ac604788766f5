#include "filetypes/TarFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/ArchiveProbes.h"
#include "filetypes/FileTypeMeasures.h"

#include <cctype>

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

const char* CTarFileType::GetExtension()
{
    return ".TAR";
}

int CTarFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char*)
{
    IArchiveProbes* probes = GetArchiveProbes();
    if (!header || !size || !probes || !probes->TarHeaderChecksumOk(header, ReadTarChecksumText(header)))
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
