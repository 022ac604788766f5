#include "mail/recovery/SaveOutlookAttach.h"

#include "mail/recovery/MailSavePath.h"
#include "mail/stores/PstAttachment.h"
#include "mail/stores/PstAttachmentCursor.h"
#include "platform/afx/ui/DataExchange.h"
#include "resources/resource.h"
#include "wizard/saving/SaveHelpers.h"

#include <climits>

namespace {

const UINT_PTR START_TIMER = 177;
const COLORREF kWhite = 0xFFFFFF;

} // namespace

BEGIN_MESSAGE_MAP(CSaveOutlookAttach, CDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_COMMAND(IDC_OUTLOOK_ATTACH_SAVE, OnSave)
END_MESSAGE_MAP()

CSaveOutlookAttach::CSaveOutlookAttach(CWnd* parent, UINT command)
    : CDialog(IDD_SAVE_OUTLOOK_ATTACH, parent), m_command(command), m_parent(parent)
{
}

void CSaveOutlookAttach::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_OUTLOOK_ATTACH_NAME, m_nameEdit);
    DDX_Control(dx, IDC_OUTLOOK_ATTACH_FIRST_BAR, m_firstBar);
    DDX_Control(dx, IDC_OUTLOOK_ATTACH_SECOND_BAR, m_secondBar);
    DDX_Control(dx, IDC_OUTLOOK_ATTACH_LOG, m_logEdit);
}

BOOL CSaveOutlookAttach::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetTimer(START_TIMER, 0, nullptr);
    m_firstBar.SetDisplayMode(1);
    m_secondBar.SetDisplayMode(1);
    m_nameEdit.SetBkColor(kWhite);
    m_logEdit.SetBkColor(kWhite);
    return TRUE;
}

void CSaveOutlookAttach::OnTimer(UINT_PTR id)
{
    if (id != START_TIMER || !::IsWindowVisible(m_hWnd))
        return;
    KillTimer(START_TIMER);
    PostMessage(WM_COMMAND, IDC_OUTLOOK_ATTACH_SAVE, 0);
}

void CSaveOutlookAttach::OnDestroy()
{
    m_cancelFlag = 1;
    KillTimer(START_TIMER);
    CDialog::OnDestroy();
}

void CSaveOutlookAttach::OnCancel()
{
    m_cancelFlag = 1;
    EndDialog(IDCANCEL);
}

void CSaveOutlookAttach::SetFileNameText(const char* text)
{
    if (m_nameEdit.m_hWnd)
        m_nameEdit.SetWindowText(text ? text : "");
}

void CSaveOutlookAttach::AppendLogLine(const char* text)
{
    m_log += text ? text : "";
    m_log += "\r\n";
    if (m_logEdit.m_hWnd)
        m_logEdit.SetWindowText(m_log);
}

void CSaveOutlookAttach::OnSave()
{
    if (m_parent) {
        if (m_command)
            m_parent->SendMessage(WM_COMMAND, m_command, 0);
        CDialog::OnOK();
        return;
    }
    EndDialog(SaveAttachments());
}

int CSaveOutlookAttach::SaveAttachments()
{
    auto* cursor = dynamic_cast<CPstAttachmentCursor*>(m_attachments);
    if (!cursor)
        return IDCANCEL;
    const ULONGLONG total = SumUsableAttachmentSizes(m_attachments);
    const int totalWeight = (int)(total > INT_MAX ? INT_MAX : total);
    int doNotAsk = 0;
    int answer = 0;
    int* keptFlag = m_doNotAsk ? m_doNotAsk : &doNotAsk;
    int* keptAnswer = m_answer ? m_answer : &answer;
    m_attachments->Rewind();
    while (m_attachments->Next()) {
        PstAttachment* attachment = cursor->GetCurrent();
        if (!attachment || attachment->IsUnusable())
            continue;
        const CString name = attachment->GetName();
        CString path;
        if (!BuildMailSavePath(m_folder, name, path))
            continue;
        DWORD size = 0;
        const BYTE* data = attachment->DecodeData(&size);
        if (!data)
            return IDCANCEL;
        const int length = (int)(size > INT_MAX ? INT_MAX : size);
        if (!PrepareSaveTarget(path, name, length, keptFlag, keptAnswer)) {
            attachment->FreeDecodedData();
            if (*keptAnswer == IDCANCEL)
                return IDCANCEL;
            continue;
        }
        if (!CheckMailSavePath(m_folder, path) ||
            !WriteBufferToFile(path, data, length, totalWeight,
                               (int)(attachment->size > INT_MAX ? INT_MAX : attachment->size), &m_firstBar,
                               &m_secondBar, this, &m_cancelFlag)) {
            attachment->FreeDecodedData();
            return IDCANCEL;
        }
        SetFileNameText(path);
        AppendLogLine(path);
        attachment->FreeDecodedData();
    }
    return IDOK;
}
