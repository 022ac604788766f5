// Dialog 723: writes the messages selected in the e-mail screen's list as
// ".eml" files into a folder: Outlook store messages rebuilt by the message
// writer, the others as the bytes the store holds. Each file is named from
// the sender and the date; a name the system refuses falls back to one made
// of the mail file's name and the row, then to a name the user types.
#pragma once

#include "mail/stores/MailMessageRecord.h"
#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dialog.h"
#include "ui/ImageButton.h"
#include "ui/TextProgressCtrl.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <string>
#include <vector>

class CCancelPump;
class CCorvessaDoc;
class CEntryReader;
class CFileRecord;
class CFileRecordList;
class CMailListCtrl;

enum : UINT {
    IDC_SAVE_MESSAGES_FILE = 1016,
    IDC_SAVE_MESSAGES_SIZE = 1018,
    IDC_SAVE_MESSAGES_FILE_BAR = 1014,
    IDC_SAVE_MESSAGES_ALL_BAR = 1888,
    IDC_SAVE_MESSAGES_START = 1044,
    // The project's own: which message a run stopped at, and why.
    IDS_SAVE_MESSAGES_STOPPED = 61481,
    IDS_SAVE_MESSAGES_UNREADABLE = 61482,
    IDS_SAVE_MESSAGES_NO_MEMORY = 61483,
    IDS_SAVE_MESSAGES_NOT_WRITTEN = 61484,
};

// How one message of a run ended, for the hosts and tests.
enum class MessageSaveOutcome { Written, Skipped, Failed };
struct MessageSaveResult {
    DWORD messageIndex;
    MessageSaveOutcome outcome;
    CString text; // the path written, or the reason
};

// The file name of a message from its sender (at most 64 bytes, up to the
// at sign, without blanks and refused characters; "Noname" when nothing is
// left) and its date text from the third byte on; extension null gives
// ".eml". With withFolder the folder's path, asked about when it exists:
// 1 with fileName set, 0 to skip (answer No) or stop (Cancel, or a path
// that would leave the folder). A path in writtenThisRun (an earlier message
// of the run got that name) is not asked about: the message gets the next
// free numbered name ("name (2).eml").
int BuildMessageFileName(const char* sender, const char* dateText, const char* extension, const char* folder,
                         CString& baseName, BOOL withFolder, int size, int* doNotAsk, int* answer,
                         CString& fileName, const std::unordered_set<std::string>* writtenThisRun = nullptr);

class CSaveMessagesDlg : public CDialog {
public:
    static constexpr DWORD kWritePiece = 32768;
    // Milliseconds between two redraws of the file name and size.
    static constexpr DWORD kShowInterval = 100;

    explicit CSaveMessagesDlg(CWnd* parent = nullptr);
    ~CSaveMessagesDlg() override;

    // Set before DoModal. IDOK when the run ended, IDCANCEL when nothing
    // was selected or the user cancelled, IDABORT when a message failed
    // (after the message saying which and why).
    CString m_destFolder;
    CCorvessaDoc* m_document = nullptr;
    CFileRecord* m_mailRecord = nullptr;
    CEntryReader* m_reader = nullptr;
    CFileRecordList* m_alMailList = nullptr;
    CMailListCtrl* m_list = nullptr;
    int m_storeType = 0;
    int m_inputKind = 0;
    void* m_pst = nullptr;

    // The run's operations, also for hosts without a window.
    int RunSelected();
    int SaveOutlookMessage(int row);
    int SaveDbxMessage(int row);
    int SaveAlMailMessage(int row);
    int SaveStoredMessage(int row);
    int SaveRawMessage(const BYTE* bytes, int row, DWORD size);
    int WriteMessageFile(DWORD size, int row);

    const std::vector<MessageSaveResult>& Results() const { return m_results; }
    int m_answer = 0;
    int m_doNotAsk = 0;
    // What a run starts with: 0 asks about existing files; a tool without a
    // user sets do-not-ask with an answer, and no rename dialog.
    int m_initialAnswer = 0;
    int m_initialDoNotAsk = 0;
    bool m_askForNames = true;
    int32_t m_cancelFlag = 0;
    CTextProgressCtrl m_fileBar;
    CTextProgressCtrl m_allBar;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnSaveFile();
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    DECLARE_MESSAGE_MAP()

private:
    // The row's message record, or null (a failure noted).
    CMailMessageRecord* RowMessage(int row);
    int Fail(int row, UINT reasonId);
    void Note(int row, MessageSaveOutcome outcome, const CString& text);
    void ShowFile(const CString& name, DWORD size);
    // The file bar is redrawn only when its value changes.
    void SetFileBar(int percent);

    CImageButton m_cancelButton;
    CString m_fileText;
    CString m_sizeText;
    CString m_baseName;
    CCancelPump* m_currentPump = nullptr;
    const BYTE* m_bytes = nullptr;
    // The file name of the message being written when its path was not
    // yet looked at: asked about if creating finds it taken.
    CString m_askName;
    // The message being saved: the texts that name its file.
    struct CurrentMessage {
        char from[kMailTextSize];
        char date[kMailDateSize];
        DWORD size;
        void Clear() { *this = CurrentMessage{}; }
        void Take(const CMailMessageRecord& record);
    } m_current{};
    int m_selected = 0;
    int m_done = 0;
    std::vector<MessageSaveResult> m_results;
    // Paths written by this run.
    std::unordered_set<std::string> m_written;
    CString m_failure;
    DWORD m_lastShown = 0;
};
