#include "mail/recovery/MailResultPage.h"

#include "core/CancelPump.h"
#include "engine/CorvessaDoc.h"
#include "mail/recovery/MessageViewDlg.h"
#include "mail/stores/MailStoreDetect.h"
#include "mail/stores/NetscapeMailboxReader.h"
#include "mail/stores/PstFile.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dc.h"
#include "resources/resource.h"
#include "ui/DialogColors.h"
#include "ui/PageFurniture.h"
#include "ui/PageUtilities.h"

BEGIN_MESSAGE_MAP(CMailResultPage, CWizardPage)
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CMailResultPage::CMailResultPage(UINT templateId, CWnd* parent) : CWizardPage(templateId, parent)
{
    m_fileList = nullptr;
    m_currentPump = nullptr;
    m_viewerNotCreated = 1;
}

CMailResultPage::~CMailResultPage()
{
    ClosePstFile(&pst);
}

CCorvessaDoc* CMailResultPage::GetDocument()
{
    return ::GetDocument();
}

void* CMailResultPage::GetMailFile()
{
    CCorvessaDoc* document = GetDocument();
    return document ? &document->m_currentRecord : nullptr;
}

void CMailResultPage::DoDataExchange(CDataExchange* dx)
{
    CWizardPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_MAIL_LIST, m_list);
    DDX_Control(dx, IDC_MAIL_FOLDER_TREE, m_tree);
    DDX_Control(dx, IDC_MAIL_PREVIEW, m_preview);
}

BOOL CMailResultPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    PlaceHelpAndLogo(this, m_helpButton, m_logoButton);
    PlaceSkinButton(this, m_previewButton,
                    {(int)IDC_PREVIEW, IDB_PREVIEW_U, IDB_PREVIEW_D, IDB_PREVIEW_F, 157, 507, IDB_PREVIEW_X});
    PlaceSkinButton(this, m_recoverButton,
                    {(int)IDC_RECOVER, IDB_RECOVER_U, IDB_RECOVER_D, IDB_RECOVER_F, 307, 507, IDB_RECOVER_X});
    PlaceSkinButton(this, m_backButton, {kPageBackId, IDB_BACK_U, IDB_BACK_D, IDB_BACK_F, 457, 507});
    PlaceSkinButton(this, m_doneButton, {(int)IDC_DONE, IDB_DONE_U, IDB_DONE_D, IDB_DONE_F, 608, 507});
    RefreshButtons();
    m_document = GetDocument();
    OpenMailFile();
    const struct {
        int id, x, y, cx, cy;
    } places[] = {
        {IDC_MAIL_FOLDER_TREE, 10, 115, 175, 376}, {IDC_MAIL_LIST, 191, 115, 589, 188},
        {IDC_MAIL_PREVIEW, 191, 309, 589, 182},    {IDC_MAIL_SPLIT_Y, 191, 304, 588, 4},
        {IDC_MAIL_SPLIT_X, 186, 115, 4, 375},
    };
    for (const auto& p : places)
        if (HWND control = ::GetDlgItem(m_hWnd, p.id))
            ::SetWindowPos(control, nullptr, p.x, p.y, p.cx, p.cy, SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    DWORD live = 0, deleted = 0;
    CMailResultModel* model = MailModelOf(m_document);
    if (model)
        for (int i = 0; i < model->messages.GetCount(); ++i)
            (model->messages.GetAt(i)->IsDeleted() ? deleted : live)++;
    OnMessageCounts(live, deleted);
    m_list.SetView(kMailViewAll);
    UpdateFolderCounts();
    const int recordedType = model ? model->storeType : storeType;
    if (recordedType == MAIL_STORE_PST && model) {
        AddFolders(0);
        AddFolders(1);
        ExpandAllFolders(m_allItem);
    }
    if (m_tree.m_hWnd) {
        m_tree.SendMessage(WM_VSCROLL, SB_TOP, 0);
        m_tree.SendMessage(WM_HSCROLL, SB_LEFT, 0);
    }
    if (model && model->storeType)
        storeType = model->storeType;
    if (storeType == MAIL_STORE_PST && m_document) {
        m_pstReopened = OpenPstFile(&pst, &m_mailReader, nullptr, nullptr, nullptr);
        // The list selected its first row before the store was open: its
        // preview is read again now that the items can be read.
        if (m_pstReopened && m_list.m_hWnd && m_list.GetNextItem(-1, LVNI_SELECTED) >= 0)
            OnSelectionChanged(nullptr, nullptr);
        return m_pstReopened;
    }
    return TRUE;
}

void CMailResultPage::RefreshButtons()
{
    const bool selected = m_list.m_hWnd && m_list.GetFirstSelectedItemPosition() != nullptr;
    SetWindowEnabledAndRedraw(&m_recoverButton, selected);
    SetWindowEnabledAndRedraw(&m_previewButton, selected && !m_viewerOpen);
}

void CMailResultPage::Stop()
{
    if (netscapeReader)
        netscapeReader->m_stop = 1;
    m_stopFlag = 1;
    if (m_currentPump)
        m_currentPump->SetCancelFlag(1);
}

void CMailResultPage::OnCancel()
{
    // The page stays: Esc only stops what runs.
    Stop();
}

BOOL CMailResultPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_PREVIEW:
    case ID_MAIL_VIEW_MESSAGE: ViewSelectedMessage(); return TRUE;
    case IDC_RECOVER: RecoverSelectedMessages(); return TRUE;
    case IDC_DONE:
        Stop();
        SendPageCommand(this, IDC_DONE);
        return TRUE;
    case 2053: Stop(); return TRUE;
    case ID_MAIL_SAVE_MESSAGE_ATTACHMENTS: SaveAttachmentsOfSelection(); return TRUE;
    case IDC_MAIL_REFRESH_COMMANDS:
        m_viewAllowed = m_recoverAllowed = m_attachmentsAllowed = 0;
        SetWindowEnabledAndRedraw(&m_previewButton, FALSE);
        SetWindowEnabledAndRedraw(&m_recoverButton, FALSE);
        return TRUE;
    case ID_MAIL_STEP_SAVE_ROWS: SaveAttachmentRows(); return TRUE;
    case ID_MAIL_STEP_SAVE_TO_TEMP: SaveAttachmentToTemp(); return TRUE;
    case ID_MAIL_STEP_SAVE_ALL_OF_ROWS: SaveAllAttachmentsOfRows(); return TRUE;
    case ID_MAIL_OPEN_ATTACHMENT: OpenAttachmentExternally(); return TRUE;
    case ID_MAIL_SAVE_SELECTED_ITEMS: SaveSelectedAttachments(); return TRUE;
    case ID_MAIL_SAVE_RESULTS: SaveResultsFile(); return TRUE;
    case ID_MAIL_LOAD_RESULTS: LoadResultsFile(); return TRUE;
    default: break;
    }
    if (HandlePageFurnitureCommand(this, LOWORD(wParam), true))
        return TRUE;
    return CWizardPage::OnCommand(wParam, lParam);
}

void CMailResultPage::OnSelectionChanged(NMHDR* header, LRESULT* result)
{
    if (OnListSelectionChanged(header, result)) {
        m_viewAllowed = m_recoverAllowed = 1;
        if (storeType == MAIL_STORE_PST)
            m_attachmentsAllowed = m_viewer.m_pstAttachments != nullptr;
        else
            m_attachmentsAllowed = m_viewer.HasAttachments() ? 1 : 0;
    } else {
        m_viewAllowed = m_recoverAllowed = m_attachmentsAllowed = 0;
    }
    RefreshButtons();
}

BOOL CMailResultPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->idFrom == IDC_MAIL_LIST) {
        switch (header->code) {
        case LVN_ITEMCHANGED: {
            auto* change = reinterpret_cast<NMLISTVIEW*>(lParam);
            if ((change->uNewState ^ change->uOldState) & LVIS_SELECTED)
                OnSelectionChanged(header, result);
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
        RefreshButtons();
        return TRUE;
    }
    return CWizardPage::OnNotify(wParam, lParam, result);
}

BOOL CMailResultPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_MAIL_VIEWER_STEP) {
        *result = ShowAdjacentMessage((int)wParam);
        return TRUE;
    }
    if (message == WM_MAIL_VIEWER_SHOWN) {
        m_viewerOpen = wParam != 0;
        RefreshButtons();
        *result = 1;
        return TRUE;
    }
    return CWizardPage::OnWndMsg(message, wParam, lParam, result);
}

HBRUSH CMailResultPage::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind)
{
    if (HBRUSH brush = GreyDialogCtlColor(dc, wnd ? wnd->m_hWnd : nullptr, m_preview.m_hWnd, kind))
        return brush;
    return (HBRUSH)Default();
}

void CMailResultPage::OnDestroy()
{
    Stop();
    DeleteOpenedAttachments();
    CWizardPage::OnDestroy();
}
