// CArchiveEntryStream: a member of an archive as a byte source for a
// CStreamIO in source mode. The member is decoded through its reader into a
// 1 MB window; a seek before the window decodes the member again from its
// start. When another stream or call has moved the reader since this
// stream's last read, the member is reopened and decoded up to where this
// stream stands.
#pragma once

#include "core/StreamSource.h"

#include <vector>

class CArchiveEntry;
class CArchiveReader;

class CArchiveEntryStream : public CStreamSource {
public:
    CArchiveEntryStream() = default;
    ~CArchiveEntryStream() override;

    DWORD Read(void* buffer, DWORD count) override;
    // Origins 0 and 1; (ULONGLONG)-1 for any other or on failure.
    ULONGLONG Seek(LONGLONG offset, int origin) override;
    BOOL Open() override { return FALSE; }
    bool Open(CArchiveEntry* entry, CArchiveReader* reader);
    ULONGLONG GetLength() override;
    ULONGLONG Tell() override { return m_position; }
    void Close() override;
    BOOL IsAtEnd() override { return m_eof; }

    static constexpr DWORD kWindowCapacity = 1048576;

private:
    bool Restart();
    bool EnsureReaderPosition();
    int ReadFromReader(BYTE* buffer, int count);
    bool Fill(bool reset);
    bool FillMore(DWORD keep, DWORD room);
    void Shift(DWORD from, DWORD count);

    ULONGLONG m_position = 0;
    ULONGLONG m_windowStart = 0;
    ULONGLONG m_windowEnd = 0;
    DWORD m_windowCapacity = kWindowCapacity;
    DWORD m_windowFill = 0;
    BYTE m_eof = 0;
    CArchiveEntry* m_entry = nullptr;
    CArchiveReader* m_reader = nullptr;
    std::vector<BYTE> m_window;
    ULONGLONG m_serial = 0;
};
