// Reads a Netscape or Thunderbird mailbox: messages that each begin with a
// separator line ("From - ", or "From ????@???? " behind the first byte),
// one after another from the start of the data.
#pragma once

#include "mail/stores/MailboxInput.h"
#include "platform/win32/Win32Types.h"

class CEntryReader;

class CNetscapeMailboxReader {
public:
    // A line longer than this ends the mailbox.
    static constexpr DWORD kLineLimit = 8912;
    // Bytes of a line buffer for ReadLine.
    static constexpr DWORD kLineBufferSize = 8922;
    // Sent to the progress window per line: the low 32 bits of the position
    // reached, 0.
    static constexpr UINT kProgressMessage = 1150;

    CNetscapeMailboxReader() = default;
    // window (or null) gets one pumped message and a progress message per
    // line while a message is measured (the e-mail screen's form).
    explicit CNetscapeMailboxReader(HWND window);
    ~CNetscapeMailboxReader();
    CNetscapeMailboxReader(const CNetscapeMailboxReader&) = delete;
    CNetscapeMailboxReader& operator=(const CNetscapeMailboxReader&) = delete;

    // The total length of the consecutive messages from offset 0; status
    // receives 1.
    DWORD MeasureMailbox(CEntryReader* reader, int* status);
    // The length of the message that begins at the position: its separator
    // line and every line up to the next separator line or a zero byte. A
    // first line that is no separator counts when the bytes behind it begin
    // with one. 0 when there is no separator, or a line is longer than 8,912
    // bytes. The position is restored.
    DWORD NextMessageLength(CEntryReader* reader);
    // length bytes from offset with 512 zero bytes behind, replacing the
    // earlier message; null when memory runs out.
    BYTE* ReadMessage(CEntryReader* reader, ULONGLONG offset, DWORD length);
    // Reads the next line into buffer (kLineBufferSize bytes, zero-filled by
    // the caller): a zero byte ends it, a CR LF or an LF alone ends it (stored and
    // counted), the byte behind a lone CR is dropped; stops once more than
    // 8,912 bytes were counted. The count, 0 on a read failure; the position
    // moves behind the line.
    WORD ReadLine(CEntryReader* reader, BYTE* buffer);
    // Frees the message buffer.
    void FreeMessage();

    HWND m_window = nullptr;
    BYTE* m_message = nullptr;
    // Set to 1 by the owner to stop a measure.
    int m_stop = 0;

private:
    CMailboxInput m_input;
    // The last ReadLine ended at a zero byte.
    bool m_zeroEnded = false;
};
