// The first bytes of a file given as a list of clusters.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

class CCorvessaDoc;
class CFileRecord;

// Bytes ReadRecordHead reads at most.
constexpr size_t RECORD_HEAD_BYTES = 512;

// Opens the record on the document's volume through the clusters and reads
// up to 512 bytes (clipped to the record's size) into buffer; 1 when it
// opened, 0 without a document, a record or clusters, or when the open
// failed. got (optional) receives the bytes read.
int ReadRecordHead(CCorvessaDoc* document, const CFileRecord* record, DWORD count, const DWORD* clusters,
                   BYTE* buffer, size_t* got = nullptr);
