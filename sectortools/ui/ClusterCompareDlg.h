// CClusterCompareDlg (template 313): two runs of consecutive clusters of
// the current volume side by side, each in a file pane over a synthetic
// record whose data is the run, their differing bytes marked red in both,
// stepped through with the previous and next buttons; the panes can scroll
// together.
#pragma once

#include "core/ui/WindowHelpers.h"
#include "engine/FileRecord.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "sectortools/ui/FileSectorEditWnd.h"
#include "ui/StaticBitmapButton.h"

#include <vector>

class CCorvessaDoc;
class CDiskVolume;

// One run of the comparison: [first, end) with its colour (0 equal, 0xFF differing).
struct ClusterDifferenceRun {
    DWORD first;
    DWORD end;
    DWORD color;
};

class CClusterCompareDlg : public CDialog, public ISectorPaneHost, public ISectorScrollSink {
public:
    enum {
        kTitleA = 1431,
        kTitleB = 1432,
        kPrevious = 1433,
        kNext = 1434,
        kMoveBoth = 1435,
        kStartA = 1436,
        kSpinA = 1437,
        kSpinB = 1438,
        kCount = 1440,
        kCompare = 1441,
        kScrollTogether = 1442,
        kStartB = 1306,
        kViewMode = 1184,
        kCodePage = 1470,
        kPane = 1234,
        kKeyEdit = 32823,
    };
    static constexpr int kPaneTop = 50;
    static constexpr int kMaxClusters = 1024;
    static constexpr COLORREF kDifferent = 0xFF;
    // Bytes read per step of a comparison pass.
    static constexpr DWORD kChunk = 4096;

    explicit CClusterCompareDlg(CWnd* parent = nullptr);
    ~CClusterCompareDlg() override;

    // Created from the template on first use, then shown and activated.
    BOOL ShowTool(CWnd* parent);
    BOOL IsCreated() const { return m_hWnd != nullptr; }

    // ---- ISectorPaneHost: the caret operations are pane A's; a search
    // over this host reads the whole volume ----
    void OnPaneActivated() override {}
    void OnPaneReset() override {}
    ULONGLONG GetCaretByte() override { return m_paneA.GetCaretByte(); }
    void GoToByte(ULONGLONG byte, int keepSelection) override { m_paneA.GoToByteEx(byte, keepSelection); }
    ULONGLONG GetCaretSector() override { return m_paneA.GetCaretSector(); }
    ULONGLONG GetCaretCluster() override { return m_paneA.GetCaretCluster(); }
    void GoToSector(ULONGLONG sector) override { m_paneA.GoToSector(sector); }
    void OnSectorChanged(ULONGLONG) override {}
    int GetSelection(ULONGLONG& first, ULONGLONG& last) override { return m_paneA.GetSelection(first, last); }
    void SetSelection(ULONGLONG first, ULONGLONG last, int noMove) override
    {
        m_paneA.SetSelection(first, last, noMove);
    }
    int OpenReader(CEntryReader&) override { return 1; }
    void CloseReader(CEntryReader&) override {}
    int ReadSectors(CEntryReader& reader, BYTE* buffer, ULONGLONG index, int count) override;
    ULONGLONG GetSectorCount() override;
    ULONGLONG MapToDiskSector(CEntryReader&, ULONGLONG index) override { return index; }

    // ---- ISectorScrollSink ----
    int OnPaneScrolled(int paneId, ULONGLONG topByte) override;
    int OnPaneClicked(int paneId) override;

    // ---- the dialog's work ----
    BOOL OnInitDialog() override;
    void OnOK() override {}
    // Hides the window (it lives as long as its view).
    void OnCancel() override;
    void OnCompare();
    // Both runs byte by byte into the difference runs and the panes' marks;
    // 0 without cluster lists or when a run cannot be read.
    int CompareRuns();
    void OnPrevious();
    void OnNext();
    // Both panes forget what they show (after asking about unwritten edits).
    void ResetPanes();
    CDiskVolume* GetVolume() const;
    CFileSectorEditWnd& ActivePane() { return m_activePane ? m_paneB : m_paneA; }

    CCorvessaDoc* m_document = nullptr;
    ISectorOwnerView* m_ownerView = nullptr;
    CFileRecord m_recordA;
    CFileRecord m_recordB;
    CComboBox m_viewModeBox;
    CComboBox m_codePageBox;
    CStaticBitmapButton m_nextButton;
    CStaticBitmapButton m_previousButton;
    CKeyForwardEdit m_keyEditA;
    CKeyForwardEdit m_keyEditB;
    CFileSectorEditWnd m_paneA;
    CFileSectorEditWnd m_paneB;
    CSpinButtonCtrl m_spinA;
    CSpinButtonCtrl m_spinB;
    std::vector<ClusterDifferenceRun> m_differences;
    int m_differenceCount = 0;
    int m_currentDifference = 0;
    std::vector<DWORD> m_clustersA;
    std::vector<DWORD> m_clustersB;
    int m_clusterCount = 10;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnScrollTogether();
    afx_msg void OnViewModeChanged();
    afx_msg void OnCodePageChanged();
    DECLARE_MESSAGE_MAP()

private:
    void SetPaneContext(CFileSectorEditWnd& pane, CFileRecord* record);
    void LayOut(int width, int height);
    void ApplyScrollTogether();
    // The start cluster of an edit (decimal); 51516 when the run reaches
    // the volume's last cluster.
    DWORD ReadStart(int id);
    // The run's clusters; those past the volume's last cluster are holes
    // (0), never read.
    void FillRun(std::vector<DWORD>& list, DWORD first);
    // Moves the active pane (or both) to the current run's start.
    void MoveToCurrent();
    void ShowTitles();
    int m_panesMade = 0;
    // Set while both panes are moved to a run: neither follows the other's
    // scrolling then, so each caret stays at the run's start.
    int m_movingBoth = 0;
};
