// The Internet history viewer: the history list above and a browser pane
// below, divided by a draggable bar. The owner list's selected rows are the
// index files read; its commands export, edit the options, group, show an
// entry's record in the owner's hex view and show or hide the pane.
#pragma once

#include "history/CachedFileLookup.h"
#include "history/HistoryListCtrl.h"
#include "history/HistoryViewOptions.h"
#include "platform/afx/ui/Menu.h"
#include "ui/SplitterBars.h"

#include <memory>

class CCmdUI;
class CCorvessaDoc;
class CFileRecord;
class CListCtrl;
class CMyHtmlView;

// What the viewer asks of the list view that owns it.
class IHistoryViewerOwner {
public:
    virtual ~IHistoryViewerOwner() = default;
    // The record of a row of the owner's list; null when there is none.
    virtual CFileRecord* GetHistoryListItem(int row) = 0;
    virtual void ShowRecordInFileHex(const CFileRecord* record, ULONGLONG position, ULONGLONG length) = 0;
};

// Commands of the viewer's menu.
enum : UINT {
    ID_HISTORY_EXPORT_TEXT = 3,
    ID_HISTORY_EXPORT_BINARY = 4,
    ID_HISTORY_FILTER = 5,
    ID_HISTORY_INCLUDE = 6,
    ID_HISTORY_COLUMNS = 7,
    ID_HISTORY_GROUP_NONE = 32962,
    ID_HISTORY_GROUP_MODIFIED = 32963,
    ID_HISTORY_GROUP_ACCESSED = 32964,
    ID_HISTORY_GROUP_HOST = 32965,
    ID_HISTORY_GROUP_EXTENSION = 32966,
    ID_HISTORY_GROUP_FOLDER = 32967,
    ID_HISTORY_SHOW_RECORD = 32993,
    ID_HISTORY_BROWSER_PANE = 32994,
};

constexpr UINT IDC_HISTORY_LIST = 1300;
constexpr UINT IDS_HISTORY_TITLE = 51607;
constexpr UINT IDS_HISTORY_SHOW_PANE = 51775;
constexpr UINT IDS_HISTORY_HIDE_PANE = 51777;

class CIeHistoryDlg : public CSplitterDialog, public IHistoryListOwner {
public:
    explicit CIeHistoryDlg(CWnd* parent = nullptr);
    ~CIeHistoryDlg() override;

    // Empties the list and reads every index file selected in the owner
    // list; 0 without an owner list or a selection.
    BOOL Refresh();
    // The file list the owner's map last handed over (not copied); Refresh.
    void SetFileList(int count, const DWORD* files);
    void ClearFileList();
    // Appends one index file's entries: 1 when the walk ran, 0 when refused.
    int ParseIndexDat(const CFileRecord* record);
    void FocusListPane();

    void ExportText();
    void ExportBinary();
    // The group mode a command sets; -1 for another command.
    static int GroupModeOfCommand(UINT id);

    // IHistoryListOwner
    HistoryViewOptions& GetHistoryOptions() override { return m_options; }
    CCorvessaDoc* GetHistoryDocument() override { return m_document; }
    bool IsBrowserPaneVisible() override { return m_browser && m_browserShown; }
    void ShowCachedFile(const CFileRecord& file) override;
    void ShowUrlText(const char* url) override;
    void SetTitleFromRecord(const CFileRecord* record) override;
    void ShowRecordInFileHex(const CFileRecord* record, ULONGLONG position) override;
    int FindCachedFile(const UrlCacheEntry& entry, CFileRecord* out) override;

    CHistoryListCtrl& GetList() { return m_list; }
    CMyHtmlView* GetBrowser() const { return m_browser; }
    int IsBrowserShown() const { return m_browserShown; }
    // The page last put into the browser pane.
    const std::string& GetShownPage() const { return m_shownPage; }

    CCorvessaDoc* m_document = nullptr;
    IHistoryViewerOwner* m_ownerView = nullptr;
    CListCtrl* m_ownerList = nullptr;
    int m_fileCount = 0;
    const DWORD* m_files = nullptr;

    // The remembered Ctrl of the list's key sequence (one for the program).
    static int& CtrlKeyDown();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    // The browser pane; null when it cannot be made (the viewer runs without).
    virtual CMyHtmlView* CreateBrowserPane();

    afx_msg void OnExportText() { ExportText(); }
    afx_msg void OnExportBinary() { ExportBinary(); }
    afx_msg void OnFilterOptions();
    afx_msg void OnIncludePatterns();
    afx_msg void OnColumnOptions();
    afx_msg void OnGroupMode(UINT id);
    afx_msg void OnShowRecord();
    afx_msg void OnBrowserPane();
    afx_msg void OnUpdateGroupMode(CCmdUI* cmd);
    afx_msg void OnUpdateBrowserPane(CCmdUI* cmd);
    afx_msg void OnListKeyDown(NMHDR* header, LRESULT* result);
    // The menu bar's pop-ups show the group mode and the pane state.
    afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system);
    DECLARE_MESSAGE_MAP()

private:
    void ShowPage(const std::string& html);
    // Runs an export command with the focus given back afterwards.
    void RestoringFocus(void (CIeHistoryDlg::*command)());

    HistoryViewOptions m_options;
    CMyHtmlView* m_browser = nullptr;
    int m_browserShown = 1;
    CHistoryListCtrl m_list;
    std::unique_ptr<CEngineCachedFileLookup> m_lookup;
    std::string m_shownPage;
};
