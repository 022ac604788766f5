// Measures a Eudora mailbox: messages that each begin with a line starting
// "From ???@??? " (at its first or second byte), one after another from the
// start of the data.
#pragma once

#include "platform/win32/Win32Types.h"

class CCancelPump;
class CEntryReader;

class CEudoraMailboxReader {
public:
    // Lines of this many bytes or more end the walk.
    static const DWORD kLineLimit = 1048576;

    CEudoraMailboxReader() = default;
    CEudoraMailboxReader(const CEudoraMailboxReader&) = delete;
    CEudoraMailboxReader& operator=(const CEudoraMailboxReader&) = delete;

    // The total length of the consecutive messages from offset 0; 0 when the
    // data does not begin with a separator. status receives 1. pump (or
    // null) passes messages on between messages and may throw on cancel.
    // The reader is left at offset 0.
    DWORD MeasureMailbox(CEntryReader* reader, int* status, CCancelPump* pump);
};
