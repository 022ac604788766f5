// CDiskFatDlg (template 186): the FAT viewer of the current volume. The
// volume map between a top band (FAT copy selector, cluster box with a
// history, the choice list) and a bottom band (load and save of the ".fat"
// table). A hidden read-only edit keeps the focus and feeds the map's keys.
#pragma once

#include "core/ui/WindowHelpers.h"
#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "sectortools/ui/DiskFatMapCtrl.h"

#define IDD_DISK_FAT 186
#define IDC_FAT_KEY_EDIT 32823
#define IDC_FAT_COPY 32819
#define IDC_FAT_CLUSTER 32820
#define IDC_FAT_CHOICE 32822
#define IDC_FAT_SAVE 32816
#define IDC_FAT_LOAD 32815
#define IDC_FAT_WRITE_BACK 32817

// The most numbers the cluster box remembers.
constexpr int FAT_CLUSTER_HISTORY = 10;
// Heights in pixels of the bands above and below the map.
constexpr int FAT_DIALOG_TOP_BAND = 40;
constexpr int FAT_DIALOG_BOTTOM_BAND = 40;

class CDiskFatDlg : public CDialog, public IFatMapOwner {
public:
    explicit CDiskFatDlg(CWnd* parent = nullptr);
    ~CDiskFatDlg() override;

    // The copy selector: "FAT1" ... for the copies in memory, the selection
    // g_currentFatCopy (none for -1).
    void FillFatCopyCombo();
    // Appends a number to the cluster box's history (once, at most 10, the
    // oldest dropped).
    void AddClusterHistory(const CString& text);
    void AddClusterNumber(DWORD number);
    void ResetMap();

    // IFatMapOwner.
    void ShowHoverText(const CString& text) override;
    void ResetTitle() override;
    void OnMapClicked() override;
    void ShowCurrentCluster(const CString& text) override;
    void AddDefaultChoice() override;
    CWnd* GetOwnerWindow() override { return this; }

    BOOL OnInitDialog() override;

    CDiskFatMapCtrl m_map;
    CKeyForwardEdit m_keyEdit;
    int m_clusterValue = 0;
    CComboBox m_fatCopyCombo;
    CComboBox m_clusterCombo;
    CComboBox m_choiceCombo;
    CButton m_saveButton;
    CButton m_loadButton;
    CButton m_thirdButton;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    // Enter: a number typed in the cluster box moves the map; elsewhere the
    // map's in-place editor.
    void OnOK() override;
    // Esc: closes the map's editor first, else the dialog.
    void OnCancel() override;
    // Does nothing.
    virtual void OnRefresh() {}
    // The cluster box's edit, or null.
    HWND ClusterEditWindow() const;

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnFatCopyChanged();
    afx_msg void OnComboFocus();
    afx_msg void OnClusterChanged();
    afx_msg void OnClusterKillFocus();
    afx_msg void OnLoad() { m_map.LoadTable(); }
    afx_msg void OnSave() { m_map.SaveTable(); }
    afx_msg void OnWriteBack() { m_map.WriteBackFat(); }
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()
};
