// Tests that tell from a file's first bytes which mail store or address
// book it is. The buffers hold at least 16 bytes, zero-filled before the
// file's first bytes were read into them, so short files simply fail.
#pragma once

#include "platform/win32/Win32Types.h"

// "!BDN" at offset 0.
int IsPstSignature(const BYTE* buffer);
// CF AD 12 FE at offset 0.
int IsDbxSignature(const BYTE* header);
// "JMF6" at offset 0.
int IsOe4MailboxSignature(const BYTE* header);
// "X-ALMail-Status:" at offset 0.
int HasAlMailSignature(const BYTE* buffer);
// "From ???@??? " at offset 0, or else at offset 1.
int IsEudoraMailboxStart(const BYTE* buffer);
// "From - ", CR LF "From - ", or "From ????@???? " at offset 0, or an mbox
// separator with any sender ("From SENDER Mon ...") at offset 0 or behind
// an LF; reads at most 51 bytes.
int IsNetscapeMailboxStart(const BYTE* buffer);
// A separator line of length bytes: "From - " or "From SENDER Mon ..." at
// offset 0, or else "From ????@???? " at offset 1; nothing past the line is
// read.
int IsNetscapeSeparatorLine(const BYTE* line, size_t length);
// 00 0F 42 49 at offset 0.
int IsAddressBookKind8Header(const BYTE* header);
// 9C CB CB 8D 13 75 D2 at offset 0.
int IsWabSignature(const BYTE* header);
// "alias" followed by the byte 0x14 at offset 0.
int IsAliasRecordStart(const BYTE* buffer);
// 6 for the address book of IsWabSignature, 8 for IsAddressBookKind8Header,
// else 0.
int DetectAddressBookKind(const BYTE* header);
// The separator text of the Eudora mailboxes.
const char* EudoraSeparatorText();
