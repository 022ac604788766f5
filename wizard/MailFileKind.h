// Which kind of mail file starts at the beginning of an opened record.
#pragma once

class CEntryReader;

// Kinds DetectMailFileKind reports.
enum : int {
    MAIL_FILE_NONE = 0,
    MAIL_FILE_OE4_MAILBOX = 1,
    MAIL_FILE_DBX = 2,
    MAIL_FILE_EUDORA_MAILBOX = 3,
    MAIL_FILE_NETSCAPE_MAILBOX = 4,
    MAIL_FILE_AL_MAIL = 5,
    MAIL_FILE_PST = 11,
    MAIL_FILE_BECKY_MESSAGES = 12,
};

// 1 with the kind of mail file found at the reader's record start, 0 when none.
// Stand-in until the mail-store readers exist: always 0.
int DetectMailFileKind(CEntryReader& reader, int& kind);
