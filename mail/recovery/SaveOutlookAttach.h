// Dialog 2006: progress of attachment saving with a bar for the current
// file, one for all files, the name being written and a log of the files
// written. With a parent it sends the parent its command and closes when
// the parent is done; without one it saves every attachment of a PST
// attachment list into a folder itself.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "ui/ColorControls.h"
#include "ui/TextProgressCtrl.h"

class IPstAttachmentList;

enum : UINT {
    IDC_OUTLOOK_ATTACH_SAVE = 2010,
    IDC_OUTLOOK_ATTACH_NAME = 1016,
    IDC_OUTLOOK_ATTACH_FIRST_BAR = 2007,
    IDC_OUTLOOK_ATTACH_SECOND_BAR = 1888,
    IDC_OUTLOOK_ATTACH_LOG = 2009,
};

class CSaveOutlookAttach : public CDialog {
public:
    CSaveOutlookAttach(CWnd* parent = nullptr, UINT command = 0);

    // For the parent's work.
    void SetFileNameText(const char* text);
    CTextProgressCtrl* GetFirstBar() { return &m_firstBar; }
    void SetSecondBarRange(int low, int high) { m_secondBar.SetRange(low, high); }
    void SetSecondBarMode(int mode) { m_secondBar.SetDisplayMode(mode); }
    void SetSecondBarPos(int pos) { m_secondBar.SetPos(pos); }
    void AppendLogLine(const char* text);

    // Without a parent: the list and the folder, and the caller's
    // do-not-ask-again choice and answer of the existing-file question.
    // IDOK when every attachment was handled, IDCANCEL after a stop.
    int SaveAttachments();

    int m_cancelFlag = 0;
    IPstAttachmentList* m_attachments = nullptr;
    CString m_folder;
    int* m_doNotAsk = nullptr;
    int* m_answer = nullptr;
    UINT m_command;
    CWnd* m_parent;
    CColorEdit m_nameEdit;
    CTextProgressCtrl m_firstBar;
    CTextProgressCtrl m_secondBar;
    CColorEdit m_logEdit;
    // The files written, in order.
    CString m_log;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnSave();
    DECLARE_MESSAGE_MAP()
};
