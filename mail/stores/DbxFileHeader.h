// The first 9,404 bytes of an Outlook Express 5/6 store, as 32-bit words.
#pragma once

#include "platform/win32/Win32Types.h"

class CEntryReader;

class CDbxFileHeader {
public:
    static constexpr DWORD kSize = 9404;
    static constexpr DWORD kWordCount = kSize / 4;
    // Words the store walks read.
    static constexpr DWORD kMessageCountWord = 49;
    static constexpr DWORD kTreeRootWord = 57;
    static constexpr DWORD kDeletedChainWord = 193;

    explicit CDbxFileHeader(CEntryReader* reader);

    // Word n (little-endian), 0 beyond the header or the bytes read.
    DWORD GetValue(DWORD n) const;
    // Bytes read from the file (short for a truncated store).
    DWORD GetBytesRead() const { return m_bytesRead; }

    void Read(CEntryReader* reader);

private:
    BYTE m_bytes[kSize];
    DWORD m_bytesRead = 0;
};
