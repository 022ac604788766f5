// Reads an Outlook Express 4 mailbox: an 84-byte file header ("JMF6", the
// message count at 8, the end of the message data at 16), then messages
// that each begin with a 16-byte header marked 0x7F007F00 whose fourth word
// is the length of the text behind it.
#pragma once

#include "mail/stores/MailLineReader.h"
#include "platform/win32/Win32Types.h"

class CEntryReader;

class COe4MailboxReader : public CMailLineReader {
public:
    static constexpr DWORD kFileHeaderSize = 84;
    static constexpr DWORD kMessageHeaderSize = 16;

    COe4MailboxReader() = default;

    // 1 when 84 bytes could be read from the position into m_fileHeader and
    // begin with "JMF6", else 0.
    int ReadFileHeader(CEntryReader* reader);
    // The estimated end of the mailbox from its start; the position stays.
    // The walk goes from marker to marker while the position stays below
    // the data end and at most one marker past the announced count; each
    // message runs to the next marker or to the data end (never past what
    // can be read). 0 when the file header cannot be read or is no such
    // header.
    DWORD MeasureLength(CEntryReader* reader);
    // The bytes from the position to the start of the next marker, or to the
    // data end (limit) or the end of what can be read; the reader is left at
    // that point.
    DWORD MeasureToNextMarker(CEntryReader* reader, ULONGLONG limit);

    BYTE m_fileHeader[kFileHeaderSize] = {};
    // The header of the message last found; its fourth word holds the
    // measured text length.
    BYTE m_messageHeader[kMessageHeaderSize] = {};
};
