// CAlzArchive: the ALZ reader (kind 70). Lists members from their headers
// and reads stored, deflate and ALZ-bzip2 members, checking each member's
// size and CRC-32 when it has been read to its end.
#pragma once

#include "archives/AlzBzip2Reader.h"
#include "archives/ArchiveReader.h"

#include <cstdint>

class InflateReader;

class CAlzArchive : public CArchiveReader {
public:
    CAlzArchive() = default;
    ~CAlzArchive() override;

    bool OpenEntry(CArchiveEntry* entry) override;
    int ReadEntry(BYTE* buffer, int length) override;
    int Rewind() override;
    int GetKind() override { return 70; }
    const char* GetKindLetter() override { return "A "; }
    CArchiveEntry* ReadNextEntry() override;
    CArchiveEntry* ReadNextFileEntry() override { return ReadNextEntry(); }
    bool OpenArchive(const char* path) override;
    ULONGLONG BuildEntryList() override;

    static constexpr int kMaxNameLength = 1024;

protected:
    bool CheckExtractable(CArchiveEntry* entry) override;

private:
    CArchiveEntry* ReadAlzEntryHeader();
    bool StartStored();
    bool StartBzip2(ULONGLONG packed, ULONGLONG unpacked);
    bool StartInflate();
    int ReadDecoded(BYTE* buffer, int length);
    DWORD ReadRaw(void* buffer, DWORD length);

    // 0 stored, 1 bzip2, 2 deflate.
    int m_mode = 0;
    CAlzWindowReader m_window;
    CAlzBzip2Reader* m_bzip2 = nullptr;
    InflateReader* m_inflater = nullptr;
    uint32_t m_crc = 0;
};
