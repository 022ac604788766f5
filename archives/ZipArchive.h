// CZipArchive: the ZIP reader. Lists an archive from its central directory
// (found from the end record, its offsets corrected when the archive has
// moved), or, when it has none, by every local header a signature search
// finds; reads stored and deflated members, checking each member's size and
// CRC-32 when it has been read to its end.
#pragma once

#include "archives/ArchiveReader.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBlockCacheSource;
class InflateReader;

class CZipArchive : public CArchiveReader {
public:
    CZipArchive();
    ~CZipArchive() override;

    bool OpenEntry(CArchiveEntry* entry) override;
    int ReadEntry(BYTE* buffer, int length) override;
    int GetKind() override { return 15; }
    const char* GetKindLetter() override { return "Z "; }
    CArchiveEntry* ReadNextEntry() override;
    CArchiveEntry* ReadNextFileEntry() override;
    ULONGLONG BuildEntryList() override;
    bool OpenArchive(const char* path) override;
    void CloseArchive() override;
    void AttachStream(CStreamIO* stream) override;

    static constexpr int kMaxNameLength = 1024;

protected:
    bool CheckExtractable(CArchiveEntry* entry) override;

private:
    // The end of central directory record's contents, 64-bit where a ZIP64
    // end record stands in front of it.
    struct CentralDirectory {
        ULONGLONG recordAt = 0; // the (ZIP64) end record: the directory ends here
        ULONGLONG entries = 0;
        ULONGLONG size = 0;
        ULONGLONG offset = 0;
        bool wide = false;
    };

    CArchiveEntry* ReadHeader();
    // At the size a 32-bit field gave with the CRC-32 not matching: whether
    // the data goes on, the size then grown by 4 GiB.
    bool HasMoreThan4GiBOff(CArchiveEntry* entry);
    bool FindCentralDirectory(CentralDirectory& out);
    bool ListCentralDirectory(std::vector<std::unique_ptr<CArchiveEntry>>& out);
    void ListByScan(std::vector<std::unique_ptr<CArchiveEntry>>& out);
    bool ReadAt(ULONGLONG offset, void* buffer, DWORD count);
    bool FindDescriptor(CArchiveEntry* entry, ULONGLONG& end);
    bool MeasureDeflated(CArchiveEntry* entry, ULONGLONG& packed, ULONGLONG& size);
    bool MatchDescriptorAt(CArchiveEntry* entry, ULONGLONG at, ULONGLONG packed, bool measured, ULONGLONG& end);

    // The archive through a block cache for small deflated members, made at
    // the first such member and dropped when the archive changes: one large
    // read serves many members instead of one read each.
    CStreamIO* SmallMemberStream();
    void DropSmallMemberStream();

    InflateReader* m_inflater = nullptr;
    std::unique_ptr<CBlockCacheSource> m_smallMemberCache;
    std::unique_ptr<CStreamIO> m_smallMemberStream;
    // The open member is read through that stream.
    bool m_smallMemberOpen = false;
    uint32_t m_crc = 0;
    // A byte decoded past the size the header gave, delivered next; -1 none.
    int m_carry = -1;
    // The stream's length when the last header was read.
    ULONGLONG m_headerStreamLength = 0;
};
