// A mail store as a source of messages read one at a time: the record's
// content is opened as an entry stream and its reader goes to the store
// reader's step operations; each message arrives in GetCurrentRecord.
// Progress goes to the source's bar; nothing else is shown.
#pragma once

#include "mail/stores/MailRecoverBase.h"
#include "mail/stores/RecordSource.h"

class CWnd;

// Where the application's main window is found; the UI registers it at
// start-up. Unregistered: null.
using MainWindowQuery = CWnd* (*)();
void RegisterMainWindowQuery(MainWindowQuery query);

class CMailStoreArchive : public CRecordSource, public CMailRecoverBase {
public:
    CMailStoreArchive(CFileRecord* record, CCorvessaDoc* document, CCancelPump* pump);
    ~CMailStoreArchive() override;

    // Opens the stream and detects the store type from the record's status
    // and the content: 1 when the type is known.
    int Open() override;
    int IsMailSource() override { return 1; }
    CMailMessageRecord* GetCurrentRecord() override { return &current; }
    int OpenStore() override;
    int ReadNextLiveMessage(CString* textOut) override;
    int ExtractLiveMessage(int number) override;
    int CloseStore() override;
    int OpenFolders() override;
    int ReadNextDeletedMessage(CString* textOut) override;
    int ExtractDeletedMessage(int number) override;
    void FinishStore() override;
    const BYTE* GetWindow(ULONGLONG position, ULONGLONG length) override;
    void SetProgress(ULONGLONG, ULONGLONG) override {}
    int IsMessageStore() override { return 1; }
    virtual CWnd* GetMainWindow();
    virtual int IsReady() { return 1; }

    // The store reader's screen operations.
    CCorvessaDoc* GetDocument() override { return m_document; }
    void* GetMailFile() override { return m_record; }
    int UpdateLastMessage() override { return 1; }
    int HasMessageAt(DWORD) override { return 0; }
    void OnScanProgress(DWORD found, ULONGLONG position, ULONGLONG total) override;
    void OnMessageCounts(DWORD, DWORD) override {}
    void OnScanPosition(ULONGLONG position) override;
    void OnProgress(ULONGLONG, ULONGLONG) override {}
    void OnStatusText(UINT, int) override {}

private:
    CEntryReader* Reader() const;

    CCancelPump* m_pump;
};
