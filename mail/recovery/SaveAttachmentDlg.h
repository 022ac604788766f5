// Dialog 696: writes one decoded attachment to one file, with a bar and
// Cancel. A file abandoned on Cancel is deleted unless it lies in a folder
// the delete protection guards.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"

#include <cstdint>

enum : UINT {
    IDC_SAVE_ATTACHMENT_FOLDER = 1056,
    IDC_SAVE_ATTACHMENT_PATH = 1016,
    IDC_SAVE_ATTACHMENT_SIZE = 1018,
    IDC_SAVE_ATTACHMENT_PROGRESS = 1014,
    IDC_SAVE_ATTACHMENT_START = 1044,
};

class CSaveAttachmentDlg : public CDialog {
public:
    // Bytes written between two dispatched messages.
    static constexpr int kWritePiece = 1 << 20;

    explicit CSaveAttachmentDlg(CWnd* parent = nullptr);

    // Set before DoModal: the folder, the file's path inside it, the size
    // as a decimal text and the bytes. IDOK when the whole file was
    // written, IDCANCEL after a failure or a cancel.
    CString m_folder;
    CString m_path;
    CString m_sizeText;
    const BYTE* m_data = nullptr;
    int32_t m_cancelFlag = 0;

    CProgressCtrl m_progress;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnSaveFile();
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // Closes and, outside protected folders, deletes the partial file.
    void Abandon(class CCheckedFile& file);
};
