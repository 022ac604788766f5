// CSectorCompareDlg (template 306): two found files side by side as sector
// panes, every run of differing bytes marked in both, stepping from run to
// run, the panes scrolling together, and a sector search over the active
// pane. The list view owns one and creates it modeless on first use.
#pragma once

#include "core/ui/WindowHelpers.h"
#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "sectortools/ui/FileSectorEditWnd.h"
#include "ui/StaticBitmapButton.h"

#include <vector>

class CCorvessaDoc;
class CFileRecord;
class CSectorSearchDlg;

// The step buttons of the compare windows.
enum : UINT {
    IDB_COMPARE_NEXT_DOWN = 309,
    IDB_COMPARE_NEXT_UP = 310,
    IDB_COMPARE_PREVIOUS_UP = 311,
    IDB_COMPARE_PREVIOUS_DOWN = 312,
};

// Marks of the differences (blue).
constexpr COLORREF SECTOR_COMPARE_COLOR = 0xFF0000;

// What the compare window asks of the list view that owns it.
class ISectorCompareOwner : public ISectorOwnerView {
public:
    // The window the wait window is shown over (null: none).
    virtual CWnd* GetCompareOwnerWindow() = 0;
    // Nonzero when the view's document has a current result list.
    virtual BOOL HasResultList() const = 0;
    // The selected rows in list order: their count, the first capacity stored.
    virtual int GetSelectedRows(int* rows, int capacity) = 0;
    // The record of a row (null without a list or out of range).
    virtual CFileRecord* GetListItem(int index) const = 0;
};

class CSectorCompareDlg : public CDialog, public ISectorPaneHost, public ISectorScrollSink {
public:
    enum {
        kTitleA = 1431,
        kTitleB = 1432,
        kPrevious = 1433,
        kNext = 1434,
        kScrollTogether = 1435,
        kCompareSelected = 1449,
        kSearch = 1010,
        kViewMode = 1184,
        kCodePage = 1470,
        kPaneId = 1234,
        kKeyEditId = 32823,
    };
    // The band above the panes and the height of the title texts.
    static const int kPaneTop = 43;
    static const int kTitleHeight = 16;

    explicit CSectorCompareDlg(CWnd* parent = nullptr);
    ~CSectorCompareDlg() override;

    // Creates the window from template 306 (first use).
    BOOL CreateModeless(CWnd* parent);
    BOOL IsCreated() const { return m_hWnd != nullptr; }

    // Compares the two records, then shows them from their start; the
    // panes' unwritten edits are offered for writing first.
    void LoadSources();
    // Fills the differences and marks them in both panes; 0 when a record
    // is missing or cannot be read (no marks then).
    int CompareSources();
    CString GetSourceTitle(const CFileRecord* record) const;
    // The previous (1433) and next (1434) difference from the active pane's caret.
    void StepPrevious();
    void StepNext();
    // Command 1449: the owner view's two selected rows.
    void CompareSelected();
    void OpenSearch();
    void CloseSearch();

    // ---- ISectorPaneHost (the active pane's data) ----
    void OnPaneActivated() override {}
    void OnPaneReset() override {}
    ULONGLONG GetCaretByte() override { return ActivePane().GetCaretByte(); }
    void GoToByte(ULONGLONG byte, int keepSelection) override { ActivePane().GoToByteEx(byte, keepSelection); }
    ULONGLONG GetCaretSector() override { return ActivePane().GetCaretSector(); }
    ULONGLONG GetCaretCluster() override { return ActivePane().GetCaretCluster(); }
    void GoToSector(ULONGLONG sector) override { ActivePane().GoToSector(sector); }
    void OnSectorChanged(ULONGLONG) override {}
    int GetSelection(ULONGLONG& first, ULONGLONG& last) override { return ActivePane().GetSelection(first, last); }
    void SetSelection(ULONGLONG first, ULONGLONG last, int noMove) override;
    int OpenReader(CEntryReader& reader) override { return ActivePane().OpenReader(reader); }
    void CloseReader(CEntryReader& reader) override { ActivePane().CloseReader(reader); }
    int ReadSectors(CEntryReader& reader, BYTE* buffer, ULONGLONG index, int count) override
    {
        return ActivePane().ReadSectors(reader, buffer, index, count);
    }
    ULONGLONG GetSectorCount() override { return ActivePane().GetSectorCount(); }
    ULONGLONG MapToDiskSector(CEntryReader& reader, ULONGLONG index) override
    {
        return ActivePane().MapToDiskSector(reader, index);
    }
    ULONGLONG GetDataSize() override { return ActivePane().GetDataSize(); }

    // ---- ISectorScrollSink ----
    int OnPaneScrolled(int paneId, ULONGLONG topByte) override;
    int OnPaneClicked(int paneId) override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;

    CFileSectorEditWnd& ActivePane() { return m_activePane == 1 ? m_paneB : m_paneA; }
    CFileSectorEditWnd& Pane(int i) { return i == 1 ? m_paneB : m_paneA; }
    // Pane A's and B's rectangles in the client area.
    void GetPaneRects(CRect& a, CRect& b) const;
    BOOL IsScrollTogether() const;

    CCorvessaDoc* m_document = nullptr;
    ISectorCompareOwner* m_view = nullptr;
    const CFileRecord* m_recordA = nullptr;
    const CFileRecord* m_recordB = nullptr;
    CSectorSearchDlg* m_search = nullptr;
    CKeyForwardEdit m_keysA;
    CKeyForwardEdit m_keysB;
    CFileSectorEditWnd m_paneA;
    CFileSectorEditWnd m_paneB;
    CComboBox m_viewMode;
    CComboBox m_codePage;
    std::vector<SectorMarkRange> m_differences;
    int m_shown = 1;
    CStaticBitmapButton m_next;
    CStaticBitmapButton m_previous;

    // Set while one pane's scroll is passed to the other (all instances).
    static int s_scrollEcho;

protected:
    afx_msg void OnSize(UINT type, int width, int height);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnScrollTogether();
    afx_msg void OnViewModeChanged();
    afx_msg void OnCodePageChanged();
    afx_msg LRESULT OnSearchClosed(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // Each pane gets the document, the view, its record and this host.
    void HandPanes();
    void PlaceTitles();
    void SetTitles();
    void SelectRange(const SectorMarkRange& range);
    void EnableStepButtons(BOOL enable);
};
