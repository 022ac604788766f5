#include "sectortools/ui/SectorCompareDlg.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryStream.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "sectortools/ByteDifferences.h"
#include "sectortools/ui/AnimateProgressDlg.h"
#include "sectortools/ui/SectorSearchDlg.h"
#include "sectortools/ui/ViewModeCombo.h"

#include <new>

namespace {
const UINT IDS_SELECT_TWO_FOR_COMPARE = 51513;
const UINT IDS_PREVIOUS_DIFFERENCE = 51514;
const UINT IDS_NEXT_DIFFERENCE = 51515;
const UINT IDS_LOADING = 51380;
// Bytes of each file compared per read.
const size_t kCompareBlock = 1 << 20;
const int kSearchMode = 2;
} // namespace

int CSectorCompareDlg::s_scrollEcho = 0;

BEGIN_MESSAGE_MAP(CSectorCompareDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_SHOWWINDOW()
    ON_COMMAND(kSearch, OpenSearch)
    ON_COMMAND(kPrevious, StepPrevious)
    ON_COMMAND(kNext, StepNext)
    ON_BN_CLICKED(kScrollTogether, OnScrollTogether)
    ON_COMMAND(kCompareSelected, CompareSelected)
    ON_CBN_SELCHANGE(kViewMode, OnViewModeChanged)
    ON_CBN_SELCHANGE(kCodePage, OnCodePageChanged)
    ON_MESSAGE(WM_SECTOR_TOOL_CLOSED, OnSearchClosed)
END_MESSAGE_MAP()

CSectorCompareDlg::CSectorCompareDlg(CWnd* parent) : CDialog(IDD_SECTOR_COMPARE, parent) {}

CSectorCompareDlg::~CSectorCompareDlg()
{
    CloseSearch();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSectorCompareDlg::CreateModeless(CWnd* parent)
{
    return CDialog::Create(IDD_SECTOR_COMPARE, parent);
}

CString CSectorCompareDlg::GetSourceTitle(const CFileRecord* record) const
{
    if (!record)
        return CString();
    if (m_document)
        return CString(m_document->GetDisplayName(record));
    return CString(record->GetName() ? record->GetName() : "");
}

void CSectorCompareDlg::GetPaneRects(CRect& a, CRect& b) const
{
    CRect client;
    GetClientRect(&client);
    const int l = client.left, t = client.top, w = client.Width(), h = client.Height();
    a = CRect(l, t + kPaneTop, l + w / 2 - 2, t + h);
    b = CRect(l + w / 2 + 2, t + kPaneTop, l + w / 2 + 2 + (w / 2 - 2), t + h);
}

BOOL CSectorCompareDlg::IsScrollTogether() const
{
    return m_hWnd && IsDlgButtonChecked(kScrollTogether) == BST_CHECKED;
}

void CSectorCompareDlg::HandPanes()
{
    const CFileRecord* records[2] = {m_recordA, m_recordB};
    for (int i = 0; i < 2; ++i) {
        CFileSectorEditWnd& pane = Pane(i);
        pane.m_document = m_document;
        pane.m_ownerView = m_view;
        pane.m_record = records[i];
        pane.m_host = this;
    }
}

void CSectorCompareDlg::PlaceTitles()
{
    CRect rects[2];
    GetPaneRects(rects[0], rects[1]);
    for (int i = 0; i < 2; ++i)
        if (CWnd* title = GetDlgItem(i == 0 ? kTitleA : kTitleB))
            title->MoveWindow(rects[i].left, rects[i].top - kTitleHeight, rects[i].Width(), kTitleHeight, TRUE);
}

void CSectorCompareDlg::SetTitles()
{
    SetDlgItemText(kTitleA, GetSourceTitle(m_recordA));
    SetDlgItemText(kTitleB, GetSourceTitle(m_recordB));
}

BOOL CSectorCompareDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CRect rects[2];
    GetPaneRects(rects[0], rects[1]);
    HandPanes();
    CKeyForwardEdit* keys[2] = {&m_keysA, &m_keysB};
    for (int i = 0; i < 2; ++i) {
        CFileSectorEditWnd& pane = Pane(i);
        if (!pane.CreatePane(this, rects[i], kPaneId, "HexView1"))
            return FALSE;
        pane.Initialize();
        // Hidden, read-only, right-aligned (style 2): it holds the focus for the pane.
        keys[i]->CreateEx(0, "EDIT", "", WS_CHILD | ES_RIGHT | ES_READONLY, rects[i], this, kKeyEditId);
        keys[i]->SetReadOnly(TRUE);
        keys[i]->m_target = &pane;
    }
    PlaceTitles();
    SetTitles();

    m_next.SubclassDlgItem(kNext, this);
    m_previous.SubclassDlgItem(kPrevious, this);
    m_next.SetBitmapIds(IDB_COMPARE_NEXT_UP, IDB_COMPARE_NEXT_DOWN);
    m_next.SizeToBitmap();
    m_next.SetToolTipText(1, LoadStringText(IDS_NEXT_DIFFERENCE).c_str());
    m_previous.SetBitmapIds(IDB_COMPARE_PREVIOUS_UP, IDB_COMPARE_PREVIOUS_DOWN);
    m_previous.SizeToBitmap();
    m_previous.SetToolTipText(1, LoadStringText(IDS_PREVIOUS_DIFFERENCE).c_str());
    m_previous.EnableWindow(TRUE);
    m_previous.MoveWindow(5, 2, 24, 23, TRUE);
    m_next.MoveWindow(30, 2, 24, 23, TRUE);
    m_previous.SizeToBitmap();
    m_next.SizeToBitmap();

    CheckDlgButton(kScrollTogether, BST_CHECKED);
    m_paneA.SetScrollSink(0, 1, this);
    m_paneB.SetScrollSink(1, 1, this);

    m_codePage.SubclassDlgItem(kCodePage, this);
    m_viewMode.SubclassDlgItem(kViewMode, this);
    FillCodePageCombo(m_codePage, m_paneA.m_localeIndex);
    FillViewModeCombo(this, m_viewMode);
    // The code page counts in the third mode only.
    m_codePage.EnableWindow(FALSE);
    EnableStepButtons(!m_differences.empty());
    return TRUE;
}

void CSectorCompareDlg::OnShowWindow(BOOL show, UINT)
{
    Default();
    if (!show || !m_paneA.m_hWnd)
        return;
    m_keysA.SetFocus();
    HandPanes();
    SetTitles();
    m_paneA.RedrawAll();
    m_paneB.RedrawAll();
}

void CSectorCompareDlg::OnSize(UINT, int, int)
{
    if (!m_paneA.m_hWnd || !m_paneB.m_hWnd)
        return;
    CRect rects[2];
    GetPaneRects(rects[0], rects[1]);
    for (int i = 0; i < 2; ++i)
        if (Pane(i).m_document)
            Pane(i).MoveWindow(rects[i].left, rects[i].top, rects[i].Width(), rects[i].Height(), FALSE);
    PlaceTitles();
    SetTitles();
    Invalidate();
}

void CSectorCompareDlg::OnCancel()
{
    m_shown = 0;
    EndDialog(IDCANCEL);
}

// ---- loading and comparing ----

void CSectorCompareDlg::LoadSources()
{
    // A change of files drops the panes' edits: they may be written first.
    for (int i = 0; i < 2; ++i)
        if (Pane(i).HasUnwrittenEdits())
            Pane(i).AskToWriteBack();
    CAnimateProgressDlg* wait = nullptr;
    CWnd* owner = m_view ? m_view->GetCompareOwnerWindow() : nullptr;
    if (owner && owner->m_hWnd) {
        wait = new CAnimateProgressDlg(owner);
        if (wait->Create(IDS_LOADING)) {
            ::SetActiveWindow(wait->m_hWnd);
            wait->HideProgressBar();
        }
    }
    CompareSources();
    if (wait) {
        if (wait->m_hWnd)
            wait->DestroyWindow();
        delete wait;
    }
    HandPanes();
    if (m_hWnd)
        SetTitles();
    m_paneA.ResetView();
    m_paneB.ResetView();
    m_shown = 1;
}

int CSectorCompareDlg::CompareSources()
{
    m_differences.clear();
    int result = 0;
    if (m_recordA && m_recordB) {
        CEntryStream a, b;
        a.OverRecord(m_document, m_recordA, TRUE);
        b.OverRecord(m_document, m_recordB, TRUE);
        if (m_document && m_document->m_volume && a.Open() && b.Open()) {
            try {
                std::vector<BYTE> bufferA(kCompareBlock), bufferB(kCompareBlock);
                CByteDifferences differences;
                for (;;) {
                    const ULONGLONG gotA = a.Read(bufferA.data(), kCompareBlock);
                    const ULONGLONG gotB = b.Read(bufferB.data(), kCompareBlock);
                    const ULONGLONG n = gotA < gotB ? gotA : gotB;
                    differences.Feed(bufferA.data(), bufferB.data(), (size_t)n);
                    if (gotA < kCompareBlock || gotB < kCompareBlock)
                        break;
                }
                differences.Finish(a.GetSourceLength(), b.GetSourceLength());
                m_differences.reserve(differences.Ranges().size());
                for (const ByteDifference& d : differences.Ranges())
                    m_differences.push_back({d.first, d.last, SECTOR_COMPARE_COLOR});
                result = 1;
            } catch (const std::bad_alloc&) {
                m_differences.clear();
            }
        }
    }
    // Marks of other files are never left over these.
    m_paneA.SetMarkRanges(m_differences.data(), (int)m_differences.size());
    m_paneB.SetMarkRanges(m_differences.data(), (int)m_differences.size());
    EnableStepButtons(!m_differences.empty());
    return result;
}

void CSectorCompareDlg::EnableStepButtons(BOOL enable)
{
    if (m_previous.m_hWnd)
        m_previous.EnableWindow(enable);
    if (m_next.m_hWnd)
        m_next.EnableWindow(enable);
}

// ---- stepping ----

void CSectorCompareDlg::SelectRange(const SectorMarkRange& range)
{
    SetSelection(range.first, range.last, 0);
}

void CSectorCompareDlg::SetSelection(ULONGLONG first, ULONGLONG last, int noMove)
{
    if (IsScrollTogether()) {
        m_paneA.SetSelection(first, last, noMove);
        m_paneB.SetSelection(first, last, noMove);
    } else {
        ActivePane().SetSelection(first, last, noMove);
    }
}

void CSectorCompareDlg::StepPrevious()
{
    const size_t n = m_differences.size();
    if (n == 0)
        return;
    ULONGLONG first, last;
    const bool selected = ActivePane().GetSelection(first, last) != 0;
    const ULONGLONG c = ActivePane().GetCaretByte();
    for (size_t i = n; i-- > 0;) {
        const SectorMarkRange& r = m_differences[i];
        if ((!selected && r.first <= c && c <= r.last) || r.last < c) {
            SelectRange(r);
            return;
        }
    }
}

void CSectorCompareDlg::StepNext()
{
    ULONGLONG first, last;
    const bool selected = ActivePane().GetSelection(first, last) != 0;
    const ULONGLONG c = ActivePane().GetCaretByte();
    for (const SectorMarkRange& r : m_differences)
        if ((!selected && r.first <= c && c <= r.last) || c < r.first) {
            SelectRange(r);
            return;
        }
}

// ---- scrolling together ----

int CSectorCompareDlg::OnPaneScrolled(int paneId, ULONGLONG topByte)
{
    if (s_scrollEcho || (paneId != 0 && paneId != 1))
        return 0;
    s_scrollEcho = 1;
    Pane(1 - paneId).GoToByteEx(topByte, 1);
    s_scrollEcho = 0;
    return 1;
}

int CSectorCompareDlg::OnPaneClicked(int paneId)
{
    if (paneId != 0 && paneId != 1)
        return 0;
    CKeyForwardEdit& keys = paneId == 1 ? m_keysB : m_keysA;
    if (keys.m_hWnd)
        keys.SetFocus();
    m_activePane = paneId;
    return 1;
}

// ---- controls ----

void CSectorCompareDlg::OnScrollTogether()
{
    const int coupled = IsScrollTogether() ? 1 : 0;
    m_paneA.SetScrollSink(0, coupled, this);
    m_paneB.SetScrollSink(1, coupled, this);
}

void CSectorCompareDlg::OnCodePageChanged()
{
    const int codePage = SectorCodePageOfRow(m_codePage.GetCurSel());
    if (!codePage)
        return;
    m_paneA.SetCodePage(codePage);
    m_paneB.SetCodePage(codePage);
}

void CSectorCompareDlg::OnViewModeChanged()
{
    const int index = m_viewMode.GetCurSel();
    if (index < 0)
        return;
    m_codePage.EnableWindow(index == 2);
    m_paneA.SetTextModeByIndex((unsigned)index);
    m_paneB.SetTextModeByIndex((unsigned)index);
}

void CSectorCompareDlg::OpenSearch()
{
    CSectorSearchDlg::OpenForHost(m_search, this, this, m_document, m_activePane == 1 ? m_recordB : m_recordA,
                                  kSearchMode);
}

void CSectorCompareDlg::CloseSearch()
{
    CSectorSearchDlg::CloseForHost(m_search);
}

LRESULT CSectorCompareDlg::OnSearchClosed(WPARAM, LPARAM)
{
    CloseSearch();
    return 0;
}

void CSectorCompareDlg::CompareSelected()
{
    if (!m_view || !m_view->HasResultList())
        return;
    int rows[2] = {-1, -1};
    if (m_view->GetSelectedRows(rows, 2) != 2) {
        PromptMessageId(IDS_SELECT_TWO_FOR_COMPARE, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_recordA = m_view->GetListItem(rows[0]);
    m_recordB = m_view->GetListItem(rows[1]);
    LoadSources();
}
