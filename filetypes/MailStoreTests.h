// What the mail recognisers ask of the mail-store readers: the signature
// tests of the stores and address books, and the lengths of found mailboxes,
// stores and address books.
#pragma once

#include "filetypes/RecogniserServices.h"
#include "platform/win32/Win32Types.h"

class CEntryReader;

class IMailStoreTests : public IRecogniserService {
public:
    // Each test reads the first bytes of a zero-filled buffer of 16 bytes or
    // more; 1 on a match.
    virtual int IsPstSignature(const BYTE* buffer) = 0;
    virtual int IsDbxSignature(const BYTE* header) = 0;
    virtual int IsOe4MailboxSignature(const BYTE* header) = 0;
    virtual int HasAlMailSignature(const BYTE* buffer) = 0;
    virtual int IsEudoraMailboxStart(const BYTE* buffer) = 0;
    virtual int IsNetscapeMailboxStart(const BYTE* buffer) = 0;
    // 6 or 8 for the two address-book layouts, else 0.
    virtual int DetectAddressBookKind(const BYTE* header) = 0;
    virtual int IsAddressBookKind8Header(const BYTE* header) = 0;

    // Lengths from the reader's offset 0 (0: not measured).
    virtual DWORD MeasureEudoraMailbox(CEntryReader* reader, int* status) = 0;
    virtual DWORD MeasureNetscapeMailbox(CEntryReader* reader, int* status) = 0;
    virtual DWORD MeasureOe4Mailbox(CEntryReader* reader) = 0;
    virtual DWORD ReadDbxFileLength(CEntryReader* reader, int* complete) = 0;
    virtual DWORD GetWabDataLength(CEntryReader* reader, int* complete) = 0;
};

// The registered mail-store tests, or null.
inline IMailStoreTests* GetMailStoreTests()
{
    return GetRecogniserService<IMailStoreTests>(SERVICE_MAIL_STORES);
}
