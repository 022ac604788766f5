#include "scans/FolderWalkDlg.h"

#include "core/FileNames.h"
#include "engine/CorvessaDoc.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/DebugOutput.h"
#include "platform/winui/WinDialog.h"
#include "resources/resource.h"

BEGIN_MESSAGE_MAP(CFolderScanDlg, CScanDlg)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CFolderScanDlg::CFolderScanDlg() : CFolderScanDlg(IDD_FOLDER_SCAN, FolderWalkKind::Scan) {}

CFolderScanDlg::CFolderScanDlg(UINT templateId, FolderWalkKind kind, UINT_PTR timer)
    : CScanDlg(templateId, timer, kStartCommand), m_kind(kind)
{
}

CFolderWalkDlg::CFolderWalkDlg() : CFolderScanDlg(IDD_FOLDER_WALK, FolderWalkKind::Walk) {}

BOOL CFolderScanDlg::OnInitDialog()
{
    m_pathWidth = 50;
    m_firstPaint = 1;
    if (m_engine)
        m_volume = m_engine->GetVolume();
    if (m_engine)
        m_engine->GetSourceDisplayName(m_pathText);
    return CScanDlg::OnInitDialog();
}

void CFolderScanDlg::OnPaint()
{
    Default();
    if (!m_firstPaint)
        return;
    m_firstPaint = 0;
    RECT r{};
    HWND path = ::GetDlgItem(m_hWnd, IDC_WALK_PATH);
    const int average = LOWORD(GetDialogBaseUnits());
    if (path && ::GetClientRect(path, &r) && average > 0 && r.right - r.left > 2 * average)
        m_pathWidth = (r.right - r.left - 2 * average) / average;
}

void CFolderScanDlg::ResetCounters()
{
    m_counts = CFolderWalkCounts();
    ShowCounts(m_counts);
}

void CFolderScanDlg::WriteTexts()
{
    SetDlgItemText(IDC_WALK_LIVE_FOLDERS, m_liveFoldersText);
    SetDlgItemText(IDC_WALK_LIVE_FILES, m_liveFilesText);
    SetDlgItemText(IDC_WALK_PATH, m_pathText);
    if (m_kind == FolderWalkKind::Scan) {
        SetDlgItemText(IDC_WALK_DELETED_FOLDERS, m_deletedFoldersText);
        SetDlgItemText(IDC_WALK_DELETED_FILES, m_deletedFilesText);
    }
}

void CFolderScanDlg::ShowCounts(const CFolderWalkCounts& counts)
{
    m_counts = counts;
    m_liveFoldersText.Format("%d", counts.liveFolders);
    m_liveFilesText.Format("%d", counts.liveFiles);
    m_deletedFoldersText.Format("%d", counts.deletedFolders);
    m_deletedFilesText.Format("%d", counts.deletedFiles);
    if (m_hWnd)
        WriteTexts();
}

void CFolderScanDlg::ShowFolder(const std::string& path)
{
    m_pathText = path.c_str();
    ShortenPathForDisplay(m_pathText, m_pathWidth, true);
    if (m_hWnd)
        WriteTexts();
}

void CFolderScanDlg::RunScan()
{
    if (!m_doc || !m_volume) {
        OutputDebugStringA("folder scan: no document or volume\n");
        EndScan(false);
        return;
    }
    CString source;
    if (m_engine)
        m_engine->GetSourceDisplayName(source);
    CFolderTreeWalk walk(*m_doc, *this, m_kind);
    EndScan(walk.Run((const char*)source) == IDOK);
}
