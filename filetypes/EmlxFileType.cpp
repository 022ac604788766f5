/*
 * Accepts a message by its first header lines, measures the text behind them only on request, and
 * cuts gathered clusters where plain text ends.
 */
#include "filetypes/EmlxFileType.h"

#include "engine/RecoveredFile.h"
#include "filetypes/FileTypeMeasures.h"

const char* CEmlxFileType::GetExtension()
{
    return ".emlx";
}

int CEmlxFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
                         DWORD* size, int measure, char*)
{
    if (!header || !size || !IsEmlxMessageStart(header, FILETYPE_HEADER_BYTES))
        return 0;
    *size = 0;
    // Unmeasured, the size stays 0 and the default applies.
    if (!measure)
        return 1;
    return MeasureTextRun(doc, reader, sectorLow, sectorHigh, size);
}

int CEmlxFileType::FindLastCluster(CCorvessaDoc* doc, int, CEntryReader* reader, CFileRecord* record, int first,
                                   int count, DWORD*, int)
{
    // With header check 0 cluster 0 is kept untested.
    return WalkContentClusters(this, doc, reader, record, first, count, IsPlainTextBlock, 0);
}
