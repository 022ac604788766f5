// CFileFatDlg (template 225): the cluster list of one found file in a file
// FAT map, with the buttons that load and save an ".fft" list, write the
// list into the FAT as a chain and check the listed data as a document. A
// hidden read-only edit keeps the focus and feeds the map's keys.
#pragma once

#include "core/ui/WindowHelpers.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "sectortools/ui/FileFatMapCtrl.h"

#define IDC_FILE_FAT_WRITE_CHAIN 32821
#define IDC_FILE_FAT_CHECK 1221

class CFileFatDlg : public CDialog, public IFatMapOwner {
public:
    explicit CFileFatDlg(CWnd* parent = nullptr);
    ~CFileFatDlg() override;

    // After the opener set the map's record: the buttons follow the volume
    // and the data, unwritten edits are asked about, the list is read again.
    void Refresh();
    // String 51359, with " - [name]" for the map's record.
    CString GetBaseCaption();

    // IFatMapOwner.
    void ShowHoverText(const CString& text) override;
    void ResetTitle() override { SetWindowText(GetBaseCaption()); }
    void OnMapClicked() override;
    CWnd* GetOwnerWindow() override { return this; }
    // The window's context menu: the chain navigation of the current cell's
    // cluster in the view's FAT viewer, the document check and the chain
    // searches; the scan item of the detected type at position 11.
    void ShowMapContextMenu(CPoint screen) override;
    // A command of the context menu.
    void RunMapCommand(UINT id);

    BOOL OnInitDialog() override;

    CFileFatMapCtrl m_map;
    CKeyForwardEdit m_keyEdit;
    CButton m_writeChainButton;
    CButton m_saveButton;
    CButton m_loadButton;
    CButton m_checkButton;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    void EnableButtons();

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnLoad();
    afx_msg void OnSave();
    afx_msg void OnWriteChain();
    afx_msg void OnCheck();
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()
};
