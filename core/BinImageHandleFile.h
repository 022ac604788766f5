// Sector image file over an open file handle (the volume's source file or the
// sector save's output). The handle stays the caller's; every access positions
// the file first.
#pragma once

#include "core/BinImageFile.h"

class CBinImageHandleFile : public CBinImageFile {
public:
    explicit CBinImageHandleFile(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}

    void SetHandle(HANDLE handle) { m_handle = handle; }
    HANDLE GetHandle() const { return m_handle; }

    bool ReadAt(ULONGLONG offset, BYTE* buffer, size_t count) override;
    bool WriteAt(ULONGLONG offset, const BYTE* data, size_t count) override;
    // 0 when the size cannot be had.
    ULONGLONG GetLength() override;

private:
    HANDLE m_handle;
};
