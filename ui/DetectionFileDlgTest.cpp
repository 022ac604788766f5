// The detection-file dialog offscreen: it creates the file by itself, asks
// 51581 when a file is there already, and ends itself with OK.
#include "ui/DetectionFileDlg.h"

#include "core/ui/ModalScriptForTest.h"
#include "platform/win32/Files.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

namespace {
// The suite starts the window layer once, and each test closes it off in TearDown after its own
// dialogs are gone.
class DetectionFileDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override { FinishWindowTest(); }
};

TEST_F(DetectionFileDialog, CreatesTheFileAndAsksBeforeReplacingOne)
{
    TempDir dir;
    // Drive C is mapped to the temporary folder, so what the dialog writes to C: can be read back
    // through dir.
    ScopedDriveTable drives(dir.File("drives.txt"), "drive C type=3 folder=\"" + dir.Path() + "\"\n");
    ScriptedPrompt prompt;
    {
        CDetectionFileDlg dialog;
        dialog.m_drive = 'C';
        dialog.m_requestedSize = 500000;
        // No script drives this run: DoModal returns because the dialog starts the work itself.
        // The mode goes from its default 2 to 1 and nothing is asked, as the drive holds no
        // detection file yet.
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_createMode, 1);
        EXPECT_TRUE(prompt.Shown().empty());
    }
    std::string path = dir.File("Drive Information/wkQuillog.dat");
    // The request was 500000 bytes, yet the file has 1049600 (1025 * 1024): a small request is
    // raised.
    ASSERT_EQ(ReadHostFile(path).size(), 1049600u);
    EXPECT_EQ(GetFileAttributes("C:\\Drive Information") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              (DWORD)(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

    // The answer has to be queued before DoModal, because the question comes up while the dialog
    // runs.
    prompt.Answer(IDYES);
    CDetectionFileDlg dialog;
    dialog.m_drive = 'C';
    dialog.m_requestedSize = 2000000;
    ModalScript script;
    script.Then([](CDialog& d) {
        winui::test::Grab(d.m_hWnd, winui::test::GrabPath("detection-file-dialog"));
        // Enter and Escape leave it open; it ends by itself.
        ::SendMessage(d.m_hWnd, WM_COMMAND, IDOK, 0);
        ::SendMessage(d.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_createMode, 2);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51581u);
    // 2000000 is cut to 1953 * 1024 = 1999872.
    EXPECT_EQ(ReadHostFile(path).size(), 1999872u);
    EXPECT_FALSE(HostFileExists(dir.File("Drive Information/oldwkQuillog.dat")));
}
}
