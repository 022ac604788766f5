#include "platform/winui/FileDialog.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/ScriptedFileDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using winui::test::ScriptedFileDialog;

const char kSectorFilter[] = "Sector Save Files (*.DAT)\0*.DAT\0All Files (*.*)\0*.*\0\0";

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        winui::test::EnsureApplication();
        ASSERT_TRUE(WriteHostFile(m_dir.File("A.DAT"), "a"));
        ASSERT_TRUE(WriteHostFile(m_dir.File("b.dat"), "b"));
        ASSERT_TRUE(WriteHostFile(m_dir.File("c.txt"), "c"));
        m_drives = std::make_unique<ScopedDriveTable>(m_config.File("drives.txt"),
                                                      "drive P folder=\"" + m_dir.Path() + "\"");
        m_ofn = {};
        m_ofn.lStructSize = sizeof m_ofn;
        m_ofn.lpstrFilter = kSectorFilter;
        m_ofn.nFilterIndex = 1;
        m_ofn.lpstrFile = m_file;
        m_ofn.nMaxFile = sizeof m_file;
        m_ofn.lpstrFileTitle = m_title;
        m_ofn.nMaxFileTitle = sizeof m_title;
        m_ofn.lpstrInitialDir = "P:\\";
        m_file[0] = 0;
    }

    TempDir m_dir;
    TempDir m_config;
    std::unique_ptr<ScopedDriveTable> m_drives;
    OPENFILENAME m_ofn;
    char m_file[260];
    char m_title[64];
};

TEST_F(FileDialogTest, OpenListsMatchesInAnyCaseAndAnswersTheChosenPath)
{
    ScriptedFileDialog script;
    ScriptedPrompt prompt;
    script.Choose("b.dat", "filedialog_open");
    m_ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    ASSERT_TRUE(GetOpenFileName(&m_ofn));
    EXPECT_STREQ(m_file, "P:\\b.dat");
    EXPECT_STREQ(m_title, "b.dat");
    EXPECT_EQ(m_ofn.nFileOffset, 3);
    EXPECT_EQ(m_ofn.nFileExtension, 5);
    EXPECT_EQ(m_ofn.nFilterIndex, 1u);
    EXPECT_EQ(script.Listed(), (std::vector<std::string>{"A.DAT", "b.dat"}));
    ASSERT_EQ(script.Requests().size(), 1u);
    const FileDialogRequest& r = script.Requests()[0];
    EXPECT_FALSE(r.save);
    EXPECT_EQ(r.caption, Utf8ToAnsi("開く"));
    EXPECT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[1].second, "*.*");
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(FileDialogTest, MissingFileIsRefusedAndTheDialogAskedAgain)
{
    ScriptedFileDialog script;
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    script.Choose("P:\\nothere.dat");
    script.Choose("P:\\nofolder\\x.dat");
    script.Choose("P:\\A.DAT");
    m_ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    ASSERT_TRUE(GetOpenFileName(&m_ofn));
    EXPECT_STREQ(m_file, "P:\\A.DAT");
    ASSERT_EQ(script.Requests().size(), 3u);
    EXPECT_EQ(script.Requests()[2].round, 2);
    EXPECT_EQ(script.Requests()[0].call, script.Requests()[2].call);
    EXPECT_EQ(prompt.Shown().size(), 2u);
}

TEST_F(FileDialogTest, SaveAddsTheExtensionAndAsksBeforeOverwriting)
{
    ScriptedFileDialog script;
    ScriptedPrompt prompt;
    m_ofn.lpstrDefExt = "DAT";
    m_ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    m_ofn.lpstrTitle = "Save sectors";
    struct Case {
        const char* chosen;
        int filterIndex;
        const char* expected;
    } cases[] = {
        {"out", 1, "P:\\out.DAT"},
        {"out", 2, "P:\\out.DAT"},
        {"out.bin", 1, "P:\\out.bin"},
    };
    for (const Case& c : cases) {
        script.ChooseFor("Save sectors", c.chosen, "", c.filterIndex);
        strcpy(m_file, "sectors");
        ASSERT_TRUE(GetSaveFileName(&m_ofn)) << c.chosen;
        EXPECT_STREQ(m_file, c.expected);
        EXPECT_EQ(m_ofn.nFilterIndex, (DWORD)c.filterIndex);
    }
    EXPECT_TRUE(prompt.Shown().empty());
    EXPECT_EQ(script.Requests()[0].fileName, "sectors");

    // An existing file: "no" asks again, "yes" takes it.
    prompt.Answer(IDNO);
    prompt.Answer(IDYES);
    script.Choose("A", "filedialog_save");
    script.Choose("A.DAT");
    m_ofn.nFilterIndex = 1;
    ASSERT_TRUE(GetSaveFileName(&m_ofn));
    EXPECT_STREQ(m_file, "P:\\A.DAT");
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_NE(prompt.Shown()[0].text.find("P:\\A.DAT"), std::string::npos);
    EXPECT_EQ(prompt.Shown()[0].style & MB_TYPEMASK, (UINT)MB_YESNO);
}

TEST_F(FileDialogTest, CancelAndErrors)
{
    ScriptedFileDialog script;
    script.Cancel();
    strcpy(m_file, "keep");
    EXPECT_FALSE(GetOpenFileName(&m_ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_STREQ(m_file, "keep");

    // The path does not fit: the size needed is put in the buffer.
    char small[6] = {};
    m_ofn.lpstrFile = small;
    m_ofn.nMaxFile = sizeof small;
    script.Choose("A.DAT");
    EXPECT_FALSE(GetOpenFileName(&m_ofn));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)FNERR_BUFFERTOOSMALL);
    EXPECT_EQ((BYTE)small[0] | ((BYTE)small[1] << 8), 9);

    m_ofn.lpstrFile = nullptr;
    EXPECT_FALSE(GetOpenFileName(&m_ofn));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_INITIALIZATION);

    // A dialog the test did not expect fails it.
    m_ofn.lpstrFile = m_file;
    m_ofn.nMaxFile = sizeof m_file;
    EXPECT_NONFATAL_FAILURE(GetOpenFileName(&m_ofn), "unexpected file dialog");
    script.ChooseFor("Other", "A.DAT");
    EXPECT_NONFATAL_FAILURE(GetOpenFileName(&m_ofn), "was expected");
}

TEST_F(FileDialogTest, OffscreenWithoutAScriptIsCancelledNotWaitedFor)
{
    EXPECT_FALSE(GetSaveFileName(&m_ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST(FileDialogFilter, PatternsMatchLettersInAnyCase)
{
    struct Case {
        const char* patterns;
        const char* name;
        bool match;
    } cases[] = {
        {"*.DAT", "a.dat", true},     {"*.DAT", "A.DAT", true},      {"*.DAT", "a.dat.txt", false},
        {"*.BUP;*.CFL", "x.cfl", true}, {"*.BUP;*.CFL", "x.cf", false}, {"*.*", "noext", true},
        {"?.D?T", "a.DbT", true},     {"?.D?T", "ab.DAT", false},    {"", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileNameMatchesFilter(c.patterns, c.name), c.match) << c.patterns << " " << c.name;
    auto pairs = ParseFileDialogFilter("Backup Files (*.BUP)\0*.BUP\0All Files (*.*)\0*.*\0\0");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, "Backup Files (*.BUP)");
    EXPECT_EQ(pairs[0].second, "*.BUP");
    EXPECT_TRUE(ParseFileDialogFilter("Lone\0\0").empty());
}

} // namespace
