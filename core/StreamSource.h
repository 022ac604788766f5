// CStreamSource: the abstract byte source of the archive readers, the back
// end of a CStreamIO in source mode.
#pragma once

#include "platform/win32/Win32Types.h"

class CStreamSource {
public:
    virtual ~CStreamSource() = default;

    // Virtual operations, in slot order.
    // Bytes read.
    virtual DWORD Read(void* buffer, DWORD count) = 0;
    // Origin 0 start, 1 current, 2 end; the new position.
    virtual ULONGLONG Seek(LONGLONG offset, int origin) = 0;
    virtual BOOL Open() = 0;
    virtual ULONGLONG GetLength() = 0;
    virtual ULONGLONG Tell() = 0;
    virtual void Close() = 0;
    virtual BOOL IsAtEnd() = 0;
};
