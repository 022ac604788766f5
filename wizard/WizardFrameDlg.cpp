#include "wizard/WizardFrameDlg.h"

#include "core/DiskVolume.h"
#include "core/UnixVolumeServices.h"
#include "core/DriveIdTable.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/afx/ui/Dc.h"
#include "platform/win32/Modules.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/WindowExtras.h"
#include "resources/resource.h"
#include "wizard/WizardApp.h"
#include "wizard/WizardPageFactory.h"

#include <cstdlib>
#include <cstring>

namespace {

const UINT IDS_UNNAMED_DISK = 51294; // "ﾊｰﾄﾞﾃﾞｨｽｸ %d"

constexpr int kPlaceholderId = 1012;

// ---- navigation ----

// The next page for the command, from the wizard mode and whether the
// current volume is FAT.
typedef int (*NextPage)(DWORD mode, bool fat);

template <int Page>
int Fixed(DWORD, bool)
{
    return Page;
}

int AfterDriveSelect(DWORD mode, bool fat)
{
    return mode == 1013 && fat ? IDD_PAGE_FAT_SCAN : IDD_PAGE_SCAN_PROGRESS;
}

int AfterScan(DWORD mode, bool)
{
    if (IsMailClientMode(mode))
        return IDD_PAGE_MAIL_STORES;
    if (mode == 1016 || mode == 1017)
        return IDD_PAGE_LOST_RESULT;
    return IDD_PAGE_FILE_RESULT;
}

int AfterOfficeFiles(DWORD mode, bool)
{
    return mode == 2014 ? IDD_PAGE_DB_SCAN : IDD_PAGE_MAIL_SCAN;
}

int AfterMailFolder(DWORD, bool fat)
{
    return fat ? IDD_PAGE_FAT_SCAN : IDD_PAGE_SCAN_PROGRESS;
}

struct NavigationRow {
    int page;
    int command;
    NextPage next;
    bool push;
};

// Scan pages are shown without push: they never enter the history and run
// without the close box.
const NavigationRow kNavigation[] = {
    {IDD_PAGE_MAIN_MENU, 1002, Fixed<IDD_PAGE_RECOVER_MENU>, true},
    {IDD_PAGE_MAIN_MENU, 1003, Fixed<IDD_PAGE_MAIL_CLIENT>, true},
    {IDD_PAGE_MAIN_MENU, 1004, Fixed<IDD_PAGE_OFFICE_KIND>, true},
    {IDD_PAGE_MAIN_MENU, 1006, Fixed<IDD_PAGE_SUPPORT>, true},
    {IDD_PAGE_MAIN_MENU, 1017, Fixed<IDD_PAGE_LOST_DRIVES>, true},
    {IDD_PAGE_RECOVER_MENU, 1013, Fixed<IDD_PAGE_DRIVE_SELECT>, true},
    {IDD_PAGE_RECOVER_MENU, 1014, Fixed<IDD_PAGE_DRIVE_SELECT>, true},
    {IDD_PAGE_RECOVER_MENU, 1016, Fixed<IDD_PAGE_LOST_SOURCE>, true},
    {IDD_PAGE_RECOVER_MENU, 1017, Fixed<IDD_PAGE_LOST_DRIVES>, true},
    {IDD_PAGE_RECOVER_MENU, 1004, Fixed<IDD_PAGE_OFFICE_KIND>, true},
    {IDD_PAGE_MAIL_CLIENT, 1019, Fixed<IDD_PAGE_MAIL_FOLDER>, true},
    {IDD_PAGE_MAIL_CLIENT, 1020, Fixed<IDD_PAGE_MAIL_FOLDER>, true},
    {IDD_PAGE_MAIL_CLIENT, 1021, Fixed<IDD_PAGE_MAIL_FOLDER>, true},
    {IDD_PAGE_MAIL_CLIENT, 1022, Fixed<IDD_PAGE_MAIL_FOLDER>, true},
    {IDD_PAGE_MAIL_CLIENT, 1064, Fixed<IDD_PAGE_MAIL_FOLDER>, true},
    {IDD_PAGE_OFFICE_KIND, 1023, Fixed<IDD_PAGE_OFFICE_FILES>, true},
    {IDD_PAGE_OFFICE_KIND, 1024, Fixed<IDD_PAGE_OFFICE_FILES>, true},
    {IDD_PAGE_OFFICE_KIND, 1025, Fixed<IDD_PAGE_OFFICE_FILES>, true},
    {IDD_PAGE_OFFICE_KIND, 2014, Fixed<IDD_PAGE_OFFICE_FILES>, true},
    {IDD_PAGE_DRIVE_SELECT, 1028, AfterDriveSelect, false},
    {IDD_PAGE_SCAN_PROGRESS, 1028, AfterScan, true},
    {IDD_PAGE_FAT_SCAN, 1028, AfterScan, true},
    {IDD_PAGE_OFFICE_FILES, 1057, AfterOfficeFiles, false},
    {IDD_PAGE_MAIL_FOLDER, 1028, AfterMailFolder, false},
    {IDD_PAGE_MAIL_FOLDER, 1055, Fixed<IDD_PAGE_OFFICE_FILES>, true},
    {IDD_PAGE_MAIL_STORES, 1057, Fixed<IDD_PAGE_MAIL_SCAN>, false},
    {IDD_PAGE_MAIL_SCAN, 1028, Fixed<IDD_PAGE_MAIL_RESULT>, true},
    {IDD_PAGE_LOST_SOURCE, 1028, Fixed<IDD_PAGE_SCAN_PROGRESS>, false},
    {IDD_PAGE_LOST_DRIVES, 1057, Fixed<IDD_PAGE_PARTITION_SCAN>, false},
    {IDD_PAGE_PARTITIONS, 1057, Fixed<IDD_PAGE_LOST_RESULT>, true},
    {IDD_PAGE_PARTITION_SCAN, 1028, Fixed<IDD_PAGE_PARTITIONS>, true},
    {IDD_PAGE_DB_SCAN, 1028, Fixed<IDD_PAGE_DB_REPAIR>, true},
    {IDD_PAGE_DB_REPAIR, 1057, Fixed<IDD_PAGE_DB_REPAIR>, true},
    {IDD_PAGE_DB_REPAIR, 1028, Fixed<IDD_PAGE_DB_SCAN>, false},
};

// The menu pages store every command that reaches their navigation as the wizard mode.
bool IsMenuPage(int pageId)
{
    return pageId == IDD_PAGE_MAIN_MENU || pageId == IDD_PAGE_RECOVER_MENU || pageId == IDD_PAGE_MAIL_CLIENT ||
           pageId == IDD_PAGE_OFFICE_KIND;
}

// ---- captions ----

enum class CaptionKind { Unchanged, Plain, Source, ChosenFile };

CaptionKind CaptionKindOf(int pageId)
{
    switch (pageId) {
    case IDD_PAGE_MAIN_MENU:
    case IDD_PAGE_RECOVER_MENU:
    case IDD_PAGE_MAIL_CLIENT:
    case IDD_PAGE_MAIL_FOLDER:
    case IDD_PAGE_SUPPORT: return CaptionKind::Plain;
    case IDD_PAGE_SCAN_PROGRESS:
    case IDD_PAGE_FAT_SCAN:
    case IDD_PAGE_MAIL_STORES:
    case IDD_PAGE_LOST_RESULT: return CaptionKind::Source;
    case IDD_PAGE_MAIL_SCAN:
    case IDD_PAGE_DB_SCAN:
    case IDD_PAGE_DB_REPAIR: return CaptionKind::ChosenFile;
    default: return CaptionKind::Unchanged;
    }
}

CString FormatCaption(const char* argument)
{
    CString caption;
    std::string format = LoadStringText(IDS_WIZARD_CAPTION_SOURCE);
    // The format is the program's own string with one %s.
    caption.Format(format.c_str(), argument ? argument : "");
    return caption;
}

bool IsFatVolume(const CDiskVolume* volume)
{
    return volume && (volume->m_fsCode == 1 || volume->m_fsCode == 2);
}

} // namespace

BEGIN_MESSAGE_MAP(CWizardFrameDlg, CWizardPageHost)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_MESSAGE(WM_COPYDATA, OnCopyData)
END_MESSAGE_MAP()

CWizardFrameDlg::CWizardFrameDlg(CWnd* parent) : CWizardPageHost(kPlaceholderId, IDD_WIZARD_FRAME, parent)
{
    m_history[0] = kMainMenuPage;
    m_historyCount = 0;
    m_currentPageId = 0;
    m_currentEntry = nullptr;
    if (CWinApp* app = AfxGetApp())
        m_icon = app->LoadIcon(IDI_APPLICATION_ICON);
    else
        m_icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_APPLICATION_ICON));
}

CWizardFrameDlg::~CWizardFrameDlg()
{
    m_placeholder.Detach();
    m_background.DeleteObject();
}

void CWizardFrameDlg::DoDataExchange(CDataExchange* dx)
{
    CWizardPageHost::DoDataExchange(dx);
    DDX_Control(dx, kPlaceholderId, m_placeholder);
}

BOOL CWizardFrameDlg::OnInitDialog()
{
    CWizardPageHost::OnInitDialog();

    if (CDriveIdTable* table = GetDriveIdTable())
        table->Identify();

    CCorvessaDoc* doc = GetDocument();
    if (!doc || !doc->m_engine.Initialize()) {
        // A refused platform has been reported by the engine.
        EndDialog(IDCANCEL);
        return FALSE;
    }
    // The document reaches the engine's volume through its own pointer; the
    // document publishes itself when it is constructed.
    doc->m_volume = doc->m_engine.GetVolume();

    winui::SetTopLevelIcon(m_hWnd, m_icon);
    SendMessage(WM_SETICON, ICON_BIG, (LPARAM)m_icon);
    SendMessage(WM_SETICON, ICON_SMALL, (LPARAM)m_icon);

    SizeToBackground();
    ShowWizardPage(kMainMenuPage, TRUE);
    return TRUE;
}

void CWizardFrameDlg::SizeToBackground()
{
    int side = kDefaultSideBorder;
    int bottom = kDefaultBottomBorder;
    int top = kDefaultTop;

    m_background.DeleteObject();
    m_background.LoadBitmap(IDB_WIZARD_BACKGROUND);
    BITMAP info{};
    if (m_background.GetSafeHandle())
        m_background.GetBitmap(&info);

    if (HMODULE user32 = ::GetModuleHandle("user32.dll")) {
        auto getWindowInfo = reinterpret_cast<GetWindowInfoProc>(::GetProcAddress(user32, "GetWindowInfo"));
        WINDOWINFO window{};
        window.cbSize = sizeof window;
        if (getWindowInfo && getWindowInfo(m_hWnd, &window)) {
            side = (int)window.cxWindowBorders;
            bottom = (int)window.cyWindowBorders;
            top = window.rcClient.top - window.rcWindow.top;
        }
    }

    if (m_placeholder.GetSafeHwnd())
        m_placeholder.SetWindowPos(nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    int width = info.bmWidth + 2 * side;
    int height = info.bmHeight + top + bottom;
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // Centred on the screen.
    RECT r{};
    GetWindowRect(&r);
    int x = (::GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
    int y = (::GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CWizardPage* CWizardFrameDlg::CreateWizardPage(UINT pageId)
{
    return NewWizardPage(pageId);
}

void CWizardFrameDlg::PushHistory(int pageId)
{
    // The history holds ten pages. Only 1057 on the database repair page
    // shows the same page again and again, so a page already on top is not
    // pushed twice; should the history still be full, the oldest entry
    // after the main menu goes, so Back always leads towards the main menu
    // and nothing is written past the end.
    if (m_historyCount > 0 && m_history[m_historyCount - 1] == pageId)
        return;
    if (m_historyCount >= kHistorySize) {
        std::memmove(&m_history[1], &m_history[2], sizeof(m_history[0]) * (kHistorySize - 2));
        m_historyCount = kHistorySize - 1;
    }
    m_history[m_historyCount++] = pageId;
}

int CWizardFrameDlg::ShowWizardPage(int pageId, int push)
{
    UpdateTitle(pageId);

    WizardPageEntry* entry = AddPage((UINT)pageId, 0, 0, 0);
    if (!entry) {
        m_currentPageId = 0;
        return 0;
    }
    entry->page->SetBackground(&m_background);

    if (push)
        ModifyStyle(0, WS_SYSMENU);
    else
        ModifyStyle(WS_SYSMENU, 0);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);

    // The host shows the first entry of an id: when the page on show has the
    // same id (738 again, the main menu again), the new entry is the next one.
    if (m_currentEntry && m_currentEntry->templateId == (UINT)pageId)
        ShowNextPage();
    else
        ShowPage((UINT)pageId);

    m_currentPageId = pageId;
    WizardPageEntry* previous = m_currentEntry;
    m_currentEntry = entry;
    RemovePage(previous);

    if (pageId == kMainMenuPage) {
        m_history[0] = kMainMenuPage;
        m_historyCount = 1;
        if (CCorvessaDoc* doc = GetDocument())
            doc->m_engine.m_listDeleted = 1;
    } else if (push) {
        PushHistory(pageId);
    }
    return 1;
}

int CWizardFrameDlg::GoBack()
{
    if (m_historyCount <= 1)
        return 1;
    int k = m_historyCount - 1;
    int target = m_history[k - 1];
    // Drop the top and the entry below it first: showing that entry with
    // push puts it back on top, so the history never has to grow for Back.
    m_historyCount = k - 1;
    if (!ShowWizardPage(target, TRUE))
        m_historyCount = k;
    return 1;
}

BOOL CWizardFrameDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (wParam != 0)
        return CWizardPageHost::OnCommand(wParam, lParam);

    switch ((int)lParam) {
    case WIZARD_CMD_HELP:
        OpenHelpFile();
        return TRUE;
    case WIZARD_CMD_BACK:
        GoBack();
        return TRUE;
    case WIZARD_CMD_DONE:
        if (CCorvessaDoc* doc = GetDocument(); doc && doc->m_volume)
            doc->m_volume->Close();
        ShowWizardPage(kMainMenuPage, TRUE);
        return TRUE;
    default:
        return Navigate((int)lParam);
    }
}

BOOL CWizardFrameDlg::Navigate(int command)
{
    CCorvessaDoc* doc = GetDocument();
    if (doc && IsMenuPage(m_currentPageId))
        doc->m_mode = (DWORD)command;
    DWORD mode = doc ? doc->m_mode : 0;
    bool fat = doc && IsFatVolume(doc->m_volume);
    // UNIX volumes take the folder walk from the drive page as FAT does.
    if (doc && doc->m_volume && m_currentPageId == IDD_PAGE_DRIVE_SELECT && IsUnixFsCode(doc->m_volume->m_fsCode))
        fat = true;
    for (const NavigationRow& row : kNavigation) {
        if (row.page != m_currentPageId || row.command != command)
            continue;
        ShowWizardPage(row.next(mode, fat), row.push ? TRUE : FALSE);
        return TRUE;
    }
    return FALSE;
}

void CWizardFrameDlg::UpdateTitle(int pageId)
{
    CCorvessaDoc* doc = GetDocument();
    switch (CaptionKindOf(pageId)) {
    case CaptionKind::Unchanged: return;
    case CaptionKind::Plain: SetWindowText(LoadStringText(IDS_WIZARD_CAPTION).c_str()); return;
    case CaptionKind::Source: SetWindowText(FormatCaption(GetSourceText())); return;
    case CaptionKind::ChosenFile:
        // The mail and database pages keep the chosen file as the document's current record.
        SetWindowText(FormatCaption(doc ? doc->GetDisplayName(&doc->m_currentRecord) : ""));
        return;
    }
}

CString CWizardFrameDlg::GetSourceText()
{
    CCorvessaDoc* doc = GetDocument();
    if (!doc)
        return CString();
    const CRecoveryEngine& engine = doc->m_engine;
    const char* path = engine.GetSourcePathText();
    if (engine.GetSourceKind() == 2) {
        // "\\.\PHYSICALDRIVE" is 17 characters; the drive number follows.
        int number = std::strlen(path) > 17 ? (std::atoi(path + 17) & 0xFF) : 0;
        const DriveIdEntry* entry = nullptr;
        if (CDriveIdTable* table = GetDriveIdTable())
            entry = table->GetEntry(number);
        CString text;
        if (entry && entry->m_filled)
            text.Format("%.*s %.*s", (int)sizeof entry->m_model, entry->m_model, (int)sizeof entry->m_firmware,
                        entry->m_firmware);
        text.Trim();
        // A disk that told nothing of itself is named as the drive tree names it.
        if (text.IsEmpty())
            text.Format(LoadStringText(IDS_UNNAMED_DISK).c_str(), number + 1);
        return text;
    }
    return CString(path);
}

BOOL CWizardFrameDlg::PreTranslateMessage(MSG* msg)
{
    // Escape never reaches the frame's dialog manager, so it cannot end the
    // wizard; the windows the frame owns (browsers, message boxes) keep it.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && ::GetAncestor(msg->hwnd, GA_ROOT) == m_hWnd)
        return TRUE;
    return CWizardPageHost::PreTranslateMessage(msg);
}

void CWizardFrameDlg::OnPaint()
{
    if (!IsIconic(m_hWnd)) {
        CWizardPageHost::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, (WPARAM)dc.GetSafeHdc(), 0);
    SIZE icon = winui::IconSize(m_icon);
    RECT client{};
    GetClientRect(&client);
    int x = (client.right - client.left - icon.cx + 1) / 2;
    int y = (client.bottom - client.top - icon.cy + 1) / 2;
    dc.DrawIcon(x, y, m_icon);
}

HCURSOR CWizardFrameDlg::OnQueryDragIcon()
{
    return (HCURSOR)m_icon;
}

void CWizardFrameDlg::OnClose()
{
    // Without the close box (a scan page runs) a close request is ignored.
    if (GetStyle() & WS_SYSMENU)
        CWizardPageHost::OnClose();
}

LRESULT CWizardFrameDlg::OnCopyData(WPARAM, LPARAM)
{
    return TRUE;
}

BOOL CWizardFrameDlg::DestroyWindow()
{
    ReleasePages();
    return CWizardPageHost::DestroyWindow();
}

void CWizardFrameDlg::OnDestroy()
{
    // The end of the modal run destroys the window without DestroyWindow.
    ReleasePages();
    CWizardPageHost::OnDestroy();
}

void CWizardFrameDlg::ReleasePages()
{
    FreeDriveIdTable();
    RemovePage(m_currentEntry);
    m_currentEntry = nullptr;
}
