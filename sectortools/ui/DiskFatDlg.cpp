#include "sectortools/ui/DiskFatDlg.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"
#include "sectortools/ui/FatMapHost.h"

#include <cctype>
#include <cstdlib>

namespace {
const UINT IDS_FAT_DEFAULT_CHOICE = 51306;
const UINT IDS_FAT_VIEWER_CAPTION = 51446;
const UINT IDS_ENTER_NUMBER = 51736;

CString LoadText(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

ULONGLONG NumberOf(const CString& text)
{
    return std::strtoull(text.GetString(), nullptr, 10);
}

bool IsPlainNumber(const CString& text)
{
    if (text.IsEmpty())
        return false;
    for (int i = 0; i < text.GetLength(); ++i)
        if (!std::isdigit((unsigned char)text[i]))
            return false;
    return true;
}
} // namespace

BEGIN_MESSAGE_MAP(CDiskFatDlg, CDialog)
    ON_WM_SIZE()
    ON_CBN_SELCHANGE(IDC_FAT_COPY, OnFatCopyChanged)
    ON_CONTROL(CBN_SETFOCUS, IDC_FAT_COPY, OnComboFocus)
    ON_CONTROL(CBN_SETFOCUS, IDC_FAT_CLUSTER, OnComboFocus)
    ON_CBN_SELCHANGE(IDC_FAT_CLUSTER, OnClusterChanged)
    ON_CONTROL(CBN_KILLFOCUS, IDC_FAT_CLUSTER, OnClusterKillFocus)
    ON_BN_CLICKED(IDC_FAT_LOAD, OnLoad)
    ON_BN_CLICKED(IDC_FAT_SAVE, OnSave)
    ON_COMMAND(IDC_FAT_WRITE_BACK, OnWriteBack)
END_MESSAGE_MAP()

CDiskFatDlg::CDiskFatDlg(CWnd* parent) : CDialog(IDD_DISK_FAT, parent) {}

CDiskFatDlg::~CDiskFatDlg()
{
    if (m_hWnd)
        DestroyWindow();
}

void CDiskFatDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FAT_COPY, m_fatCopyCombo);
    DDX_Control(dx, IDC_FAT_CLUSTER, m_clusterCombo);
    DDX_Control(dx, IDC_FAT_CHOICE, m_choiceCombo);
    DDX_Control(dx, IDC_FAT_SAVE, m_saveButton);
    DDX_Control(dx, IDC_FAT_LOAD, m_loadButton);
}

BOOL CDiskFatDlg::OnInitDialog()
{
    CreateFatMapWindows(this, this, m_map, m_keyEdit, "DiskFat", FAT_DIALOG_TOP_BAND);
    CDialog::OnInitDialog();
    OnRefresh();
    if (CWnd* writeBack = GetDlgItem(IDC_FAT_WRITE_BACK))
        writeBack->ShowWindow(SW_HIDE);
    // The key edit keeps the focus, so the map's keys work at once.
    m_keyEdit.SetFocus();
    return FALSE;
}

void CDiskFatDlg::FillFatCopyCombo()
{
    const CDiskVolume* volume = m_map.GetVolume();
    if (!volume || !m_fatCopyCombo.m_hWnd)
        return;
    m_fatCopyCombo.ResetContent();
    const int copies = volume->GetFatCopiesInUse();
    for (int k = 1; k <= copies; ++k) {
        CString item;
        item.Format("FAT%d", k);
        m_fatCopyCombo.AddString(item);
    }
    // Without a chosen copy the map would read 0 everywhere: the copy files
    // are recovered with, or FAT1.
    if (copies > 0 && (g_currentFatCopy < 0 || g_currentFatCopy >= copies)) {
        const int recovery = m_map.m_doc ? m_map.m_doc->m_engine.m_freeTestFatCopy : -1;
        g_currentFatCopy = recovery >= 0 && recovery < copies ? recovery : 0;
    }
    m_fatCopyCombo.SetCurSel(g_currentFatCopy);
}

void CDiskFatDlg::AddClusterHistory(const CString& text)
{
    CString number = text;
    number.Trim();
    if (number.IsEmpty() || !m_clusterCombo.m_hWnd)
        return;
    const ULONGLONG value = NumberOf(number);
    for (int i = m_clusterCombo.GetCount() - 1; i >= 0; --i) {
        CString item;
        m_clusterCombo.GetLBText(i, item);
        if (NumberOf(item) == value)
            m_clusterCombo.DeleteString(i);
    }
    while (m_clusterCombo.GetCount() > FAT_CLUSTER_HISTORY - 1)
        m_clusterCombo.DeleteString(0);
    m_clusterCombo.AddString(number);
}

void CDiskFatDlg::AddClusterNumber(DWORD number)
{
    CString text;
    text.Format("%u", (unsigned)number);
    AddClusterHistory(text);
}

void CDiskFatDlg::ResetMap()
{
    m_map.Reset();
    OnRefresh();
}

// ---- IFatMapOwner ----

void CDiskFatDlg::ShowHoverText(const CString& text)
{
    CString caption = LoadText(IDS_FAT_VIEWER_CAPTION);
    if (!text.IsEmpty())
        caption += " - " + text;
    SetWindowText(caption);
}

void CDiskFatDlg::ResetTitle()
{
    SetWindowText(LoadText(IDS_FAT_VIEWER_CAPTION));
}

void CDiskFatDlg::OnMapClicked()
{
    if (::GetForegroundWindow() == m_hWnd && m_keyEdit.m_hWnd)
        m_keyEdit.SetFocus();
}

void CDiskFatDlg::ShowCurrentCluster(const CString& text)
{
    if (m_clusterCombo.m_hWnd)
        m_clusterCombo.SetWindowText(text);
    AddClusterHistory(text);
}

void CDiskFatDlg::AddDefaultChoice()
{
    const CString text = LoadText(IDS_FAT_DEFAULT_CHOICE);
    m_choiceCombo.SetWindowText(text);
    m_choiceCombo.AddString(text);
}

// ---- commands ----

HWND CDiskFatDlg::ClusterEditWindow() const
{
    if (!m_clusterCombo.m_hWnd)
        return nullptr;
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!::SendMessage(m_clusterCombo.m_hWnd, CB_GETCOMBOBOXINFO, 0, (LPARAM)&info))
        return nullptr;
    return info.hwndItem != m_clusterCombo.m_hWnd ? info.hwndItem : nullptr;
}

void CDiskFatDlg::OnFatCopyChanged()
{
    const int selected = m_fatCopyCombo.GetCurSel();
    if (selected == CB_ERR)
        return;
    g_currentFatCopy = selected;
    m_map.Invalidate();
}

void CDiskFatDlg::OnComboFocus()
{
    m_map.CommitEdit();
    CString text;
    m_clusterCombo.GetWindowText(text);
    m_clusterValue = (int)NumberOf(text);
}

void CDiskFatDlg::OnClusterChanged()
{
    const int selected = m_clusterCombo.GetCurSel();
    if (selected == CB_ERR)
        return;
    CString text;
    m_clusterCombo.GetLBText(selected, text);
    const ULONGLONG number = NumberOf(text);
    m_clusterValue = (int)number;
    m_clusterCombo.DeleteString(selected);
    m_map.GoTo(number);
    AddClusterHistory(text);
    m_map.Invalidate();
}

void CDiskFatDlg::OnClusterKillFocus()
{
    CString text;
    text.Format("%d", m_clusterValue);
    m_clusterCombo.SetWindowText(text);
}

void CDiskFatDlg::OnOK()
{
    HWND focus = ::GetFocus();
    HWND clusterEdit = ClusterEditWindow();
    if (focus && (focus == clusterEdit || focus == m_clusterCombo.m_hWnd)) {
        CString text;
        m_clusterCombo.GetWindowText(text);
        if (!IsPlainNumber(text)) {
            PromptMessageId(IDS_ENTER_NUMBER, MB_OK);
            return;
        }
        const ULONGLONG number = NumberOf(text);
        // A confirmed number stays in the box when it loses the focus.
        m_clusterValue = (int)number;
        m_map.GoTo(number);
        AddClusterHistory(text);
        m_clusterCombo.SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        return;
    }
    m_map.OnEnter(focus ? CWnd::FromHandle(focus) : nullptr);
}

void CDiskFatDlg::OnCancel()
{
    if (EscapeFatMapDialog(this, m_map, m_modal, false))
        CDialog::OnCancel();
}

void CDiskFatDlg::OnSize(UINT, int, int)
{
    if (m_map.m_hWnd)
        LayOutFatMapDialog(this, m_map, FAT_DIALOG_TOP_BAND, {IDC_FAT_LOAD, IDC_FAT_SAVE});
    Default();
}

BOOL CDiskFatDlg::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    m_keyEdit.ForwardWheel(flags, delta, point);
    return (BOOL)Default();
}

void CDiskFatDlg::OnShowWindow(BOOL, UINT)
{
    Default();
}
