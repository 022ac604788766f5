// CHexViewDlg (template 169): one found file in a sector pane, with text
// modes and code pages, a switch that allows editing, the write-back of the
// edits, saving of the whole data and a sector search over the file. The
// list view creates it once and hands it every newly chosen record.
#pragma once

#include "core/ui/WindowHelpers.h"
#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "sectortools/ui/FileSectorEditWnd.h"

#include <vector>

class CCorvessaDoc;
class CFileRecord;
class CSectorSearchDlg;

class CHexViewDlg : public CDialog, public ISectorPaneHost {
public:
    enum {
        kName = 1181,
        kLocation = 1182,
        kWriteBack = 1183,
        kViewMode = 1184,
        kCodePage = 1470,
        kEditSwitch = 1447,
        kSaveWhole = 1628,
        kSearch = 1010,
        kPaneId = 1234,
        kKeyEditId = 32823,
    };
    // The band above the pane.
    static const int kPaneTop = 50;
    // The title's name part is cut to this many bytes.
    static const int kTitlePathBytes = 1023;

    explicit CHexViewDlg(CWnd* parent = nullptr);
    ~CHexViewDlg() override;

    // Creates the window from template 169 (first use).
    BOOL CreateModeless(CWnd* parent);
    BOOL IsCreated() const { return m_hWnd != nullptr; }

    // Takes the owner's document, view and record into the pane; the pane's
    // unwritten edits are offered for writing first. Another record switches
    // editing off.
    void SetSource();
    void GoToClusterIndex(int n) { m_pane.GoToClusterIndex(n); }
    // The pane shows these clusters (copied) instead of the record's chain.
    void SetClusterList(int count, const DWORD* clusters);
    void CloseSearch();
    void SetTitle(const char* text);
    void UpdateTitle();

    // ---- ISectorPaneHost (the pane's data) ----
    void OnPaneActivated() override;
    void OnPaneReset() override;
    ULONGLONG GetCaretByte() override { return m_pane.GetCaretByte(); }
    void GoToByte(ULONGLONG byte, int keepSelection) override { m_pane.GoToByteEx(byte, keepSelection); }
    ULONGLONG GetCaretSector() override { return m_pane.GetCaretSector(); }
    ULONGLONG GetCaretCluster() override { return m_pane.GetCaretCluster(); }
    void GoToSector(ULONGLONG sector) override { m_pane.GoToSector(sector); }
    void OnSectorChanged(ULONGLONG) override {}
    int GetSelection(ULONGLONG& first, ULONGLONG& last) override { return m_pane.GetSelection(first, last); }
    void SetSelection(ULONGLONG first, ULONGLONG last, int noMove) override
    {
        m_pane.SetSelection(first, last, noMove);
    }
    int OpenReader(CEntryReader& reader) override { return m_pane.OpenReader(reader); }
    void CloseReader(CEntryReader& reader) override { m_pane.CloseReader(reader); }
    int ReadSectors(CEntryReader& reader, BYTE* buffer, ULONGLONG index, int count) override
    {
        return m_pane.ReadSectors(reader, buffer, index, count);
    }
    ULONGLONG GetSectorCount() override { return m_pane.GetSectorCount(); }
    ULONGLONG MapToDiskSector(CEntryReader& reader, ULONGLONG index) override
    {
        return m_pane.MapToDiskSector(reader, index);
    }
    ULONGLONG GetDataSize() override { return m_pane.GetDataSize(); }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;

    // Commands.
    void OnEditSwitch();
    void OnSaveWhole() { m_pane.SaveWholeData(); }
    void OnWriteBack();
    void OpenSearch();

    CCorvessaDoc* m_document = nullptr;
    ISectorOwnerView* m_view = nullptr;
    const CFileRecord* m_record = nullptr;
    CKeyForwardEdit m_keys;
    CFileSectorEditWnd m_pane;
    CSectorSearchDlg* m_search = nullptr;
    int m_initialViewMode = 0;
    CComboBox m_viewMode;
    CComboBox m_codePage;
    CString m_nameText;
    CString m_locationText;
    CButton m_editSwitch;
    // The clusters the pane shows instead of the record's chain.
    std::vector<DWORD> m_clusterList;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnSize(UINT type, int width, int height);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnDestroy();
    afx_msg void OnViewModeChanged();
    afx_msg void OnCodePageChanged();
    afx_msg LRESULT OnSearchClosed(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void HandPane();
    CRect PaneRect() const;
};

// The folder path of a title: the deletion mark at the start of each name
// removed (a 0xE5 elsewhere is part of a character), at most maxBytes bytes,
// never ending inside a character.
CString TitlePathText(const char* path, size_t maxBytes);
