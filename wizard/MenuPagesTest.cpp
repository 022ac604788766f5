/*
 * Tests the menu pages and the support page in a real frame window, with simulated mouse input.
 * CMenuTestHost stands in for the wizard's frame and records the commands it gets, while a launch
 * recorder collects the programs and addresses that would be opened. Most tests walk a table of
 * cases: show a page, point or click, compare, remove the page. The AdvancedProgram fixture adds a
 * drive table and a pretend program folder, because starting the neighbouring program depends on
 * where this one lies.
 */
#include "wizard/AdvancedLaunchDlg.h"
#include "wizard/MailClientPage.h"
#include "wizard/MainMenuPage.h"
#include "wizard/OfficeKindPage.h"
#include "wizard/RecoverMenuPage.h"
#include "wizard/SupportPage.h"

#include "core/ui/WindowHelpers.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Launcher.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/TempDir.h"
#include "ui/PageUtilities.h"
#include "ui/WizardPageHost.h"
#include "testsupport/WindowTests.h"

#include <QFontInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Lies in the range reserved for application messages, so it cannot clash with a system message.
constexpr UINT kEndModal = WM_APP + 1;
constexpr int kPageWidth = 800;
constexpr int kPageHeight = 560;

// A frame for one page at a time: records what the pages send and, as the
// frame does, removes the page inside the send.
class CMenuTestHost : public CWizardPageHost {
public:
    // 1012 is the frame's child control that SetUp stretches over the whole page area.
    CMenuTestHost() : CWizardPageHost(1012, IDD_WIZARD_FRAME, nullptr) {}

    // Each page gets this host as its parent. An id outside the menu pages gives null, which
    // ShowPage passes on to the test.
    CWizardPage* CreatePage(UINT id) override
    {
        switch (id) {
        case IDD_PAGE_MAIN_MENU: return new CMainMenuPage(this);
        case IDD_PAGE_RECOVER_MENU: return new CRecoverMenuPage(this);
        case IDD_PAGE_MAIL_CLIENT: return new CMailClientPage(this);
        case IDD_PAGE_OFFICE_KIND: return new COfficeKindPage(this);
        case IDD_PAGE_SUPPORT: return new CSupportPage(this);
        default: return nullptr;
        }
    }
    void OnPageShown(UINT, BOOL) override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // Page commands arrive with wParam 0 and their number in lParam, and the end of the wizard
        // arrives as IDCANCEL. Anything else is ordinary frame traffic for the base class.
        if (wParam != 0 && wParam != IDCANCEL)
            return CWizardPageHost::OnCommand(wParam, lParam);
        commands.push_back({(int)wParam, (long)lParam});
        // The page's handler is still on the call stack when its page goes, so a page that used
        // its members after the send would be exercised here.
        if (WizardPageEntry* shown = GetShownEntry())
            RemovePage(shown);
        return TRUE;
    }
    // Posted before a click that opens a modal dialog: ends it from inside its loop.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != kEndModal)
            return CWizardPageHost::WindowProc(message, wParam, lParam);
        // Without an open dialog the message has no effect and modalsSeen stays as it was, which
        // is how a test notices that no dialog came up.
        if (CDialog* dialog = CDialog::OutermostModal()) {
            ++modalsSeen;
            // Runs while the dialog and its controls still exist; after EndDialog a test could no
            // longer look at them.
            if (onModal)
                onModal(dialog);
            // wParam is the answer that DoModal returns, such as IDOK or IDCANCEL.
            dialog->EndDialog((int)wParam);
        }
        return 0;
    }

    // Pairs of wParam and lParam in order of arrival: {0, 1002} is page command 1002.
    std::vector<std::pair<int, long>> commands;
    std::function<void(CDialog*)> onModal;
    int modalsSeen = 0;
};

// Gives each test a fresh frame of 800 by 560, a spare rich edit for expected texts and an empty
// launch list.
class MenuPages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        // A failed ASSERT here skips the test body, but TearDown still runs, so TearDown must cope
        // with a frame that was never created.
        ASSERT_TRUE(m_background.LoadBitmap(IDB_WIZARD_BACKGROUND));
        ASSERT_TRUE(m_host.Create(IDD_WIZARD_FRAME, nullptr));
        m_host.SetWindowPos(nullptr, 0, 0, kPageWidth, kPageHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        ::MoveWindow(::GetDlgItem(m_host.m_hWnd, 1012), 0, 0, kPageWidth, kPageHeight, FALSE);
        m_host.ShowWindow(SW_SHOW);
        // 270 by 270 is also the size of the text control on the recover menu page.
        ASSERT_TRUE(m_reference.Create(ES_MULTILINE | ES_READONLY, RECT{0, 0, 270, 270}, &m_host, 4000));
        SetLauncherRecorderForTest(&m_launches);
    }
    void TearDown() override
    {
        // The recorder holds the address of m_launches, so it is taken off before that member is
        // destroyed with the fixture.
        SetLauncherRecorderForTest(nullptr);
        if (m_host.GetSafeHwnd())
            m_host.DestroyWindow();
        FinishWindowTest();
    }

    // Adds a page, sizes it, shows it and handles the waiting messages before returning, so a test
    // sees the finished page. The page stays in the host until a command or the test removes it.
    CWizardPage* ShowPage(UINT id)
    {
        WizardPageEntry* entry = m_host.AddPage(id);
        if (!entry)
            return nullptr;
        // Set before the page is shown, so that its first painting already has the bitmap.
        entry->page->SetBackground(&m_background);
        entry->page->MoveWindow(0, 0, kPageWidth, kPageHeight, FALSE);
        m_host.ShowPage(id);
        winui::test::PumpAll();
        return entry->page;
    }
    // Null when no page is shown, as after a command that made the host remove it.
    CWizardPage* Page() const
    {
        WizardPageEntry* shown = const_cast<CMenuTestHost&>(m_host).GetShownEntry();
        return shown ? shown->page : nullptr;
    }
    HWND Control(int id) const { return Page() ? ::GetDlgItem(Page()->m_hWnd, id) : nullptr; }

    // The text the rich edit shows for an RTF resource.
    std::string PlainText(UINT rtfId)
    {
        // The resource is RTF while a page's control returns plain text, so the expected text is
        // sent through a rich edit as well. Each call replaces what m_reference held; the returned
        // string is a copy.
        CString rtf = LoadPageText(rtfId);
        StreamRtfIntoRichEdit(&m_reference, rtf);
        CString text;
        m_reference.GetWindowText(text);
        return std::string(text);
    }
    std::string PageText() const
    {
        CString text;
        // Gives an empty string when there is no page or no text control, so callers must make
        // sure that the expected text is not empty.
        if (CWnd* edit = Page() ? Page()->GetDlgItem(kPageTextId) : nullptr)
            edit->GetWindowText(text);
        return std::string(text);
    }
    static POINT Centre(HWND control)
    {
        RECT r{};
        ::GetClientRect(control, &r);
        // A client rectangle starts at 0, 0, so half of right and bottom is the middle: 100 by 40
        // gives 50, 20.
        return POINT{r.right / 2, r.bottom / 2};
    }
    void PointAt(int id)
    {
        HWND control = Control(id);
        // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
        ASSERT_NE(control, nullptr) << id;
        POINT c = Centre(control);
        winui::test::MouseMove(control, c.x, c.y);
        winui::test::PumpAll();
    }
    void ClickOn(int id)
    {
        HWND control = Control(id);
        ASSERT_NE(control, nullptr) << id;
        POINT c = Centre(control);
        // The pointer is moved first, so the button has seen it arrive before the click, as with a
        // real mouse.
        winui::test::MouseMove(control, c.x, c.y);
        winui::test::Click(control, c.x, c.y);
        winui::test::PumpAll();
    }
    // Position relative to the page's client area, the coordinates the pages themselves use. A
    // control at 160, 230 on the screen with the page origin at 100, 100 gives 60, 130. A missing
    // control gives an empty rectangle at 0, 0.
    RECT PlaceOf(int id) const
    {
        RECT r{};
        HWND control = Control(id);
        if (!control)
            return r;
        ::GetWindowRect(control, &r);
        POINT origin{0, 0};
        ::ClientToScreen(Page()->m_hWnd, &origin);
        ::OffsetRect(&r, -origin.x, -origin.y);
        return r;
    }

    // Declared before m_host and so destroyed after it: the pages are handed its address.
    CBitmap m_background;
    CMenuTestHost m_host;
    CRichEditCtrl m_reference;
    std::vector<LaunchRecord> m_launches;
};

// One button to point at and the text that must then be shown.
struct HoverCase {
    UINT page;
    int button;
    UINT rtf; // 0: the page text stays
};

// Checks the text before and after pointing. Each case builds its page anew, because a text once
// shown stays and would otherwise reach the next case.
TEST_F(MenuPages, PointingAtAButtonShowsItsText)
{
    const HoverCase cases[] = {
        {IDD_PAGE_MAIN_MENU, 1002, IDR_RTF_FILE_RECOVERY},
        {IDD_PAGE_MAIN_MENU, 1004, IDR_RTF_DRIVE_NOT_RECOGNISED},
        {IDD_PAGE_MAIN_MENU, 1003, IDR_RTF_MAIL_RECOVERY},
        {IDD_PAGE_MAIN_MENU, 1005, IDR_RTF_ADVANCED},
        {IDD_PAGE_MAIN_MENU, 1006, IDR_RTF_ABOUT},
        {IDD_PAGE_MAIN_MENU, 1009, IDR_RTF_EXIT},
        {IDD_PAGE_MAIN_MENU, kPageHelpId, 0},
        {IDD_PAGE_RECOVER_MENU, 1013, IDR_RTF_RECYCLE_BIN},
        {IDD_PAGE_RECOVER_MENU, 1014, IDR_RTF_RECENTLY_DELETED},
        {IDD_PAGE_RECOVER_MENU, 1016, IDR_RTF_LOST_DATA},
        {IDD_PAGE_RECOVER_MENU, 1004, IDR_RTF_OFFICE_FILES},
        {IDD_PAGE_RECOVER_MENU, kPageHelpId, 0},
        {IDD_PAGE_RECOVER_MENU, kPageBackId, 0},
        {IDD_PAGE_MAIL_CLIENT, 1020, 0},
        {IDD_PAGE_MAIL_CLIENT, 1064, 0},
        {IDD_PAGE_MAIL_CLIENT, 1021, 0},
        {IDD_PAGE_MAIL_CLIENT, 1022, 0},
        {IDD_PAGE_MAIL_CLIENT, 1019, 0},
        {IDD_PAGE_MAIL_CLIENT, kPageHelpId, 0},
        {IDD_PAGE_OFFICE_KIND, 1023, 0},
        {IDD_PAGE_OFFICE_KIND, 1024, 0},
        {IDD_PAGE_OFFICE_KIND, 1025, 0},
        {IDD_PAGE_OFFICE_KIND, 2014, 0},
        {IDD_PAGE_OFFICE_KIND, kPageBackId, 0},
    };
    // The text each page starts with. It is also the expected text for cases whose rtf is 0.
    const std::pair<UINT, UINT> pageTexts[] = {
        {IDD_PAGE_MAIN_MENU, IDR_RTF_POINT_AT_BUTTON},
        {IDD_PAGE_RECOVER_MENU, IDR_RTF_POINT_AT_BUTTON},
        {IDD_PAGE_MAIL_CLIENT, IDR_RTF_MAIL_CLIENT},
        {IDD_PAGE_OFFICE_KIND, IDR_RTF_OFFICE_KIND},
    };
    std::vector<std::string> seen;
    for (const HoverCase& c : cases) {
        UINT pageRtf = 0;
        for (const auto& [page, rtf] : pageTexts)
            if (page == c.page)
                pageRtf = rtf;
        ASSERT_NE(ShowPage(c.page), nullptr) << c.page;
        const std::string initial = PlainText(pageRtf);
        // Guards the comparison below, which would also hold for two empty strings.
        ASSERT_FALSE(initial.empty());
        EXPECT_EQ(PageText(), initial) << c.page;
        PointAt(c.button);
        const std::string expected = c.rtf ? PlainText(c.rtf) : initial;
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(PageText(), expected) << c.page << " " << c.button;
        // Ten cases have a text of their own, six on the main menu and four on the recover menu,
        // so the loops at the end compare 10 * 9 / 2 = 45 pairs.
        if (c.rtf)
            seen.push_back(expected);
        m_host.RemovePage(m_host.GetShownEntry());
    }
    // Every button has a text of its own.
    for (size_t i = 0; i < seen.size(); ++i)
        for (size_t j = i + 1; j < seen.size(); ++j)
            EXPECT_NE(seen[i], seen[j]) << i << " " << j;
}

// A click and the wParam and lParam the frame must receive for it.
struct CommandCase {
    UINT page;
    int button;
    std::pair<int, long> sent;
};

TEST_F(MenuPages, EachButtonSendsItsCommandToTheFrame)
{
    // Button 1005 of the main menu is left out: it opens a modal dialog and is covered by the
    // AdvancedProgram tests. Button 1004 appears twice because its command depends on the page.
    const CommandCase cases[] = {
        {IDD_PAGE_MAIN_MENU, 1002, {0, 1002}},
        {IDD_PAGE_MAIN_MENU, 1004, {0, 1017}}, // the lost drive, not the Office page
        {IDD_PAGE_MAIN_MENU, 1003, {0, 1003}},
        {IDD_PAGE_MAIN_MENU, 1006, {0, 1006}},
        {IDD_PAGE_MAIN_MENU, 1009, {IDCANCEL, 0}}, // Exit ends the modal wizard
        {IDD_PAGE_MAIN_MENU, kPageHelpId, {0, 1008}},
        {IDD_PAGE_RECOVER_MENU, 1013, {0, 1013}},
        {IDD_PAGE_RECOVER_MENU, 1014, {0, 1014}},
        {IDD_PAGE_RECOVER_MENU, 1016, {0, 1016}},
        {IDD_PAGE_RECOVER_MENU, 1004, {0, 1004}}, // the Office files
        {IDD_PAGE_RECOVER_MENU, kPageBackId, {0, 1018}},
        {IDD_PAGE_RECOVER_MENU, kPageHelpId, {0, 1008}},
        {IDD_PAGE_MAIL_CLIENT, 1020, {0, 1020}},
        {IDD_PAGE_MAIL_CLIENT, 1064, {0, 1064}},
        {IDD_PAGE_MAIL_CLIENT, 1021, {0, 1021}},
        {IDD_PAGE_MAIL_CLIENT, 1022, {0, 1022}},
        {IDD_PAGE_MAIL_CLIENT, 1019, {0, 1019}},
        {IDD_PAGE_MAIL_CLIENT, kPageBackId, {0, 1018}},
        {IDD_PAGE_OFFICE_KIND, 1023, {0, 1023}},
        {IDD_PAGE_OFFICE_KIND, 1024, {0, 1024}},
        {IDD_PAGE_OFFICE_KIND, 1025, {0, 1025}},
        {IDD_PAGE_OFFICE_KIND, 2014, {0, 2014}},
        {IDD_PAGE_OFFICE_KIND, kPageBackId, {0, 1018}},
        {IDD_PAGE_SUPPORT, kPageHelpId, {0, 1008}},
        {IDD_PAGE_SUPPORT, kPageBackId, {0, 1018}},
    };
    for (const CommandCase& c : cases) {
        // The host lives through all cases, so the record of the previous click has to go first.
        m_host.commands.clear();
        ASSERT_NE(ShowPage(c.page), nullptr) << c.page;
        // Saved before the click, since afterwards neither the page nor Page() can supply the
        // handle.
        HWND pageWindow = Page()->m_hWnd;
        ClickOn(c.button);
        // Exactly one command: a button that is handled by the table and again by the base class
        // would show up here.
        ASSERT_EQ(m_host.commands.size(), 1u) << c.page << " " << c.button;
        EXPECT_EQ(m_host.commands[0], c.sent) << c.page << " " << c.button;
        // The frame removed the page inside the send.
        EXPECT_FALSE(::IsWindow(pageWindow));
        EXPECT_EQ(m_host.GetPageCount(), 0u);
    }
    // None of these buttons may open a program or an address.
    EXPECT_TRUE(m_launches.empty());
}

// These commands concern the page itself: they open an address, the frame hears nothing and the
// page stays, so both can be sent to the same page.
TEST_F(MenuPages, WebPageCommandsOpenTheirAddresses)
{
    ASSERT_NE(ShowPage(IDD_PAGE_RECOVER_MENU), nullptr);
    // Sent directly instead of clicked, because the pages keep the logo hidden. A high word and
    // lParam of 0 are what the page's OnCommand demands.
    Page()->SendMessage(WM_COMMAND, kPageLogoId, 0);
    Page()->SendMessage(WM_COMMAND, kPartnerPageCommand, 0);
    ASSERT_EQ(m_launches.size(), 2u);
    EXPECT_EQ(m_launches[0].file, kMakerWebPage);
    EXPECT_EQ(m_launches[1].file, kPartnerWebPage);
    EXPECT_TRUE(m_host.commands.empty());
}

// Where a control must sit on its page, in client coordinates, and whether it is visible.
struct PlaceCase {
    UINT page;
    int id;
    int x, y;
    UINT bitmap; // its size is the control's; 0: not checked
    bool visible;
};

// Compares the placed controls with fixed numbers and not with the pages' own tables, so an
// accidental change to a table is noticed.
TEST_F(MenuPages, ControlsSitWhereThePagesPutThem)
{
    // Cases of one page must stay together, since the page is rebuilt whenever the id changes. The
    // main menu's 130, 226, 322 and 418 are rows 0 to 3 at a distance of 96.
    const PlaceCase cases[] = {
        {IDD_PAGE_MAIN_MENU, 1002, 60, 130, IDB_REC_DELLSTFILES_U, true},
        {IDD_PAGE_MAIN_MENU, 1004, 60, 226, IDB_REC_LOSTDRIVE_U, true},
        {IDD_PAGE_MAIN_MENU, 1003, 60, 322, IDB_REC_DELEMAIL_U, true},
        {IDD_PAGE_MAIN_MENU, 1005, 60, 418, IDB_REC_ADVDATARECVRY_U, true},
        {IDD_PAGE_MAIN_MENU, 1006, 480, 13, IDB_REC_ABOUT_U, true},
        {IDD_PAGE_MAIN_MENU, 1009, 590, 495, IDB_EXIT_U, true},
        {IDD_PAGE_MAIN_MENU, kPageHelpId, 682, 13, IDB_HELP_U, true},
        {IDD_PAGE_MAIN_MENU, kPageLogoId, 30, 525, IDB_LOGO_U, false},
        {IDD_PAGE_MAIN_MENU, 1916, 195, 533, 0, false},
        {IDD_PAGE_MAIN_MENU, 1918, 195, 548, 0, false},
        {IDD_PAGE_RECOVER_MENU, 1013, 60, 130, IDB_REC_DELFILES_U, true},
        {IDD_PAGE_RECOVER_MENU, 1014, 60, 226, IDB_REC_RECNTDELFILES_U, true},
        {IDD_PAGE_RECOVER_MENU, 1016, 60, 322, IDB_REC_LOSTDATA_U, true},
        {IDD_PAGE_RECOVER_MENU, 1004, 60, 418, IDB_REC_OFFFILEREPAIR_U, true},
        {IDD_PAGE_RECOVER_MENU, kPageBackId, 590, 495, IDB_BACK_U, true},
        {IDD_PAGE_MAIL_CLIENT, 1020, 60, 128, IDB_OUTEXP5_6_U, true},
        {IDD_PAGE_MAIL_CLIENT, 1064, 60, 195, IDB_OUTLOOK_U, true},
        {IDD_PAGE_MAIL_CLIENT, 1021, 60, 262, IDB_NETSCAPE_U, true},
        {IDD_PAGE_MAIL_CLIENT, 1022, 60, 329, IDB_EUDORA_U, true},
        {IDD_PAGE_MAIL_CLIENT, 1019, 60, 396, IDB_OUTEXP4_U, true},
        {IDD_PAGE_OFFICE_KIND, 1023, 60, 140, IDB_MSWORD_U, true},
        {IDD_PAGE_OFFICE_KIND, 1024, 60, 207, IDB_MSEXCEL_U, true},
        {IDD_PAGE_OFFICE_KIND, 1025, 60, 274, IDB_MSPOWERPOINT_U, true},
        {IDD_PAGE_OFFICE_KIND, 2014, 60, 341, IDB_MSACCESS_U, true},
        {IDD_PAGE_SUPPORT, 1917, 90, 165, 0, true},
        {IDD_PAGE_SUPPORT, kPageBackId, 590, 495, IDB_BACK_U, true},
    };
    UINT shownPage = 0;
    for (const PlaceCase& c : cases) {
        if (c.page != shownPage) {
            // On the first case shownPage is still 0 and there is no page to remove.
            if (shownPage)
                m_host.RemovePage(m_host.GetShownEntry());
            ASSERT_NE(ShowPage(c.page), nullptr) << c.page;
            shownPage = c.page;
        }
        RECT r = PlaceOf(c.id);
        EXPECT_EQ(r.left, c.x) << c.page << " " << c.id;
        EXPECT_EQ(r.top, c.y) << c.page << " " << c.id;
        // IsWindowVisible also needs every parent to be visible, so this relies on SetUp having
        // shown the frame.
        EXPECT_EQ(::IsWindowVisible(Control(c.id)) != FALSE, c.visible) << c.page << " " << c.id;
        if (c.bitmap) {
            // The expected size is read from the bitmap resource, so new artwork of another size
            // needs no change here.
            CBitmap up;
            ASSERT_TRUE(up.LoadBitmap(c.bitmap));
            BITMAP info{};
            up.GetBitmap(&info);
            EXPECT_EQ(r.right - r.left, info.bmWidth) << c.id;
            EXPECT_EQ(r.bottom - r.top, info.bmHeight) << c.id;
        }
    }
    // The recover menu's lost-drive button is never shown; the Office files stand in its row.
    m_host.RemovePage(m_host.GetShownEntry());
    ASSERT_NE(ShowPage(IDD_PAGE_RECOVER_MENU), nullptr);
    EXPECT_FALSE(::IsWindowVisible(Control(1017)));
    RECT text = PlaceOf(kPageTextId);
    EXPECT_EQ(text.left, 450);
    EXPECT_EQ(text.top, 165);
    EXPECT_EQ(text.right - text.left, 270);
    EXPECT_EQ(text.bottom - text.top, 270);
}

// Takes pictures for a person to look at. Only the success of the grab is checked; no picture is
// compared with another.
TEST_F(MenuPages, ScreenshotsOfTheMenuPages)
{
    const std::pair<UINT, const char*> pages[] = {
        {IDD_PAGE_MAIN_MENU, "page_141_main_menu"},   {IDD_PAGE_RECOVER_MENU, "page_178_recover_menu"},
        {IDD_PAGE_MAIL_CLIENT, "page_215_mail_client"}, {IDD_PAGE_OFFICE_KIND, "page_216_office_kind"},
        {IDD_PAGE_SUPPORT, "page_717_support"},
    };
    for (const auto& [id, name] : pages) {
        ASSERT_NE(ShowPage(id), nullptr) << id;
        EXPECT_TRUE(winui::test::Grab(m_host.m_hWnd, winui::test::GrabPath(name))) << name;
        m_host.RemovePage(m_host.GetShownEntry());
    }
    // The main menu while pointing at file recovery.
    ASSERT_NE(ShowPage(IDD_PAGE_MAIN_MENU), nullptr);
    // Pointing handles the waiting messages too, so the new text is in place before the picture is
    // taken.
    PointAt(1002);
    EXPECT_TRUE(winui::test::Grab(m_host.m_hWnd, winui::test::GrabPath("page_141_hover_1002")));
}

// Each link control must be exactly as large as its text in its own font, while the labels beside
// the links have fixed widths.
TEST_F(MenuPages, SupportLinksAreAsWideAsTheirTexts)
{
    ASSERT_NE(ShowPage(IDD_PAGE_SUPPORT), nullptr);
    auto* page = static_cast<CSupportPage*>(Page());
    // Link and label of a row share one y, and the rows are 43 pixels apart: 263, 306, 349, 392.
    const struct {
        int link, label, y, labelWidth;
    } rows[] = {{1911, 1907, 263, 130}, {1912, 1908, 306, 230}, {1913, 1909, 349, 130}, {1914, 1910, 392, 130}};
    std::vector<LONG> widths;
    for (const auto& row : rows) {
        HWND link = Control(row.link);
        ASSERT_NE(link, nullptr);
        char text[300] = {};
        ::GetWindowText(link, text, sizeof text);
        // Finds the link object that belongs to the window. The loop goes by reference, so the
        // pointer refers to the page's element and stays valid after the loop.
        const CHyperLink2* object = nullptr;
        for (const CHyperLink2& l : page->m_links)
            if (l.m_hWnd == link)
                object = &l;
        ASSERT_NE(object, nullptr);
        // What the link shows is also the address it opens, so the two must not drift apart.
        EXPECT_EQ(std::string(object->m_url), std::string(text));

        // The pinned font: the application face at 18 pixels, drawn with IPA P Gothic.
        HFONT font = (HFONT)::SendMessage(link, WM_GETFONT, 0, 0);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(QFontInfo(winui::FontFromHandle(font)).family(), QStringLiteral("IPAPGothic"));
        LOGFONT logFont{};
        ASSERT_TRUE(::GetObject(font, sizeof logFont, &logFont));
        EXPECT_EQ(logFont.lfHeight, 18);

        // Measured through the control itself, so the font is the one the link draws with.
        CSize measured = MeasureTextInWindowFont(CWnd::FromHandle(link), CString(text));
        RECT r = PlaceOf(row.link);
        EXPECT_EQ(r.left, CSupportPage::kLinkX);
        EXPECT_EQ(r.top, row.y);
        EXPECT_EQ(r.right - r.left, measured.cx) << text;
        EXPECT_EQ(r.bottom - r.top, measured.cy) << text;
        EXPECT_GT(measured.cx, 0);
        widths.push_back(r.right - r.left);

        RECT label = PlaceOf(row.label);
        EXPECT_EQ(label.left, CSupportPage::kLabelX);
        EXPECT_EQ(label.top, row.y);
        EXPECT_EQ(label.right - label.left, row.labelWidth);
        EXPECT_EQ(label.bottom - label.top, 18);
        // Labels are coloured statics: black on white.
        HDC dc = ::CreateCompatibleDC(nullptr);
        // Asks the page for the label's colours as a static control does before painting. The
        // answer is left in the memory device context, so nothing has to be drawn.
        HBRUSH brush = (HBRUSH)page->SendMessage(WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)Control(row.label));
        EXPECT_NE(brush, nullptr);
        EXPECT_EQ(::GetBkColor(dc), RGB(255, 255, 255));
        EXPECT_EQ(::GetTextColor(dc), RGB(0, 0, 0));
        ::DeleteDC(dc);
    }
    // Longer targets, wider links.
    EXPECT_LT(widths[0], widths[1]);
    RECT version = PlaceOf(1915);
    EXPECT_EQ(version.left, 550);
    EXPECT_EQ(version.top, 190);
    EXPECT_EQ(version.right - version.left, 170);

    // A link opens its own text.
    HWND faq = Control(1912);
    // A point just inside the top left corner is enough, since the control is no larger than its
    // text.
    winui::test::MouseMove(faq, 3, 3);
    winui::test::Click(faq, 3, 3);
    winui::test::PumpAll();
    // Nothing earlier in this test clicks, so the one launch must come from this link.
    ASSERT_EQ(m_launches.size(), 1u);
    EXPECT_EQ(m_launches[0].file, "https://corvessa.example/faq/");
}

// The advanced program beside the wizard's own program file.
class AdvancedProgram : public MenuPages {
protected:
    void SetUp() override
    {
        MenuPages::SetUp();
        m_drives = std::make_unique<ScopedDriveTable>(m_config.File("drives.txt"),
                                                      "drive P folder=\"" + m_dir.Path() + "\"");
        SetModuleFileNameForTest("P:\\corvessa");
    }
    void TearDown() override
    {
        // Undone in reverse order: first the module name that refers to drive P, then the drive,
        // then the windows.
        SetModuleFileNameForTest(nullptr);
        m_drives.reset();
        MenuPages::TearDown();
    }
    // Writes a tiny script as the program. The mode 0755 makes it executable, which a freshly
    // written file need not be.
    void InstallAdvancedProgram()
    {
        ASSERT_TRUE(WriteHostFile(m_dir.File("Velmorant.exe"), "#!/bin/true\n"));
        ASSERT_EQ(chmod(m_dir.File("Velmorant.exe").c_str(), 0755), 0);
    }
    // Clicks 1005 and answers the confirmation with `answer`.
    void ChooseAdvanced(int answer)
    {
        HWND button = Control(1005);
        ASSERT_NE(button, nullptr);
        POINT c = Centre(button);
        winui::test::MouseMove(button, c.x, c.y);
        // ClickOn would not do here: it handles messages right after the click and would sit in
        // the dialog's loop with nothing to end it. The ending message has to be waiting before
        // PumpAll runs.
        winui::test::Click(button, c.x, c.y);
        m_host.PostMessage(kEndModal, (WPARAM)answer, 0);
        winui::test::PumpAll();
        // Proves that the confirmation appeared once. A second call in the same test needs
        // modalsSeen set back to 0.
        EXPECT_EQ(m_host.modalsSeen, 1);
    }

    TempDir m_dir;
    TempDir m_config;
    std::unique_ptr<ScopedDriveTable> m_drives;
};

TEST_F(AdvancedProgram, OkStartsItAndEndsTheWizard)
{
    InstallAdvancedProgram();
    ASSERT_NE(ShowPage(IDD_PAGE_MAIN_MENU), nullptr);
    // Kept outside the callback because the dialog is gone by the time ChooseAdvanced returns.
    COLORREF face = 0;
    HICON okIcon = nullptr;
    m_host.onModal = [&](CDialog* dialog) {
        auto* confirm = dynamic_cast<CAdvancedLaunchDlg*>(dialog);
        // Leaves only the callback when it fails; the host still ends the dialog afterwards, so
        // the test cannot hang on it.
        ASSERT_NE(confirm, nullptr);
        confirm->m_ok.GetStateColor(0, &face);
        okIcon = confirm->m_ok.m_icons[0].icon;
        winui::test::Grab(dialog->m_hWnd, winui::test::GrabPath("dialog_689_advanced_confirm"));
    };
    ChooseAdvanced(IDOK);
    EXPECT_EQ(face, CAdvancedLaunchDlg::kButtonFace);
    EXPECT_NE(okIcon, nullptr);
    ASSERT_EQ(m_launches.size(), 1u);
    // The recorded file is the path on drive P, while argv below holds the same program's path in
    // the host's file system.
    EXPECT_EQ(m_launches[0].file, "P:\\Velmorant.exe");
    EXPECT_EQ(m_launches[0].parameters, "/s");
    // Started itself with its parameter, no shell in between.
    EXPECT_EQ(m_launches[0].argv, (std::vector<std::string>{m_dir.File("Velmorant.exe"), "/s"}));
    // One command only, the one that ends the wizard, and it is sent because the start succeeded.
    EXPECT_EQ(m_host.commands, (std::vector<std::pair<int, long>>{{IDCANCEL, 0}}));
}

// Two ways to stay on the main menu: agreeing when there is no program to start, and declining
// when there is one.
TEST_F(AdvancedProgram, MissingProgramOrCancelLeavesTheMainMenu)
{
    ASSERT_NE(ShowPage(IDD_PAGE_MAIN_MENU), nullptr);
    ChooseAdvanced(IDOK); // no program file
    EXPECT_TRUE(m_launches.empty());
    EXPECT_TRUE(m_host.commands.empty());
    // The host removes a page on each command it records, so a page that is still there confirms
    // that none was sent.
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->GetTemplateId(), (UINT)IDD_PAGE_MAIN_MENU);

    // With the program in place, only the answer Cancel can be the reason that nothing starts.
    InstallAdvancedProgram();
    // ChooseAdvanced expects a count of exactly 1, and the first call has already used it.
    m_host.modalsSeen = 0;
    ChooseAdvanced(IDCANCEL);
    EXPECT_TRUE(m_launches.empty());
    EXPECT_TRUE(m_host.commands.empty());
    EXPECT_NE(Page(), nullptr);
}

} // namespace
