// What the text-store scans read from a message besides its headers: the
// deletion mark of Netscape mailboxes and the attachment lines of
// dot-terminated messages.
#pragma once

#include "mail/stores/MailMessageRecord.h"

// 1 when the message's "X-Mozilla-Status:" value (hexadecimal) has the
// expunged bit 0x0008; 0 otherwise or without the header.
int IsMozillaStatusDeleted(const char* text, int length);

// The "X-Becky-Attachment-File:" lines of text[0, length) as attachment
// slots (start and length 0, encoding 5); attachmentCount is reset first.
void FindBeckyAttachments(const char* text, int length, CMailMessageRecord* record);
