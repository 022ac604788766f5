// CZipArchive: the ZIP reader. Lists an archive by walking its local
// headers from the start; reads stored and deflated members, checking each
// member's size and CRC-32 when it has been read to its end.
#pragma once

#include "archives/ArchiveReader.h"

#include <cstdint>

class InflateReader;

class CZipArchive : public CArchiveReader {
public:
    CZipArchive() = default;
    ~CZipArchive() override;

    bool OpenEntry(CArchiveEntry* entry) override;
    int ReadEntry(BYTE* buffer, int length) override;
    int GetKind() override { return 15; }
    const char* GetKindLetter() override { return "Z "; }
    CArchiveEntry* ReadNextEntry() override;
    CArchiveEntry* ReadNextFileEntry() override;

    static constexpr int kMaxNameLength = 1024;

protected:
    bool CheckExtractable(CArchiveEntry* entry) override;

private:
    CArchiveEntry* ReadHeader();
    bool ReadAt(ULONGLONG offset, void* buffer, DWORD count);
    bool FindDescriptor(CArchiveEntry* entry, ULONGLONG& end);
    bool MeasureDeflated(CArchiveEntry* entry, ULONGLONG& packed, ULONGLONG& size);
    bool MatchDescriptorAt(CArchiveEntry* entry, ULONGLONG at, ULONGLONG packed, bool measured, ULONGLONG& end);

    InflateReader* m_inflater = nullptr;
    uint32_t m_crc = 0;
    // The stream's length when the last header was read.
    ULONGLONG m_headerStreamLength = 0;
};
