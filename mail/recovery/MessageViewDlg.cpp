#include "mail/recovery/MessageViewDlg.h"

#include "engine/DocumentServices.h"
#include "mail/mime/TextLines.h"
#include "mail/stores/MailStoreDetect.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dc.h"
#include "resources/resource.h"
#include "ui/DialogColors.h"

#include <algorithm>
#include <cstring>

int g_mailViewerNavigation = 0;

namespace {

// The header lines read for missing recipients.
constexpr int kHeaderScanLength = 4096;
// Where a page goes below the tabs' first item.
constexpr int kPageInset = 5;

} // namespace

BEGIN_MESSAGE_MAP(CMessageViewDlg, CDialog)
    ON_NOTIFY(TCN_SELCHANGING, IDC_VIEW_TABS, OnTabChanging)
    ON_NOTIFY(TCN_SELCHANGE, IDC_VIEW_TABS, OnTabChanged)
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_VIEW_PREVIOUS, OnPrevious)
    ON_BN_CLICKED(IDC_VIEW_NEXT, OnNext)
    ON_BN_CLICKED(IDC_VIEW_EXIT, OnExit)
    ON_WM_CTLCOLOR()
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CMessageViewDlg::CMessageViewDlg() : CDialog(IDD_MESSAGE_VIEW), m_pages{&m_general, &m_original} {}

CMessageViewDlg::~CMessageViewDlg()
{
    ClearPstAttachments();
}

void CMessageViewDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_VIEW_PREVIOUS, m_previousButton);
    DDX_Control(dx, IDC_VIEW_NEXT, m_nextButton);
    DDX_Control(dx, IDC_VIEW_EXIT, m_exitButton);
    DDX_Control(dx, IDC_VIEW_TABS, m_tabs);
}

void CMessageViewDlg::StyleButton(CImageButton& button)
{
    button.SetBkColor(kDialogGrey, FALSE);
    button.SetFlat(FALSE, FALSE);
}

BOOL CMessageViewDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    FillGeneralPage();
    m_general.Create(IDD_EMAIL_VIEW_GENERAL, &m_tabs);
    m_original.Create(IDD_EMAIL_VIEW_ORIGINAL, &m_tabs);
    for (int i = 0; i < kPageCount; ++i) {
        CPropertyPage* page = m_pages[i];
        if (!page->m_hWnd)
            continue;
        CString caption;
        page->GetWindowText(caption);
        m_tabs.InsertItem(TCIF_TEXT, i, caption.Left(kCaptionLimit), -1, 0);
        RECT client;
        page->GetClientRect(&client);
        page->ModifyStyle(WS_CAPTION, 0, SWP_FRAMECHANGED);
        page->MoveWindow(client.left, client.top, client.right - client.left, client.bottom - client.top);
        page->SendMessage(WM_NCACTIVATE, TRUE, 0);
    }
    for (CImageButton* button : {&m_previousButton, &m_nextButton, &m_exitButton})
        StyleButton(*button);
    m_exitButton.SetIconIds(IDI_VIEW_EXIT, IDI_VIEW_EXIT, 16, 16);
    PlaceCurrentPage();
    return TRUE;
}

void CMessageViewDlg::FillGeneralPage()
{
    CEmailViewGeneral& page = m_general;
    page.m_date = m_date;
    page.m_from = m_from;
    page.m_to = m_to;
    page.m_cc = m_cc;
    page.m_subject = m_subject;
    page.m_bodyText = m_bodyText;
    page.m_originalText = m_originalText;
    m_original.m_text = m_originalText;
    page.m_document = m_document;
    page.m_attachmentCount = std::clamp(m_attachmentCount, 0, kMimeAttachmentSlots);
    page.m_pstAttachments = m_pstAttachments;
    page.m_hasAttachments = HasAttachments() ? 1 : 0;
    for (int i = 0; i < page.m_attachmentCount; ++i) {
        MimeAttachmentSlot& to = page.m_attachments[i];
        const MimeAttachmentSlot& from = m_attachments[i];
        memset(to.name, 0, sizeof to.name);
        memcpy(to.name, from.name, strnlen(from.name, sizeof from.name - 1));
        to.start = from.start;
        to.length = from.length;
        to.encoding = from.encoding;
    }
    if (page.m_cc.IsEmpty())
        page.m_cc = GetHeaderAddressList(page.m_originalText, "\nCc:", kHeaderScanLength);
    if (page.m_to.IsEmpty())
        page.m_to = GetHeaderAddressList(page.m_originalText, "\nTo:", kHeaderScanLength);
}

void CMessageViewDlg::SetPstAttachments(IPstAttachmentList* list)
{
    if (m_pstAttachments != list)
        delete m_pstAttachments;
    m_pstAttachments = list;
    m_general.m_pstAttachments = list;
}

void CMessageViewDlg::ClearPstAttachments()
{
    delete m_pstAttachments;
    m_pstAttachments = nullptr;
    m_general.m_pstAttachments = nullptr;
}

BOOL CMessageViewDlg::HasAttachments() const
{
    if (m_general.m_storeType == MAIL_STORE_PST)
        return m_pstAttachments != nullptr;
    const int count = std::clamp(m_attachmentCount, 0, kMimeAttachmentSlots);
    for (int i = 0; i < count; ++i)
        if (m_attachments[i].length != 0)
            return TRUE;
    return FALSE;
}

CPropertyPage* CMessageViewDlg::PageOf(int tab) const
{
    return tab >= 0 && tab < kPageCount ? m_pages[tab] : nullptr;
}

void CMessageViewDlg::PlaceCurrentPage()
{
    if (!m_tabs.m_hWnd)
        return;
    RECT first{};
    if (!m_tabs.GetItemRect(0, &first))
        return;
    const int current = m_tabs.GetCurSel();
    for (int i = 0; i < kPageCount; ++i) {
        CPropertyPage* page = m_pages[i];
        if (!page->m_hWnd)
            continue;
        if (i == current)
            page->SetWindowPos(nullptr, first.left + kPageInset, first.bottom + kPageInset, 0, 0,
                               SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
        else if (page->GetStyle() & WS_VISIBLE)
            page->ShowWindow(SW_HIDE);
    }
}

void CMessageViewDlg::OnTabChanging(NMHDR*, LRESULT* result)
{
    if (CPropertyPage* page = PageOf(m_tabs.GetCurSel()); page && page->m_hWnd)
        page->ShowWindow(SW_HIDE);
    *result = 0;
}

void CMessageViewDlg::OnTabChanged(NMHDR*, LRESULT* result)
{
    PlaceCurrentPage();
    *result = 0;
}

void CMessageViewDlg::OnPaint()
{
    PlaceCurrentPage();
    Default();
}

BOOL CMessageViewDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && m_tabs.m_hWnd) {
        const int count = m_tabs.GetItemCount();
        if (count > 0) {
            const int step = GetKeyState(VK_SHIFT) < 0 ? count - 1 : 1;
            const int target = (m_tabs.GetCurSel() + step) % count;
            RECT r{};
            if (m_tabs.GetItemRect(target, &r))
                m_tabs.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left, r.top));
        }
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CMessageViewDlg::TellOwner(UINT message, WPARAM wParam)
{
    if (m_owner && m_owner->m_hWnd)
        m_owner->SendMessage(message, wParam, 0);
}

void CMessageViewDlg::OnPrevious()
{
    TellOwner(WM_MAIL_VIEWER_STEP, 0);
}

void CMessageViewDlg::OnNext()
{
    TellOwner(WM_MAIL_VIEWER_STEP, 1);
}

void CMessageViewDlg::OnOK()
{
    ClearPstAttachments();
    // At the last message Enter goes back one.
    const bool next = m_nextButton.m_hWnd && m_nextButton.IsWindowEnabled();
    TellOwner(WM_MAIL_VIEWER_STEP, next ? 1 : 0);
}

void CMessageViewDlg::OnExit()
{
    TellOwner(WM_MAIL_VIEWER_SHOWN, 0);
    m_open = 0;
    CDialog::OnOK();
}

void CMessageViewDlg::OnCancel()
{
    ClearPstAttachments();
    TellOwner(WM_MAIL_VIEWER_SHOWN, 0);
    m_open = 0;
    EndDialog(IDCANCEL);
}

void CMessageViewDlg::OnShowWindow(BOOL show, UINT)
{
    Default();
    TellOwner(WM_MAIL_VIEWER_SHOWN, show ? 1 : 0);
}

void CMessageViewDlg::OnDestroy()
{
    ClearPstAttachments();
    m_open = 0;
    CDialog::OnDestroy();
}

HBRUSH CMessageViewDlg::OnCtlColor(CDC* dc, CWnd*, UINT kind)
{
    if (kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC) {
        if (dc)
            dc->SetBkColor(kDialogGrey);
        return (HBRUSH)DialogGreyBrush();
    }
    return (HBRUSH)Default();
}
