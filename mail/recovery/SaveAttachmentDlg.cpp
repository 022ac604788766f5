#include "mail/recovery/SaveAttachmentDlg.h"

#include "core/CancelPump.h"
#include "core/CheckedFile.h"
#include "core/SafeName.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "wizard/saving/DeleteProtection.h"
#include "wizard/saving/SaveHelpers.h"

#include <cstdlib>

namespace {

const UINT_PTR START_TIMER = 1;

} // namespace

BEGIN_MESSAGE_MAP(CSaveAttachmentDlg, CDialog)
    ON_WM_DESTROY()
    ON_COMMAND(IDC_SAVE_ATTACHMENT_START, OnSaveFile)
    ON_WM_PAINT()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CSaveAttachmentDlg::CSaveAttachmentDlg(CWnd* parent) : CDialog(IDD_SAVE_ATTACHMENT, parent) {}

void CSaveAttachmentDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SAVE_ATTACHMENT_PROGRESS, m_progress);
    DDX_Text(dx, IDC_SAVE_ATTACHMENT_FOLDER, m_folder);
    DDX_Text(dx, IDC_SAVE_ATTACHMENT_PATH, m_path);
    DDX_Text(dx, IDC_SAVE_ATTACHMENT_SIZE, m_sizeText);
}

BOOL CSaveAttachmentDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_progress.SetPos(0);
    m_progress.SetRange(0, 100);
    m_cancelFlag = 0;
    SetTimer(START_TIMER, 0, nullptr);
    return TRUE;
}

void CSaveAttachmentDlg::OnTimer(UINT_PTR id)
{
    if (id != START_TIMER || !::IsWindowVisible(m_hWnd))
        return;
    KillTimer(START_TIMER);
    PostMessage(WM_COMMAND, IDC_SAVE_ATTACHMENT_START, 0);
}

void CSaveAttachmentDlg::OnPaint()
{
    ::ValidateRect(m_hWnd, nullptr);
}

void CSaveAttachmentDlg::OnDestroy()
{
    KillTimer(START_TIMER);
    CDialog::OnDestroy();
}

void CSaveAttachmentDlg::OnCancel()
{
    m_cancelFlag = 1;
}

void CSaveAttachmentDlg::Abandon(CCheckedFile& file)
{
    file.Close();
    if (!IsDeleteProtectedPath(m_path))
        DeleteFile(m_path);
}

void CSaveAttachmentDlg::OnSaveFile()
{
    const long long size = atoll(m_sizeText);
    // Nothing is created outside the folder the user chose.
    if (size < 0 || (size > 0 && !m_data) || !IsPathInsideFolder(m_folder, m_path)) {
        ReportSaveError(m_path, SAVE_ERROR_CANNOT_CREATE);
        EndDialog(IDCANCEL);
        return;
    }
    CCheckedFile file;
    if (!file.Open(m_path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
        EndDialog(IDCANCEL);
        return;
    }
    long long written = 0;
    int shown = 0;
    while (written < size) {
        PumpOneMessage(this);
        if (m_cancelFlag == 1) {
            Abandon(file);
            EndDialog(IDCANCEL);
            return;
        }
        const long long left = size - written;
        const UINT piece = (UINT)(left < kWritePiece ? left : kWritePiece);
        if (!file.Write(m_data + written, piece)) {
            // The file object showed the system's text and removed the file.
            file.Close();
            EndDialog(IDCANCEL);
            return;
        }
        written += piece;
        const int percent = (int)(written * 100 / size);
        if (percent != shown) {
            shown = percent;
            m_progress.SetPos(percent);
            UpdateWindow();
        }
    }
    file.Close();
    m_progress.SetPos(100);
    CDialog::OnOK();
}
