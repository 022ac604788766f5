// Measures a Netscape or Thunderbird mailbox: messages that each begin with a
// separator line ("From - ", or "From ????@???? " behind the first byte),
// one after another from the start of the data.
#pragma once

#include "platform/win32/Win32Types.h"

class CEntryReader;

class CNetscapeMailboxReader {
public:
    // A line longer than this ends the count.
    static const DWORD kLineLimit = 8912;

    CNetscapeMailboxReader() = default;
    CNetscapeMailboxReader(const CNetscapeMailboxReader&) = delete;
    CNetscapeMailboxReader& operator=(const CNetscapeMailboxReader&) = delete;

    // The total length of the consecutive messages from offset 0; status
    // receives 1. A first line that is no separator may stand before the
    // first one. A message holding a line above the limit is not counted,
    // nor anything after it.
    DWORD MeasureMailbox(CEntryReader* reader, int* status);

    // Set by the owner to stop a measure.
    int m_stop = 0;
};
