// The e-mail screen without a window of its own: the folder tree, the
// message list, the preview edit and the splitters of a host window. As a
// mail reader it stores what the store readers find in the document and
// turns the document's mail results into tree items and list rows.
#pragma once

#include "engine/EntryReader.h"
#include "mail/recovery/MailListCtrl.h"
#include "mail/recovery/MessageViewDlg.h"
#include "mail/stores/MailRecoverBase.h"
#include "mail/stores/ui/NoContextMenuEdit.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/TreeCtrl.h"
#include "resources/resource.h"
#include "ui/SplitterBars.h"

#include <memory>
#include <functional>
#include <string>
#include <vector>

class CDiskVolume;
class CFileRecord;
class CFileRecordList;
class CRecoveryEngine;
class CSaveOutlookAttach;

// Controls of the screen in its host.
enum : UINT {
    IDC_MAIL_FOLDER_TREE = 2022,
    IDC_MAIL_LIST = 1060,
    IDC_MAIL_PREVIEW = 2023,
    IDC_MAIL_SPLIT_X = 2034,
    IDC_MAIL_SPLIT_Y = 2035,
    IDC_MAIL_REFRESH_COMMANDS = 2057,
};

enum : UINT {
    IDI_MAIL_FOLDER_FIRST = 2039,
    IDS_MAIL_COLUMN_SENDER = 51406,
    IDS_MAIL_COLUMN_SUBJECT = 51407,
    IDS_MAIL_COLUMN_DATE = 51408,
    IDS_MAIL_COLUMN_SIZE = 51409,
    IDS_MAIL_NOT_A_MAIL_FILE = 51412,
    IDS_MAIL_DETECTION_DONE = 61371,
    IDS_MAIL_FILES_SKIPPED = 61396,
    IDS_MAIL_TREE_ALL = 61412,
    IDS_MAIL_TREE_LIVE = 61413,
    IDS_MAIL_TREE_DELETED = 61414,
    IDS_MAIL_TREE_ATTACHMENTS = 61415,
    IDS_MAIL_COLUMN_ATTACHMENT = 61416,
    IDS_MAIL_COLUMN_FOLDER = 61417,
    IDS_MAIL_WRITING_MESSAGES = 61372,
    IDS_MAIL_WRITING_DONE = 61373,
    IDS_MAIL_OPEN_ATTACHMENT_ASK = 61485,
    IDS_MAIL_OPEN_ATTACHMENT_REFUSED = 61486,
    IDS_MAIL_OPEN_ATTACHMENT_NO_TEMP = 61487,
};

// Commands of the screen (menu 2036, context menus 2045 and 2054, dialogs).
enum : UINT {
    IDR_MAIL_ATTACHMENT_MENU = 2045,
    IDR_MAIL_MESSAGE_MENU = 2054,
    ID_MAIL_RECOVER = 2024,
    ID_MAIL_VIEW = 2025,
    ID_MAIL_SAVE_ATTACHMENTS = 2026,
    ID_MAIL_EXIT = 2027,
    ID_MAIL_STEP_SAVE_ROWS = 2028,
    ID_MAIL_STEP_SAVE_TO_TEMP = 2029,
    ID_MAIL_STEP_SAVE_ALL_OF_ROWS = 2030,
    ID_MAIL_SAVE_RESULTS = 2032,
    ID_MAIL_LOAD_RESULTS = 2033,
    ID_MAIL_OPEN_ATTACHMENT = 2043,
    ID_MAIL_SAVE_SELECTED_ITEMS = 2044,
    ID_MAIL_VIEW_MESSAGE = 2052,
    ID_MAIL_SAVE_MESSAGE = 1059,
    ID_MAIL_SAVE_MESSAGE_ATTACHMENTS = 1453,
};

class CEmailRecoverUI : public CMailRecoverBase {
public:
    // Message files larger than this are not read (counted as skipped).
    static constexpr ULONGLONG kMaxMessageFileBytes = 256ull << 20;
    static constexpr size_t kReadPiece = 32768;

    CEmailRecoverUI();
    ~CEmailRecoverUI() override;

    // Slot 11: keeps both counters and refreshes the tree and the host.
    void OnMessageCounts(DWORD live, DWORD deleted) override;
    // Slot 15: the window of the screen.
    virtual CWnd* GetOwnerWindow() = 0;
    // Slot 16.
    virtual void SetProgress(ULONGLONG position, ULONGLONG total) = 0;

    // 1 when the mail file is open and the screen prepared.
    int OpenMailFile();
    void InitSplitters();
    void InitFolderTree();
    HTREEITEM InsertTreeItem(HTREEITEM parent, const char* text, DWORD viewCode);
    HTREEITEM InsertTreeItemById(HTREEITEM parent, UINT stringId, DWORD viewCode, DWORD count);
    HTREEITEM InsertFolderItem(HTREEITEM parent, const char* name, DWORD viewCode, DWORD count);
    void UpdateFolderCounts();
    void SetFolderCountText(HTREEITEM item, DWORD count);
    // From the last "(" of a text ending with ")".
    static CString StripCountSuffix(const CString& text);
    void AddFolders(int deleted);
    // The item a path's parent parts lead to from start, or null.
    HTREEITEM FindFolderPath(HTREEITEM start, const CString& parentPath);
    HTREEITEM FindChildByName(HTREEITEM parent, const CString& name);
    void ExpandAllFolders(HTREEITEM item);
    void OnFolderSelected(NMHDR* notification, LRESULT* result);
    void ClearPreview();
    void SetupListColumns(int withAttachmentColumns);
    void OnColumnClick(NMHDR* notification, LRESULT* result);
    void SortRows();
    // The message files of a list read one by one, each stored as a
    // deleted message when a sender is found: 1 when every file was read, 0
    // when stopped or when a file failed to open or read.
    int ScanDeletedMailFiles(CFileRecordList* list);
    // The same for the message files of an AL-Mail box, stored as live
    // messages; the screen takes the list (built for this scan) over.
    int ScanAlMailFiles(CFileRecordList* list);
    // An AL-Mail folder record: its message files from the document's
    // AL-Mail loader, scanned as a box's (ScanAlMailFiles) when the loader
    // found the box, else as deleted ones.
    int ScanAlMailInput(const int* cancel);
    // Both scans of message files; box for an AL-Mail box.
    int ScanMessageFiles(CFileRecordList* list, bool box);
    // The store scan a host's Start runs: a file that is one message is
    // stored as one live message, every other store through ScanStore.
    int ScanMailFile(CCancelPump* pump);
    int ScanSingleMessage();
    void CloseMailStore();
    static CString FormatLocalFileTime(const FILETIME& time);
    // The results file of the open mail file (EifFile.h): 1 when written,
    // or read whole into the document's results.
    int WriteEifFile(const char* path);
    int ReadEifFile(const char* path);
    // Whether the message viewer is shown (sorting waits until it is not).
    virtual bool IsViewerShown() const { return m_viewer.m_open != 0; }

    // ---- commands (ScreenCommands.cpp) ----
    // 2024 and 1059: the selected messages as files in a chosen folder.
    void RecoverSelectedMessages();
    // 2044 and the attachment view's save: the selected attachment rows.
    void SaveSelectedAttachments();
    // Steps the save-attachments dialog sends while it shows.
    void SaveAttachmentRows();
    void SaveAttachmentToTemp();
    void SaveAllAttachmentsOfRows();
    // 2043: one attachment opened with the desktop's program for its type,
    // after the user agreed; programs and scripts are refused.
    void OpenAttachmentExternally();
    // 2032 and 2033.
    void SaveResultsFile();
    void LoadResultsFile();
    // NM_RCLICK of the list: menu 2045 or 2054 with the items the selection allows.
    void OnListRightClick(NMHDR* notification, LRESULT* result);
    BOOL SelectionHasAttachments();
    // The hosts' save-attachments command (1453, 2026): the attachment view's
    // rows, the one selected message through the viewer, or every attachment
    // of several messages through dialog 2006.
    void SaveAttachmentsOfSelection();
    // Removes the attachments opened from the private temporary folder.
    void DeleteOpenedAttachments();
    // Whether an attachment name is refused for opening (a program or script type).
    static bool IsRunnableAttachmentName(const char* name);
    // The selected rows in list order.
    std::vector<int> SelectedRows();

    // The save-attachments dialog while it runs, and the temporary name step
    // 2029 saves under.
    CSaveOutlookAttach* m_attachDialog = nullptr;
    CString m_tempAttachmentName;
    CString m_destFolder;
    // Host paths of attachments written for opening; deleted with the screen.
    std::vector<std::string> m_openedAttachments;

    // ---- showing a message (MessageDisplay.cpp) ----
    // Texts the preview takes of a message.
    static constexpr int kPreviewLimit = 46080;
    // Reads a row's message back from the mail file, renders it and fills
    // the viewer's data; full 0 for the preview (texts cut), show 1 fills
    // and shows the viewer. 1 when the message was read.
    int ShowMessage(int row, int full, int show);
    // LVN_ITEMCHANGED of the list: the preview of the first selected row.
    int OnListSelectionChanged(NMHDR* notification, LRESULT* result);
    // Double click and the view commands.
    void ViewSelectedMessage();
    void OpenMessageViewer(int row);
    // The viewer's request: 0 previous, 1 next message.
    int ShowAdjacentMessage(int direction);
    void UpdateViewerNavigation(const CMailMessageRecord* record, int row);

    CCorvessaDoc* m_document = nullptr;
    CFileRecordList* m_fileList = nullptr;
    // The AL-Mail box list ScanAlMailFiles took over.
    std::unique_ptr<CFileRecordList> m_ownedFileList;
    CEntryReader m_mailReader;
    CDiskVolume* m_volume = nullptr;
    CRecoveryEngine* m_engine = nullptr;
    int32_t m_stopFlag = 0;
    CImageList m_listImages;
    CMailListCtrl m_list;
    CString m_mailFileName;
    CTreeCtrl m_tree;
    CNoContextMenuEdit m_preview;
    CXSplitterBar m_xSplitter;
    CYSplitterBar m_ySplitter;
    CImageList m_treeImages;
    HTREEITEM m_allItem = nullptr;
    HTREEITEM m_liveItem = nullptr;
    HTREEITEM m_deletedItem = nullptr;
    HTREEITEM m_attachmentsItem = nullptr;
    HTREEITEM m_currentItem = nullptr;
    DWORD m_viewCode = 0;
    int m_listedCount = -1;
    int m_viewAllowed = 0;
    int m_recoverAllowed = 0;
    int m_attachmentsAllowed = 0;
    int m_exitAllowed = 0;
    int m_scanRunning = 0;
    CCancelPump* m_currentPump = nullptr;
    DWORD m_pstItemValue = 0;
    int m_viewerNotCreated = 1;
    // Files of the last file-list scan too large to read.
    DWORD m_skippedFiles = 0;
    CMessageViewDlg m_viewer;

private:
    // size bytes of the open reader with a zero behind, or null when the
    // size is past the cap, memory runs out, a read fails or stopped says so.
    char* ReadWholeFile(CEntryReader& reader, ULONGLONG size, const std::function<bool()>& stopped);
    // The stored bytes of a message at its position and size in the mail
    // file, with zero bytes behind; false when they lie past the file.
    bool ReadStoredMessage(const CMailMessageRecord& record, CString& text);
    // Renders raw into the viewer's display text and the record's slots.
    void RenderIntoRecord(const CString& raw, CMailMessageRecord* record, int full);
    int ReadPstMessage(CMailMessageRecord* record, int full, CCancelPump* pump, CString& raw);
};
