#include "mail/stores/MailStoreTestsService.h"

#include "filetypes/MailStoreTests.h"
#include "mail/stores/DbxFileLength.h"
#include "mail/stores/EudoraMailboxReader.h"
#include "mail/stores/MailSignatures.h"
#include "mail/stores/NetscapeMailboxReader.h"
#include "mail/stores/Oe4MailboxReader.h"
#include "mail/stores/AddressBookReader.h"

namespace {
class CMailStoreTests : public IMailStoreTests {
public:
    int IsPstSignature(const BYTE* buffer) override { return ::IsPstSignature(buffer); }
    int IsDbxSignature(const BYTE* header) override { return ::IsDbxSignature(header); }
    int IsOe4MailboxSignature(const BYTE* header) override { return ::IsOe4MailboxSignature(header); }
    int HasAlMailSignature(const BYTE* buffer) override { return ::HasAlMailSignature(buffer); }
    int IsEudoraMailboxStart(const BYTE* buffer) override { return ::IsEudoraMailboxStart(buffer); }
    int IsNetscapeMailboxStart(const BYTE* buffer) override { return ::IsNetscapeMailboxStart(buffer); }
    int DetectAddressBookKind(const BYTE* header) override { return ::DetectAddressBookKind(header); }
    int IsAddressBookKind8Header(const BYTE* header) override { return ::IsAddressBookKind8Header(header); }
    DWORD MeasureEudoraMailbox(CEntryReader* reader, int* status) override
    {
        CEudoraMailboxReader mailbox;
        return mailbox.MeasureMailbox(reader, status, nullptr);
    }
    DWORD MeasureNetscapeMailbox(CEntryReader* reader, int* status) override
    {
        CNetscapeMailboxReader mailbox;
        return mailbox.MeasureMailbox(reader, status);
    }
    DWORD MeasureOe4Mailbox(CEntryReader* reader) override
    {
        COe4MailboxReader mailbox;
        return mailbox.MeasureLength(reader);
    }
    DWORD ReadDbxFileLength(CEntryReader* reader, int* complete) override
    {
        return ::ReadDbxFileLength(reader, complete);
    }
    DWORD GetWabDataLength(CEntryReader* reader, int* complete) override
    {
        return ::GetWabDataLength(reader, complete);
    }
};

CMailStoreTests g_tests;
}

IMailStoreTests* RegisterMailStoreTests()
{
    RegisterRecogniserService(SERVICE_MAIL_STORES, &g_tests);
    return &g_tests;
}

void UnregisterMailStoreTests()
{
    if (FindRecogniserService(SERVICE_MAIL_STORES) == &g_tests)
        RegisterRecogniserService(SERVICE_MAIL_STORES, nullptr);
}
