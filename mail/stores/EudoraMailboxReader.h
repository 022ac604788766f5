// Reads a Eudora mailbox: messages that each begin with a line starting
// "From ???@??? " (at its first or second byte), one after another from the
// start of the data.
#pragma once

#include "mail/stores/MailLineReader.h"
#include "platform/win32/Win32Types.h"

class CCancelPump;
class CEntryReader;

class CEudoraMailboxReader : public CMailLineReader {
public:
    // Lines of this many bytes or more end the walk.
    static constexpr DWORD kLineLimit = 1048576;

    CEudoraMailboxReader() = default;

    // The total length of the consecutive messages from offset 0; 0 when the
    // data does not begin with a separator. status receives 1. pump (or
    // null) passes messages on before each message and may throw
    // CFinishException* on cancel. The reader is left at offset 0.
    DWORD MeasureMailbox(CEntryReader* reader, int* status, CCancelPump* pump);
    // The length of the message that begins at the position: its separator
    // line and every line up to the next separator line; 0 when the position
    // holds no separator line, a line reaches 1 MiB or memory runs out. The
    // reader is left at the start of the line that ended the message.
    DWORD NextMessageLength(CEntryReader* reader, CCancelPump* pump);
    // The bytes of the next line up to and including its CR LF, stopping once
    // more than 1 MiB were counted; 0 on a read failure. The position stays.
    DWORD MeasureLine(CEntryReader* reader, CCancelPump* pump);
    // Reads the next line into buffer, which holds length + 1 bytes and is
    // zero-filled by the caller: a zero byte ends it, a CR LF ends it (the LF
    // stored, not counted), the byte behind a lone CR is counted but not
    // stored. At most length bytes are stored. The count, 0 on a read
    // failure; the position moves behind the line.
    DWORD ReadLine(CEntryReader* reader, BYTE* buffer, DWORD length);
};
