/*
 * Runs a save on the dialog's own thread, driven by messages: setup starts a timer, the timer
 * posts a command once the window is visible, and that command calls RunSave. The save reports
 * back through the ISectorSaveHost methods, and its calls to PumpOne let painting and the Cancel
 * button work meanwhile.
 */
#include "core/ui/SectorSaveProgressDlg.h"

#include "core/CancelPump.h"
#include "core/FileNames.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/FileDialog.h"

namespace {
const UINT_PTR START_TIMER = 1;
const char kSaveFilter[] = "Sector Save Files (*.DAT)|*.DAT|All Files (*.*)|*.*||";
}

BEGIN_MESSAGE_MAP(CSectorSaveProgressDlg, CDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_COMMAND(IDC_SECTOR_SAVE_START, OnStartSave)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CSectorSaveProgressDlg::CSectorSaveProgressDlg(CWnd* parent) : CDialog(IDD_SECTOR_SAVE_PROGRESS, parent)
{
    m_save.m_host = this;
}

CSectorSaveProgressDlg::~CSectorSaveProgressDlg() = default;

void CSectorSaveProgressDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SECTOR_SAVE_PROGRESS, m_progress);
    DDX_Text(dx, IDC_SECTOR_SAVE_FILE, m_fileText);
    DDX_Text(dx, IDC_SECTOR_SAVE_TOTAL, m_totalText);
}

BOOL CSectorSaveProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_displayWidth = 30;
    m_measure = 1;
    m_progress.SetRange(0, 100);
    if (!m_save.Prepare()) {
        EndDialog(IDOK);
        return TRUE;
    }
    SetTimer(START_TIMER, 0, nullptr);
    return TRUE;
}

void CSectorSaveProgressDlg::OnTimer(UINT_PTR id)
{
    if (id != START_TIMER || !::IsWindowVisible(m_hWnd))
        return;
    // The timer is stopped before the command is posted: messages are pumped during the save, and
    // another tick would start a second one.
    KillTimer(START_TIMER);
    PostMessage(WM_COMMAND, IDC_SECTOR_SAVE_START, 0);
}

void CSectorSaveProgressDlg::OnStartSave()
{
    CString shown = m_save.m_outputPath;
    ShortenPathForDisplay(shown, m_displayWidth, true);
    ShowFileText(shown);
    EndDialog(m_save.RunSave() ? IDOK : IDCANCEL);
}

void CSectorSaveProgressDlg::OnPaint()
{
    // Built even when there is nothing to measure, because it validates the window; otherwise
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (!m_measure)
        return;
    HWND file = ::GetDlgItem(m_hWnd, IDC_SECTOR_SAVE_FILE);
    TEXTMETRIC metrics = {};
    if (file && dc.GetTextMetrics(&metrics) && metrics.tmAveCharWidth > 0) {
        RECT r;
        ::GetClientRect(file, &r);
        // Leaves a margin of two average characters: 214 pixels at 6 per character give (214 - 12)
        // / 6 = 33.
        int width = (r.right - r.left - 2 * metrics.tmAveCharWidth) / metrics.tmAveCharWidth;
        if (width > 0)
            m_displayWidth = width;
    }
    m_measure = 0;
}

void CSectorSaveProgressDlg::OnDestroy()
{
    KillTimer(START_TIMER);
    // Also reached when Prepare has failed, so Release has to cope with a save that never ran.
    m_save.Release();
    CDialog::OnDestroy();
}

void CSectorSaveProgressDlg::ShowFileText(const CString& text)
{
    m_fileText = text;
    UpdateData(FALSE);
}

void CSectorSaveProgressDlg::ShowTotalText(const CString& text)
{
    m_totalText = text;
    UpdateData(FALSE);
}

void CSectorSaveProgressDlg::SetProgress(int percent)
{
    m_progress.SetPos(percent);
}

void CSectorSaveProgressDlg::PumpOne()
{
    PumpOneMessage(this);
}

bool CSectorSaveProgressDlg::ChooseOtherFile(CString& path)
{
    CFileDialog dialog(FALSE, "DAT", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, kSaveFilter, this);
    if (dialog.DoModal() != IDOK)
        return false;
    path = dialog.GetPathName();
    return !path.IsEmpty();
}
