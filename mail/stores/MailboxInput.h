// A forward reader over an entry's data from a given position, in chunks, for
// the line walks of the mailbox readers.
#pragma once

#include "platform/win32/Win32Types.h"

class CEntryReader;

class CMailboxInput {
public:
    CMailboxInput(CEntryReader* reader, ULONGLONG start);
    CMailboxInput(const CMailboxInput&) = delete;
    CMailboxInput& operator=(const CMailboxInput&) = delete;

    // false at the end of the data or on a read failure.
    bool Next(BYTE& out);
    bool Peek(BYTE& out);
    ULONGLONG GetPosition() const { return m_base + m_at; }

    // One line from the position: every byte up to and including a CR LF, or
    // up to limit + 1 bytes, or up to the end of the data. A zero byte ends
    // the line too and counts; a line that begins with one is empty. length
    // receives the bytes taken, head the first headSize of them (zero-filled
    // behind), headLength how many of those are there.
    void TakeLine(ULONGLONG limit, ULONGLONG& length, BYTE* head, size_t headSize, size_t& headLength);

private:
    bool Fill();

    CEntryReader* m_reader;
    ULONGLONG m_base;
    size_t m_at = 0;
    size_t m_have = 0;
    bool m_ended = false;
    BYTE m_buffer[16384];
};
