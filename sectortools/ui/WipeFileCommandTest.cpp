// The wipe sequence over files of a temporary folder: a link refused before
// anything is asked, and a file whose open is refused (immutable, so even
// root cannot open it for writing) leading to the question about ownership
// and access, which runs only when answered yes and reports its failure.
#include "sectortools/ui/WipeFileCommand.h"

#include "platform/win32/DriveTable.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include "platform/winui/test/ScriptedFileDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

class WipeFileCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override
    {
        RunTool("chattr -i '" + dir.File("locked.bin") + "' 2>/dev/null");
        FinishWindowTest();
    }
    std::string Windows(const std::string& name)
    {
        std::string path;
        EXPECT_TRUE(HostPathToWindowsPath(dir.File(name), path));
        return path;
    }
    static void ChooseOk(savetest::ModalDriver& driver)
    {
        driver.Post([](HWND h) {
            SendMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(h, IDOK));
        });
    }
    TempDir dir;
    ScriptedPrompt prompt;
};

TEST_F(WipeFileCommandTest, ALinkIsRefusedBeforeAnythingIsAsked)
{
    ASSERT_TRUE(WriteHostFile(dir.File("target.bin"), "target"));
    ASSERT_EQ(::symlink(dir.File("target.bin").c_str(), dir.File("link.bin").c_str()), 0);
    winui::test::ScriptedFileDialog files;
    files.Choose(Windows("link.bin"));
    prompt.Answer(IDOK);
    EXPECT_EQ(RunWipeFileCommand(nullptr, nullptr), 0);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_WIPE_REFUSED_LINK);
    EXPECT_EQ(ReadHostFile(dir.File("target.bin")), "target");
}

TEST_F(WipeFileCommandTest, OwnershipIsAskedOnlyAfterARefusedOpen)
{
    ASSERT_TRUE(WriteHostFile(dir.File("locked.bin"), std::string(4096, 'L')));
    if (RunTool("chattr +i '" + dir.File("locked.bin") + "' 2>/dev/null") != 0 ||
        ::access(dir.File("locked.bin").c_str(), W_OK) == 0)
        GTEST_SKIP() << "no immutable files here";
    struct Case {
        int answer;
        std::vector<UINT> shown;
    };
    const Case cases[] = {
        {IDNO, {IDS_WIPE_CONFIRM, IDS_WIPE_ASK_OWNERSHIP}},
        // Even root cannot change an immutable file's owner: the failure is told.
        {IDYES, {IDS_WIPE_CONFIRM, IDS_WIPE_ASK_OWNERSHIP, IDS_WIPE_OWNERSHIP_FAILED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        prompt.Clear();
        winui::test::ScriptedFileDialog files;
        files.Choose(Windows("locked.bin"));
        savetest::ModalDriver driver;
        ChooseOk(driver);
        prompt.Answer(IDYES);
        prompt.Answer(c.answer);
        if (c.answer == IDYES)
            prompt.Answer(IDOK);
        EXPECT_EQ(RunWipeFileCommand(nullptr, nullptr), 0);
        std::vector<UINT> shown;
        for (const ShownMessage& m : prompt.Shown())
            shown.push_back(m.stringId);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(ReadHostFile(dir.File("locked.bin")), std::string(4096, 'L'));
    }
}

} // namespace
