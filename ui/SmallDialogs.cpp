#include "ui/SmallDialogs.h"

#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"
#include "resources/resource.h"
#include "ui/DataExchange64.h"

#include <cstring>
#include <string>

CTwoButtonChoiceDlg::CTwoButtonChoiceDlg(CWnd* parent) : CDialog(IDD_TWO_BUTTON_CHOICE, parent) {}

void CTwoButtonChoiceDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_CHOICE_MESSAGE, m_message);
}

BOOL CTwoButtonChoiceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_secondDisabled)
        if (CWnd* second = GetDlgItem(IDC_CHOICE_SECOND))
            second->EnableWindow(FALSE);
    return TRUE;
}

BOOL CTwoButtonChoiceDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == IDC_CHOICE_FIRST || id == IDC_CHOICE_SECOND)) {
        if (!UpdateData(TRUE))
            return TRUE;
        m_result = id;
        EndDialog(IDOK);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CTwoButtonChoiceDlg::OnCancel()
{
    m_result = 2;
    CDialog::OnCancel();
}

CMessageChoiceDlg::CMessageChoiceDlg(CWnd* parent) : CDialog(IDD_MESSAGE_CHOICE, parent) {}

BOOL CMessageChoiceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_message[sizeof m_message - 1] = 0;
    SetDlgItemText(IDC_MESSAGE_CHOICE_TEXT, m_message);
    return TRUE;
}

void CMessageChoiceDlg::OnOK()
{
    m_result = 2;
    EndDialog(IDOK);
}

BOOL CMessageChoiceDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_MESSAGE_CHOICE_OTHER) {
        m_result = 3;
        EndDialog(IDOK);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

CCancelProgressDlg::CCancelProgressDlg(CWnd* parent) : CDialog(IDD_CANCEL_PROGRESS, parent) {}

void CCancelProgressDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDCANCEL, m_cancelButton);
    DDX_Control(dx, IDC_CANCEL_PROGRESS_BAR, m_progress);
}

void CCancelProgressDlg::OnCancel()
{
    m_cancelled = 1;
    CDialog::OnCancel();
}

namespace {

const char* const kClusterTexts[] = {"512", "1024", "2048", "4096", "8192", "16k", "32k", "64k"};
const char* const kSystemTexts[] = {"FAT16", "FAT32", "NTFS"};

// The text of a combo box: its edit text, or the selected line of a list.
void ComboText(CComboBox& combo, char* text, int size)
{
    text[0] = 0;
    if (::GetWindowText(combo.m_hWnd, text, size) > 0)
        return;
    const int selected = combo.GetCurSel();
    if (selected >= 0 && combo.GetLBTextLen(selected) < size)
        combo.GetLBText(selected, text);
}

} // namespace

int ClusterTextToSectors(const char* text)
{
    for (int i = 0; i < 8; ++i)
        if (std::strcmp(text, kClusterTexts[i]) == 0)
            return 1 << i;
    ULONGLONG count = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        count = count * 10 + ULONGLONG(*p - '0');
        if (count > 0xFFFFFFFFull * 512)
            return 0;
    }
    if (count == 0 || count % 512 != 0)
        return 0;
    return int(count / 512) > 0 ? int(count / 512) : 0;
}

CFsClusterChoiceDlg::CFsClusterChoiceDlg(CWnd* parent) : CDialog(IDD_FS_CLUSTER_CHOICE, parent) {}

void CFsClusterChoiceDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FS_CHOICE_SYSTEM, m_systemCombo);
    DDX_Control(dx, IDC_FS_CHOICE_CLUSTER, m_clusterCombo);
    DDX_TextInt64(dx, IDC_FS_CHOICE_NUMBER, m_number);
}

BOOL CFsClusterChoiceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (int i = 0; i < 8; ++i)
        m_clusterCombo.InsertString(i, kClusterTexts[i]);
    for (int i = 0; i < 3; ++i)
        m_systemCombo.InsertString(i, kSystemTexts[i]);
    UpdateData(FALSE);
    return TRUE;
}

void CFsClusterChoiceDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    char system[64] = {};
    ComboText(m_systemCombo, system, sizeof system);
    system[10] = 0;
    WORD code = 0;
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(system, kSystemTexts[i]) == 0)
            code = WORD(i + 1);
    if (!code) {
        PromptMessageId(IDS_FS_CHOICE_NO_SYSTEM, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_fileSystem = code;
    char cluster[64] = {};
    ComboText(m_clusterCombo, cluster, sizeof cluster);
    cluster[32] = 0;
    const int sectors = ClusterTextToSectors(cluster);
    if (!sectors) {
        PromptMessageId(IDS_FS_CHOICE_BAD_CLUSTER, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_sectorsPerCluster = sectors;
    EndDialog(IDOK);
}
