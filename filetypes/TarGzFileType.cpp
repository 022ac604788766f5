#include "filetypes/TarGzFileType.h"

#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/ArchiveProbes.h"
#include "filetypes/FileTypeMeasures.h"

bool IsGzipHead(const BYTE* header)
{
    return header && header[0] == 0x1F && header[1] == 0x8B && header[2] == 0x08;
}

int ProbeGzipCandidate(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, char* name,
                       ULONGLONG* length, int tarCheck)
{
    IArchiveProbes* probes = GetArchiveProbes();
    if (!probes || !doc)
        return 0;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    r->Seek(0);
    char scratch[GZIP_NAME_BYTES];
    int result = probes->ProbeGzipMember(r, name ? name : scratch, GZIP_NAME_BYTES, length, doc->m_foundFileSize,
                                         tarCheck);
    CloseIfOwn(local, reader);
    return result;
}

const char* CTarGzFileType::GetExtension()
{
    return ".tar.gz";
}

int CTarGzFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                          const BYTE* header, DWORD* size, int measure, char* name)
{
    if (!header || !size)
        return 0;
    *size = 0;
    if (!IsGzipHead(header))
        return 0;
    if (!measure)
        return 1;
    ULONGLONG length = 0;
    int result = ProbeGzipCandidate(doc, reader, sectorLow, sectorHigh, name, &length, 1);
    if (result)
        *size = length > 0xFFFFFFFFull ? 0 : (DWORD)length;
    return result;
}

int CTarGzFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                    int count, DWORD*, int)
{
    return WalkContentClusters(this, doc, reader, record, first, count, IsCompressedLooking, 1);
}
