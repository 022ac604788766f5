#include "mail/recovery/EmailRecoverDlg.h"

#include "core/CancelPump.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "mail/stores/MailStoreDetect.h"
#include "mail/stores/NetscapeMailboxReader.h"
#include "mail/stores/PstFile.h"
#include "platform/afx/AfxException.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/ListCtrl.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/SystemInfo.h"
#include "resources/resource.h"
#include "ui/DialogColors.h"

#include <algorithm>

namespace {

// Image i of the toolbar takes the bitmap's image kImageOrder[i].
const int kImageOrder[6] = {4, 5, 1, 2, 0, 3};
const int kTextButtons[6] = {0, 1, 3, 4, 5, 7};
const UINT kTextIds[6] = {ID_MAIL_SAVE_RESULTS, ID_MAIL_LOAD_RESULTS, ID_MAIL_VIEW, ID_MAIL_RECOVER,
                          ID_MAIL_SAVE_ATTACHMENTS, ID_MAIL_EXIT};
const DWORD kToolbarStyle = 0x50402834; // visible child, top, bottom border, gripper, tips, fly-by, dynamic
const UINT ID_OUTLOOK_FREE_SPACE = 2031;

// Rearranges a list so that image i is the former image order[i] (swaps only).
void Rearrange(CImageList& list)
{
    int where[6] = {0, 1, 2, 3, 4, 5};
    for (int i = 0; i < 6; i++) {
        int from = i;
        while (from < 6 && where[from] != kImageOrder[i])
            from++;
        if (from < 6 && from != i && list.Copy(i, from, ILCF_SWAP))
            std::swap(where[i], where[from]);
    }
}

CRect ChildRect(CWnd* dialog, int id)
{
    CRect r(0, 0, 0, 0);
    if (HWND child = ::GetDlgItem(dialog->m_hWnd, id)) {
        ::GetWindowRect(child, &r);
        ::ScreenToClient(dialog->m_hWnd, (POINT*)&r.left);
        ::ScreenToClient(dialog->m_hWnd, (POINT*)&r.right);
    }
    return r;
}

void MoveChild(CWnd* dialog, int id, const CRect& r)
{
    if (HWND child = ::GetDlgItem(dialog->m_hWnd, id))
        ::MoveWindow(child, r.left, r.top, r.Width(), r.Height(), TRUE);
}

} // namespace

BEGIN_MESSAGE_MAP(CEmailRecoverDlg, CDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_LBUTTONUP()
    ON_WM_CTLCOLOR()
    ON_WM_INITMENUPOPUP()
    ON_WM_MENUSELECT()
    ON_COMMAND(CEmailRecoverDlg::IDC_START, OnStart)
    ON_COMMAND(CEmailRecoverDlg::ID_STOP, OnStop)
    ON_COMMAND(ID_MAIL_EXIT, OnExit)
    ON_COMMAND(ID_MAIL_SAVE_MESSAGE, OnRecover)
    ON_COMMAND(ID_MAIL_RECOVER, OnRecover)
    ON_COMMAND(ID_MAIL_VIEW, OnView)
    ON_COMMAND(ID_MAIL_VIEW_MESSAGE, OnView)
    ON_COMMAND(ID_MAIL_SAVE_MESSAGE_ATTACHMENTS, OnSaveAttachments)
    ON_COMMAND(ID_MAIL_SAVE_ATTACHMENTS, OnSaveAttachments)
    ON_COMMAND(ID_MAIL_STEP_SAVE_ROWS, OnStepRows)
    ON_COMMAND(ID_MAIL_STEP_SAVE_TO_TEMP, OnStepTemp)
    ON_COMMAND(ID_MAIL_STEP_SAVE_ALL_OF_ROWS, OnStepAll)
    ON_COMMAND(ID_MAIL_OPEN_ATTACHMENT, OnOpenAttachment)
    ON_COMMAND(ID_MAIL_SAVE_SELECTED_ITEMS, OnSaveSelectedItems)
    ON_COMMAND(ID_MAIL_SAVE_RESULTS, OnSaveResults)
    ON_COMMAND(ID_MAIL_LOAD_RESULTS, OnLoadResults)
    ON_COMMAND(IDC_MAIL_REFRESH_COMMANDS, OnRefreshCommands)
    ON_UPDATE_COMMAND_UI(ID_MAIL_SAVE_RESULTS, OnUpdateResults)
    ON_UPDATE_COMMAND_UI(ID_MAIL_LOAD_RESULTS, OnUpdateResults)
    ON_UPDATE_COMMAND_UI(ID_MAIL_EXIT, OnUpdateResults)
    ON_UPDATE_COMMAND_UI(ID_MAIL_VIEW, OnUpdateView)
    ON_UPDATE_COMMAND_UI(ID_MAIL_RECOVER, OnUpdateRecover)
    ON_UPDATE_COMMAND_UI(ID_MAIL_SAVE_ATTACHMENTS, OnUpdateAttachments)
    ON_UPDATE_COMMAND_UI(ID_OUTLOOK_FREE_SPACE, OnUpdateOutlookViewer)
END_MESSAGE_MAP()

CEmailRecoverDlg::CEmailRecoverDlg(CWnd* parent) : CDialog(IDD_EMAIL_RECOVER, parent)
{
    m_viewerNotCreated = 1;
}

CEmailRecoverDlg::~CEmailRecoverDlg()
{
    CloseMailStore();
    ClosePstFile(&pst);
}

CCorvessaDoc* CEmailRecoverDlg::GetDocument()
{
    return m_document ? m_document : ::GetDocument();
}

void CEmailRecoverDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_MAIL_LIST, m_list);
    DDX_Control(dx, IDC_MAIL_FOLDER_TREE, m_tree);
    DDX_Control(dx, IDC_MAIL_PREVIEW, m_preview);
}

BOOL CEmailRecoverDlg::CreateToolBar()
{
    if (!m_toolbar.CreateEx(this, TBSTYLE_FLAT, kToolbarStyle, CRect(0, 0, 0, 0), ID_TOOLBAR) ||
        !m_toolbar.LoadToolBar(IDR_MENU_EMAIL_RECOVER))
        return FALSE;
    OSVERSIONINFO version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionEx(&version);
    const bool windows95 =
        version.dwPlatformId == 1 && version.dwMajorVersion == 4 && version.dwMinorVersion == 0;
    const UINT colour = windows95 ? ILC_COLOR8 : ILC_COLOR24;
    CBitmap normal, disabled;
    if (normal.LoadBitmap(IDB_MAIL_TOOLBAR) && m_normalImages.Create(32, 32, colour | ILC_MASK, 6, 0))
        m_normalImages.Add(&normal, RGB(0, 0, 0));
    if (disabled.LoadBitmap(IDB_MAIL_TOOLBAR_DISABLED) && m_disabledImages.Create(32, 32, colour | ILC_MASK, 6, 0))
        m_disabledImages.Add(&disabled, RGB(0, 0, 0));
    Rearrange(m_normalImages);
    Rearrange(m_disabledImages);
    m_toolbar.SetHotImageList(&m_normalImages);
    m_toolbar.SetImageList(&m_normalImages);
    m_toolbar.SetDisabledImageList(&m_disabledImages);
    for (int i = 0; i < 6; i++)
        m_toolbar.SetButtonText(kTextButtons[i], LoadStringText(kTextIds[i]).c_str());
    m_toolbar.SetSizes(CSize(105, 52), CSize(32, 32));
    return TRUE;
}

void CEmailRecoverDlg::PlaceStatusBar()
{
    CRect client;
    GetClientRect(&client);
    if (m_statusBar.m_hWnd)
        m_statusBar.MoveWindow(0, client.bottom - kStatusHeight, client.Width(), kStatusHeight);
    RepositionBars(0xE800, 0xE8FF, 0);
    if (!m_statusBar.m_hWnd)
        return;
    CRect bar;
    m_statusBar.GetClientRect(&bar);
    const int parts[2] = {bar.right - kProgressWidth, -1};
    m_statusBar.SetParts(2, parts);
    if (m_progress.m_hWnd)
        m_progress.MoveWindow(bar.right - kProgressWidth, 3, kProgressWidth, 20);
}

void CEmailRecoverDlg::SetStatusPart0(UINT stringId)
{
    if (m_statusBar.m_hWnd)
        m_statusBar.SetText(stringId ? LoadStringText(stringId).c_str() : "", 0, 0);
}

BOOL CEmailRecoverDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!CreateToolBar())
        return FALSE;
    CRect none(0, 0, 0, 0);
    m_statusBar.Create(WS_CHILD | WS_VISIBLE | CCS_BOTTOM, none, this, 0);
    CRect bar;
    m_statusBar.GetClientRect(&bar);
    m_progress.Create(WS_CHILD | WS_VISIBLE, CRect(bar.right - kProgressWidth, 3, bar.right, 20), &m_statusBar, 1014);
    PlaceStatusBar();
    SetStatusPart0(IDS_IDLE);
    m_lastPosition = 0;
    netscapeReader = nullptr;
    eudoraReader = nullptr;
    CCorvessaDoc* document = GetDocument();
    if (!document || !document->IsSourceSet())
        return FALSE;
    m_document = document;
    liveCount = deletedCount = 0;
    const int row = m_sourceList ? m_sourceList->GetNextItem(-1, LVNI_FOCUSED) : -1;
    m_record = row >= 0 && m_recordOfRow ? m_recordOfRow(row) : nullptr;
    if (!m_record)
        return FALSE;
    m_mailFileName = document->GetDisplayName(m_record);
    m_recordName = m_mailFileName;
    CString caption;
    caption.Format(LoadStringText(IDS_CAPTION).c_str(), (const char*)m_mailFileName);
    SetWindowText(caption);
    m_mailFileSize = (DWORD)m_record->m_size;
    if (!OpenMailFile())
        return FALSE;
    EnableMessageCommands(FALSE);
    UpdateData(FALSE);
    if (!SetTimer(kStartTimer, kStartDelay))
        return FALSE;
    m_progress.SetTextColor(RGB(0, 0, 0));
    m_progress.SetDisplayMode(0);
    SetScanContext(&m_mailReader, this, &m_cancelFlag);
    m_layoutReady = 1;
    GetWindowRect(&m_savedRect);
    return TRUE;
}

void CEmailRecoverDlg::OnTimer(UINT_PTR id)
{
    if (!IsWindowVisible())
        return;
    if (id == kStartTimer) {
        KillTimer(kStartTimer);
        PostMessage(WM_COMMAND, IDC_START, 0);
        return;
    }
    if (id == kRowsTimer)
        AppendNewRows();
}

void CEmailRecoverDlg::AppendNewRows()
{
    CMailResultModel* model = MailModelOf(GetDocument());
    const int count = model ? model->messages.GetCount() : 0;
    if (count > 0 && m_tree.m_hWnd)
        m_tree.EnableWindow(TRUE);
    if (m_listedCount >= count)
        return;
    std::vector<CMailAttachmentRef>& rows = m_list.Rows();
    if (m_listedCount < 0) {
        m_listedCount = 0;
        rows.clear();
    }
    HTREEITEM item = m_tree.m_hWnd ? m_tree.GetSelectedItem() : nullptr;
    const DWORD view = item ? (DWORD)m_tree.GetItemData(item) : kMailViewAll;
    if (view > kMailViewLive)
        return;
    for (; m_listedCount < count; ++m_listedCount) {
        const CMailMessageRecord* record = model->messages.GetAt(m_listedCount);
        if (!record)
            continue;
        const bool deleted = record->IsDeleted();
        if (view == kMailViewAll || (view == kMailViewDeleted && deleted) || (view == kMailViewLive && !deleted)) {
            CMailAttachmentRef ref;
            ref.messageIndex = (DWORD)m_listedCount;
            rows.push_back(ref);
        }
    }
    m_list.SetItemCount((int)rows.size());
    ++m_rowBatches;
}

void CEmailRecoverDlg::OnStart()
{
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    int32_t localCancel = 0;
    CCancelPump pump(this, &localCancel);
    m_activePump = m_activePump2 = &pump;
    m_currentPump = &pump;
    HWND self = m_hWnd;
    m_busy = 1;
    m_toolbar.EnableButton(ID_MAIL_SAVE_RESULTS, FALSE);
    m_toolbar.EnableButton(ID_MAIL_LOAD_RESULTS, FALSE);
    if (m_tree.m_hWnd)
        m_tree.EnableWindow(FALSE);
    if (!m_resultsPath.IsEmpty()) {
        if (!ReadEifFile(m_resultsPath)) {
            m_activePump = m_activePump2 = m_currentPump = nullptr;
            m_busy = 0;
            EndDialog(IDCANCEL);
            return;
        }
        DWORD live = 0, deleted = 0;
        if (CMailResultModel* model = MailModelOf(GetDocument()))
            for (int i = 0; i < model->messages.GetCount(); ++i)
                (model->messages.GetAt(i)->IsDeleted() ? deleted : live)++;
        OnMessageCounts(live, deleted);
    } else {
        if (!SetTimer(kRowsTimer, kRowsInterval)) {
            m_activePump = m_activePump2 = m_currentPump = nullptr;
            return;
        }
        // The store's own running mark, not its first field.
        pst.scanRunning = 1;
        try {
            // An AL-Mail folder is no store the scan reads: its message
            // files come from the document's AL-Mail loader.
            if (!ScanMailFile(&pump) && storeType == MAIL_STORE_AL_MAIL_FOLDER && ::IsWindow(self))
                ScanAlMailInput(&m_cancelFlag);
        } catch (CException* e) {
            e->Delete();
        }
        if (!::IsWindow(self))
            return;
        pst.scanRunning = 0;
        KillTimer(kRowsTimer);
    }
    if (m_tree.m_hWnd)
        m_tree.EnableWindow(TRUE);
    m_busy = 0;
    m_toolbar.EnableButton(ID_MAIL_SAVE_RESULTS, TRUE);
    m_toolbar.EnableButton(ID_MAIL_LOAD_RESULTS, TRUE);
    // 32-bit counts: a store may hold more than 65,535 messages. What the
    // list shows decides: not every store kind keeps the counts. An AL-Mail
    // folder that gave nothing says so too.
    const CMailResultModel* listed = MailModelOf(GetDocument());
    const bool none = listed ? listed->messages.GetCount() == 0 : liveCount == 0 && deletedCount == 0;
    if (m_reportEmpty && none) {
        PromptMessageId(IDS_NOTHING_FOUND, MB_OK | MB_ICONINFORMATION);
        m_cancelFlag = 1;
    }
    m_activePump = m_activePump2 = m_currentPump = nullptr;
    MailScanProgressBar = nullptr;
    MailScanStatusLine = nullptr;
    if (!m_cancelFlag || m_stoppedByStop) {
        m_stoppedByStop = 0;
        m_list.SetView(kMailViewAll);
        m_listedCount = m_list.GetItemCount();
        OnStatusText(IDS_MAIL_DETECTION_DONE, 0);
        OnProgress(100, 100);
        EnableCommand(IDCANCEL, TRUE);
        EnableCommand(ID_STOP, FALSE);
        UpdateFolderCounts();
        CMailResultModel* model = MailModelOf(GetDocument());
        if (model && (model->liveFolders.GetCount() || model->deletedFolders.GetCount())) {
            AddFolders(0);
            AddFolders(1);
            ExpandAllFolders(m_allItem);
        }
        if (m_tree.m_hWnd) {
            m_tree.SendMessage(WM_VSCROLL, SB_TOP, 0);
            m_tree.SendMessage(WM_HSCROLL, SB_LEFT, 0);
        }
    } else {
        EndDialog(IDCANCEL);
        Invalidate(TRUE);
    }
}

void CEmailRecoverDlg::OnStop()
{
    if (netscapeReader)
        netscapeReader->m_stop = 1;
    m_cancelFlag = 1;
    m_stoppedByStop = 1;
    if (CCancelPump* pump = m_activePump ? m_activePump : m_activePump2)
        pump->SetCancelFlag(1);
}

void CEmailRecoverDlg::OnCancel()
{
    if (CCancelPump* pump = m_activePump ? m_activePump : m_activePump2)
        pump->SetCancelFlag(1);
    m_cancelFlag = 1;
    EndDialog(IDCANCEL);
}

void CEmailRecoverDlg::EnableCommand(UINT id, BOOL on)
{
    switch (id) {
    case ID_MAIL_VIEW_MESSAGE: m_viewAllowed = on; return;
    case ID_MAIL_SAVE_MESSAGE: m_recoverAllowed = on; return;
    case ID_MAIL_SAVE_MESSAGE_ATTACHMENTS: m_attachmentsAllowed = on; return;
    case IDCANCEL: m_exitAllowed = on; return;
    default: break;
    }
    if (CWnd* item = GetDlgItem((int)id))
        item->EnableWindow(on);
    else if (m_toolbar.m_hWnd)
        m_toolbar.EnableButton((int)id, on);
}

void CEmailRecoverDlg::EnableMessageCommands(BOOL on)
{
    EnableCommand(ID_MAIL_VIEW_MESSAGE, on);
    EnableCommand(ID_MAIL_SAVE_MESSAGE, on);
    EnableCommand(IDCANCEL, on);
    EnableCommand(ID_MAIL_SAVE_MESSAGE_ATTACHMENTS, on);
}

void CEmailRecoverDlg::OnRefreshCommands()
{
    EnableMessageCommands(FALSE);
    EnableCommand(IDCANCEL, TRUE);
}

UINT CEmailRecoverDlg::HintOf(UINT id)
{
    switch (id) {
    case ID_MAIL_SAVE_MESSAGE:
    case ID_MAIL_RECOVER: return 61418;
    case ID_MAIL_VIEW:
    case ID_MAIL_VIEW_MESSAGE: return 61419;
    case ID_MAIL_SAVE_MESSAGE_ATTACHMENTS:
    case ID_MAIL_SAVE_ATTACHMENTS: return 61420;
    case IDCANCEL:
    case ID_MAIL_EXIT: return 61421;
    case ID_STOP: return 61422;
    case ID_MAIL_SAVE_RESULTS: return 61423;
    case ID_MAIL_LOAD_RESULTS: return 61424;
    default: return 0;
    }
}

void CEmailRecoverDlg::ShowToolbarHint(CCmdUI* ui)
{
    if (ui->m_pOther != &m_toolbar)
        return;
    const int hot = m_toolbar.GetHotItem();
    if (hot < 0)
        SetStatusPart0(IDS_IDLE);
    else if ((UINT)hot == ui->m_nIndex)
        SetStatusPart0(HintOf(ui->m_nID));
}

void CEmailRecoverDlg::OnUpdateResults(CCmdUI* ui)
{
    ui->Enable(m_exitAllowed && !(m_busy && ui->m_nID != ID_MAIL_EXIT));
    ShowToolbarHint(ui);
}

void CEmailRecoverDlg::OnUpdateView(CCmdUI* ui)
{
    ui->Enable(m_viewAllowed);
    ShowToolbarHint(ui);
}

void CEmailRecoverDlg::OnUpdateRecover(CCmdUI* ui)
{
    ui->Enable(m_recoverAllowed);
    ShowToolbarHint(ui);
}

void CEmailRecoverDlg::OnUpdateAttachments(CCmdUI* ui)
{
    ui->Enable(SelectionHasAttachments());
    ShowToolbarHint(ui);
}

void CEmailRecoverDlg::OnUpdateOutlookViewer(CCmdUI* ui)
{
    ui->Enable(storeType == MAIL_STORE_PST);
}

void CEmailRecoverDlg::OnInitMenuPopup(CMenu* popup, UINT, BOOL system)
{
    if (!system)
        CCmdUI::UpdateMenuItems(popup, this, FALSE, TRUE);
}

void CEmailRecoverDlg::OnMenuSelect(UINT item, UINT flags, HMENU)
{
    HMENU menu = ::GetMenu(m_hWnd);
    if (!menu) {
        SetStatusPart0(0);
        return;
    }
    const UINT hint = (flags & MF_POPUP) || flags == 0xFFFF ? 0 : HintOf(item);
    if (hint) {
        SetStatusPart0(hint);
        return;
    }
    SetStatusPart0(IDS_IDLE);
    auto state = [](bool on) { return MF_BYCOMMAND | (on ? MF_ENABLED : (MF_GRAYED | MF_DISABLED)); };
    ::EnableMenuItem(menu, ID_MAIL_VIEW, state(m_viewAllowed != 0));
    ::EnableMenuItem(menu, ID_MAIL_RECOVER, state(m_recoverAllowed != 0));
    ::EnableMenuItem(menu, ID_MAIL_SAVE_ATTACHMENTS, state(SelectionHasAttachments() != 0));
    ::EnableMenuItem(menu, ID_MAIL_EXIT, state(m_exitAllowed != 0));
    ::EnableMenuItem(menu, ID_MAIL_SAVE_RESULTS, state(!m_busy));
    ::EnableMenuItem(menu, ID_MAIL_LOAD_RESULTS, state(!m_busy));
}

void CEmailRecoverDlg::SetProgress(ULONGLONG position, ULONGLONG total)
{
    if (total == 0 || (double)position == m_lastPosition || !m_progress.m_hWnd)
        return;
    m_lastPosition = (double)position;
    const int upper = (int)std::min<ULONGLONG>(total, 0x7FFFFFFF);
    const int pos = total <= 0x7FFFFFFF ? (int)std::min(position, total)
                                        : (int)((double)std::min(position, total) / (double)total * upper);
    m_progress.SetRange(0, upper);
    m_progress.SetPos(pos);
}

void CEmailRecoverDlg::OnScanProgress(DWORD, ULONGLONG position, ULONGLONG total)
{
    SetProgress(position, total);
    UpdateFolderCounts();
    UpdateData(FALSE);
}

void CEmailRecoverDlg::OnScanPosition(ULONGLONG position)
{
    SetProgress(position, m_mailFileSize);
}

void CEmailRecoverDlg::OnProgress(ULONGLONG done, ULONGLONG total)
{
    if (total == 0) {
        if (m_progress.m_hWnd)
            m_progress.SetPos(0);
        return;
    }
    SetProgress(done, total);
}

void CEmailRecoverDlg::OnStatusText(UINT id, int mode)
{
    const std::string text = LoadStringText(id);
    if (!m_progress.m_hWnd)
        return;
    m_progress.SetText(text.c_str(), TRUE);
    if (!text.empty())
        m_progress.SetDisplayMode(mode);
}

BOOL CEmailRecoverDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->idFrom == IDC_MAIL_LIST) {
        switch (header->code) {
        case LVN_ITEMCHANGED: {
            auto* change = reinterpret_cast<NMLISTVIEW*>(lParam);
            if (!((change->uNewState ^ change->uOldState) & LVIS_SELECTED))
                return TRUE;
            const bool shown = OnListSelectionChanged(header, result) != 0;
            EnableCommand(ID_MAIL_VIEW_MESSAGE, shown);
            EnableCommand(ID_MAIL_SAVE_MESSAGE, shown);
            const bool attachments =
                shown && (storeType == MAIL_STORE_PST ? m_viewer.m_pstAttachments != nullptr : m_viewer.HasAttachments());
            EnableCommand(ID_MAIL_SAVE_MESSAGE_ATTACHMENTS, attachments);
            return TRUE;
        }
        case NM_DBLCLK: ViewSelectedMessage(); return TRUE;
        case NM_RCLICK: OnListRightClick(header, result); return TRUE;
        case LVN_COLUMNCLICK: OnColumnClick(header, result); return TRUE;
        default: break;
        }
    }
    if (header && header->idFrom == IDC_MAIL_FOLDER_TREE && header->code == TVN_SELCHANGED) {
        OnFolderSelected(header, result);
        if (m_busy)
            m_listedCount = -1;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

BOOL CEmailRecoverDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_MAIL_VIEWER_STEP) {
        *result = ShowAdjacentMessage((int)wParam);
        return TRUE;
    }
    if (message == WM_MAIL_VIEWER_SHOWN) {
        OnScanPosition((ULONGLONG)wParam);
        *result = 1;
        return TRUE;
    }
    if (message == WM_MOVE) {
        CDialog::OnWndMsg(message, wParam, lParam, result);
        OnMove((short)LOWORD(lParam), (short)HIWORD(lParam));
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

bool CEmailRecoverDlg::Relayout(int dx, int dy, int minimumPane, bool checkClient, int clientWidth, int clientHeight)
{
    CRect tree = ChildRect(this, IDC_MAIL_FOLDER_TREE), list = ChildRect(this, IDC_MAIL_LIST),
          preview = ChildRect(this, IDC_MAIL_PREVIEW), splitY = ChildRect(this, IDC_MAIL_SPLIT_Y),
          splitX = ChildRect(this, IDC_MAIL_SPLIT_X);
    if ((checkClient && (clientWidth < kMinimumClient || clientHeight < kMinimumClient)) ||
        tree.Height() + dy < minimumPane || preview.Width() + dx < minimumPane || preview.Height() + dy < minimumPane)
        return false;
    list.right += dx;
    preview.right += dx;
    preview.bottom += dy;
    splitY.right += dx;
    tree.bottom += dy;
    splitX.bottom += dy;
    MoveChild(this, IDC_MAIL_FOLDER_TREE, tree);
    MoveChild(this, IDC_MAIL_LIST, list);
    MoveChild(this, IDC_MAIL_PREVIEW, preview);
    MoveChild(this, IDC_MAIL_SPLIT_Y, splitY);
    MoveChild(this, IDC_MAIL_SPLIT_X, splitX);
    PlaceStatusBar();
    return true;
}

void CEmailRecoverDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    if (!m_layoutReady || (cx == 0 && cy == 0))
        return;
    CRect now;
    GetWindowRect(&now);
    const int dx = now.Width() - m_savedRect.Width(), dy = now.Height() - m_savedRect.Height();
    if (!Relayout(dx, dy, kMinimumPane, true, cx, cy)) {
        const CRect back = m_savedRect;
        m_layoutReady = 0; // the move back must not be judged again
        MoveWindow(back.left, back.top, back.Width(), back.Height(), TRUE);
        m_layoutReady = 1;
        m_savedRect = back;
        return;
    }
    GetWindowRect(&m_savedRect);
}

void CEmailRecoverDlg::OnMove(int x, int y)
{
    if (!m_layoutReady)
        return;
    CRect now;
    GetWindowRect(&now);
    if (now.Width() == m_savedRect.Width() && now.Height() == m_savedRect.Height()) {
        m_savedRect = now; // a plain move: nothing to lay out
        return;
    }
    if (x == m_savedRect.right && y == m_savedRect.bottom)
        return;
    GetWindowRect(&m_savedRect);
}

void CEmailRecoverDlg::OnLButtonUp(UINT, CPoint)
{
    Default();
    ReleaseCapture();
}

HBRUSH CEmailRecoverDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind)
{
    if (HBRUSH brush = GreyDialogCtlColor(dc, wnd ? wnd->m_hWnd : nullptr, m_preview.m_hWnd, kind))
        return brush;
    return (HBRUSH)Default();
}

void CEmailRecoverDlg::OnDestroy()
{
    CDialog::OnDestroy();
    KillTimer(kStartTimer);
    KillTimer(kRowsTimer);
    DeleteOpenedAttachments();
}
