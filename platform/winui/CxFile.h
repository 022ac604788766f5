// The imaging kit's file interface: the kit reads pictures through it, so a
// program can hand it any source of bytes. Offsets and sizes are 32-bit, as
// the kit keeps them.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

class CxFile {
public:
    virtual ~CxFile() = default;
    virtual bool Close() = 0;
    // Returns what the implementation counts as read.
    virtual size_t Read(void* buffer, size_t size, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t size, size_t count) = 0;
    // origin: 0 start, 1 current position, 2 end.
    virtual bool Seek(LONG offset, int origin) = 0;
    virtual LONG Tell() = 0;
    virtual LONG Size() = 0;
    virtual bool Flush() = 0;
    virtual bool Eof() = 0;
    virtual LONG Error() = 0;
    virtual bool PutC(BYTE c) = 0;
    // The next byte (0 to 255), or -1 at the end.
    virtual LONG GetC() = 0;
    virtual char* GetS(char* string, int n) = 0;
    virtual LONG Scanf(const char* format, void* output) = 0;
};
