#include "mail/recovery/EmailViewGeneral.h"

#include "engine/CorvessaDoc.h"
#include "mail/stores/MailStoreDetect.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dc.h"
#include "resources/resource.h"
#include "ui/DialogColors.h"

#include <algorithm>
#include <cstring>

namespace {

void StyleSaveButton(CImageButton& button, int icon)
{
    if (!button.m_hWnd)
        return;
    button.SetBkColor(kDialogGrey, FALSE);
    button.SetFlat(FALSE, FALSE);
    button.SetIconIds(icon, 0, 16, 16);
}

} // namespace

BEGIN_MESSAGE_MAP(CEmailViewGeneral, CPropertyPage)
    ON_WM_PAINT()
    ON_WM_CTLCOLOR()
    ON_BN_CLICKED(IDC_VIEW_SAVE_ATTACHMENTS, OnSaveAttachments)
END_MESSAGE_MAP()

CEmailViewGeneral::CEmailViewGeneral() : CPropertyPage(IDD_EMAIL_VIEW_GENERAL) {}

void CEmailViewGeneral::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_VIEW_BODY, m_bodyEdit);
    DDX_Control(dx, IDC_VIEW_SAVE_ATTACHMENTS, m_saveButton);
    DDX_Text(dx, IDC_VIEW_DATE, m_date);
    DDX_Text(dx, IDC_VIEW_FROM, m_from);
    DDX_Text(dx, IDC_VIEW_SUBJECT, m_subject);
    DDX_Text(dx, IDC_VIEW_ATTACHMENT_NAMES, m_attachmentNames);
    DDX_Text(dx, IDC_VIEW_TO, m_to);
    DDX_Text(dx, IDC_VIEW_CC, m_cc);
}

BOOL CEmailViewGeneral::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    if (m_storeType == MAIL_STORE_PST)
        SetWindowText("Text");
    if (!m_document || !m_document->IsSourceSet())
        return FALSE;
    m_firstPaint = 1;
    StyleSaveButton(m_saveButton, IDI_VIEW_SAVE_FIRST);
    return TRUE;
}

CAttachmentSaver& CEmailViewGeneral::PrepareSaver()
{
    CAttachmentSaver& saver = m_saver;
    saver.m_storeType = m_storeType;
    saver.m_reader = m_mailReader;
    saver.m_messageOffset = m_messageOffset;
    saver.m_messageSize = m_messageSize;
    saver.m_messageDeleted = m_messageDeleted;
    saver.m_originalText.assign(m_originalText.GetString(), (size_t)m_originalText.GetLength());
    saver.m_pstAttachments = m_pstAttachments;
    saver.m_attachmentCount = std::clamp(m_attachmentCount, 0, kMimeAttachmentSlots);
    for (int i = 0; i < saver.m_attachmentCount; ++i)
        saver.m_slots[i] = m_attachments[i];
    if (!saver.m_owner)
        saver.m_owner = m_hWnd ? this : nullptr;
    return saver;
}

void CEmailViewGeneral::OnSaveAttachments()
{
    PrepareSaver().m_owner = this;
    m_saver.OnSaveAttachments();
}

void CEmailViewGeneral::UpdateAttachmentNames()
{
    m_attachmentNames.Empty();
    const int count = m_attachmentCount < 0 ? 0 : std::min(m_attachmentCount, kMimeAttachmentSlots);
    for (int i = 0; i < count; ++i) {
        m_attachmentNames += " ";
        m_attachmentNames += CString(m_attachments[i].name, (int)strnlen(m_attachments[i].name, kMimeAttachmentNameSize));
    }
    if (m_saveButton.m_hWnd) {
        m_saveButton.EnableWindow(m_hasAttachments != 0);
        StyleSaveButton(m_saveButton, IDI_VIEW_SAVE);
    }
    if (m_hWnd)
        UpdateData(FALSE);
}

void CEmailViewGeneral::OnPaint()
{
    m_firstPaint = 0;
    Default();
}

HBRUSH CEmailViewGeneral::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind)
{
    if (HBRUSH brush = GreyDialogCtlColor(dc, wnd ? wnd->m_hWnd : nullptr, m_bodyEdit.m_hWnd, kind))
        return brush;
    return (HBRUSH)Default();
}
