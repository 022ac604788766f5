// The recovered-file list view of the advanced window: a report-style,
// owner-data list whose rows are the records of the document's current list,
// with columns by content kind, row icons (FAT-chain marks on FAT volumes),
// header sorting, type-ahead, renaming and opening of folders.
#pragma once

#include "history/ui/IeHistoryDlg.h"
#include "history/ui/MessengerLogDlg.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/Menu.h"
#include "platform/afx/ui/View.h"
#include "sectortools/ui/ClusterCompareDlg.h"
#include "sectortools/ui/ClusterHexDlg.h"
#include "sectortools/ui/DiskFatDlg.h"
#include "sectortools/ui/FileFatDlg.h"
#include "sectortools/ui/SectorEditWnd.h"
// The sector compare window and the file hex view.
#include "sectortools/ui/HexViewDlg.h"
#include "sectortools/ui/SectorCompareDlg.h"
#include "wizard/ResultPreview.h"
#include "wizard/ThumbnailWorker.h"

#include <vector>

class CCorvessaDoc;
class CFileRecord;
class CFileRecordList;

// The framework document of the advanced window: it holds the run's one
// application document (not owned).
class CResultDocument : public CDocument {
public:
    explicit CResultDocument(CCorvessaDoc* doc = nullptr) : m_doc(doc) {}
    CCorvessaDoc* m_doc;
};

// View modes (command ids).
enum : UINT {
    VIEW_MODE_DETAILS = 59411,
    VIEW_MODE_THUMBNAILS = 33003,
};

// Commands of the list view (its context menu and the frame's menus).
enum : UINT {
    ID_LIST_OPEN_WITH = 32960,
    ID_LIST_RECOVER_ALL = 57603,
    ID_LIST_REPAIR_ZIP = 32969,
    ID_LIST_FILE_HEX = 2051,
    ID_LIST_PREVIEW = 32835,
    ID_LIST_DETAILS = 32814,
    ID_LIST_RECOVER_SELECTED = 32968,
    ID_LIST_RENAME = 32807,
    ID_LIST_SELECT_ALL = 32792,
    ID_LIST_SELECT_DELETED = 32805,
    ID_LIST_INVERT_SELECTION = 32794,
    ID_LIST_CLUSTER_HEX = 32782,
    ID_LIST_SPLIT_EXPORT = 32843,
    ID_LIST_FIND_NEXT_START = 32920,
    ID_LIST_MAIL_RECOVERY = 32927,
    ID_LIST_PICK_TABLE_NAME = 32933,
    ID_LIST_HISTORY_VIEWER = 32997,
    ID_LIST_MESSENGER_LOG = 32998,
    ID_LIST_WIPE_FILE = 32990,
    ID_LIST_ERASE_ENTRY = 32991,
    ID_LIST_SECTOR_SAVE = 32986,
    // FAT copy choices and the file FAT window.
    ID_LIST_FAT_COPY_FILES = 32975,
    ID_LIST_FAT_COPY_FOLDERS = 32976,
    ID_LIST_FILE_FAT = 32977,
    // The FAT viewer of the volume.
    ID_LIST_DISK_FAT = 32988,
    ID_LIST_CLUSTER_COMPARE = 33013,
    // The two selected rows in the compare window.
    ID_LIST_COMPARE = 32999,
};

// Content tests of the thumbnail mode (false for folders).
bool IsPictureRecord(const CFileRecord* record);
bool IsMovieRecord(const CFileRecord* record);

// ".doc", ".xls", ".ppt" or ".biff", ignoring case.
bool IsOfficeExtension(const char* extension);
// The name without the text from its last "." (a dot at the first position
// does not count) and 1; the whole name and 0 without such a dot. out holds
// outSize bytes.
int CutExtension(const char* name, char* out, size_t outSize);

// Posted by the thumbnail thread when results wait.
#define WM_THUMBNAILS_READY (WM_APP + 0x123)

class CCorvessaView : public CListView, public ISectorCompareOwner, public IHistoryViewerOwner, public IFatMapView {
    DECLARE_DYNCREATE(CCorvessaView)
public:
    // What the sector editor panes ask of the view. The view's own sector
    // window and its file FAT map dialog come with their tools: until then
    // there is no pane to reload and no open cluster list.
    void ReloadSectorPane() override {}
    // While the file FAT window is open: its list (CorvessaViewFileFat.cpp).
    bool GetFileFatClusterList(const CFileRecord* record, int& count, const DWORD*& clusters) override;
    // A pane changed the record's size: the open preview of it and the
    // history viewer are shown again.
    void OnShownRecordChanged(const CFileRecord* record) override;
    // The cluster hex window's drag is offered only while one is set.
    bool IsFatMapWindowOpen() override { return m_fileFatMapOpen || m_diskFatMapOpen; }
    // Set while the view's file FAT map window and its volume FAT map
    // window are open (their dialogs set and clear them).
    int m_fileFatMapOpen = 0;
    int m_diskFatMapOpen = 0;

    // The FAT viewer (CorvessaViewFatMaps.cpp): what the FAT maps ask of
    // the view.
    bool GoToClusterInEditor(DWORD cluster) override;
    bool IsFileFatWindowOpen() const override { return m_fileFatMapOpen != 0; }
    void OnFatWindowClosed(bool fileMap) override;
    // Opens the FAT viewer of the document's volume beside the view.
    void OpenDiskFatViewer();
    // The file FAT window (CorvessaViewFileFat.cpp): opened beside the view
    // over the focused file, it follows the focus while it is open.
    void OpenFileFatWindow();
    void RefreshFileFatWindow(CFileRecord* record);
    void OnFileFatListChanged(int count, const DWORD* clusters) override;
    void SetHexViewClusterList(int count, const DWORD* clusters) override;
    void SetPreviewerClusterList(int count, const DWORD* clusters) override;
    int FollowChainInFatViewer(DWORD cluster, FatChainStep step) override;
    CFileFatDlg& GetFileFatWindow() { return m_fileFat; }
    CDiskFatDlg& GetDiskFatViewer() { return m_diskFat; }
    // What the compare window asks of the view.
    CWnd* GetCompareOwnerWindow() override { return this; }
    BOOL HasResultList() const override;
    int GetSelectedRows(int* rows, int capacity) override;

    static const int MAX_COLUMNS = 14;
    static const int ICON_COUNT = 18;

    CCorvessaView() = default;
    ~CCorvessaView() override;

    // Report mode, selection always shown, label editing, owner data.
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnDraw(CDC* dc) override;

    // The process-wide sort column (a record column, 0 the name at start) and
    // direction (1 ascending at start, 2 descending).
    static int& SortColumn();
    static int& SortDirection();

    // The application document, or null.
    CCorvessaDoc* GetDoc() const;
    // The record at a row, through the list's sorted view; null without a
    // document or current list, or out of range.
    CFileRecord* GetListItem(int index) const override;
    int GetSourceKind() const;
    void Fill(int column);
    void RefillIfSource();
    void Refill();
    void ShowNoList();
    // One row with the record as its item data: in the old-controls mode
    // with its name, icon and every shown column's text, else described on demand.
    void InsertRow(CListCtrl& list, int index, CFileRecord* record);
    // Common controls older than 4.70 (their version export asked; none: 4.0).
    static bool CommonControlsAreOld();
    bool IsOldControlsMode() const { return m_oldControls; }
    // Rows above this many are inserted under the progress dialog.
    static const int kFillProgressRows = 1000;
    // One cell: empty without a current list or a volume.
    void GetColumnText(const CFileRecord* record, int column, char* text, int textSize);
    // The row's image index in the view's icon lists.
    int GetItemImage(const CFileRecord* record);
    // The image index of icon resource id (-1 for an id not in the list).
    static int IconIndex(UINT iconId);

    // The folder tree beside the view, told of opened folders (message 1147).
    void SetFolderTree(CWnd* tree) { m_folderTree = tree; }
    // Opens the focused row (Enter: the first selected).
    void OpenFocused(bool firstSelected);
    // Enables and disables the items of the list popup by the selection; a
    // deleted FAT or NTFS file's row gets the erase of its entry.
    void PrepareListMenu(CMenu& popup);
    void AddEraseItem(CMenu& popup);
    // The selected row's record when it is a deleted FAT or NTFS file whose
    // entry can be erased; null otherwise.
    CFileRecord* GetErasableRecord() const;

    int GetShownColumnCount() const { return m_shownColumns; }
    int GetShownColumn(int position) const { return position >= 0 && position < m_shownColumns ? m_columnMap[position] : -1; }
    UINT GetViewMode() const { return m_viewMode; }
    // Set by the rename command: the next Enter is not an open.
    void SkipNextEnter() { m_skipEnter = 1; }

    // Commands and tool windows (CorvessaViewCommands.cpp).
    // The record (a folder or none: no record) and its texts into the file
    // hex view; an open view takes it at once.
    void ShowFileHex(const CFileRecord* record);
    // Creates the file hex view (first use), shows it and hands it the record.
    void OpenFileHex();
    // The file hex view and the compare window drop a record no longer in
    // the current list (none: every record).
    void DropStaleToolRecords();
    // Moves a found file to the next cluster where its type starts (65,536
    // clusters on each step); FALSE after 51364.
    BOOL FindNextTypeStart(CFileRecord* record);
    // The tool windows follow the focused row.
    void FollowFocus();
    void ClearToolWindows();
    void CompareSelected();
    void HideToolWindows();
    void GoToClusterInClusterView(DWORD cluster);
    void ShowRecordInFileHex(const CFileRecord* record, ULONGLONG position, ULONGLONG length) override;

    // The Internet history viewer and the Messenger log window
    // (CorvessaViewHistory.cpp).
    CFileRecord* GetHistoryListItem(int row) override { return GetListItem(row); }
    // Opens the viewer (made on first use) over the selected index files.
    void OpenHistoryViewer();
    // The viewer reads the selection again (when it is open).
    void RefreshHistoryViewer();
    CIeHistoryDlg& GetHistoryViewer() { return m_history; }
    CMessengerLogDlg& GetMessengerLogWindow() { return m_messengerLog; }
    void RefreshClusterView();
    static void EmptyCallback() {}
    // The focused row's record, or null.
    CFileRecord* GetFocusedRecord() const;
    // The destination of the last recovery command (with its backslash).
    const CString& GetLastDestination() const { return m_lastDestination; }
    CHexViewDlg& GetFileHexView() { return m_fileHex; }
    CClusterHexDlg& GetClusterHexView() { return m_clusterHex; }
    CClusterCompareDlg& GetClusterCompareWindow() { return m_clusterCompare; }
    CSectorCompareDlg& GetCompareWindow() { return m_compare; }
    CPreviewerDlg& GetPreviewer() { return m_previewer; }

    // Thumbnails (CorvessaViewThumbnails.cpp).
    static const int kThumbSize = 120;
    static const int kFirstThumbPosition = 17;
    static const int kThumbPositions = 111;
    void CreateThumbnailList();
    void SetViewImageLists();
    // The image of an item in the thumbnail mode; 1 when it set one.
    int GetThumbnailImage(CFileRecord* record, int item, int& image);
    // Switches between the report (59411) and the thumbnail mode (33003).
    void SetViewMode(UINT mode);
    // Applies the thumbnail thread's results (the UI thread's only writer of
    // the records' thumbnail fields and the cache).
    void TakeThumbnails();
    // Stops and joins the thumbnail thread; its results are dropped.
    void StopThumbnails();
    CThumbnailWorker& GetThumbnailWorker() { return m_thumbWorker; }
    CImageList& GetThumbnailList() { return m_thumbnails; }
    // The cache slot of an item's thumbnail.
    static int ThumbSlotOf(int item) { return item % kThumbPositions + kFirstThumbPosition; }
    // The image-list position of a cache slot.
    static int ThumbPositionOf(int slot) { return slot % kThumbPositions + kFirstThumbPosition; }

    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    // The picture being printed (0xAARRGGBB rows, top row first).
    int GetPrintWidth() const { return m_printWidth; }
    int GetPrintHeight() const { return m_printHeight; }

protected:
    afx_msg void OnGetDispInfo(NMHDR* header, LRESULT* result);
    afx_msg void OnFindItem(NMHDR* header, LRESULT* result);
    afx_msg void OnColumnClick(NMHDR* header, LRESULT* result);
    afx_msg void OnEndLabelEdit(NMHDR* header, LRESULT* result);
    afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);
    afx_msg void OnRightClick(NMHDR* header, LRESULT* result);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnDestroy();
    afx_msg void OnClick(NMHDR* header, LRESULT* result);
    afx_msg void OnRecoverAll();
    afx_msg void OnRecoverSelected();
    afx_msg void OnRepairZip();
    afx_msg void OnSelectAll();
    afx_msg void OnSelectDeleted();
    afx_msg void OnInvertSelection();
    afx_msg void OnRename();
    afx_msg void OnClusterView();
    afx_msg void OnFileHexView();
    afx_msg void OnPreview();
    afx_msg void OnSplitExport();
    afx_msg void OnFindNextStart();
    afx_msg void OnMailRecovery();
    afx_msg void OnPickTableName();
    afx_msg void OnHistoryViewer() { OpenHistoryViewer(); }
    afx_msg void OnMessengerLog();
    // Wiping a chosen file and erasing a deleted file's entry (CorvessaViewWipe.cpp).
    afx_msg void OnWipeFile();
    afx_msg void OnEraseEntry();
    // The sector save dialog (228) over the document's volume.
    afx_msg void OnSectorSave();
    // The FAT copies followed for found files (197) and for folders (211)
    // (CorvessaViewFatCopies.cpp).
    afx_msg void OnFatCopyForFiles();
    afx_msg void OnFatCopyForFolders();
    afx_msg void OnFileFatWindow() { OpenFileFatWindow(); }
    afx_msg void OnDiskFatViewer() { OpenDiskFatViewer(); }
    // The cluster range compare window over the document's volume
    // (CorvessaViewClusterTools.cpp).
    afx_msg void OnClusterCompare();
    afx_msg void OnEmptyCommand();
    afx_msg void OnViewDetails();
    afx_msg void OnViewThumbnails();
    afx_msg LRESULT OnThumbnailsReady(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void BuildColumns();
    void AddColumn(int column);
    void BuildImageLists();
    int FatItemIcon(const CFileRecord& record);

    UINT m_viewMode = VIEW_MODE_DETAILS;
    bool m_oldControls = false;
    int m_firstTime = 1;
    int m_shownColumns = 0;
    int m_columnMap[MAX_COLUMNS] = {};
    const CFileRecordList* m_lastList = nullptr;
    int m_lastColumn = -1;
    int m_skipEnter = 0;
    CImageList m_largeIcons;
    CImageList m_smallIcons;
    CWnd* m_folderTree = nullptr;

    // The destination dialog with the remembered folder; false when it was
    // cancelled or the folder lies on the scanned drive.
    bool ChooseDestination();
    bool HasListAndVolume() const;
    CString m_lastDestination;
    CHexViewDlg m_fileHex;
    CClusterHexDlg m_clusterHex;
    CDiskFatDlg m_diskFat;
    CFileFatDlg m_fileFat;
    CClusterCompareDlg m_clusterCompare;
    CSectorCompareDlg m_compare;
    CPreviewerDlg m_previewer;
    int m_previewerCreated = 0;
    CIeHistoryDlg m_history;
    CMessengerLogDlg m_messengerLog;
    const CFileRecord* m_printRecord = nullptr;
    std::vector<uint32_t> m_printPixels;
    int m_printWidth = 0;
    int m_printHeight = 0;

    // A refilled or re-sorted list: queued jobs and pending flags are dropped.
    void ResetThumbnailJobs();
    bool IsItemVisible(int item);
    CImageList m_thumbnails;
    int m_thumbListMade = 0;
    CThumbnailWorker m_thumbWorker;
    unsigned m_thumbGeneration = 0;
};
