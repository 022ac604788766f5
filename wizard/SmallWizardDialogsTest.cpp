/*
 * Drives three small dialogs through their controls and checks what they show, accept and leave in
 * their members. The rename and count dialogs are modal, so each test posts a callback to
 * ModalDriver before DoModal and inspects the captured values afterwards. The path dialog is
 * modeless and is pumped by the test itself. ScriptedPrompt answers and records the message boxes
 * that the count dialog raises.
 */
#include "wizard/CountOptionsDlg.h"
#include "wizard/saving/PathProgressDlg.h"
#include "wizard/saving/RenameFileDlg.h"

#include "platform/win32/CodePage.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <string>

using savetest::ModalDriver;

namespace {

std::string ItemText(HWND dialog, int id)
{
    // Text beyond 599 characters is cut, as the last byte holds the terminator.
    char text[600] = {};
    GetDlgItemText(dialog, id, text, (int)sizeof text);
    return text;
}

class SmallWizardDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override { FinishWindowTest(); }
    ScriptedPrompt prompt;
};

} // namespace

TEST_F(SmallWizardDialogs, RenameStaysOpenOnAnEmptyName)
{
    ModalDriver driver;
    std::string current, preset;
    bool stayed = false;
    // Has to be posted before DoModal, which does not return until the dialog ends.
    driver.Post([&](HWND dialog) {
        current = ItemText(dialog, IDC_RENAME_CURRENT_NAME);
        preset = ItemText(dialog, IDC_RENAME_NEW_NAME);
        EXPECT_TRUE(winui::test::Grab(dialog, winui::test::GrabPath("rename-file")));
        SetDlgItemText(dialog, IDC_RENAME_NEW_NAME, "");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        // Read between the two OK commands: a dialog still visible here has refused the empty
        // name, and the second OK then closes it with "ok.txt".
        stayed = IsWindowVisible(dialog) != FALSE;
        SetDlgItemText(dialog, IDC_RENAME_NEW_NAME, "ok.txt");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    CRenameFileDlg dlg;
    dlg.m_currentName = "con.txt";
    dlg.m_newName = "con_.txt";
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(current, "con.txt");
    EXPECT_EQ(preset, "con_.txt");
    EXPECT_TRUE(stayed);
    EXPECT_STREQ(dlg.m_newName.GetString(), "ok.txt");
}

TEST_F(SmallWizardDialogs, PathProgressSplitsThePath)
{
    // The split falls after the last backslash, which stays with the folder. A bare name therefore
    // has an empty folder, and "C:\A\" an empty name. The largest value is 2^64 - 1, which would
    // show wrongly if it were formatted as signed or as 32 bits.
    struct {
        const char* path;
        ULONGLONG value;
        const char* folder;
        const char* name;
        const char* valueText;
    } const cases[] = {
        {"C:\\A\\B\\file.fat", 7, "C:\\A\\B\\", "file.fat", "7"},
        {"file.fat", 0, "", "file.fat", "0"},
        {"C:\\A\\", 18446744073709551615ull, "C:\\A\\", "", "18446744073709551615"},
    };
    for (const auto& c : cases) {
        CPathProgressDlg dlg;
        dlg.SetPath(c.path, c.value);
        // There is no Create call here, so the window must exist by the time SetPath returns.
        ASSERT_NE(dlg.m_hWnd, nullptr);
        winui::test::PumpAll();
        EXPECT_TRUE(IsWindowVisible(dlg.m_hWnd));
        EXPECT_EQ(GetWindow(dlg.m_hWnd, GW_OWNER), nullptr);
        EXPECT_EQ(ItemText(dlg.m_hWnd, IDC_PATH_PROGRESS_FOLDER), c.folder) << c.path;
        EXPECT_EQ(ItemText(dlg.m_hWnd, IDC_PATH_PROGRESS_NAME), c.name) << c.path;
        EXPECT_EQ(ItemText(dlg.m_hWnd, IDC_PATH_PROGRESS_VALUE), c.valueText) << c.path;
        int lower = -1, upper = -1;
        dlg.m_progress.GetRange(lower, upper);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(upper, 100);
        EXPECT_EQ(dlg.m_progress.GetPos(), 0);
        if (c.value == 7)
            EXPECT_TRUE(winui::test::Grab(dlg.m_hWnd, winui::test::GrabPath("path-progress")));
        EXPECT_EQ(dlg.m_cancelled, 0);
        SendMessage(dlg.m_hWnd, WM_COMMAND, IDCANCEL, 0);
        winui::test::PumpAll();
        // Cancel destroys the window, but the object lives on, so its owner can still read the
        // flag.
        EXPECT_EQ(dlg.m_cancelled, 1);
        EXPECT_EQ(dlg.m_hWnd, nullptr);
    }
}

TEST_F(SmallWizardDialogs, CountOptionsRange)
{
    // Numbers from 1 to 10 pass. Reading stops at the first non-digit, so "7x" gives 7 and is
    // accepted, while "a1" and an empty box give 0 and are refused. The null row leaves the preset
    // 2 alone. The number is expected in m_number even when refused, as with 11 and -1.
    struct {
        const char* text; // null: untouched
        bool accepted;
        int number;
    } const cases[] = {
        {"1", true, 1},   {"10", true, 10}, {nullptr, true, 2}, {"7x", true, 7}, {"0", false, 0},
        {"11", false, 11}, {"-1", false, -1}, {"", false, 0},   {"a1", false, 0},
    };
    for (const auto& c : cases) {
        prompt.Clear();
        // Answers the out-of-range message, which would otherwise hold up the callback.
        prompt.AnswerAll(IDOK);
        ModalDriver driver;
        bool stayed = false;
        std::string shown;
        driver.Post([&](HWND dialog) {
            shown = ItemText(dialog, IDC_COUNT_EDIT);
            if (!c.text)
                EXPECT_TRUE(winui::test::Grab(dialog, winui::test::GrabPath("count-options")));
            if (c.text)
                SetDlgItemText(dialog, IDC_COUNT_EDIT, c.text);
            CheckDlgButton(dialog, IDC_COUNT_OPTION_3, BST_CHECKED);
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
            stayed = IsWindowVisible(dialog) != FALSE;
            // A refused dialog is still open and must be cancelled here, or DoModal would not
            // return.
            if (stayed)
                SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        CCountOptionsDlg dlg;
        dlg.m_option1 = 1;
        const int ended = dlg.DoModal();
        EXPECT_EQ(shown, "2");
        EXPECT_EQ(dlg.m_number, c.number) << (c.text ? c.text : "(untouched)");
        if (c.accepted) {
            EXPECT_EQ(ended, IDOK) << (c.text ? c.text : "(untouched)");
            EXPECT_TRUE(prompt.Shown().empty());
            // Option 1 was preset and option 3 ticked in the callback; both being set shows that
            // they do not exclude each other.
            EXPECT_EQ(dlg.m_option1, 1);
            EXPECT_EQ(dlg.m_option2, 0);
            EXPECT_EQ(dlg.m_option3, 1);
        } else {
            EXPECT_TRUE(stayed) << c.text;
            EXPECT_EQ(ended, IDCANCEL);
            ASSERT_EQ(prompt.Shown().size(), 1u) << c.text;
            EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_COUNT_OUT_OF_RANGE);
            // The literal is UTF-8 while the prompt's text is in the ANSI code page, so it is
            // converted before comparing.
            EXPECT_EQ(prompt.Shown()[0].text, Utf8ToAnsi("範囲外です。"));
        }
    }
    // Leading blanks and a sign are read, trailing text is ignored, and a number too large for an
    // int stops at 2147483647.
    EXPECT_EQ(LeadingInteger("  +12"), 12);
    EXPECT_EQ(LeadingInteger(" -3z"), -3);
    EXPECT_EQ(LeadingInteger("99999999999"), 2147483647);
}
