/*
 * Gives the cluster scan dialogs their shared texts, progress display and prompts. OnInitDialog
 * fills in the engine and volume the caller left null and formats the source, size and range
 * texts. During a scan the core reports back through the host methods, which update the members
 * first and then the controls. WriteTexts copies the members to the window, and derived dialogs
 * extend it with their own texts.
 */
#include "scans/ClusterProgressDlg.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/DebugOutput.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/CommCtrl.h"

#include <cstdio>

namespace {
// The string's "%lu" replaced by the number (the text alone when it has none).
std::string WithNumber(UINT id, ULONGLONG number)
{
    std::string format = LoadStringText(id);
    std::string value = std::to_string(number);
    size_t at = format.find("%lu");
    // Without a placeholder the number follows the text after a space, so "Cluster" and 300 give
    // "Cluster 300".
    if (at == std::string::npos)
        return format + " " + value;
    return format.substr(0, at) + value + format.substr(at + 3);
}
} // namespace

CClusterProgressDlg::CClusterProgressDlg(UINT templateId, UINT listId)
    : CScanDlg(templateId, kTimer, kStartCommand), m_listId(listId)
{
    m_controls.progress = IDC_CLUSTER_PROGRESS;
    m_controls.position = IDC_CLUSTER_POSITION;
    m_controls.elapsed = IDC_CLUSTER_ELAPSED;
    m_controls.remaining = IDC_CLUSTER_REMAINING;
}

BOOL CClusterProgressDlg::OnInitDialog()
{
    // The engine is settled first because a missing volume is then taken from it.
    if (!m_engine && m_doc)
        m_engine = &m_doc->m_engine;
    if (!m_volume && m_engine)
        m_volume = m_engine->GetVolume();
    if (m_engine)
        m_engine->GetSourceDisplayName(m_sourceName);
    if (m_volume) {
        DWORD clusters = (DWORD)m_volume->m_clusterCount;
        m_volumeSize.Format("%lu(%luM)", (unsigned long)clusters,
                            (unsigned long)m_volume->ClustersToMegabytes(clusters));
    }
    m_rangeText.Format("%llu - %llu", (unsigned long long)m_firstCluster, (unsigned long long)m_lastCluster);
    return CScanDlg::OnInitDialog();
}

void CClusterProgressDlg::WriteTexts()
{
    CScanDlg::WriteTexts();
    SetDlgItemText(IDC_CLUSTER_SOURCE, m_sourceName);
    SetDlgItemText(IDC_CLUSTER_SIZE_TEXT, m_volumeSize);
    SetDlgItemText(IDC_CLUSTER_RANGE_TEXT, m_rangeText);
}

void CClusterProgressDlg::ShowStep(const CClusterScanStep& step)
{
    m_times.UpdateTimes(ScanClockSeconds(), step.position, step.first, step.last);
    // A negative percent leaves the bar where it is; the times and position are still updated.
    if (step.percent >= 0)
        ::SendDlgItemMessage(m_hWnd, IDC_CLUSTER_PROGRESS, PBM_SETPOS, (WPARAM)step.percent, 0);
    m_positionText.Format("%llu", (unsigned long long)step.shown);
    if (m_hWnd)
        WriteTexts();
}

void CClusterProgressDlg::AddListLine(const std::string& line)
{
    // The line is kept even when there is no window or list box, so m_lines holds the full output
    // in order.
    m_lines.push_back(line);
    if (!m_hWnd || !m_listId)
        return;
    // The returned index is where the box put the line; a negative one means it was not added, and
    // the selection then stays. Selecting the line also scrolls it into view.
    LRESULT at = ::SendDlgItemMessage(m_hWnd, m_listId, LB_ADDSTRING, 0, (LPARAM)line.c_str());
    if (at >= 0)
        ::SendDlgItemMessage(m_hWnd, m_listId, LB_SETCURSEL, (WPARAM)at, 0);
}

bool CClusterProgressDlg::AskGoOn(ULONGLONG cluster)
{
    // Only Yes continues the scan; every other answer counts as a refusal.
    return PromptMessage(IDS_UNREADABLE_CLUSTER, WithNumber(IDS_UNREADABLE_CLUSTER, cluster),
                         MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CClusterProgressDlg::ShowReadFailure(ULONGLONG cluster)
{
    PromptMessage(IDS_CLUSTER_READ_FAILED, WithNumber(IDS_CLUSTER_READ_FAILED, cluster), MB_OK | MB_ICONEXCLAMATION);
}

void CClusterProgressDlg::EndWithNothingToScan(const char* why)
{
    OutputDebugStringA(why);
    PromptMessageId(IDS_CLUSTER_SCAN_NOTHING, MB_OK | MB_ICONEXCLAMATION);
    EndScan(false);
}
