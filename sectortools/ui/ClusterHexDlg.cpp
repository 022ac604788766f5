/*
 * Ties one sector pane to two number edits, a spin control and option boxes in a modeless window
 * that hides on Cancel instead of ending. A number confirmed with Enter or stepped by the spin
 * passes through ReadNumberEdit and moves the pane, while a sector arriving through
 * OnSectorChanged is written back into both edits by ShowPosition. The pane's radix governs
 * parsing and formatting alike, so the texts must be rewritten when it changes. The pane holds its
 * own copies of the document, owner view and record, which SetPaneContext renews before the pane
 * is created and again at each show or hide.
 */
#include "sectortools/ui/ClusterHexDlg.h"

#include "core/DiskVolume.h"
#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"
#include "engine/FatFolderReader.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/OleDropTarget.h"
#include "platform/win32/Prompt.h"
#include "resources/resource.h"
#include "sectortools/NumberText.h"
#include "sectortools/ui/ClusterValueSource.h"
#include "sectortools/ui/SectorSearchDlg.h"
#include "sectortools/ui/ViewModeCombo.h"

#include <cctype>
#include <climits>
#include <string>

namespace {

const UINT IDS_OUT_OF_RANGE = 51250;
const UINT IDS_NOT_A_NUMBER = 51736;
// Characters of an edit read as a number.
const int kMaxNumberText = 64;

// A null edit gives an empty string, which ReadNumberEdit refuses. A text longer than 64
// characters is cut, so only its beginning is judged and parsed.
std::string LowerText(CWnd* edit)
{
    CString text;
    if (edit)
        edit->GetWindowText(text);
    std::string s((const char*)text);
    if (s.size() > (size_t)kMaxNumberText)
        s.resize((size_t)kMaxNumberText);
    // tolower is undefined for negative values, so a character above 127 must go through unsigned
    // char first.
    for (char& c : s)
        c = (char)std::tolower((unsigned char)c);
    return s;
}

} // namespace

BEGIN_MESSAGE_MAP(CClusterHexDlg, CDialog)
    ON_WM_SHOWWINDOW()
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_DESTROY()
    ON_BN_CLICKED(CClusterHexDlg::kHexNumbers, OnHexNumbers)
    ON_BN_CLICKED(CClusterHexDlg::kEditable, OnEditable)
    ON_BN_CLICKED(CClusterHexDlg::kWriteBack, OnWriteBack)
    ON_BN_CLICKED(CClusterHexDlg::kSearch, OnSearch)
    ON_CBN_SELCHANGE(CClusterHexDlg::kViewMode, OnViewModeChanged)
    ON_CBN_SELCHANGE(CClusterHexDlg::kCodePage, OnCodePageChanged)
    ON_MESSAGE(WM_SECTOR_TOOL_CLOSED, OnToolClosed)
END_MESSAGE_MAP()

CClusterHexDlg::CClusterHexDlg(CWnd* parent) : CDialog(IDD_CLUSTER_HEX, parent) {}

// The search goes first because it was opened with this dialog as its host. The window is
// destroyed here, while the control members attached to it still exist.
CClusterHexDlg::~CClusterHexDlg()
{
    CloseSearchDlg();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CClusterHexDlg::ShowTool(CWnd* parent)
{
    // Create, and with it OnInitDialog, runs only while there is no window. A hidden dialog is
    // reused and brought up to date by OnShowWindow.
    if (!m_hWnd && !Create(IDD_CLUSTER_HEX, parent))
        return FALSE;
    ShowWindow(SW_SHOW);
    ::SetActiveWindow(m_hWnd);
    return TRUE;
}

void CClusterHexDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kSpin, m_spin);
    DDX_Control(dx, kViewMode, m_viewModeBox);
    DDX_Control(dx, kCodePage, m_codePageBox);
}

CDiskVolume* CClusterHexDlg::GetVolume() const
{
    return m_document ? m_document->m_volume : nullptr;
}

// The pane gets copies of the pointers, so a new document or record set on the dialog reaches it
// only at the next call.
void CClusterHexDlg::SetPaneContext()
{
    m_pane.m_document = m_document;
    m_pane.m_ownerView = m_ownerView;
    m_pane.m_record = m_record;
    m_pane.m_host = this;
}

void CClusterHexDlg::PlacePane(int width, int height)
{
    // A client height of 300 leaves the pane 250; at 50 or less the pane gets height 0 instead of
    // a negative one.
    m_pane.MoveWindow(0, kPaneTop, width, height > kPaneTop ? height - kPaneTop : 0);
}

BOOL CClusterHexDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches the spin and both combo boxes; they have
    // no window before it.
    CDialog::OnInitDialog();
    // Must precede CreatePane, so that the pane already has its document and host when its window
    // comes into being.
    SetPaneContext();
    CRect client;
    GetClientRect(&client);
    CRect paneRect(0, kPaneTop, client.Width(), client.Height() > kPaneTop ? client.Height() : kPaneTop);
    if (m_pane.CreatePane(this, paneRect, kPane, "HexView")) {
        m_pane.AllocBuffer();
        m_paneMade = 1;
    }
    // This edit is created without WS_VISIBLE: it only holds the keyboard focus on behalf of the
    // pane set as its target.
    if (m_keyEdit.CreateEx(0, "EDIT", "", WS_CHILD | ES_READONLY | ES_RIGHT, client, this, kKeyEdit)) {
        m_keyEdit.SetReadOnly(TRUE);
        m_keyEdit.m_target = &m_pane;
    }
    UpdateRangeTexts();
    SetDlgItemText(kSectorEdit, "0");
    SetDlgItemText(kClusterEdit, "0");
    FillCodePageCombo(m_codePageBox, m_pane.m_localeIndex);
    FillViewModeCombo(this, m_viewModeBox);
    m_spin.SetBuddy(GetDlgItem(kClusterEdit));
    ResetSpinRange();
    if (CWnd* editable = GetDlgItem(kEditable))
        editable->ShowWindow(SW_SHOW);
    return TRUE;
}

void CClusterHexDlg::ResetSpinRange()
{
    CDiskVolume* volume = GetVolume();
    if (!volume || !m_spin.m_hWnd)
        return;
    const DWORD first = volume->GetFirstClusterNumber(), last = volume->GetLastClusterNumber();
    // The spin's range is signed 32-bit. Without the cap a cluster number such as 3000000000 would
    // become a negative bound.
    m_spin.SetRange32((int)(first > INT_MAX ? INT_MAX : first), (int)(last > INT_MAX ? INT_MAX : last));
}

void CClusterHexDlg::OnShowWindow(BOOL show, UINT status)
{
    CDialog::OnShowWindow(show, status);
    if (m_keyEdit.m_hWnd)
        m_keyEdit.SetFocus();
    SetPaneContext();
    ResetSpinRange();
    UpdateRangeTexts();
}

void CClusterHexDlg::UpdateRangeTexts()
{
    const int radix = m_pane.GetNumberRadix();
    CDiskVolume* volume = GetVolume();
    CString first, last, sectors;
    FormatNumberText(first, volume ? volume->GetFirstClusterNumber() : 0, radix);
    FormatNumberText(last, volume ? volume->GetLastClusterNumber() : 0, radix);
    const ULONGLONG count = volume ? volume->GetDiskSectorCount() : 0;
    // A volume of 1000 sectors ends at 999. A count of 0 stays 0, since subtracting one would wrap
    // to a huge number.
    FormatNumberText64(sectors, count ? count - 1 : 0, radix);
    CString text;
    text.Format("(%s ~ %s)", (const char*)first, (const char*)last);
    SetDlgItemText(kClusterRange, text);
    text.Format("(0 ~ %s)", (const char*)sectors);
    SetDlgItemText(kSectorRange, text);
    if (volume)
        ShowPosition(m_pane.GetCaretSector());
}

// Both edits are derived from the one sector, so they cannot name different places. Without a
// volume they keep their text.
void CClusterHexDlg::ShowPosition(ULONGLONG sector)
{
    CDiskVolume* volume = GetVolume();
    if (!volume)
        return;
    const int radix = m_pane.GetNumberRadix();
    CString text;
    FormatNumberText(text, volume->SectorToCluster(sector), radix);
    SetDlgItemText(kClusterEdit, text);
    FormatNumberText64(text, sector, radix);
    SetDlgItemText(kSectorEdit, text);
}

void CClusterHexDlg::OnSectorChanged(ULONGLONG sector)
{
    ShowPosition(sector);
}

void CClusterHexDlg::OnPaneActivated()
{
    SetFocus();
    // The focus goes on to the key edit only if this dialog is the foreground window.
    if (::GetForegroundWindow() == m_hWnd && m_keyEdit.m_hWnd)
        m_keyEdit.SetFocus();
}

DWORD CClusterHexDlg::ReadClusterEdit()
{
    // Plain truncation to 32 bits would turn 4294967298 into cluster 2 and pass the range check;
    // capped, it becomes 4294967295.
    const ULONGLONG value = ReadNumberEdit(kClusterEdit);
    // A number beyond 32 bits names no cluster: it stays out of range.
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)value;
}

ULONGLONG CClusterHexDlg::ReadSectorEdit()
{
    return ReadNumberEdit(kSectorEdit);
}

// The digits are checked by the check box but parsed in the pane's radix; the two agree because
// OnHexNumbers passes the box's state to the pane. Callers cannot tell the 0 of a refused text
// from a typed 0.
ULONGLONG CClusterHexDlg::ReadNumberEdit(int id)
{
    const std::string text = LowerText(GetDlgItem(id));
    const BOOL hex = IsDlgButtonChecked(kHexNumbers) == BST_CHECKED;
    if (text.empty() || !IsNumberText(text.c_str(), (int)text.size(), hex)) {
        PromptMessageId(IDS_NOT_A_NUMBER, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return ParseNumberInRadix(text.c_str(), m_pane.GetNumberRadix());
}

void CClusterHexDlg::OnOK()
{
    CDiskVolume* volume = GetVolume();
    // Read before any message box can take the focus away, since the focused edit decides which
    // number counts.
    const HWND focus = ::GetFocus();
    const HWND clusterEdit = ::GetDlgItem(m_hWnd, kClusterEdit);
    const HWND sectorEdit = ::GetDlgItem(m_hWnd, kSectorEdit);
    if (volume && clusterEdit && focus == clusterEdit) {
        const DWORD c = ReadClusterEdit();
        if (c < volume->GetFirstClusterNumber() || c > volume->GetLastClusterNumber()) {
            PromptMessageId(IDS_OUT_OF_RANGE, MB_OK | MB_ICONEXCLAMATION);
            // The pane has not moved, so its caret supplies the numbers that replace the refused
            // one.
            ShowPosition(m_pane.GetCaretSector());
        } else {
            CString text;
            FormatNumberText64(text, volume->ClusterToSector(c), m_pane.GetNumberRadix());
            SetDlgItemText(kSectorEdit, text);
            m_pane.GoToCluster(c);
            ::SendMessage(clusterEdit, EM_SETSEL, 0, -1);
        }
    } else if (volume && sectorEdit && focus == sectorEdit) {
        const ULONGLONG s = ReadSectorEdit();
        if (s < volume->GetDiskSectorCount()) {
            CString text;
            FormatNumberText(text, volume->SectorToCluster(s), m_pane.GetNumberRadix());
            SetDlgItemText(kClusterEdit, text);
            m_pane.GoToSector(s);
            ::SendMessage(sectorEdit, EM_SETSEL, 0, -1);
        } else {
            PromptMessageId(IDS_OUT_OF_RANGE, MB_OK | MB_ICONEXCLAMATION);
            ShowPosition(m_pane.GetCaretSector());
        }
    }
    if (m_keyEdit.m_hWnd)
        m_keyEdit.SetFocus();
}

void CClusterHexDlg::GoToCluster(DWORD cluster)
{
    if (m_paneMade)
        m_pane.GoToCluster(cluster);
}

// An up-down control reports a step as SB_THUMBPOSITION. The number is taken from the edit because
// the message's position carries only 16 bits.
void CClusterHexDlg::OnVScroll(UINT code, UINT position, CWnd* bar)
{
    if (bar && m_spin.m_hWnd && bar->m_hWnd == m_spin.m_hWnd && code == SB_THUMBPOSITION) {
        if (m_spinBusy)
            return;
        CDiskVolume* volume = GetVolume();
        const DWORD c = ReadClusterEdit();
        if (volume && c >= volume->GetFirstClusterNumber()) {
            // Moving the pane can lead back to the edits through OnSectorChanged; the flag drops a
            // spin message that arrives during the move.
            m_spinBusy = 1;
            m_pane.GoToCluster(c);
            m_spinBusy = 0;
        }
        return;
    }
    CDialog::OnVScroll(code, position, bar);
}

void CClusterHexDlg::OnHexNumbers()
{
    const int on = IsDlgButtonChecked(kHexNumbers) == BST_CHECKED;
    // The pane's radix has to change first, because UpdateRangeTexts formats every number in it.
    m_pane.SetHexNumbers(on);
    m_spin.SetBase(on ? 16 : 10);
    m_pane.RedrawAll();
    UpdateRangeTexts();
}

void CClusterHexDlg::OnEditable()
{
    m_pane.SetEditable(IsDlgButtonChecked(kEditable) == BST_CHECKED);
    m_pane.RedrawAll();
    if (m_keyEdit.m_hWnd)
        m_keyEdit.SetFocus();
}

void CClusterHexDlg::OnViewModeChanged()
{
    const int index = m_viewModeBox.GetCurSel();
    // GetCurSel gives -1 when no row is chosen, which the unsigned cast below would turn into a
    // huge index. The code page box is usable only with row 2.
    if (index < 0)
        return;
    if (CWnd* box = GetDlgItem(kCodePage))
        box->EnableWindow(index == 2);
    m_pane.SetTextModeByIndex((unsigned)index);
}

void CClusterHexDlg::OnCodePageChanged()
{
    const int index = m_codePageBox.GetCurSel();
    if (index < 0)
        return;
    m_pane.SetCodePage(SectorCodePageOfRow(index));
    m_pane.RedrawAll();
}

void CClusterHexDlg::OnWriteBack()
{
    // The pane asks 51725 (naming the source and the sectors) and writes
    // through the volume's gate only after Yes.
    m_pane.WriteBack();
}

void CClusterHexDlg::OnSearch()
{
    CSectorSearchDlg::OpenForHost(m_search, this, this, m_document, m_record, 0);
}

void CClusterHexDlg::CloseSearchDlg()
{
    CSectorSearchDlg::CloseForHost(m_search);
}

LRESULT CClusterHexDlg::OnToolClosed(WPARAM, LPARAM)
{
    CloseSearchDlg();
    return 0;
}

// The base handler is not called: it would call EndDialog, which is meant for modal dialogs.
// Hiding keeps the pane and its state for the next ShowTool.
void CClusterHexDlg::OnCancel()
{
    CloseSearchDlg();
    ShowWindow(SW_HIDE);
}

// The window can be destroyed without Cancel, for instance along with its parent, so the search is
// closed here too.
void CClusterHexDlg::OnDestroy()
{
    CloseSearchDlg();
    CDialog::OnDestroy();
}

BOOL CClusterHexDlg::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    if (m_keyEdit.m_hWnd)
        m_keyEdit.ForwardWheel(flags, delta, point);
    return (BOOL)Default();
}

void CClusterHexDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive while the dialog is still being created, before there is a pane to move.
    if (m_paneMade && m_pane.m_document)
        PlacePane(cx, cy);
    Invalidate();
}

void CClusterHexDlg::OnLButtonDown(UINT flags, CPoint point)
{
    StartClusterDrag(point);
    CDialog::OnLButtonDown(flags, point);
}

// The click is in client coordinates and the area's rectangle in screen coordinates, so a mapped
// copy serves the hit test. The unmapped rectangle goes to DoDragDrop, which in MFC takes it in
// screen coordinates and starts dragging once the mouse leaves it.
DROPEFFECT CClusterHexDlg::StartClusterDrag(CPoint point)
{
    if (!m_ownerView || !m_ownerView->IsFatMapWindowOpen())
        return DROPEFFECT_NONE;
    CWnd* area = GetDlgItem(kDragArea);
    if (!area)
        return DROPEFFECT_NONE;
    CRect rect;
    area->GetWindowRect(&rect);
    CRect client = rect;
    ::MapWindowPoints(nullptr, m_hWnd, (LPPOINT)&client, 2);
    if (!::PtInRect(&client, point))
        return DROPEFFECT_NONE;
    CClusterValueSource source(ReadClusterEdit());
    if (!source.HasValue())
        return DROPEFFECT_NONE;
    return source.DoDragDrop(DROPEFFECT_COPY, &rect);
}
