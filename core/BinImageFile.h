// Random-access file that a sector image is read from and written to. The
// image classes never touch a host path: the volume hands them its open file,
// tests and fuzz targets a memory file.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

class CBinImageFile {
public:
    virtual ~CBinImageFile() = default;

    // Reads exactly count bytes at offset; false when fewer are there or the
    // read fails.
    virtual bool ReadAt(ULONGLONG offset, BYTE* buffer, size_t count) = 0;
    // Writes exactly count bytes at offset (growing the file as needed); false
    // when not all of them are written.
    virtual bool WriteAt(ULONGLONG offset, const BYTE* data, size_t count) = 0;
    // Current length in bytes.
    virtual ULONGLONG GetLength() = 0;
};
