// Reader helpers and length measures shared by the recognisers: opening a
// candidate at its first sector, the common cluster walk of FindLastCluster,
// the end of zero-padded data, the length of a text run, and statistics
// over a file's chunks.
#pragma once

#include "filetypes/ContentTests.h"
#include "filetypes/FileTypeBase.h"

// The given reader when there is one; otherwise local, opened as a found
// item at the first sector (contiguous data, the document's found-file
// size); null when that fails.
CEntryReader* OpenEntryAt(CEntryReader& local, CCorvessaDoc* doc, CEntryReader* given, DWORD sectorLow,
                          DWORD sectorHigh);
// Closes local when no reader was given.
void CloseIfOwn(CEntryReader& local, CEntryReader* given);

// The common FindLastCluster: the index of the last of count clusters, read
// through reader in order, that still belongs to the record's file. It ends
// before a cluster whose first sector the basic list knows, or one that the
// content test refuses. With headerCheck 1 and first 0 the file's own header
// must be of the recogniser's type, else every cluster is kept.
int WalkContentClusters(CFileTypeBase* recogniser, CCorvessaDoc* doc, CEntryReader* reader, CFileRecord* record,
                        int first, int count, ContentTest test, int headerCheck);

// On NTFS: the file offset where data ends inside the first block, at or
// after offset, whose tail bytes before its last byte are zero; 0 when it
// does not apply.
ULONGLONG FindZeroPaddedEnd(CEntryReader* reader, ULONGLONG offset, int tail);

// The number of text characters from the candidate's start as its size, or
// 0 above 1,048,576 (the default size applies). 0 without a document or a
// reader, else 1.
int MeasureTextRun(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, DWORD* size);

// Statistics over the record's data in 4,096-byte chunks; a short last chunk
// only with includeLast. 0 when the buffer cannot be had.
int CollectContentStats(CEntryReader* reader, CFileRecord* record, CContentStats* stats, int includeLast);

// The picture types' rule: with a document, measured when every type is
// measured or picture sizes are not skipped.
int PictureSizesApply(CCorvessaDoc* doc);
// The same rules of the Office and the mail types.
int OfficeSizesApply(CCorvessaDoc* doc);
int MailSizesApply(CCorvessaDoc* doc);

// Cuts the walked last cluster r (of count clusters from first, of
// clusterSize bytes) to a measured length: the cluster holding the last
// byte, one more when the measure saw a complete file.
int ClampLastCluster(int r, int first, int count, DWORD clusterSize, DWORD length, int complete);

// The picture types' GetClusterCount: the clusters a measured file covers
// (the one holding its last byte, one more when the measure saw a complete
// file). measure gives the length and sets complete; the base's count
// without a reader. Answers complete.
int CountMeasuredClusters(CFileTypeBase* type, CCorvessaDoc* doc, CEntryReader* reader, CFileRecord* record,
                          int* count, DWORD (*measure)(CEntryReader* reader, int* complete));
