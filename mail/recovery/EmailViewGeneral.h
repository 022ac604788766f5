// The message viewer's first page: sender, date, recipients, subject, the
// attachment names with the save button, and the message body.
#pragma once

#include "mail/mime/MimeRenderer.h"
#include "mail/recovery/AttachmentSaver.h"
#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/PropertySheet.h"
#include "ui/ImageButton.h"

class CCorvessaDoc;
class CEntryReader;
class IPstAttachmentList;

enum : UINT {
    IDC_VIEW_DATE = 1139,
    IDC_VIEW_FROM = 1353,
    IDC_VIEW_SUBJECT = 1355,
    IDC_VIEW_BODY = 1356,
    IDC_VIEW_SAVE_ATTACHMENTS = 1453,
    IDC_VIEW_ATTACHMENT_NAMES = 1629,
    IDC_VIEW_CC = 1892,
    IDC_VIEW_TO = 1893,
    IDI_VIEW_SAVE_FIRST = 725,
    IDI_VIEW_SAVE = 726,
};

class CEmailViewGeneral : public CPropertyPage {
public:
    CEmailViewGeneral();

    // The names of the attachment slots below the count, each after a
    // blank, into 1629; the save button enabled by the has-attachments flag.
    void UpdateAttachmentNames();

    // The attachment saving of the shown message: the saver takes the page's
    // message (store, reader, place, slots, PST list) and keeps its
    // destination and existing-file answers between runs.
    CAttachmentSaver& PrepareSaver();
    int AskDestinationFolder() { return PrepareSaver().AskDestinationFolder(); }
    void SetDestFolder(const char* path) { m_saver.SetDestFolder(path); }
    int SaveMessageAttachments(const char* onlyName, const char* outputName, CSaveOutlookAttach* progress)
    {
        return PrepareSaver().SaveMessageAttachments(onlyName, outputName, progress);
    }
    CAttachmentSaver m_saver;
    int m_messageDeleted = 0;

    CEdit m_bodyEdit;
    CImageButton m_saveButton;
    CString m_date;
    CString m_from;
    CString m_subject;
    CString m_attachmentNames;
    CString m_to;
    CString m_cc;
    // Shared with the viewer, which owns it.
    IPstAttachmentList* m_pstAttachments = nullptr;
    int m_firstPaint = 0;
    CString m_bodyText;
    CString m_originalText;
    int m_attachmentCount = 0;
    MimeAttachmentSlot m_attachments[kMimeAttachmentSlots] = {};
    // What saving the attachments needs of the shown message.
    int m_hasAttachments = 0;
    int m_storeType = 0;
    CEntryReader* m_mailReader = nullptr;
    DWORD m_messageOffset = 0;
    DWORD m_messageSize = 0;
    CCorvessaDoc* m_document = nullptr;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg void OnSaveAttachments();
    DECLARE_MESSAGE_MAP()
};
