// CClusterHexDlg (template 227): the modeless sector view of the whole
// current volume opened from the list view. It shows and takes the current
// cluster and sector numbers, moves its disk pane to them, switches the
// pane's radix, text mode, code page and editing, writes the pane's edits
// back on request, opens the sector search over the pane, and offers the
// current cluster number as "Cluster Value" drag data to the FAT map
// windows while one of them is open.
#pragma once

#include "core/ui/WindowHelpers.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/OleDataObject.h"
#include "sectortools/ui/DiskSectorEditWnd.h"

class CCorvessaDoc;
class CDiskVolume;
class CFileRecord;
class CSectorSearchDlg;

class CClusterHexDlg : public CDialog, public ISectorPaneHost {
public:
    enum {
        kSearch = 1010,
        kSectorEdit = 1115,
        kClusterRange = 1119,
        kClusterEdit = 1120,
        kSectorRange = 1122,
        kWriteBack = 1183,
        kViewMode = 1184,
        kHexNumbers = 1186,
        kDragArea = 1187,
        kSpin = 1195,
        kEditable = 1447,
        kCodePage = 1470,
        kPane = 1234,
        kKeyEdit = 32823,
    };
    // The pane's place below the dialog's controls.
    static constexpr int kPaneTop = 50;

    explicit CClusterHexDlg(CWnd* parent = nullptr);
    ~CClusterHexDlg() override;

    // Created from the template on first use, then shown and activated.
    BOOL ShowTool(CWnd* parent);
    BOOL IsCreated() const { return m_hWnd != nullptr; }
    void CloseSearchDlg();

    // ---- ISectorPaneHost ----
    void OnPaneActivated() override;
    void OnPaneReset() override {}
    ULONGLONG GetCaretByte() override { return m_pane.GetCaretByte(); }
    void GoToByte(ULONGLONG byte, int keepSelection) override { m_pane.GoToByteEx(byte, keepSelection); }
    ULONGLONG GetCaretSector() override { return m_pane.GetCaretSector(); }
    ULONGLONG GetCaretCluster() override { return m_pane.GetCaretCluster(); }
    void GoToSector(ULONGLONG sector) override { m_pane.GoToSector(sector); }
    void OnSectorChanged(ULONGLONG sector) override;
    int GetSelection(ULONGLONG& first, ULONGLONG& last) override { return m_pane.GetSelection(first, last); }
    void SetSelection(ULONGLONG first, ULONGLONG last, int noMove) override { m_pane.SetSelection(first, last, noMove); }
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

    // ---- the dialog's work ----
    BOOL OnInitDialog() override;
    // Enter: the cluster or the sector edit moves the pane.
    void OnOK() override;
    // Closes the search and hides the window (it lives as long as its view).
    void OnCancel() override;
    void UpdateRangeTexts();
    // The edits' numbers in the pane's radix; 0 after 51736 for a text that
    // is not a number.
    DWORD ReadClusterEdit();
    ULONGLONG ReadSectorEdit();
    // The edits show the sector and its cluster in the pane's radix.
    void ShowPosition(ULONGLONG sector);
    // The view's tools move the pane.
    void GoToCluster(DWORD cluster);
    // Starts the drag of the cluster number when the point (client
    // coordinates) lies in control 1187 while a FAT map window is open;
    // the effect of the drag (none when no drag started).
    DROPEFFECT StartClusterDrag(CPoint point);
    CDiskVolume* GetVolume() const;

    CCorvessaDoc* m_document = nullptr;
    ISectorOwnerView* m_ownerView = nullptr;
    const CFileRecord* m_record = nullptr;
    CKeyForwardEdit m_keyEdit;
    int m_spinBusy = 0;
    CDiskSectorEditWnd m_pane;
    CSectorSearchDlg* m_search = nullptr;
    CSpinButtonCtrl m_spin;
    CComboBox m_viewModeBox;
    CComboBox m_codePageBox;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnVScroll(UINT code, UINT position, CWnd* bar);
    afx_msg void OnHexNumbers();
    afx_msg void OnEditable();
    afx_msg void OnViewModeChanged();
    afx_msg void OnCodePageChanged();
    afx_msg void OnWriteBack();
    afx_msg void OnSearch();
    afx_msg LRESULT OnToolClosed(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void SetPaneContext();
    void ResetSpinRange();
    void PlacePane(int width, int height);
    // An edit's number (51736 and 0 for a text that is not one).
    ULONGLONG ReadNumberEdit(int id);
    int m_paneMade = 0;
};
