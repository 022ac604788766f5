// The destination folder picker of every saver: the shell's folder browser
// with skinned New Folder, OK and Cancel buttons, refusing folders on the
// scanned source (writing there could overwrite the deleted data still to
// be recovered). New Folder creates a folder and shows the browser again at
// the same place with the new folder selected.
#pragma once

#include "ui/ImageButton.h"
#include "ui/YABFFW.h"

#define IDS_DEST_SAME_DRIVE 51235     // refused OK
#define IDS_DEST_NEW_FOLDER 51236     // "新規ﾌｫﾙﾀﾞ作成"
#define IDS_DEST_CHOOSE_TITLE 51237   // "作成先を以下から選択してください。"
#define IDS_DEST_SAME_PARTITION 51241 // refused New Folder

#define IDC_DEST_NEW_FOLDER 1894
#define IDC_DEST_OK 1023
#define IDC_DEST_CANCEL 1594

class CDestFolderBrowser : public CYABFFW {
public:
    CDestFolderBrowser(UINT titleId, LPCSTR initialFolder, CWnd* owner);
    CDestFolderBrowser(LPCSTR title, LPCSTR initialFolder, CWnd* owner);

    // Runs the browser again after each New Folder; IDOK or IDCANCEL.
    INT_PTR DoModal() override;
    // The chosen folder with a closing backslash.
    CString GetFolderPath() const;

    void OnInitialized() override;
    void OnSelChanged(LPITEMIDLIST itemList) override;
    // True (after the message) when the current folder lies on the scanned source.
    bool RefuseScannedDrive(UINT messageId);

    CImageButton m_newFolderButton;
    CImageButton m_okButton;
    CImageButton m_cancelButton;
    int m_savedX = -1;
    int m_savedY = -1;
    int m_folderCreated = 0;
    int m_newFolderWidth = 0;

protected:
    afx_msg void OnOkButton();
    afx_msg void OnShellOk();
    afx_msg void OnCancelButton();
    afx_msg void OnNewFolder();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    DECLARE_MESSAGE_MAP()

private:
    void EnableButtons(BOOL enable);
};
