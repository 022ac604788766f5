// Buffered forward reading of an entry's data for the line walks of the
// mailbox readers. The bytes read stay buffered across walks, so lines
// measured and then read come from memory; the entry reader's own position
// is the caller's to set.
#pragma once

#include "platform/win32/Win32Types.h"

class CEntryReader;

class CMailboxInput {
public:
    CMailboxInput() = default;
    CMailboxInput(const CMailboxInput&) = delete;
    CMailboxInput& operator=(const CMailboxInput&) = delete;

    // Goes on from position of reader; buffered bytes that cover it are kept.
    void Start(CEntryReader* reader, ULONGLONG position);
    // false at the end of the data or on a read failure.
    bool Next(BYTE& out);
    bool Peek(BYTE& out);
    // The bytes buffered from the position on (filling when none are), 0 at
    // the end of the data or on a read failure; Skip moves over some of them.
    size_t Span(const BYTE** data);
    void Skip(size_t count) { m_at += count; }
    ULONGLONG GetPosition() const { return m_base + m_at; }

private:
    bool Fill();

    CEntryReader* m_reader = nullptr;
    ULONGLONG m_base = 0;
    size_t m_at = 0;
    size_t m_have = 0;
    BYTE m_buffer[16384];
};
