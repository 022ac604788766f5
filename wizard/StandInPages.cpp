/*
 * Replaces whatever a dialog template put on the page with a title, a white rectangle and three
 * bitmap buttons. The set-up runs once in OnInitDialog, where the template id selects both the
 * dialog and its title string. Clicks on the three buttons go to the parent window as WM_COMMAND,
 * and other commands fall through to the base page.
 */
#include "wizard/StandInPages.h"

#include "platform/win32/StringTable.h"
#include "resources/resource.h"

#include <vector>

namespace {

// Returning TRUE keeps the enumeration going; FALSE would end it at the first child.
BOOL CALLBACK CollectChild(HWND child, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

} // namespace

CStandInPage::CStandInPage(UINT templateId, CWnd* parent, LPCSTR title)
    : CWizardPage(templateId, parent), m_title(title)
{
}

BOOL CStandInPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();

    // The template's controls belong to the page's own class.
    std::vector<HWND> children;
    ::EnumChildWindows(m_hWnd, CollectChild, (LPARAM)&children);
    // EnumChildWindows also lists grandchildren, and destroying a child takes its descendants
    // along, so a collected handle may already be dead when its turn comes. Hence the IsWindow
    // test and the limit to direct children.
    for (HWND child : children)
        if (::IsWindow(child) && ::GetParent(child) == m_hWnd)
            ::DestroyWindow(child);

    // The page's title from the string table; the class name only when it is missing.
    std::string text = LoadStringText(kTitleStringBase + GetTemplateId());
    // Page 249 looks up string 3249.
    CString title = text.empty() ? m_title : CString(text.c_str());
    m_titleText.Create(title, WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(60, 150, 700, 180), this, kTitleId);
    AddWhiteRect(50, 140, 660, 50);

    struct Button {
        CSkinButton& button;
        int id;
        POINT at;
        UINT up, down, hover;
    } buttons[] = {
        {m_help, 1008, kHelpPosition, IDB_HELP_U, IDB_HELP_D, IDB_HELP_F},
        {m_back, 1018, kBackPosition, IDB_BACK_U, IDB_BACK_D, IDB_BACK_F},
        {m_done, 1037, kDonePosition, IDB_DONE_U, IDB_DONE_D, IDB_DONE_F},
    };
    for (Button& b : buttons) {
        b.button.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                        CRect(b.at.x, b.at.y, b.at.x + 10, b.at.y + 10), this, (UINT)b.id);
        b.button.SetBitmapIds(b.up, b.down, b.hover, 0);
        b.button.SizeToBitmap();
    }
    return TRUE;
}

BOOL CStandInPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == 1008 || id == 1018 || id == 1037)) {
        // The frame may destroy this page before the send returns.
        ::SendMessage(::GetParent(m_hWnd), WM_COMMAND, 0, (LPARAM)id);
        // Return without touching a member, since the object may be gone by now.
        return TRUE;
    }
    return CWizardPage::OnCommand(wParam, lParam);
}

#define WIZARD_STAND_IN_PAGE(Class, templateId)                                                                        \
    Class::Class(CWnd* parent) : CStandInPage(templateId, parent, #Class) {}

WIZARD_STAND_IN_PAGE(CMailScanPage, IDD_PAGE_MAIL_SCAN)

#undef WIZARD_STAND_IN_PAGE

CMailResultPage::CMailResultPage(UINT templateId, CWnd* parent)
    : CStandInPage(templateId, parent, "CMailResultPage")
{
}
