#include "scans/LostPartDialogs.h"

#include "core/DiskVolume.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"
#include "ui/DataExchange64.h"

#include <cstdlib>
#include <cstring>

namespace {
const char* const kClusterSizes[] = {"512", "1024", "2048", "4096", "8192", "16384", "32768", "65536"};
constexpr UINT IDS_VALUE_REFUSED = 51250;
} // namespace

// ---- CLostPartTypeDlg ----

BEGIN_MESSAGE_MAP(CLostPartTypeDlg, CDialog)
    ON_BN_CLICKED(IDC_LOSTPART_FAT16, OnFat16)
    ON_BN_CLICKED(IDC_LOSTPART_FAT32, OnFat32)
END_MESSAGE_MAP()

CLostPartTypeDlg::CLostPartTypeDlg() : CDialog(IDD_LOST_PART_TYPE) {}

void CLostPartTypeDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_LOSTPART_DATA_START, m_dataStartText);
    DDX_Text(dx, IDC_LOSTPART_CLUSTER_SIZE, m_clusterSizeText);
}

BOOL CLostPartTypeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Large clusters point at FAT16; FAT32 keeps them small.
    if (m_sectorsPerCluster > 16) {
        m_fatKind = 1;
        CheckRadioButton(IDC_LOSTPART_FAT16, IDC_LOSTPART_FAT32, IDC_LOSTPART_FAT16);
    } else {
        m_fatKind = 2;
        CheckRadioButton(IDC_LOSTPART_FAT16, IDC_LOSTPART_FAT32, IDC_LOSTPART_FAT32);
    }
    m_dataStartText.Format("%llu", (unsigned long long)m_dataStart);
    m_clusterSizeText.Format("%ld", (long)m_sectorsPerCluster);
    UpdateData(FALSE);
    return TRUE;
}

// ---- CClusterSizeDlg ----

BEGIN_MESSAGE_MAP(CClusterSizeDlg, CDialog)
END_MESSAGE_MAP()

CClusterSizeDlg::CClusterSizeDlg() : CDialog(IDD_CLUSTER_SIZE) {}

void CClusterSizeDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOSTPART_CLUSTER_SIZE, m_clusterSizeBox);
    DDX_TextInt64(dx, IDC_LOSTPART_DATA_START, m_startEdit);
}

BOOL CClusterSizeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (const char* size : kClusterSizes)
        m_clusterSizeBox.AddString(size);
    m_startEdit = m_partitionStart;
    const ULONGLONG bytes = (ULONGLONG)(m_volume ? m_volume->m_sectorSize : 512) * m_sectorsPerCluster;
    int selected = 0;
    for (int i = 1; i < (int)(sizeof kClusterSizes / sizeof *kClusterSizes); ++i)
        if ((ULONGLONG)strtoul(kClusterSizes[i], nullptr, 10) == bytes)
            selected = i;
    m_clusterSizeBox.SetCurSel(selected);
    UpdateData(FALSE);
    return TRUE;
}

void CClusterSizeDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    char text[10] = {};
    ::GetWindowText(m_clusterSizeBox.m_hWnd, text, sizeof text);
    const DWORD bytes = (DWORD)strtoul(text, nullptr, 10);
    const DWORD sectorSize = m_volume && m_volume->m_sectorSize ? m_volume->m_sectorSize : 512;
    // The search divides by the result: a size below one sector is refused.
    if (bytes < sectorSize) {
        PromptMessageId(IDS_VALUE_REFUSED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_partitionStart = m_startEdit;
    m_sectorsPerCluster = bytes / sectorSize;
    CDialog::OnOK();
}

// ---- CFoundPartitionDlg ----

BEGIN_MESSAGE_MAP(CFoundPartitionDlg, CDialog)
END_MESSAGE_MAP()

CFoundPartitionDlg::CFoundPartitionDlg() : CDialog(IDD_FOUND_PARTITION) {}

void CFoundPartitionDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_FOUND_FS_NAME, m_fsName);
    DDX_Text(dx, IDC_FOUND_START, m_start);
    DDX_Text(dx, IDC_FOUND_LABEL, m_label);
    DDX_Text(dx, IDC_FOUND_SIZE, m_size);
}
