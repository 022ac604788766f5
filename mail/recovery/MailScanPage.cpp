#include "mail/recovery/MailScanPage.h"

#include "core/CancelPump.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/AfxException.h"
#include "mail/recovery/MailListCtrl.h"
#include "mail/stores/PstFile.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/Time.h"
#include "resources/resource.h"
#include "ui/PageFurniture.h"
#include "ui/PageUtilities.h"

#include <algorithm>

namespace {

const UINT kAnimationFrames[] = {762, 763, 764, 765, 766, 767, 768, 769};
const COLORREF kStatusBackground = RGB(0xBC, 0xD6, 0xEF); // 0xEFD6BC
const COLORREF kBarColor = RGB(0x28, 0xD2, 0x2B);         // 0x2BD228
const UINT IDS_NOT_A_MAIL_FILE = 51412;

ULONGLONG CalendarSeconds()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (((ULONGLONG)now.dwHighDateTime << 32) | now.dwLowDateTime) / 10000000ull;
}

} // namespace

BEGIN_MESSAGE_MAP(CMailScanPage, CWizardPage)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_COMMAND(CMailScanPage::IDC_SEARCH, OnSearch)
END_MESSAGE_MAP()

CMailScanPage::CMailScanPage(CWnd* parent) : CWizardPage(IDD, parent) {}

CMailScanPage::~CMailScanPage()
{
    ClosePstFile(&pst);
}

CCorvessaDoc* CMailScanPage::GetDocument()
{
    return ::GetDocument();
}

void CMailScanPage::DoDataExchange(CDataExchange* dx)
{
    CWizardPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_ANIMATION, m_animation);
    DDX_Control(dx, IDC_BAR, m_progress);
    DDX_Control(dx, IDC_STATUS, m_status);
}

BOOL CMailScanPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    PlaceSkinButton(this, m_cancelButton, {(int)IDC_CANCEL_SCAN, IDB_CANCEL_U, IDB_CANCEL_D, IDB_CANCEL_F, 320, 310});
    PlaceHelpAndLogo(this, m_helpButton, m_logoButton);
    if (m_status.m_hWnd) {
        m_status.SetBkColor(kStatusBackground);
        m_status.SetWindowPos(nullptr, 120, 170, 670, 32, SWP_NOZORDER | SWP_NOACTIVATE);
        m_status.SetWindowText(LoadStringText(IDS_SEARCHING_MESSAGES).c_str());
    }
    if (m_progress.m_hWnd) {
        m_progress.SetWindowPos(nullptr, 60, 250, 670, 22, SWP_NOZORDER | SWP_NOACTIVATE);
        m_progress.SetBarColor(kBarColor);
        m_progress.SetBkColor(RGB(255, 255, 255));
        m_progress.SetPos(0);
        m_progress.SetRange(0, 100);
        m_progress.SetDisplayMode(0);
    }
    if (m_animation.m_hWnd) {
        m_animation.SetWindowPos(nullptr, 50, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_animation.LoadFrames((int)(sizeof kAnimationFrames / sizeof kAnimationFrames[0]), kAnimationFrames);
    }
    m_document = GetDocument();
    m_results = MailModelOf(m_document);
    m_volume = m_document ? m_document->m_volume : nullptr;
    // The scan starts once the page shows (the program's start interval is 0).
    return SetTimer(kStartTimer, 0) != 0;
}

BOOL CMailScanPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == IDC_CANCEL_SCAN) {
        OnCancel();
        return TRUE;
    }
    if (id == kPageLogoId || id == kPartnerPageCommand || id == kPageHelpId)
        return HandlePageFurnitureCommand(this, id, false);
    return CWizardPage::OnCommand(wParam, lParam);
}

void CMailScanPage::OnTimer(UINT_PTR id)
{
    if (id != kStartTimer || !IsWindowVisible())
        return;
    KillTimer(kStartTimer);
    PostMessage(WM_COMMAND, IDC_SEARCH, 0);
}

void CMailScanPage::OnDestroy()
{
    CWizardPage::OnDestroy();
    KillTimer(kStartTimer);
}

void CMailScanPage::OnCancel()
{
    if (m_activePump)
        m_activePump->SetCancelFlag(1);
    m_cancelled = 1;
}

void CMailScanPage::TickAnimation()
{
    const ULONGLONG now = CalendarSeconds();
    if (now == m_animationClock)
        return;
    m_animationClock = now;
    if (m_animation.m_hWnd && m_animation.NextFrame())
        ++m_framesShown;
}

void CMailScanPage::OnMessageCounts(DWORD, DWORD)
{
    TickAnimation();
}

void CMailScanPage::OnScanPosition(ULONGLONG position)
{
    TickAnimation();
    const ULONGLONG size = stream ? stream->GetSize() : totalSize;
    OnProgress(position, size);
}

void CMailScanPage::OnProgress(ULONGLONG done, ULONGLONG total)
{
    TickAnimation();
    if (total == 0)
        return;
    const double position = (double)std::min(done, total);
    if (position == m_lastPosition)
        return;
    m_lastPosition = position;
    if (!m_progress.m_hWnd)
        return;
    // The bar counts in 32 bits: a large store is shown in its share of 0..total.
    int upper = (int)std::min<ULONGLONG>(total, 0x7FFFFFFF);
    int pos = total <= 0x7FFFFFFF ? (int)position : (int)(position / (double)total * upper);
    m_progress.SetRange(0, upper);
    m_progress.SetPos(pos);
    ++m_barUpdates;
}

void CMailScanPage::OnStatusText(UINT id, int)
{
    if (m_status.m_hWnd)
        m_status.SetWindowText(LoadStringText(id).c_str());
}

void CMailScanPage::OnSearch()
{
    if (m_started)
        return;
    m_started = true;
    KillTimer(kStartTimer);
    HWND self = m_hWnd;
    m_animationClock = CalendarSeconds();
    UpdateData(TRUE);
    CCorvessaDoc* document = GetDocument();
    if (document) {
        CEntryReader* reader = &document->m_entryReader;
        const int inputType = (int)document->m_currentRecord.m_status;
        if (!DetectStoreType(reader, inputType)) {
            PromptMessageId(IDS_NOT_A_MAIL_FILE, MB_OK | MB_ICONEXCLAMATION);
        } else {
            if (CMailResultModel* results = MailModelOf(document)) {
                results->storeType = storeType;
                results->inputType = inputType;
            }
            MailScanProgressBar = &m_progress;
            MailScanStatusLine = &m_statusLine;
            SetScanContext(reader, this, &m_cancelled);
            document->ClearMailResults();
            int32_t localCancel = 0;
            CCancelPump pump(this, &localCancel);
            m_activePump = &pump;
            if (m_cancelled)
                pump.SetCancelFlag(1);
            try {
                ScanStore(&pump);
            } catch (CException* e) {
                e->Delete(); // the readers stop at a cancel; what they found stays
            }
            m_activePump = nullptr;
            MailScanProgressBar = nullptr;
            MailScanStatusLine = nullptr;
            // What the result page will list: every store kind fills the
            // model, not every one keeps the counts.
            const CMailResultModel* listed = MailModelOf(document);
            const bool none = listed ? listed->messages.GetCount() == 0 : liveCount + deletedCount == 0;
            if (!m_cancelled && !localCancel && none)
                PromptNothingFound(storeRead ? IDS_NO_MESSAGE_IN_STORE : IDS_STORE_NOT_READ,
                                   document->m_currentRecord.GetName());
        }
    }
    // The frame replaces this page inside the send.
    if (::IsWindow(self))
        SendPageCommand(this, IDC_SEARCH);
}
