// CBlockBuffer: collects bytes of unknown final length in fixed blocks that
// never move; a flattened, NUL-terminated copy is made only on request.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

class CBlockBuffer {
public:
    CBlockBuffer() = default;
    ~CBlockBuffer();
    CBlockBuffer(const CBlockBuffer&) = delete;
    CBlockBuffer& operator=(const CBlockBuffer&) = delete;

    // The byte's offset; 0 without storing when no block could be had
    // (a failed table enlargement raises the memory exception).
    LONG AppendByte(BYTE c);
    // AppendByte, for chaining.
    CBlockBuffer& AppendChar(BYTE c);
    // The text without its terminator (the append's result is not passed on).
    CBlockBuffer& AppendString(const char* text);
    // FALSE when memory ran out (what was appended before stays).
    BOOL AppendBytes(const void* data, LONG n);
    // A new NUL-terminated copy of every byte (the previous one is freed);
    // null when empty or when it cannot be allocated.
    char* Flatten();
    // Exactly the stored bytes, NUL bytes included.
    CString& GetString(CString& out);
    LONG GetLength() const { return m_length; }
    LONG GetBlockSize() const { return m_blockSize; }
    // Entries the block table has room for.
    LONG GetTableCapacity() const { return m_tableCapacity; }

private:
    BYTE** m_blocks = nullptr;
    LONG m_length = 0;
    LONG m_blockSize = 1024;
    char* m_flat = nullptr;
    LONG m_tableCapacity = 0;
};
