// The find data dialog: typed text becomes its bytes and a terminating
// zero, emptied bytes empty the text, and the offset and options reach the
// caller after OK.
#include "sectortools/ui/FindDataDlg.h"

#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string TextOf(HWND dialog, int id)
{
    char text[512] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

class FindDataDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override { FinishWindowTest(); }
    ScriptedPrompt prompt;
};

TEST_F(FindDataDlgTest, TextAndBytesStayInStepWithTheTerminatingZero)
{
    CFindDataDlg dialog;
    savetest::ModalDriver driver;
    driver.Post([&](HWND h) {
        EXPECT_EQ(dialog.GetDataSize(), 1) << "one zero byte at the start";
        SetDlgItemText(h, CFindDataDlg::kText, "AB");
        EXPECT_EQ(dialog.GetDataSize(), 3);
        EXPECT_EQ(TextOf(h, CFindDataDlg::kHex), "41 42 00 ");
        const BYTE* copy = dialog.GetFindData();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::string((const char*)copy, 3), std::string("AB\0", 3));
        EXPECT_TRUE(winui::test::Grab(h, winui::test::GrabPath("find-data-454")));
        // Every byte deleted: the text goes too.
        SetDlgItemText(h, CFindDataDlg::kHex, "");
        EXPECT_EQ(TextOf(h, CFindDataDlg::kText), "");
        // Bytes typed in the hex field: the text shows them but the zero.
        SetDlgItemText(h, CFindDataDlg::kHex, "43 44 00");
        EXPECT_EQ(TextOf(h, CFindDataDlg::kText), "CD");
        CheckDlgButton(h, CFindDataDlg::kOption1383, BST_CHECKED);
        SendMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(h, IDOK));
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetOffset(), -1) << "an empty offset";
    EXPECT_EQ(dialog.GetOption1383(), 1);
    EXPECT_EQ(dialog.GetOption1382(), 0);
    dialog.FreeFindData();

    CFindDataDlg second;
    savetest::ModalDriver again;
    again.Post([&](HWND h) {
        SetDlgItemText(h, CFindDataDlg::kOffset, "5");
        SendMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(h, IDOK));
    });
    ASSERT_EQ(second.DoModal(), IDOK);
    EXPECT_EQ(second.GetOffset(), 5);
    EXPECT_TRUE(prompt.Shown().empty());
}

} // namespace
