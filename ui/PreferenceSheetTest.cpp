/*
 * Drives real preference sheets through their modal loop and checks what the pages show and what
 * they leave in their members. SheetDriver posts itself a message before DoModal starts. The
 * sheet's own loop then delivers it, and the test's action runs inside the open sheet. Each action
 * has to close the sheet by OK or Cancel, or DoModal does not return. Results are collected in
 * captured locals and mostly compared after the sheet has ended.
 */
#include "ui/PreferenceSheet.h"

#include "engine/CorvessaDoc.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>


namespace {

// Runs an action once the sheet's window is up (posted through the queue
// the sheet's modal loop dispatches).
class SheetDriver {
public:
    // Has to be built before DoModal, which blocks the caller, so the posted message is already
    // waiting when the modal loop starts.
    SheetDriver(CPropertySheet& sheet, std::function<void(HWND)> action) : m_sheet(sheet), m_action(std::move(action))
    {
        // The window class is registered once for the process. A failed attempt leaves the flag
        // false, so the next driver tries again.
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.lpfnWndProc = &SheetDriver::Proc;
            wc.lpszClassName = "PreferenceSheetDriver";
            registered = RegisterClass(&wc) != 0;
        }
        m_window = CreateWindowEx(0, "PreferenceSheetDriver", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                  nullptr);
        // Proc is static and finds its driver through this one pointer, so only one driver can be
        // active at a time.
        Current() = this;
        PostMessage(m_window, kRun, 0, 0);
    }
    ~SheetDriver()
    {
        // Cleared first, so messages sent while the window is destroyed get default handling
        // instead of reaching this driver.
        Current() = nullptr;
        DestroyWindow(m_window);
        EXPECT_TRUE(m_ran) << "the sheet never came up";
    }

private:
    static constexpr UINT kRun = WM_APP + 78;
    static SheetDriver*& Current()
    {
        static SheetDriver* current = nullptr;
        return current;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        SheetDriver* self = Current();
        // Until Current and m_window are both set, as during CreateWindowEx, messages go to the
        // default procedure.
        if (message != kRun || !self || self->m_window != hwnd || self->m_ran)
            return DefWindowProc(hwnd, message, wParam, lParam);
        HWND sheet = self->m_sheet.m_hWnd;
        if (!sheet || !IsWindowVisible(sheet)) {
            // Posting again lets the modal loop handle other messages between two looks at the
            // sheet. After the 500th failed look nothing more is posted.
            if (++self->m_tries < 500)
                PostMessage(hwnd, kRun, 0, 0);
            return 0;
        }
        // Set before the action, which may itself dispatch messages, so the action cannot be
        // started a second time from within.
        self->m_ran = true;
        self->m_action(sheet);
        return 0;
    }
    CPropertySheet& m_sheet;
    std::function<void(HWND)> m_action;
    HWND m_window = nullptr;
    bool m_ran = false;
    int m_tries = 0;
};

class PreferenceSheet : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override { FinishWindowTest(); }

    // Runs the sheet with the action done inside it.
    INT_PTR Run(CPreferenceSheet& sheet, std::function<void(HWND)> action)
    {
        // The driver outlives DoModal and checks on leaving this scope that the action ran.
        SheetDriver driver(sheet, std::move(action));
        return sheet.DoModal();
    }
    ScriptedPrompt prompt;
    CCorvessaDoc doc;
};

void Press(HWND sheet, int id)
{
    // Sent rather than posted, so the sheet has handled the click by the time this returns and the
    // caller can look at the outcome at once.
    SendMessage(sheet, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(sheet, id));
}

// The dialog window of the page shown.
HWND ActivePage(CPreferenceSheet& sheet)
{
    CPropertyPage* page = sheet.GetActivePage();
    return page ? page->m_hWnd : nullptr;
}

} // namespace

TEST_F(PreferenceSheet, ThreePagesAndNoApplyButton)
{
    CPreferenceSheet sheet("設定");
    EXPECT_EQ(sheet.GetPageCount(), 3);
    EXPECT_EQ(sheet.GetPage(0), &sheet.m_columnPage);
    EXPECT_EQ(sheet.GetPage(1), &sheet.m_fileListPage);
    EXPECT_EQ(sheet.GetPage(2), &sheet.m_emailPage);
    // The FAT page is a member of the sheet but is never added, hence no index.
    EXPECT_EQ(sheet.GetPageIndex(&sheet.m_fatPage), -1);
    sheet.m_columnPage.m_columns[2] = 1;
    sheet.m_emailPage.m_check1405 = 1;
    // The starting values are ones the checks below reject, so an action that did not run cannot
    // pass.
    bool applyShown = true;
    int column2 = -1, email1456 = -1;
    Run(sheet, [&](HWND window) {
        HWND apply = GetDlgItem(window, ID_APPLY_NOW);
        applyShown = apply && IsWindowVisible(apply);
        // Box 2 is control 1039, and its tick comes from m_columns[2] set above.
        column2 = (int)IsDlgButtonChecked(ActivePage(sheet), CPSColumn::kCheckIds[2]);
        EXPECT_TRUE(winui::test::Grab(window, winui::test::GrabPath("preferences-columns")));
        sheet.SetActivePage(1);
        EXPECT_TRUE(winui::test::Grab(window, winui::test::GrabPath("preferences-file-list")));
        // The page has to be active before ActivePage can return its dialog.
        sheet.SetActivePage(2);
        email1456 = (int)IsDlgButtonChecked(ActivePage(sheet), 1456);
        // Member m_check1405 starts at 1. Clearing the box and pressing OK must bring it to 0,
        // which shows that values also travel back.
        CheckDlgButton(ActivePage(sheet), 1405, BST_UNCHECKED);
        EXPECT_TRUE(winui::test::Grab(window, winui::test::GrabPath("preferences-email")));
        Press(window, IDOK);
    });
    EXPECT_FALSE(applyShown);
    EXPECT_EQ(column2, 1);
    EXPECT_EQ(email1456, 1);
    EXPECT_EQ(sheet.m_emailPage.m_check1405, 0);
}

TEST_F(PreferenceSheet, FoundFileSizeInMegabytes)
{
    // The limits are tried from both sides: 1 and 2097152 pass, 0 and 2097153 do not. The long
    // digit string would overflow 64 bits if parsing did not stop early. Refused texts expect 1,
    // the value AcceptSize falls back to.
    struct {
        const char* text;
        bool accepted;
        ULONGLONG megabytes;
    } const cases[] = {
        {"1", true, 1},           {"2097152", true, 2097152}, {"2097153", false, 1},
        {"0", false, 1},          {"1a", false, 1},           {"", false, 1},
        {"99999999999999999999999", false, 1},
    };
    for (const auto& c : cases) {
        prompt.Clear();
        prompt.AnswerAll(IDOK);
        CPreferenceSheet sheet("設定", nullptr, 1);
        // Neither a default nor an expected result, so the field showing "5" proves that the
        // member was loaded into it.
        sheet.m_fileListPage.m_sizeMb = 5;
        bool stayed = false;
        std::string shownSize;
        const INT_PTR ended = Run(sheet, [&](HWND window) {
            HWND page = ActivePage(sheet);
            char text[64] = {};
            GetDlgItemText(page, IDC_PS_FOUND_SIZE, text, sizeof text);
            shownSize = text;
            SetDlgItemText(page, IDC_PS_FOUND_SIZE, c.text);
            Press(window, IDOK);
            // An accepted OK ends the sheet. A refused one leaves it open, and it must then be
            // cancelled for DoModal to return.
            stayed = IsWindow(window) && IsWindowVisible(window);
            if (stayed)
                Press(window, IDCANCEL);
        });
        EXPECT_EQ(shownSize, "5");
        if (c.accepted) {
            EXPECT_EQ(ended, IDOK) << c.text;
            EXPECT_TRUE(prompt.Shown().empty()) << c.text;
            EXPECT_EQ(sheet.m_fileListPage.m_error, 0);
        } else {
            EXPECT_TRUE(stayed) << c.text;
            // Asserted rather than expected, because the next check reads the first prompt and
            // needs it to exist.
            ASSERT_EQ(prompt.Shown().size(), 1u) << c.text;
            EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_SIZE_OUT_OF_RANGE);
            EXPECT_EQ(sheet.m_fileListPage.m_error, 1);
        }
        EXPECT_EQ(sheet.m_fileListPage.m_sizeMb, c.megabytes) << c.text;
    }
}

TEST_F(PreferenceSheet, FileListOptionsAndMailStores)
{
    for (DWORD kind : {0u, 3u}) {
        // Kind 3 is the one for which OnInitDialog disables the content check box. The page reads
        // it from the document while the sheet opens, so it is set beforehand.
        doc.m_contentKind = kind;
        for (int option : {1, 2, 0}) {
            CPreferenceSheet sheet("設定", nullptr, 1);
            sheet.m_fileListPage.m_option = option;
            bool contentEnabled = false;
            int checked = 0;
            Run(sheet, [&](HWND window) {
                HWND page = ActivePage(sheet);
                contentEnabled = IsWindowEnabled(GetDlgItem(page, IDC_PS_CHECK_CONTENT)) != FALSE;
                // Relies on the three radio ids being consecutive, 1056 to 1058.
                for (int id = IDC_PS_OPTION_ALL; id <= IDC_PS_OPTION_THIRD; ++id)
                    if (IsDlgButtonChecked(page, id))
                        checked = id;
                // Choosing the second radio sets the option to 2.
                SendMessage(page, WM_COMMAND, MAKEWPARAM(IDC_PS_OPTION_SECOND, BN_CLICKED),
                            (LPARAM)GetDlgItem(page, IDC_PS_OPTION_SECOND));
                Press(window, IDCANCEL);
            });
            EXPECT_EQ(contentEnabled, kind != 3);
            EXPECT_EQ(checked, option == 1 ? IDC_PS_OPTION_ALL : option == 2 ? IDC_PS_OPTION_SECOND
                                                                             : IDC_PS_OPTION_THIRD);
            // The sheet was cancelled, yet the option is 2 for each starting value, because the
            // click itself stores it.
            EXPECT_EQ(sheet.m_fileListPage.m_option, 2);
        }
    }
    doc.m_contentKind = 0;
}

TEST_F(PreferenceSheet, FatPageFlags)
{
    // A FAT16 flag of 5 must show as on and a FAT32 flag of 2 as off, which pins down the
    // different tests the page uses for the two flags.
    struct {
        WORD fat16;
        DWORD fat32;
        int checked16, checked32;
    } const cases[] = {
        {5, 1, IDC_PS_FAT16_ON, IDC_PS_FAT32_ON},
        {0, 2, IDC_PS_FAT16_OFF, IDC_PS_FAT32_OFF},
        {1, 0, IDC_PS_FAT16_ON, IDC_PS_FAT32_OFF},
    };
    for (const auto& c : cases) {
        CPSFat page;
        page.m_fat16Flag = c.fat16;
        page.m_fat32Flag = c.fat32;
        // A plain property sheet hosts the page here, since CPreferenceSheet does not add it.
        CPropertySheet sheet("FAT");
        sheet.AddPage(&page);
        int checked16 = 0, checked32 = 0;
        SheetDriver driver(sheet, [&](HWND window) {
            HWND p = page.m_hWnd;
            checked16 = IsDlgButtonChecked(p, IDC_PS_FAT16_ON) ? IDC_PS_FAT16_ON
                        : IsDlgButtonChecked(p, IDC_PS_FAT16_OFF) ? IDC_PS_FAT16_OFF : 0;
            checked32 = IsDlgButtonChecked(p, IDC_PS_FAT32_ON) ? IDC_PS_FAT32_ON
                        : IsDlgButtonChecked(p, IDC_PS_FAT32_OFF) ? IDC_PS_FAT32_OFF : 0;
            // One picture is enough, so only the first case takes it.
            if (c.fat16 == 5)
                EXPECT_TRUE(winui::test::Grab(window, winui::test::GrabPath("preferences-fat")));
            // The same two clicks follow in each case, so the flags must end as 0 and 1 whatever
            // they were at the start.
            SendMessage(p, WM_COMMAND, MAKEWPARAM(IDC_PS_FAT16_OFF, BN_CLICKED), (LPARAM)GetDlgItem(p, IDC_PS_FAT16_OFF));
            SendMessage(p, WM_COMMAND, MAKEWPARAM(IDC_PS_FAT32_ON, BN_CLICKED), (LPARAM)GetDlgItem(p, IDC_PS_FAT32_ON));
            Press(window, IDOK);
        });
        sheet.DoModal();
        EXPECT_EQ(checked16, c.checked16);
        EXPECT_EQ(checked32, c.checked32);
        EXPECT_EQ(page.m_fat16Flag, 0);
        EXPECT_EQ(page.m_fat32Flag, 1u);
    }
}
