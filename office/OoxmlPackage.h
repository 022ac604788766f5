// Reader of zip-based Office packages (.docx, .xlsx, .pptx) that walks the
// container record by record from its start, so a package whose central
// directory is lost is still listed, and extracts single parts (stored or
// deflated) to a file or to memory.
#pragma once

#include "office/PackageSources.h"

#include <string>
#include <vector>

// Largest part written by one extraction, whatever its header declares.
constexpr ULONGLONG kMaxPackagePartBytes = 1ull << 30;

struct CPackageEntry {
    ULONGLONG m_headerOffset = 0;
    std::string m_name;
    ULONGLONG m_dataOffset = 0;
    WORD m_method = 0;
    DWORD m_crc = 0;
    DWORD m_compressedSize = 0;
    DWORD m_uncompressedSize = 0;
    BYTE m_foundLocally = 0;
    BYTE m_inCentralDirectory = 0;
    BYTE m_consistent = 0;
    // Local header with flag bit 3 (sizes after the data).
    BYTE m_hasDescriptor = 0;
    // The sizes are known (from the header, a descriptor or a central record).
    BYTE m_sizesKnown = 0;
};

// Progress of one job: percent 0..100; setting cancel stops the work.
class CPackageProgress {
public:
    virtual ~CPackageProgress() = default;
    virtual void Report(int percent, BOOL& cancel) = 0;
};

class COoxmlPackage {
public:
    COoxmlPackage() = default;
    ~COoxmlPackage();
    COoxmlPackage(const COoxmlPackage&) = delete;
    COoxmlPackage& operator=(const COoxmlPackage&) = delete;

    BOOL OpenFile(const char* path);
    BOOL OpenVolumeRecord(CDiskVolume* volume, const CFileRecord* record, int fatCopy);
    BOOL OpenReader(CEntryReader* reader, BOOL stopEarly);
    // Scans a borrowed source.
    BOOL OpenSource(CPackageSource* source, BOOL stopEarly);
    void Close();

    int GetEntryCount() const { return (int)m_entries.size(); }
    const CPackageEntry* GetEntry(int i) const;
    const CPackageEntry* FindEntry(const char* name) const;
    CPackageSource* GetSource() const { return m_source; }

    // Bytes written, 0 on failure; a failed extraction leaves no file.
    ULONGLONG ExtractToFile(const CPackageEntry* entry, const char* path, CPackageProgress* progress);
    ULONGLONG ExtractToFile(int index, const char* path, CPackageProgress* progress);
    ULONGLONG ExtractToFile(const char* name, const char* path, CPackageProgress* progress);
    // Bytes produced into buffer (at most size).
    ULONGLONG ExtractToMemory(const CPackageEntry* entry, BYTE* buffer, ULONGLONG size, CPackageProgress* progress);
    ULONGLONG ExtractToMemory(int index, BYTE* buffer, ULONGLONG size, CPackageProgress* progress);
    ULONGLONG ExtractToMemory(const char* name, BYTE* buffer, ULONGLONG size, CPackageProgress* progress);

private:
    BOOL Open(CPackageSource* source, BOOL owns, BOOL stopEarly);
    BOOL Scan(BOOL stopEarly);
    // False for a header that cannot be read; m_cut says the source ended
    // inside the entry (its header, name, extra field or data).
    BOOL ReadLocalHeader(ULONGLONG at);
    BOOL ReadCentralHeader();
    BOOL SkipRecord(DWORD signature);
    void FindDescriptor(CPackageEntry& entry);
    // Writes the part's bytes through sink; false on any failure.
    template <class Sink>
    bool Extract(const CPackageEntry& entry, ULONGLONG limit, CPackageProgress* progress, Sink&& sink,
                 ULONGLONG& produced);

    BOOL m_ownsSource = FALSE;
    CPackageSource* m_source = nullptr;
    std::vector<CPackageEntry> m_entries;
    BOOL m_cut = FALSE;
};

// 1 .docx, 2 .xlsx, 3 .pptx (any case), else 0.
int OoxmlKindOfName(const char* fileName);
bool IsOoxmlFileName(const char* fileName);
// 1 Word, 2 Excel, 3 PowerPoint, 0 not a package.
int OoxmlKindOf(CEntryReader* reader);
bool IsOoxmlDocument(CEntryReader* reader);
