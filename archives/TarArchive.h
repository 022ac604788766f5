// CTarArchive: the TAR reader. Lists v7, ustar, GNU and pax archives with
// the names and sizes their long-name, prefix and pax records give; members
// are stored, so reading one reads the archive stream (GNU sparse members
// with their holes as zeros).
#pragma once

#include "archives/ArchiveReader.h"

#include <map>
#include <string>
#include <vector>

class CTarArchive : public CArchiveReader {
public:
    CTarArchive() = default;
    ~CTarArchive() override;

    bool OpenEntry(CArchiveEntry* entry) override;
    int ReadEntry(BYTE* buffer, int length) override;
    ULONGLONG GetEntryEnd(CArchiveEntry* entry) override;
    int GetKind() override { return 11; }
    const char* GetKindLetter() override { return "T "; }
    CArchiveEntry* ReadNextEntry() override;
    CArchiveEntry* ReadNextFileEntry() override;
    ULONGLONG BuildEntryList() override;

    // Longest long-name or pax record read.
    static constexpr ULONGLONG kMaxRecordSize = 1 << 20;

    // One run of a sparse member: its offset in the file and length; the
    // data of the runs lies one after the other in the archive.
    struct SparseRun {
        ULONGLONG offset;
        ULONGLONG length;
    };

protected:
    bool CheckExtractable(CArchiveEntry* entry) override;

private:
    CArchiveEntry* ReadHeader(bool skipData);
    bool ReadRecordData(ULONGLONG& at, ULONGLONG size, std::string& out);
    bool ReadSparseMap(ULONGLONG& at, const BYTE* header, std::vector<SparseRun>& runs);
    // count bytes at offset through the read-ahead of the header walk.
    bool ReadAt(ULONGLONG offset, void* buffer, DWORD count);

    // Pax records of the global header, applied to every member after it.
    std::map<std::string, std::string> m_global;
    // Read-ahead of the header walk; while listing, the walk's position
    // and the stream's length are kept here and the stream is not moved.
    std::vector<BYTE> m_cache;
    ULONGLONG m_cacheStart = 0;
    DWORD m_cacheLength = 0;
    bool m_listing = false;
    ULONGLONG m_walk = 0;
    ULONGLONG m_streamLength = 0;
    // Sparse maps of the members that have one, by data offset.
    std::map<ULONGLONG, std::vector<SparseRun>> m_sparse;
};
