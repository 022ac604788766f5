// Browser cache and history index files ("INDEX.DAT"), read from the
// scanned volume: the header, the cache directory table, then every
// 128-byte block from the first hash table to the end, so that records no
// hash table refers to any more are found too.
#pragma once

#include "history/UrlCacheEntry.h"

#include <vector>

class CCorvessaDoc;
class CFileRecord;
class CRecoveredFile;

// 0 for "Client UrlCache MMF Ver 4.7", 1 for "... 5.2" (the first 27
// bytes of header), 2 for anything else.
int ClassifyUrlCacheVersion(const BYTE* header);
// The record opens and begins with a header of version 4.7 or 5.2.
bool IsReadableIndexDat(CCorvessaDoc* document, const CFileRecord* record);

// Where the walk reads: count bytes at a position, the bytes read back.
class IIndexDatBytes {
public:
    virtual ~IIndexDatBytes() = default;
    virtual size_t ReadAt(ULONGLONG position, void* buffer, size_t count) = 0;
};

// Appends the entries of the file (size bytes; the record it came from) to
// out: 1 when the walk ran (also when it stopped early at damage), 0 when
// the file was refused (nothing appended).
int ReadIndexDatEntries(IIndexDatBytes& bytes, const CFileRecord* record, ULONGLONG size,
                        std::vector<UrlCacheEntry>& out);
// The same through an open recovered file.
int ReadIndexDatEntries(CRecoveredFile& file, const CFileRecord* record, ULONGLONG size,
                        std::vector<UrlCacheEntry>& out);

// Bytes in memory.
class CIndexDatMemory : public IIndexDatBytes {
public:
    CIndexDatMemory(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    size_t ReadAt(ULONGLONG position, void* buffer, size_t count) override;

private:
    const BYTE* m_data;
    size_t m_size;
};
