/*
 * Shows the bytes of one record in a child pane, with controls for the view mode, the code page,
 * editing, writing back and searching. The pane holds its own document, view and record pointers,
 * so a change to the dialog's fields reaches it only when HandPane or SetSource passes them on.
 * Choices made in the controls arrive through the message map and are forwarded to the pane.
 * SetSource and SetClusterList offer unwritten edits for writing before they change what the pane
 * reads from.
 */
#include "sectortools/ui/HexViewDlg.h"

#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Prompt.h"
#include "resources/resource.h"
#include "sectortools/ui/SectorSearchDlg.h"
#include "sectortools/ui/ViewModeCombo.h"

#include <cstring>

namespace {
const UINT IDS_TITLE = 51598;
const BYTE kDeletedMark = 0xE5;
const int kSearchMode = 2;
} // namespace

// Copies the path while dropping one 0xE5 at the start of each name, and stops before the result
// would exceed maxBytes. With "C:\" followed by 0xE5 and "OLD.TXT", the backslash sets nameStart,
// the mark is skipped and "C:\OLD.TXT" comes out. A null path gives an empty string.
CString TitlePathText(const char* path, size_t maxBytes)
{
    std::string out;
    if (!path)
        return CString();
    const size_t n = strlen(path);
    bool nameStart = true;
    for (size_t i = 0; i < n;) {
        const BYTE b = (BYTE)path[i];
        if (nameStart && b == kDeletedMark) {
            ++i;
            nameStart = false;
            continue;
        }
        nameStart = false;
        // A double-byte character is taken or left whole: with 4 bytes copied and maxBytes 5, a
        // pair ends the loop and the result stays at 4. A lead byte that ends the path counts as
        // one byte, so nothing past the end is read.
        const size_t width = IsDBCSLeadByte(b) && i + 1 < n ? 2 : 1;
        if (out.size() + width > maxBytes)
            break;
        out.append(path + i, width);
        if (width == 1 && b == '\\')
            nameStart = true;
        // Stepping over both bytes of a pair keeps a trail byte of 0x5C from being taken for a
        // path separator.
        i += width;
    }
    return CString(out.c_str());
}

BEGIN_MESSAGE_MAP(CHexViewDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_SHOWWINDOW()
    ON_WM_DESTROY()
    ON_COMMAND(kSearch, OpenSearch)
    ON_COMMAND(kWriteBack, OnWriteBack)
    ON_BN_CLICKED(kEditSwitch, OnEditSwitch)
    ON_COMMAND(kSaveWhole, OnSaveWhole)
    ON_CBN_SELCHANGE(kViewMode, OnViewModeChanged)
    ON_CBN_SELCHANGE(kCodePage, OnCodePageChanged)
    ON_MESSAGE(WM_SECTOR_TOOL_CLOSED, OnSearchClosed)
END_MESSAGE_MAP()

CHexViewDlg::CHexViewDlg(CWnd* parent) : CDialog(IDD_FILE_HEX_VIEW, parent) {}

CHexViewDlg::~CHexViewDlg()
{
    // The window is destroyed while the pane and the other members still exist, because OnDestroy
    // runs during DestroyWindow and uses them.
    CloseSearch();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CHexViewDlg::CreateModeless(CWnd* parent)
{
    // OnInitDialog runs inside this call, so the document, view, record and m_initialViewMode have
    // to be set beforehand.
    return CDialog::Create(IDD_FILE_HEX_VIEW, parent);
}

void CHexViewDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kName, m_nameText);
    DDX_Text(dx, kLocation, m_locationText);
}

CRect CHexViewDlg::PaneRect() const
{
    CRect client;
    GetClientRect(&client);
    return CRect(client.left, client.top + kPaneTop, client.right, client.bottom);
}

void CHexViewDlg::HandPane()
{
    m_pane.m_document = m_document;
    m_pane.m_ownerView = m_view;
    m_pane.m_record = m_record;
    m_pane.m_host = this;
}

BOOL CHexViewDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    HandPane();
    if (!m_pane.CreatePane(this, PaneRect(), kPaneId, "HexView"))
        return FALSE;
    m_pane.Initialize();
    CRect client;
    GetClientRect(&client);
    // Hidden, read-only, right-aligned (style 2): it holds the focus for the pane.
    m_keys.CreateEx(0, "EDIT", "", WS_CHILD | ES_RIGHT | ES_READONLY, client, this, kKeyEditId);
    m_keys.SetReadOnly(TRUE);
    m_keys.m_target = &m_pane;

    m_codePage.SubclassDlgItem(kCodePage, this);
    m_viewMode.SubclassDlgItem(kViewMode, this);
    m_editSwitch.SubclassDlgItem(kEditSwitch, this);
    FillCodePageCombo(m_codePage, m_pane.m_localeIndex);
    FillViewModeCombo(this, m_viewMode);
    int mode = 0;
    // m_initialViewMode is the id of a string, not a row: its text is looked up in the combo. Zero
    // or a text not found leaves mode at 0.
    if (m_initialViewMode != 0) {
        CString name;
        name.LoadString((UINT)m_initialViewMode);
        const int found = m_viewMode.FindStringExact(-1, name);
        if (found >= 0) {
            m_viewMode.SetCurSel(found);
            mode = found;
            // SetCurSel sends no CBN_SELCHANGE, so the pane has to be told of the mode here.
            m_pane.SetTextModeByIndex((unsigned)found);
        }
    }
    // The code page counts in the third mode only.
    m_codePage.EnableWindow(mode == 2);
    OnPaneReset();
    if (CWnd* save = GetDlgItem(kSaveWhole))
        save->EnableWindow(FALSE);
    m_editSwitch.EnableWindow(m_record && !m_record->IsDirectory());
    return TRUE;
}

void CHexViewDlg::OnShowWindow(BOOL show, UINT)
{
    Default();
    if (!show || !m_pane.m_hWnd)
        return;
    m_keys.SetFocus();
    // Passes on fields that changed while the dialog was hidden, before the pane is redrawn.
    HandPane();
    m_pane.RedrawAll();
}

void CHexViewDlg::OnSize(UINT, int, int)
{
    // WM_SIZE can arrive before OnInitDialog has created the pane.
    if (m_pane.m_hWnd) {
        const CRect r = PaneRect();
        m_pane.MoveWindow(r.left, r.top, r.Width(), r.Height(), FALSE);
    }
    Invalidate();
}

void CHexViewDlg::OnDestroy()
{
    Default();
    CloseSearch();
}

void CHexViewDlg::OnCancel()
{
    CloseSearch();
    EndDialog(IDCANCEL);
}

// ---- the source ----

void CHexViewDlg::SetSource()
{
    // The pane forgets its edits below: they may be written first.
    if (m_pane.HasUnwrittenEdits())
        m_pane.AskToWriteBack();
    m_pane.m_document = m_document;
    m_pane.m_ownerView = m_view;
    // Compared before the pane's record is replaced below. A different record ends editing; the
    // same record keeps the switch and the save button as they are. SetCheck sends no click, so
    // the pane and the button are reset separately.
    if (m_record != m_pane.m_record) {
        if (m_editSwitch.m_hWnd)
            m_editSwitch.SetCheck(BST_UNCHECKED);
        m_pane.SetEditable(0);
        if (m_hWnd)
            if (CWnd* save = GetDlgItem(kSaveWhole))
                save->EnableWindow(FALSE);
    }
    m_pane.m_record = m_record;
    m_pane.m_host = this;
    if (m_editSwitch.m_hWnd)
        m_editSwitch.EnableWindow(m_record && !m_record->IsDirectory());
    m_pane.ResetView();
    if (m_search)
        m_search->ResetProgress();
}

void CHexViewDlg::SetClusterList(int count, const DWORD* clusters)
{
    if (m_pane.HasUnwrittenEdits())
        m_pane.AskToWriteBack();
    // A null pointer or a count of zero or less empties the list, and the pane then gets 0 and a
    // null pointer.
    if (clusters && count > 0)
        m_clusterList.assign(clusters, clusters + count);
    else
        m_clusterList.clear();
    m_pane.SetClusterList((int)m_clusterList.size(), m_clusterList.empty() ? nullptr : m_clusterList.data());
}

void CHexViewDlg::SetTitle(const char* text)
{
    CString title;
    title.LoadString(IDS_TITLE);
    if (text && text[0]) {
        title += " - ";
        title += text;
    }
    // Without a window the text is dropped; OnInitDialog sets the title again through OnPaneReset.
    if (m_hWnd)
        SetWindowText(title);
}

void CHexViewDlg::UpdateTitle()
{
    if (!m_record || !m_document) {
        SetTitle("");
        return;
    }
    CString path;
    m_document->m_engine.GetEntryPath(*m_record, path);
    SetTitle(TitlePathText(path, kTitlePathBytes));
}

// ---- host ----

void CHexViewDlg::OnPaneActivated()
{
    // Focus is taken only when this dialog is the foreground window, so it isn't pulled away from
    // another one.
    if (m_hWnd && ::GetForegroundWindow() == m_hWnd && m_keys.m_hWnd)
        m_keys.SetFocus();
}

void CHexViewDlg::OnPaneReset()
{
    if (!m_hWnd)
        return;
    const BOOL hasRecord = m_record != nullptr;
    if (m_viewMode.m_hWnd)
        m_viewMode.EnableWindow(hasRecord);
    if (CWnd* search = GetDlgItem(kSearch))
        search->EnableWindow(hasRecord);
    UpdateTitle();
}

// ---- controls ----

void CHexViewDlg::OnEditSwitch()
{
    const int on = m_editSwitch.GetCheck() == BST_CHECKED ? 1 : 0;
    m_pane.SetEditable(on);
    if (CWnd* save = GetDlgItem(kSaveWhole))
        save->EnableWindow(on);
    m_pane.RedrawAll();
    // The click left the focus on the switch; it goes back to the hidden edit that serves the
    // pane.
    m_keys.SetFocus();
}

void CHexViewDlg::OnWriteBack()
{
    // The pane asks 51725 (naming the source and the sectors) and writes
    // through the volume's gate only after Yes.
    m_pane.WriteBack();
}

void CHexViewDlg::OnViewModeChanged()
{
    const int index = m_viewMode.GetCurSel();
    // GetCurSel gives -1 when no row is selected, which must not reach the unsigned cast below.
    if (index < 0)
        return;
    m_codePage.EnableWindow(index == 2);
    m_pane.SetTextModeByIndex((unsigned)index);
}

void CHexViewDlg::OnCodePageChanged()
{
    const int codePage = SectorCodePageOfRow(m_codePage.GetCurSel());
    // Zero means the row has no code page, and the pane keeps its current one.
    if (!codePage)
        return;
    m_pane.SetCodePage(codePage);
}

void CHexViewDlg::OpenSearch()
{
    CSectorSearchDlg::OpenForHost(m_search, this, this, m_document, m_record, kSearchMode);
}

void CHexViewDlg::CloseSearch()
{
    CSectorSearchDlg::CloseForHost(m_search);
}

LRESULT CHexViewDlg::OnSearchClosed(WPARAM, LPARAM)
{
    CloseSearch();
    return 0;
}
