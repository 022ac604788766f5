// The save-messages dialog: names from sender and date, the fallback names
// when the system refuses one, and Cancel in the middle of a file.
#include "mail/recovery/SaveMessagesDlg.h"

#include "mail/recovery/MailSaveTestFiles.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/TestDrives.h"
#include "resources/resource.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"
#include "wizard/saving/OverwriteDialogs.h"
#include "wizard/saving/RenameFileDlg.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using savetest::ModalDriver;

TEST(MessageFileNames, FromSenderAndDate)
{
    std::string longSender = std::string(70, 'a') + "@x";
    std::string sjisSender = Utf8ToAnsi("ソフト 太郎 <s@x>"); // ソ ends in 0x5C
    struct Case {
        std::string sender, date, base;
    } cases[] = {
        {"Taro Yamada <taro@example.jp>", "2004-01-05 09:03:07", "TaroYamadataro04-01-05 090307"},
        {"Taro Yamada", "2004/01/05 09:03:07", "TaroYamada040105 090307"},
        {"@example.jp", "2004/01/05 09:03:07", "Noname040105 090307"},
        {"\"<>|?*", "20", "Noname"},
        {longSender, "", std::string(64, 'a')},
        {"a;b", "2004", "a_b04"},
        {sjisSender, "", Utf8ToAnsi("ソフト太郎s")},
        {"..", "", "__"},
        {"CON", "", "_CON"},
    };
    for (const Case& c : cases) {
        CString base, name;
        EXPECT_EQ(BuildMessageFileName(c.sender.c_str(), c.date.c_str(), nullptr, "E:\\", base, FALSE, 0, nullptr,
                                       nullptr, name),
                  1);
        EXPECT_EQ(std::string(base), c.base) << c.sender;
        EXPECT_EQ(std::string(name), c.base + ".eml") << c.sender;
    }
    CString base, name;
    BuildMessageFileName("x", "", ".txt", "E:\\", base, FALSE, 0, nullptr, nullptr, name);
    EXPECT_EQ(std::string(name), "x.txt");
}

class SaveMessagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        mkdir(dir.File("dest").c_str(), 0755);
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.File("dest"));
    }
    void TearDown() override
    {
        ClearFaults();
        FinishWindowTest();
    }
    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
};

TEST_F(SaveMessagesTest, RefusedNamesFallBackToTheRowNameThenToATypedOne)
{
    const std::string message = "From: a@b\r\nSubject: s\r\n\r\nbody\r\n";
    FaultSpec refused;
    refused.op = FaultOp::Open;
    refused.error = ELOOP; // the system's "invalid name"
    InjectFaultForPath(dir.File("dest/Noname.eml"), refused);
    InjectFaultForPath(dir.File("dest/-Eml-3"), refused);
    CSaveMessagesDlg dialog;
    dialog.m_destFolder = "E:\\";
    ModalDriver driver;
    std::string shownName;
    driver.Post([&](HWND hwnd) {
        char text[512] = {};
        GetDlgItemText(hwnd, IDC_RENAME_CURRENT_NAME, text, (int)sizeof text);
        shownName = text;
        SetDlgItemText(hwnd, IDC_RENAME_NEW_NAME, "..\\typed.eml");
        HWND ok = GetDlgItem(hwnd, IDOK);
        ASSERT_NE(ok, nullptr);
        winui::test::Click(ok, 4, 4);
    });
    EXPECT_EQ(dialog.SaveRawMessage((const BYTE*)message.data(), 3, (DWORD)message.size()), 1);
    EXPECT_EQ(shownName, "E:\\-Eml-3");
    std::vector<std::string> files = FilesIn(dir.File("dest"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("typed.eml"), std::string::npos);
    EXPECT_EQ(ReadHostFile(dir.File("dest/" + files[0])), message);
    ASSERT_EQ(dialog.Results().size(), 1u);
    EXPECT_EQ(dialog.Results()[0].outcome, MessageSaveOutcome::Written);

    // Cancel in the rename dialog skips the message.
    CSaveMessagesDlg second;
    second.m_destFolder = "E:\\";
    InjectFaultForPath(dir.File("dest/Noname.eml"), refused);
    InjectFaultForPath(dir.File("dest/-Eml-4"), refused);
    ModalDriver cancel;
    cancel.Post([](HWND hwnd) { PostMessage(hwnd, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(second.SaveRawMessage((const BYTE*)message.data(), 4, (DWORD)message.size()), 1);
    ASSERT_EQ(second.Results().size(), 1u);
    EXPECT_EQ(second.Results()[0].outcome, MessageSaveOutcome::Skipped);
    EXPECT_EQ(FilesIn(dir.File("dest")).size(), 1u);
}

TEST_F(SaveMessagesTest, CancelInTheMiddleOfAFileLeavesNoPartialFile)
{
    std::string big(10 * CSaveMessagesDlg::kWritePiece + 5, 'm');
    CSaveMessagesDlg dialog;
    dialog.m_destFolder = "E:\\";
    ASSERT_TRUE(dialog.Create(IDD_SAVE_MESSAGES, nullptr));
    // Each piece passes one message on: Cancel arrives at the fourth.
    for (int i = 0; i < 3; ++i)
        dialog.PostMessage(WM_NULL, 0, 0);
    dialog.PostMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(dialog.SaveRawMessage((const BYTE*)big.data(), 0, (DWORD)big.size()), 0);
    EXPECT_EQ(dialog.m_cancelFlag, 1);
    EXPECT_GT(dialog.m_fileBar.GetPos(), 0);
    EXPECT_LT(dialog.m_fileBar.GetPos(), 100);
    EXPECT_TRUE(FilesIn(dir.File("dest")).empty());

    // Written whole: the bar ends at 100 and the file holds every byte.
    dialog.m_cancelFlag = 0;
    winui::test::PumpAll();
    EXPECT_EQ(dialog.SaveRawMessage((const BYTE*)big.data(), 0, (DWORD)big.size()), 1);
    EXPECT_EQ(dialog.m_fileBar.GetPos(), 100);
    EXPECT_EQ(ReadHostFile(dir.File("dest/Noname.eml")), big);
    // An empty message makes an empty file; a message of the name this run
    // wrote gets a numbered name, even where the answer was to overwrite.
    dialog.m_doNotAsk = 1;
    dialog.m_answer = IDYES;
    EXPECT_EQ(dialog.SaveRawMessage((const BYTE*)"", 1, 0), 1);
    EXPECT_EQ(ReadHostFile(dir.File("dest/Noname (2).eml")), "");
    EXPECT_TRUE(HostFileExists(dir.File("dest/Noname (2).eml")));
    EXPECT_EQ(ReadHostFile(dir.File("dest/Noname.eml")).size(), big.size());
    dialog.DestroyWindow();
}

// A message name already in the folder is asked about before anything is
// written: No keeps the old file, Yes replaces it, save-as keeps both.
TEST_F(SaveMessagesTest, ANameInTheFolderIsAskedAboutFirst)
{
    const std::string message = "From: a@b\r\nSubject: s\r\n\r\nnew\r\n";
    struct Case {
        int answer;
        const char* kept;
        size_t files;
        MessageSaveOutcome outcome;
    } cases[] = {
        {IDNO, "old", 1, MessageSaveOutcome::Skipped},
        {IDYES, nullptr, 1, MessageSaveOutcome::Written},
        {IDC_OVERWRITE_SAVE_AS, "old", 2, MessageSaveOutcome::Written},
    };
    for (const Case& c : cases) {
        for (const std::string& name : FilesIn(dir.File("dest")))
            unlink(dir.File("dest/" + name).c_str());
        ASSERT_TRUE(WriteHostFile(dir.File("dest/Noname.eml"), "old"));
        CSaveMessagesDlg dialog;
        dialog.m_destFolder = "E:\\";
        dialog.m_doNotAsk = 1;
        dialog.m_answer = c.answer;
        EXPECT_EQ(dialog.SaveRawMessage((const BYTE*)message.data(), 0, (DWORD)message.size()), 1) << c.answer;
        EXPECT_EQ(ReadHostFile(dir.File("dest/Noname.eml")), c.kept ? c.kept : message) << c.answer;
        const std::vector<std::string> files = FilesIn(dir.File("dest"));
        EXPECT_EQ(files.size(), c.files) << c.answer;
        for (const std::string& name : files)
            if (name != "Noname.eml")
                EXPECT_EQ(ReadHostFile(dir.File("dest/" + name)), message) << name;
        ASSERT_EQ(dialog.Results().size(), 1u);
        EXPECT_EQ(dialog.Results()[0].outcome, c.outcome) << c.answer;
    }
    // Cancel stops the run and writes nothing.
    CSaveMessagesDlg dialog;
    dialog.m_destFolder = "E:\\";
    dialog.m_doNotAsk = 1;
    dialog.m_answer = IDCANCEL;
    for (const std::string& name : FilesIn(dir.File("dest")))
        unlink(dir.File("dest/" + name).c_str());
    ASSERT_TRUE(WriteHostFile(dir.File("dest/Noname.eml"), "old"));
    EXPECT_EQ(dialog.SaveRawMessage((const BYTE*)message.data(), 0, (DWORD)message.size()), 0);
    EXPECT_EQ(ReadHostFile(dir.File("dest/Noname.eml")), "old");
}

} // namespace
