// CFileHandleStream: a ByteStream over a Windows file handle, read from the
// handle's file pointer on. A failed system read is the end of data.
#pragma once

#include "core/ByteStream.h"

class CFileHandleStream : public ByteStream {
public:
    explicit CFileHandleStream(HANDLE file) : m_file(file) {}

    ULONGLONG ReadRaw(BYTE* buffer, ULONGLONG count) override;
    ULONGLONG ReadDirect(BYTE* buffer, ULONGLONG count) override;
    HANDLE GetHandle() const { return m_file; }

private:
    HANDLE m_file;
};
