// Line reading shared by the Outlook Express 4 and the Eudora mailbox
// readers, and the message reads of the e-mail screen over a found file.
#pragma once

#include "mail/stores/MailboxInput.h"
#include "platform/win32/Win32Types.h"

class CEntryReader;

class CMailLineReader {
public:
    // Bytes of the line buffer; also the limit of a measured line.
    static constexpr DWORD kLineBufferSize = 2048;
    // Zero bytes kept behind the text of a message read.
    static constexpr DWORD kMessageSlack = 512;

    CMailLineReader() = default;
    ~CMailLineReader();
    CMailLineReader(const CMailLineReader&) = delete;
    CMailLineReader& operator=(const CMailLineReader&) = delete;

    // The bytes of the next line up to and including its CR LF (a CR
    // followed by another byte does not end it), stopping once more than
    // 2,048 were counted; 0 on a read failure. The position stays.
    WORD MeasureLine(CEntryReader* reader);
    // Reads the next line into buffer, which holds length + 1 bytes and is
    // zero-filled by the caller: zero bytes are stored, a CR LF ends the line
    // (the LF stored, not counted), the byte behind a lone CR is counted but
    // not stored. At most 2,048 and at most length bytes are stored. The
    // count, 0 on a read failure; the position moves behind the line.
    WORD ReadLine(CEntryReader* reader, BYTE* buffer, DWORD length);
    // The message's whole lines from offset, CR LF kept, as long as their
    // text stays below size; null when a line reaches 2,048 bytes or memory
    // runs out. The text belongs to the reader until its next read.
    char* ReadHeaderBlock(CEntryReader* reader, ULONGLONG offset, DWORD size);
    // length bytes from offset with 512 zero bytes behind; null when memory
    // runs out. The text belongs to the reader until its next read.
    char* ReadMessage(CEntryReader* reader, ULONGLONG offset, DWORD length);

    // The text of the last read, or null.
    char* GetText() const { return m_text; }

protected:
    // Frees the text of the last read.
    void FreeText();

    char* m_text = nullptr;
    BYTE m_line[kLineBufferSize] = {};
    // Buffered bytes of the entry for the line walks.
    CMailboxInput m_input;
};
