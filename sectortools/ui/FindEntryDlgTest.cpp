// The find entry dialog: text typed as ANSI fills the bytes, an input
// record with offset 5 starts with the offset in use, OK refuses no bytes,
// an offset of 512 and a negative one, and hands the pattern back.
#include "sectortools/ui/FindEntryDlg.h"

#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string TextOf(HWND dialog, int id)
{
    char text[512] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// The count returned by GetData cuts the buffer to size, so a zero byte inside the pattern
// survives: "A\0B" comes back as three characters, not one.
std::string Bytes(CDumpViewWnd& view)
{
    std::string s(512, '\0');
    s.resize((size_t)view.GetData(reinterpret_cast<BYTE*>(s.data()), 512));
    return s;
}

// The windows are prepared once for the suite, but each test gets its own fixture object and so
// its own prompt, with no messages left over from the test before.
class FindEntryDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override { FinishWindowTest(); }
    ScriptedPrompt prompt;
};

TEST_F(FindEntryDlgTest, AnInputRecordWithAnOffsetStartsWithTheOffsetInUse)
{
    CSearchPattern input;
    input.length = 3;
    // The count is given because the literal holds a zero byte, at which a string copy would stop.
    std::memcpy(input.bytes, "A\0B", 3);
    input.offset = 5;
    input.ignoreCase = 1;
    input.kind = 1218;
    CFindEntryDlg dialog;
    dialog.SetEntry(&input);
    savetest::ModalDriver driver;
    // Posted before DoModal, which does not return until the dialog ends; the steps then run
    // against the open dialog.
    driver.Post([&](HWND h) {
        EXPECT_EQ(IsDlgButtonChecked(h, CFindEntryDlg::kUseOffset), (UINT)BST_CHECKED);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, CFindEntryDlg::kOffset)));
        EXPECT_EQ(TextOf(h, CFindEntryDlg::kOffset), "5");
        EXPECT_EQ(IsDlgButtonChecked(h, CFindEntryDlg::kIgnoreCase), (UINT)BST_CHECKED);
        EXPECT_EQ(TextOf(h, CFindEntryDlg::kText), "A.B") << "the text follows the bytes";
        EXPECT_EQ(Bytes(dialog.m_hex), std::string("A\0B", 3));
        EXPECT_TRUE(winui::test::Grab(h, winui::test::GrabPath("find-entry-461")));
        // The offset out of use: any position.
        CheckDlgButton(h, CFindEntryDlg::kUseOffset, BST_UNCHECKED);
        // CheckDlgButton only changes the mark and sends no BN_CLICKED, so the click is sent by
        // hand to make OnUseOffset disable the field.
        SendMessage(h, WM_COMMAND, MAKEWPARAM(CFindEntryDlg::kUseOffset, BN_CLICKED), 0);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, CFindEntryDlg::kOffset)));
        SendMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(h, IDOK));
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    const CSearchPattern& result = dialog.GetResult();
    EXPECT_EQ(result.length, 3);
    EXPECT_EQ(std::string((const char*)result.bytes, 3), std::string("A\0B", 3));
    // The field still holds "5", but the cleared box decides and gives -1.
    EXPECT_EQ(result.offset, -1);
    EXPECT_EQ(result.ignoreCase, 1);
    EXPECT_EQ(result.kind, 1218);
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(FindEntryDlgTest, TypedTextFillsTheBytesAndOkRefusesWhatIsNoPattern)
{
    CFindEntryDlg dialog;
    savetest::ModalDriver driver;
    driver.Post([&](HWND h) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, CFindEntryDlg::kOffset))) << "no input record";
        struct Case {
            const char* what;
            const char* text;
            const char* offset;
            UINT message;
        } const cases[] = {
            {"no bytes", "", nullptr, 51495},
            {"an offset of 512", "AB", "512", 51493},
            {"a negative offset", "AB", "-1", 51493},
        };
        // The cases share one open dialog and build on each other: the first must fail on the
        // missing bytes before an offset is looked at, and the later ones leave "AB" and the
        // checked box behind for the accepted OK below.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SetDlgItemText(h, CFindEntryDlg::kText, c.text);
            if (c.offset) {
                CheckDlgButton(h, CFindEntryDlg::kUseOffset, BST_CHECKED);
                SendMessage(h, WM_COMMAND, MAKEWPARAM(CFindEntryDlg::kUseOffset, BN_CLICKED), 0);
                SetDlgItemText(h, CFindEntryDlg::kOffset, c.offset);
            }
            // Emptied for each case, so the one message counted below belongs to this OK.
            prompt.Clear();
            prompt.Answer(IDOK);
            SendMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(h, IDOK));
            ASSERT_EQ(prompt.Shown().size(), 1u);
            EXPECT_EQ(prompt.Shown()[0].stringId, c.message);
            EXPECT_TRUE(IsWindow(h)) << "the dialog stays";
        }
        EXPECT_EQ(Bytes(dialog.m_hex), "AB") << "the text's bytes, without a terminator";
        // The box is still checked from the last case, so replacing "-1" with a valid offset is
        // enough for OK to pass.
        SetDlgItemText(h, CFindEntryDlg::kOffset, "16");
        prompt.Clear();
        SendMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(h, IDOK));
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetResult().length, 2);
    EXPECT_EQ(dialog.GetResult().offset, 16);
    EXPECT_TRUE(prompt.Shown().empty());
}

} // namespace
