// The e-mail screen without a window of its own: the folder tree, the
// message list, the preview edit and the splitters of a host window. As a
// mail reader it stores what the store readers find in the document and
// turns the document's mail results into tree items and list rows.
#pragma once

#include "engine/EntryReader.h"
#include "mail/recovery/MailListCtrl.h"
#include "mail/stores/MailRecoverBase.h"
#include "mail/stores/ui/NoContextMenuEdit.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/TreeCtrl.h"
#include "ui/SplitterBars.h"

class CDiskVolume;
class CFileRecord;
class CFileRecordList;
class CRecoveryEngine;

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
    IDB_MAIL_LIST_IMAGES = 760,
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
    void CloseMailStore();
    static CString FormatLocalFileTime(const FILETIME& time);
    // The results file of the open mail file (EifFile.h): 1 when written,
    // or read whole into the document's results.
    int WriteEifFile(const char* path);
    int ReadEifFile(const char* path);
    // Whether the message viewer is shown (sorting waits until it is not).
    virtual bool IsViewerShown() const { return false; }

    CCorvessaDoc* m_document = nullptr;
    CFileRecordList* m_fileList = nullptr;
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
};
