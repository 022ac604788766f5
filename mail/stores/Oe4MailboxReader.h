// Measures an Outlook Express 4 mailbox: an 84-byte file header ("JMF6",
// the message count at 8, the end of the message data at 16), then messages
// that each begin with a 16-byte header marked 0x7F007F00.
#pragma once

#include "platform/win32/Win32Types.h"

class CEntryReader;

class COe4MailboxReader {
public:
    static const DWORD kFileHeaderSize = 84;
    static const DWORD kMessageHeaderSize = 16;

    // The offset after the last message found: the walk goes from marker to
    // marker up to the header's message count and data end, and the last
    // message runs to the next marker or to the data end (or the end of what
    // can be read), never past the volume's end. 0 when the header cannot be read or is no such header.
    DWORD MeasureLength(CEntryReader* reader);
};
