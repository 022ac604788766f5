// An upper-cased copy of a message header for keyword searches. The owner
// calls Free; there is no destructor of its own.
#pragma once

#include "platform/win32/Win32Types.h"

class CUpperTextBuffer {
public:
    CUpperTextBuffer() = default;

    // The first length bytes of text; 0 for no text or no memory.
    int SetText(const char* text, int length);
    int Allocate(int length);
    // a-z only, byte by byte.
    void MakeUpper();
    int Find(const char* text) const;
    int GetLength() const;
    void Free();

    char* m_data = nullptr;
    int m_length = 0;
};
