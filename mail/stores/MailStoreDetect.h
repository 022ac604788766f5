// Which kind of mail store or mail file an opened record holds, told from
// its first bytes.
#pragma once

class CEntryReader;

// Store types DetectMailStoreType reports.
enum : int {
    MAIL_STORE_UNKNOWN = -1,
    MAIL_STORE_EUDORA = 2,
    MAIL_STORE_NETSCAPE = 3,
    MAIL_STORE_OE4 = 4,
    MAIL_STORE_DBX = 5,
    MAIL_STORE_AL_MAIL_FOLDER = 6,
    MAIL_STORE_PST = 7,
    MAIL_STORE_MESSAGE = 8,
    MAIL_STORE_DOT_TERMINATED = 9,
};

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

// The store type of the file open on reader; input types 7 to 9 (the
// statuses of AL-Mail entries) give the AL-Mail folder without a read.
int DetectMailStoreType(CEntryReader* reader, int inputType);

// 1 with the kind of mail file at the start of the record open on reader;
// 0 when none (kind is then left as it was). Files of dot-terminated
// messages are told first, before the binary and mailbox signatures.
int DetectMailFileKind(CEntryReader& reader, int& kind);
