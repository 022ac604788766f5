#include "wizard/MailFileKind.h"

// Stand-in: no mail file kind is recognised until the mail-store readers exist.
int DetectMailFileKind(CEntryReader&, int& kind)
{
    kind = MAIL_FILE_NONE;
    return 0;
}
