#include "mail/stores/NetscapeMailboxReader.h"

#include "engine/EntryReader.h"
#include "mail/stores/MailSignatures.h"
#include "mail/stores/MailboxInput.h"

DWORD CNetscapeMailboxReader::MeasureMailbox(CEntryReader* reader, int* status)
{
    if (status)
        *status = 1;
    if (!reader)
        return 0;
    CMailboxInput input(reader, 0);
    ULONGLONG messageStart = 0;
    ULONGLONG end = 0;
    int line = 0;
    bool started = false;
    for (;; ++line) {
        if (m_stop) {
            end = messageStart;
            break;
        }
        ULONGLONG lineStart = input.GetPosition();
        BYTE head[16];
        size_t headLength = 0;
        ULONGLONG n = 0;
        input.TakeLine(kLineLimit, n, head, sizeof head, headLength);
        if (n > kLineLimit) {
            end = messageStart;
            break;
        }
        if (n == 0 || head[0] == 0) {
            end = started ? lineStart : 0;
            break;
        }
        if (IsNetscapeSeparatorLine(head, headLength)) {
            // The first message keeps a line that stood before its separator.
            if (started)
                messageStart = lineStart;
            started = true;
        } else if (!started && line >= 1) {
            end = 0;
            break;
        }
    }
    reader->Seek(0);
    return end > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)end;
}
