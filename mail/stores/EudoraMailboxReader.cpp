#include "mail/stores/EudoraMailboxReader.h"

#include "core/CancelPump.h"
#include "engine/EntryReader.h"
#include "mail/stores/MailSignatures.h"
#include "mail/stores/MailboxInput.h"

#include <cstring>

DWORD CEudoraMailboxReader::MeasureMailbox(CEntryReader* reader, int* status, CCancelPump* pump)
{
    if (status)
        *status = 1;
    if (!reader)
        return 0;
    const char* separator = EudoraSeparatorText();
    const size_t separatorLength = strlen(separator);
    CMailboxInput input(reader, 0);
    ULONGLONG messageStart = 0;
    bool first = true;
    ULONGLONG end = 0;
    for (;;) {
        ULONGLONG lineStart = input.GetPosition();
        BYTE head[16];
        size_t headLength = 0;
        ULONGLONG n = 0;
        input.TakeLine(kLineLimit, n, head, sizeof head, headLength);
        if (n >= kLineLimit) {
            end = messageStart;
            break;
        }
        // A line that is empty or begins with a zero byte ends the walk.
        if (n == 0 || head[0] == 0) {
            end = lineStart;
            break;
        }
        size_t text = strnlen((const char*)head, headLength);
        bool isSeparator = (text >= separatorLength && memcmp(head, separator, separatorLength) == 0) ||
                           (text >= separatorLength + 1 && memcmp(head + 1, separator, separatorLength) == 0);
        if (isSeparator) {
            if (pump && !first)
                pump->PumpAndCheckCancel();
            messageStart = lineStart;
        } else if (first) {
            end = 0;
            break;
        }
        first = false;
    }
    reader->Seek(0);
    return end > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)end;
}
