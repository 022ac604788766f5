#include "platform/afx/ui/FileDialog.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/ScriptedFileDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(CFileDialogTest, SaveWithTheFrameworksFilterAndDefaultExtension)
{
    winui::test::EnsureApplication();
    TempDir dir;
    TempDir config;
    ASSERT_TRUE(WriteHostFile(dir.File("old.BUP"), "x"));
    ScopedDriveTable drives(config.File("drives.txt"), "drive Q folder=\"" + dir.Path() + "\"");
    winui::test::ScriptedFileDialog script;
    script.ChooseFor(Utf8ToAnsi("名前を付けて保存"), "Q:\\out", "cfiledialog_save");
    CFileDialog save(FALSE, "DAT", "sectors", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                     "Sector Save Files (*.DAT)|*.DAT|All Files (*.*)|*.*||");
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(std::string(save.GetPathName()), "Q:\\out.DAT");
    EXPECT_EQ(std::string(save.GetFileName()), "out.DAT");
    EXPECT_EQ(std::string(save.GetFileExt()), "DAT");
    EXPECT_EQ(std::string(save.GetFileTitle()), "out");
    EXPECT_EQ(std::string(save.GetFolderPath()), "Q:\\");
    ASSERT_EQ(script.Requests().size(), 1u);
    const FileDialogRequest& r = script.Requests()[0];
    EXPECT_TRUE(r.save);
    EXPECT_EQ(r.fileName, "sectors");
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].first, "Sector Save Files (*.DAT)");
    EXPECT_EQ(r.filters[1].second, "*.*");
    EXPECT_TRUE(r.flags & OFN_EXPLORER);

    // Open with a file that must exist; the name's case is the host's.
    script.Choose("Q:\\old.BUP");
    CFileDialog open(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLETEMPLATE,
                     "Backup Files (*.BUP)|*.BUP|All Files (*.*)|*.*||");
    open.m_ofn.lpTemplateName = MAKEINTRESOURCE(195);
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(std::string(open.GetPathName()), "Q:\\old.BUP");
    EXPECT_EQ(std::string(open.GetFileTitle()), "old");

    // A pattern as the initial name; answered as the name it is asked again.
    script.Choose("*.EIF");
    script.Choose("results");
    CFileDialog results(FALSE, "EIF", "*.EIF", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                        "Email Information File (*.EIF)|*.EIF|All Files (*.*)|*.*||");
    ASSERT_EQ(results.DoModal(), IDOK);
    EXPECT_EQ(std::string(results.GetPathName()), "Q:\\results.EIF");
    EXPECT_EQ(script.Requests().back().fileName, "*.EIF");
    EXPECT_EQ(script.Requests().back().round, 1);

    script.Cancel();
    CFileDialog cancelled(TRUE);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(std::string(cancelled.GetPathName()), "");
    EXPECT_EQ(script.Left(), 0u);
}

} // namespace
