// Folder choice with the program's own folder tree beside a list of the
// selected folder's content: a plain folder choice (299), the destination
// of saved items (697) and the destination of recovered files with the FAT
// copy used to follow cluster chains (147). The two destinations refuse
// folders on the scanned source.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "ui/FolderBrowseTree.h"
#include "ui/FolderFileList.h"
#include "ui/StaticBitmapButton.h"

class CCorvessaDoc;

#define IDC_FOLDER_DLG_LIST 1034
#define IDC_FOLDER_DLG_TREE 1053
#define IDC_FOLDER_DLG_PATH 1056
#define IDC_FOLDER_DLG_FAT_COPY 1067
#define IDC_FOLDER_DLG_NEW_FOLDER 1894
#define IDC_FOLDER_DLG_MIME 1895

// Tree, list and the folder text shared by the three dialogs.
class CFolderTreeDialog : public CDialog {
public:
    CFolderTreeDialog(UINT templateId, CWnd* parent);

    // The chosen folder, with a closing backslash as the tree gives it.
    CString m_folder;
    CFolderBrowseTree m_tree;
    CFolderFileList m_list;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Links tree and list, fills the list, then fills the tree with the
    // drive preselected.
    void InitTreeAndList(int showNetwork, char drive);
    afx_msg LRESULT OnFolderSelected(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// Dialog 299: local drives only, an optional caption from the string table.
class CFolderSelectDlg : public CFolderTreeDialog {
public:
    explicit CFolderSelectDlg(UINT captionId = 0, CWnd* parent = nullptr);

    UINT m_captionId;

protected:
    BOOL OnInitDialog() override;
};

// The destination dialogs: New Folder, and the refusal of the scanned source.
class CFolderDestinationDlg : public CFolderTreeDialog {
public:
    CFolderDestinationDlg(UINT templateId, CCorvessaDoc* document, CWnd* parent);

    CCorvessaDoc* m_document;
    CStaticBitmapButton m_newFolder;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitNewFolderButton();
    // True (after message 51235) when the folder lies on the scanned source.
    bool RefuseDestination();
    afx_msg void OnNewFolder();
    DECLARE_MESSAGE_MAP()
};

// Dialog 697: the destination of saved items, with MIME decoding.
class CSaveFolderDlg : public CFolderDestinationDlg {
public:
    explicit CSaveFolderDlg(CCorvessaDoc* document, CWnd* parent = nullptr);

    int m_mimeDecoding = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnMimeDecoding();
    DECLARE_MESSAGE_MAP()
};

// Dialog 147: the destination of recovered files, opened at m_folder, with
// the FAT copy that cluster chains follow (the document's chosen copy).
class CRecoverDestDlg : public CFolderDestinationDlg {
public:
    explicit CRecoverDestDlg(CCorvessaDoc* document, CWnd* parent = nullptr);

    CComboBox m_fatCopy;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnFatCopyChange();
    DECLARE_MESSAGE_MAP()

private:
    void FillFatCopies();
    void OpenInitialFolder();
};
