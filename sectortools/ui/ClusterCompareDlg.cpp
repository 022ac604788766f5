#include "sectortools/ui/ClusterCompareDlg.h"

#include "core/DiskVolume.h"
#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "sectortools/ui/AnimateProgressDlg.h"
#include "sectortools/ui/ViewModeCombo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

const UINT IDS_LOADING = 51380;
const UINT IDS_PREVIOUS_TIP = 51514;
const UINT IDS_NEXT_TIP = 51515;
const UINT IDS_RUN_PAST_END = 51516;
const UINT IDB_NEXT_UP = 310;
const UINT IDB_NEXT_DOWN = 309;
const UINT IDB_PREVIOUS_UP = 311;
const UINT IDB_PREVIOUS_DOWN = 312;
// Characters of a start edit read.
const int kMaxStartText = 256;

} // namespace

BEGIN_MESSAGE_MAP(CClusterCompareDlg, CDialog)
    ON_WM_SHOWWINDOW()
    ON_WM_SIZE()
    ON_BN_CLICKED(CClusterCompareDlg::kCompare, OnCompare)
    ON_BN_CLICKED(CClusterCompareDlg::kPrevious, OnPrevious)
    ON_BN_CLICKED(CClusterCompareDlg::kNext, OnNext)
    ON_BN_CLICKED(CClusterCompareDlg::kScrollTogether, OnScrollTogether)
    ON_CBN_SELCHANGE(CClusterCompareDlg::kViewMode, OnViewModeChanged)
    ON_CBN_SELCHANGE(CClusterCompareDlg::kCodePage, OnCodePageChanged)
END_MESSAGE_MAP()

CClusterCompareDlg::CClusterCompareDlg(CWnd* parent) : CDialog(IDD_CLUSTER_COMPARE, parent)
{
    m_recordA.m_status = RECORD_STATUS_FOUND;
    m_recordB.m_status = RECORD_STATUS_FOUND;
}

CClusterCompareDlg::~CClusterCompareDlg()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CClusterCompareDlg::ShowTool(CWnd* parent)
{
    if (!m_hWnd && !Create(IDD_CLUSTER_COMPARE, parent))
        return FALSE;
    ShowWindow(SW_SHOW);
    ::SetActiveWindow(m_hWnd);
    return TRUE;
}

void CClusterCompareDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kViewMode, m_viewModeBox);
    DDX_Control(dx, kCodePage, m_codePageBox);
    DDX_Control(dx, kNext, m_nextButton);
    DDX_Control(dx, kPrevious, m_previousButton);
    DDX_Control(dx, kSpinA, m_spinA);
    DDX_Control(dx, kSpinB, m_spinB);
    DDX_Text(dx, kCount, m_clusterCount);
    DDV_MinMaxInt(dx, m_clusterCount, 0, kMaxClusters);
}

CDiskVolume* CClusterCompareDlg::GetVolume() const
{
    return m_document ? m_document->m_volume : nullptr;
}

void CClusterCompareDlg::SetPaneContext(CFileSectorEditWnd& pane, CFileRecord* record)
{
    pane.m_document = m_document;
    pane.m_ownerView = m_ownerView;
    pane.m_record = record;
    pane.m_host = this;
}

void CClusterCompareDlg::LayOut(int width, int height)
{
    const int half = width / 2;
    const int bottom = std::max(height, kPaneTop);
    struct Side {
        CFileSectorEditWnd& pane;
        int title;
        CRect rect;
    } sides[] = {{m_paneA, kTitleA, CRect(0, kPaneTop, half - 2, bottom)},
                 {m_paneB, kTitleB, CRect(half + 2, kPaneTop, width, bottom)}};
    for (Side& side : sides) {
        if (side.pane.m_hWnd && side.pane.m_document)
            side.pane.MoveWindow(side.rect.left, side.rect.top, side.rect.Width(), side.rect.Height());
        if (CWnd* title = GetDlgItem(side.title))
            title->MoveWindow(side.rect.left, side.rect.top - 16, side.rect.Width(), 16);
    }
}

BOOL CClusterCompareDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Never wider than the screen.
    CRect window;
    GetWindowRect(&window);
    const int screen = ::GetSystemMetrics(SM_CXSCREEN);
    if (screen > 0 && window.Width() > screen)
        SetWindowPos(nullptr, 0, 0, screen, window.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CRect client;
    GetClientRect(&client);
    const int half = client.Width() / 2;
    const int bottom = std::max<int>(client.Height(), kPaneTop);
    struct Side {
        CFileSectorEditWnd& pane;
        CFileRecord* record;
        CKeyForwardEdit& keys;
        CRect rect;
    } sides[] = {{m_paneA, &m_recordA, m_keyEditA, CRect(0, kPaneTop, half - 2, bottom)},
                 {m_paneB, &m_recordB, m_keyEditB, CRect(half + 2, kPaneTop, client.Width(), bottom)}};
    m_panesMade = 1;
    for (Side& side : sides) {
        // No record until the first compare.
        SetPaneContext(side.pane, nullptr);
        if (!side.pane.CreatePane(this, side.rect, kPane, "HexView1")) {
            m_panesMade = 0;
            continue;
        }
        side.pane.Initialize();
        if (side.keys.CreateEx(0, "EDIT", "", WS_CHILD | ES_READONLY | ES_RIGHT, side.rect, this, kKeyEdit)) {
            side.keys.SetReadOnly(TRUE);
            side.keys.m_target = &side.pane;
        }
    }
    LayOut(client.Width(), client.Height());

    struct Button {
        CStaticBitmapButton& button;
        UINT up, down, tip;
        int x;
    } buttons[] = {{m_previousButton, IDB_PREVIOUS_UP, IDB_PREVIOUS_DOWN, IDS_PREVIOUS_TIP, 5},
                   {m_nextButton, IDB_NEXT_UP, IDB_NEXT_DOWN, IDS_NEXT_TIP, 30}};
    for (Button& b : buttons) {
        b.button.SetBitmapIds(b.up, b.down);
        b.button.SizeToBitmap();
        b.button.SetToolTipText(1, LoadStringText(b.tip).c_str());
        b.button.MoveWindow(b.x, 2, 24, 23);
        b.button.SizeToBitmap();
    }

    CheckDlgButton(kScrollTogether, BST_CHECKED);
    ApplyScrollTogether();
    FillCodePageCombo(m_codePageBox, m_paneA.m_localeIndex);
    FillViewModeCombo(this, m_viewModeBox);
    CDiskVolume* volume = GetVolume();
    const DWORD first = volume ? volume->GetFirstClusterNumber() : 0;
    const DWORD last = volume ? volume->GetLastClusterNumber() : 0;
    for (auto [spin, edit] : {std::pair<CSpinButtonCtrl*, int>{&m_spinA, kStartA}, {&m_spinB, kStartB}}) {
        spin->SetBuddy(GetDlgItem(edit));
        spin->SetRange32((int)std::min<DWORD>(first, 0x7FFFFFFF), (int)std::min<DWORD>(last, 0x7FFFFFFF));
        SetDlgItemText(edit, "0");
    }
    return TRUE;
}

void CClusterCompareDlg::ApplyScrollTogether()
{
    const int on = IsDlgButtonChecked(kScrollTogether) == BST_CHECKED;
    m_paneA.SetScrollSink(0, on, this);
    m_paneB.SetScrollSink(1, on, this);
}

void CClusterCompareDlg::OnScrollTogether()
{
    ApplyScrollTogether();
}

void CClusterCompareDlg::OnViewModeChanged()
{
    const int index = m_viewModeBox.GetCurSel();
    if (index < 0)
        return;
    if (CWnd* box = GetDlgItem(kCodePage))
        box->EnableWindow(index == 2);
    m_paneA.SetTextModeByIndex((unsigned)index);
    m_paneB.SetTextModeByIndex((unsigned)index);
}

void CClusterCompareDlg::OnCodePageChanged()
{
    const int index = m_codePageBox.GetCurSel();
    if (index < 0)
        return;
    for (CFileSectorEditWnd* pane : {&m_paneA, &m_paneB}) {
        pane->SetCodePage(SectorCodePageOfRow(index));
        pane->RedrawAll();
    }
}

DWORD CClusterCompareDlg::ReadStart(int id)
{
    CString text;
    if (CWnd* edit = GetDlgItem(id))
        edit->GetWindowText(text);
    if (text.GetLength() > kMaxStartText)
        text = text.Left(kMaxStartText);
    const LONGLONG value = ParseNumberText(text, 10);
    const DWORD start = value < 0 ? 0 : value > 0xFFFFFFFFll ? 0xFFFFFFFFu : (DWORD)value;
    CDiskVolume* volume = GetVolume();
    if (volume && (ULONGLONG)start + (ULONGLONG)m_clusterCount >= volume->GetLastClusterNumber()) {
        char message[512];
        snprintf(message, sizeof message, LoadStringText(IDS_RUN_PAST_END).c_str(),
                 (unsigned)volume->GetFirstClusterNumber(), (unsigned)volume->GetLastClusterNumber());
        PromptMessage(IDS_RUN_PAST_END, message, MB_OK | MB_ICONEXCLAMATION);
    }
    return start;
}

void CClusterCompareDlg::FillRun(std::vector<DWORD>& list, DWORD first)
{
    CDiskVolume* volume = GetVolume();
    const ULONGLONG last = volume ? volume->GetLastClusterNumber() : 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const ULONGLONG cluster = (ULONGLONG)first + i;
        list[i] = cluster <= last ? (DWORD)cluster : 0;
    }
}

void CClusterCompareDlg::OnCompare()
{
    CDiskVolume* volume = GetVolume();
    if (!volume || !UpdateData(TRUE))
        return;
    // The panes' unwritten edits are offered before their data is replaced.
    m_paneA.AskToWriteBack();
    m_paneB.AskToWriteBack();
    const DWORD a = ReadStart(kStartA);
    const DWORD b = ReadStart(kStartB);
    const size_t n = (size_t)m_clusterCount;
    try {
        m_clustersA.assign(n, 0);
        m_clustersB.assign(n, 0);
    } catch (const std::bad_alloc&) {
        m_clustersA.clear();
        m_clustersB.clear();
        return;
    }
    FillRun(m_clustersA, a);
    FillRun(m_clustersB, b);
    const ULONGLONG size = (ULONGLONG)n * volume->m_sectorsPerCluster * volume->m_sectorSize;
    char name[64];
    struct Side {
        CFileRecord& record;
        CFileSectorEditWnd& pane;
        std::vector<DWORD>& list;
        DWORD first;
    } sides[] = {{m_recordA, m_paneA, m_clustersA, a}, {m_recordB, m_paneB, m_clustersB, b}};
    for (Side& side : sides) {
        side.record.m_size = size;
        side.record.m_location = side.first;
        snprintf(name, sizeof name, "%u - %llu", (unsigned)side.first,
                 (unsigned long long)side.first + (n ? n - 1 : 0));
        side.record.SetName(name);
        SetPaneContext(side.pane, &side.record);
        side.pane.ResetView();
        side.pane.SetClusterList((int)n, side.list.data());
    }
    ShowTitles();

    std::unique_ptr<CAnimateProgressDlg> progress;
    if (CWnd* view = dynamic_cast<CWnd*>(m_ownerView)) {
        progress = std::make_unique<CAnimateProgressDlg>(view);
        if (progress->Create((int)IDS_LOADING)) {
            progress->ShowWindow(SW_SHOW);
            progress->HideProgressBar();
        }
    }
    CompareRuns();
    if (progress && progress->m_hWnd)
        progress->DestroyWindow();
    progress.reset();
    ApplyScrollTogether();
}

int CClusterCompareDlg::CompareRuns()
{
    CDiskVolume* volume = GetVolume();
    if (!volume || m_clustersA.size() != (size_t)m_clusterCount || m_clustersB.size() != (size_t)m_clusterCount)
        return 0;
    CEntryReader readerA(volume), readerB(volume);
    if (!readerA.OpenClusterList(&m_recordA, (DWORD)m_clusterCount, m_clustersA.data(), TRUE) ||
        !readerB.OpenClusterList(&m_recordB, (DWORD)m_clusterCount, m_clustersB.data(), TRUE))
        return 0;
    std::unique_ptr<BYTE[]> chunkA(new (std::nothrow) BYTE[kChunk]);
    std::unique_ptr<BYTE[]> chunkB(new (std::nothrow) BYTE[kChunk]);
    if (!chunkA || !chunkB)
        return 0;

    // pass(step): calls step(p, differs) for every byte both runs hold.
    auto pass = [&](auto&& step) {
        readerA.Seek(0);
        readerB.Seek(0);
        ULONGLONG leftA = m_recordA.m_size, leftB = m_recordB.m_size;
        ULONGLONG p = 0;
        while (leftA > 0 && leftB > 0) {
            const ULONGLONG gotA = readerA.Read(chunkA.get(), (size_t)std::min<ULONGLONG>(leftA, kChunk));
            const ULONGLONG gotB = readerB.Read(chunkB.get(), (size_t)std::min<ULONGLONG>(leftB, kChunk));
            if (gotA == 0 || gotB == 0)
                break;
            const ULONGLONG common = std::min(gotA, gotB);
            for (ULONGLONG i = 0; i < common; ++i)
                step(p + i, chunkA[(size_t)i] != chunkB[(size_t)i]);
            p += common;
            leftA -= gotA;
            leftB -= gotB;
        }
    };

    size_t changes = 0;
    bool differing = false;
    pass([&](ULONGLONG, bool differs) {
        if (differs != differing) {
            ++changes;
            differing = differs;
        }
    });
    const size_t runs = changes + 1;
    std::vector<ClusterDifferenceRun> stored;
    try {
        stored.reserve(runs);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ClusterDifferenceRun current{0, 0, 0};
    differing = false;
    pass([&](ULONGLONG p, bool differs) {
        if (differs == differing)
            return;
        // The run before a change closes there (a difference at byte 0 has none before it).
        if (!(differs && current.first == 0 && p == 0) && stored.size() + 1 < runs)
            stored.push_back({current.first, (DWORD)p, current.color});
        current = {(DWORD)p, 0, differs ? (DWORD)kDifferent : 0};
        differing = differs;
    });

    m_differences = stored;
    current.end = (DWORD)m_recordA.m_size;
    m_differences.push_back(current);
    std::vector<SectorMarkRange> marks;
    for (const ClusterDifferenceRun& run : m_differences)
        marks.push_back({run.first, run.end, run.color});
    m_paneA.SetMarkRanges(marks.data(), (int)marks.size());
    marks.back().last = (DWORD)m_recordB.m_size;
    m_differences.back().end = (DWORD)m_recordB.m_size;
    m_paneB.SetMarkRanges(marks.data(), (int)marks.size());
    m_differences.back().end = (DWORD)m_recordA.m_size;
    m_differenceCount = (int)m_differences.size();
    m_currentDifference = 0;
    return 1;
}

void CClusterCompareDlg::MoveToCurrent()
{
    if (m_currentDifference < 0 || m_currentDifference >= m_differenceCount)
        return;
    const ULONGLONG target = m_differences[(size_t)m_currentDifference].first;
    if (IsDlgButtonChecked(kMoveBoth) == BST_CHECKED) {
        m_movingBoth = 1;
        m_paneA.GoToByte(target);
        m_paneB.GoToByte(target);
        m_movingBoth = 0;
    } else {
        ActivePane().GoToByte(target);
    }
}

void CClusterCompareDlg::OnPrevious()
{
    const ULONGLONG position = ActivePane().GetCaretByte();
    for (int i = 0; i < m_differenceCount; ++i) {
        const ClusterDifferenceRun& run = m_differences[(size_t)i];
        if (run.first < position && position <= run.end) {
            m_currentDifference = i > 0 ? i - 1 : 0;
            MoveToCurrent();
            return;
        }
    }
    if (--m_currentDifference < 0) {
        m_currentDifference = 0;
        return;
    }
    MoveToCurrent();
}

void CClusterCompareDlg::OnNext()
{
    const ULONGLONG position = ActivePane().GetCaretByte();
    for (int i = 0; i + 1 < m_differenceCount; ++i) {
        const ClusterDifferenceRun& run = m_differences[(size_t)i];
        if (run.first <= position && position < run.end) {
            m_currentDifference = i + 1;
            MoveToCurrent();
            return;
        }
    }
    if (++m_currentDifference >= m_differenceCount) {
        m_currentDifference = m_differenceCount;
        return;
    }
    MoveToCurrent();
}

int CClusterCompareDlg::ReadSectors(CEntryReader&, BYTE* buffer, ULONGLONG index, int count)
{
    CDiskVolume* volume = GetVolume();
    return volume ? volume->ReadSectors(buffer, index, count) : 0;
}

ULONGLONG CClusterCompareDlg::GetSectorCount()
{
    CDiskVolume* volume = GetVolume();
    return volume ? volume->GetDiskSectorCount() : 0;
}

int CClusterCompareDlg::OnPaneScrolled(int paneId, ULONGLONG topByte)
{
    if ((paneId == 0 || paneId == 1) && m_movingBoth)
        return 1;
    if (paneId == 0)
        m_paneB.GoToByteEx(topByte, 1);
    else if (paneId == 1)
        m_paneA.GoToByteEx(topByte, 1);
    else
        return 0;
    return 1;
}

int CClusterCompareDlg::OnPaneClicked(int paneId)
{
    if (paneId != 0 && paneId != 1)
        return 0;
    CKeyForwardEdit& keys = paneId ? m_keyEditB : m_keyEditA;
    if (keys.m_hWnd)
        keys.SetFocus();
    m_activePane = paneId;
    return 1;
}

void CClusterCompareDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    if (m_panesMade)
        LayOut(cx, cy);
    Invalidate();
}

void CClusterCompareDlg::ShowTitles()
{
    SetDlgItemText(kTitleA, m_paneA.m_record && m_recordA.GetName() ? m_recordA.GetName() : "");
    SetDlgItemText(kTitleB, m_paneB.m_record && m_recordB.GetName() ? m_recordB.GetName() : "");
}

void CClusterCompareDlg::OnShowWindow(BOOL show, UINT status)
{
    CDialog::OnShowWindow(show, status);
    if (m_keyEditA.m_hWnd)
        m_keyEditA.SetFocus();
    SetPaneContext(m_paneA, m_paneA.m_record ? &m_recordA : nullptr);
    SetPaneContext(m_paneB, m_paneB.m_record ? &m_recordB : nullptr);
    ShowTitles();
    m_paneA.RedrawAll();
    m_paneB.RedrawAll();
}

void CClusterCompareDlg::ResetPanes()
{
    for (CFileSectorEditWnd* pane : {&m_paneA, &m_paneB}) {
        pane->AskToWriteBack();
        SetPaneContext(*pane, pane == &m_paneA ? &m_recordA : &m_recordB);
        if (pane->m_hWnd)
            pane->ResetView();
    }
}

void CClusterCompareDlg::OnCancel()
{
    ShowWindow(SW_HIDE);
}
