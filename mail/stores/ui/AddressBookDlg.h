// Template 413: the names, e-mail addresses and telephone numbers of one
// recovered address book, listed as they are read, and their export to a
// comma-separated text file.
#pragma once

#include "engine/EntryReader.h"
#include "mail/stores/AddressBookReader.h"
#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ListCtrl.h"

class CCorvessaDoc;
class CFileRecord;

// Controls and commands.
#define IDC_ADDRESS_LIST 1459
#define IDC_ADDRESS_FILE_NAME 1285
#define IDC_ADDRESS_COUNT 1289
#define IDC_ADDRESS_EXPORT 1059
#define ID_ADDRESS_START 2050
// Texts.
#define IDS_ADDRESS_COLUMN_NAME 51546
#define IDS_ADDRESS_NOT_MAIL_FILE 51412 // "ﾒｰﾙﾌｧｲﾙの形式ではありません！"
#define IDS_ADDRESS_NO_MEMORY 51303     // "ﾒﾓﾘｰｱﾛｹｰｼｮﾝ ｴﾗｰ"

class CAddressBookDlg : public CDialog, public CAddressBookReader {
public:
    // The timer that starts the walk once the dialog is shown.
    static constexpr UINT_PTR kStartTimer = 5;

    // The book is the result list's selected record in the document's
    // current list; both stay the caller's.
    CAddressBookDlg(CWnd* parent, CCorvessaDoc* document, CListCtrl* resultList);
    ~CAddressBookDlg() override;

    // The layout found (6, 8 or 10), 0 before.
    int m_kind = 0;
    // The user's locale: its index in the locale table and code page.
    int m_languageIndex = 0;
    WORD m_localeCodePage = 0xFFFF;
    CEntryReader m_reader;
    CFileRecord* m_fileRecord = nullptr;
    ULONGLONG m_fileSize = 0;
    WORD m_rowsShown = 0;
    CListCtrl m_list;
    CString m_fileName;  // 1285
    CString m_countText; // 1289
    // The export: the folder, the file and the last overwrite answer (6, 7,
    // 2 or 1078) with its do-not-ask-again box.
    CString m_folder;
    CString m_path;
    int m_answer = IDCANCEL;
    int m_doNotAsk = 0;

    void ShowRecord(const AddressRecord& record) override;
    void OnRecordsRefused() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnStart();
    afx_msg void ExportAddressBookCsv();
    DECLARE_MESSAGE_MAP()

    // The layout of the open book; 0 when it is none.
    int DetectKind();
    // The overwrite question for m_path: 1 with m_answer and m_doNotAsk
    // set, 0 when the file cannot be examined (message 51246 shown).
    int AskOverwrite(int size);

private:
    CCorvessaDoc* m_document;
    CListCtrl* m_resultList;
};
