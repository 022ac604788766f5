/*
 * Matches by the first six bytes and leaves the search for the last cluster to
 * WalkContentClusters, handing it IsUniformTextBlock.
 */
#include "filetypes/RtfFileType.h"

#include "filetypes/FileTypeMeasures.h"

#include <cstring>

const char* CRtfFileType::GetExtension()
{
    return ".RTF";
}

int CRtfFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    // The escaped backslash is one byte, which makes six in all.
    if (!header || !size || memcmp(header, "{\\rtf1", 6) != 0)
        return 0;
    *size = 0;
    return 1;
}

int CRtfFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                  int count, DWORD*, int)
{
    return WalkContentClusters(this, doc, reader, record, first, count, IsUniformTextBlock, 1);
}
