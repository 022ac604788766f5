// The e-mail screen's commands: the list's context menus by selection,
// opening an attachment with its program, saving the attachments of rows
// and of messages, and the results file.
#include "mail/recovery/EmailRecoverUI.h"
#include "mail/recovery/EmailScreenTestHost.h"
#include "mail/recovery/MailSaveTestFiles.h"

#include "engine/CorvessaDoc.h"
#include "mail/stores/MailStoreTestsService.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Launcher.h"
#include "platform/win32/TempFiles.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/Menu.h"
#include "platform/winui/test/ScriptedFileDialog.h"
#include "platform/winui/test/ScriptedFolderBrowser.h"
#include "resources/resource.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace mailscreentest;

namespace {

class ScreenCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        RegisterMailStoreTests();
        s_dir = new TempDir();
        s_made = RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) +
                         "/mail/recovery/scripts/make-open-attachments.py' '" + s_dir->Path() + "'") == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_made);
        file = std::make_unique<MailMedium>(ReadHostFile(s_dir->File("open.mbox")));
        host = std::make_unique<TestHost>(&file->medium.doc, &file->record);
        ASSERT_TRUE(host->Create(IDD_WIZARD_FRAME, nullptr));
        ASSERT_EQ(host->opened, 1);
        host->Start();
        ASSERT_EQ(file->model.messages.GetCount(), 2);
    }
    void TearDown() override
    {
        if (host && host->m_hWnd)
            host->DestroyWindow();
        host.reset();
        file.reset();
        winui::SetPopupMenuChooser(nullptr);
        FinishWindowTest();
    }
    void ShowAttachments()
    {
        host->m_tree.SelectItem(host->m_attachmentsItem);
        ASSERT_EQ(host->m_list.GetView(), kMailViewAttachments);
    }
    void Select(std::vector<int> rows)
    {
        host->m_list.SetItemState(-1, 0, LVIS_SELECTED);
        for (int row : rows)
            host->m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    int RowOf(const char* name)
    {
        for (size_t i = 0; i < host->m_list.Rows().size(); ++i)
            if (host->m_list.Rows()[i].name == name)
                return (int)i;
        return -1;
    }
    static std::string Expected(const std::string& name) { return ReadHostFile(s_dir->File(name + ".expected")); }

    static TempDir* s_dir;
    static bool s_made;
    // The opened attachments' folder, counted by the tests: this test's own.
    ScopedPrivateTempFolder privateTemp;
    std::unique_ptr<MailMedium> file;
    std::unique_ptr<TestHost> host;
};
TempDir* ScreenCommands::s_dir = nullptr;
bool ScreenCommands::s_made = false;

// The states of the items of the menu the screen tracks.
struct TrackedMenu {
    std::map<UINT, bool> enabled;
    UINT choose = 0;
};

void WatchMenus(TrackedMenu& seen)
{
    winui::SetPopupMenuChooser([&seen](HMENU menu, HWND, int, int) -> UINT {
        seen.enabled.clear();
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            HMENU sub = GetSubMenu(menu, i);
            for (int j = 0; sub && j < GetMenuItemCount(sub); ++j) {
                const UINT id = GetMenuItemID(sub, j);
                seen.enabled[id] = !(GetMenuState(sub, j, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
            }
            if (!sub) {
                const UINT id = GetMenuItemID(menu, i);
                seen.enabled[id] = !(GetMenuState(menu, i, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
            }
        }
        return seen.choose;
    });
}

TEST_F(ScreenCommands, ContextMenusAreGreyedByTheSelection)
{
    TrackedMenu seen;
    WatchMenus(seen);
    NMHDR click{host->m_list.m_hWnd, IDC_MAIL_LIST, NM_RCLICK};
    auto rightClick = [&]() { host->SendMessage(WM_NOTIFY, IDC_MAIL_LIST, (LPARAM)&click); };

    // Messages: view and save follow the screen's flags, attachments the
    // selection (one row: the flag; several: any message with attachments).
    const int withAttachments = file->model.messages.GetAt(0)->attachmentCount > 0 ? 0 : 1;
    const struct {
        std::vector<int> rows;
        int view, recover, attachments;
        bool viewOn, saveOn, attachmentsOn;
    } messageCases[] = {
        {{}, 0, 0, 1, false, false, false},
        {{withAttachments}, 1, 1, 0, true, true, false},
        {{withAttachments}, 1, 0, 1, true, false, true},
        {{0, 1}, 0, 1, 0, false, true, true},
        {{1 - withAttachments}, 1, 1, 1, true, true, true},
    };
    for (const auto& c : messageCases) {
        SCOPED_TRACE(c.rows.size());
        Select(c.rows);
        host->m_viewAllowed = c.view;
        host->m_recoverAllowed = c.recover;
        host->m_attachmentsAllowed = c.attachments;
        rightClick();
        ASSERT_EQ(seen.enabled.size(), 3u);
        EXPECT_EQ(seen.enabled[ID_MAIL_VIEW_MESSAGE], c.viewOn);
        EXPECT_EQ(seen.enabled[ID_MAIL_SAVE_MESSAGE], c.saveOn);
        EXPECT_EQ(seen.enabled[ID_MAIL_SAVE_MESSAGE_ATTACHMENTS], c.attachmentsOn);
    }

    // Attachments: opening needs exactly one row; a greyed item cannot be chosen.
    ShowAttachments();
    ASSERT_EQ(host->m_list.GetItemCount(), 4);
    seen.choose = ID_MAIL_OPEN_ATTACHMENT;
    const struct {
        std::vector<int> rows;
        bool openOn;
    } attachmentCases[] = {{{0}, true}, {{0, 2}, false}, {{}, false}};
    for (const auto& c : attachmentCases) {
        SCOPED_TRACE(c.rows.size());
        Select(c.rows);
        host->commands.clear();
        rightClick();
        winui::test::PumpAll();
        ASSERT_EQ(seen.enabled.size(), 2u);
        EXPECT_EQ(seen.enabled[ID_MAIL_OPEN_ATTACHMENT], c.openOn);
        EXPECT_TRUE(seen.enabled[ID_MAIL_SAVE_SELECTED_ITEMS]);
        EXPECT_EQ(host->commands, c.openOn ? std::vector<UINT>{ID_MAIL_OPEN_ATTACHMENT} : std::vector<UINT>{});
    }
}

TEST_F(ScreenCommands, OpeningAnAttachmentAsksRefusesProgramsAndHandsDocumentsToTheLauncher)
{
    ShowAttachments();
    std::string tempFolder;
    ASSERT_TRUE(GetPrivateTempFolder(tempFolder));
    const size_t before = FilesIn(tempFolder).size();
    std::vector<LaunchRecord> launches;
    SetLauncherRecorderForTest(&launches);

    const struct {
        const char* name;
        int answer;           // to the question
        bool refused;         // the refusal is shown
        bool launched;
    } cases[] = {
        {"report.pdf", IDNO, false, false},
        {"setup.exe", IDYES, true, false},  // by its name: never written
        {"notes.txt", IDYES, true, false},  // "#!"
        {"data.dat", IDYES, true, false},   // an ELF header
        {"report.pdf", IDYES, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.answer == IDYES ? " yes" : " no"));
        const int row = RowOf(c.name);
        ASSERT_GE(row, 0);
        Select({row});
        launches.clear();
        ScriptedPrompt prompt;
        prompt.Answer(c.answer);
        prompt.AnswerAll(IDOK);
        host->OpenAttachmentExternally();
        ASSERT_FALSE(prompt.Shown().empty());
        EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_MAIL_OPEN_ATTACHMENT_ASK);
        EXPECT_EQ(prompt.Shown()[0].style & MB_YESNO, (UINT)MB_YESNO);
        const bool refusalShown =
            prompt.Shown().size() > 1 && prompt.Shown()[1].stringId == (UINT)IDS_MAIL_OPEN_ATTACHMENT_REFUSED;
        EXPECT_EQ(refusalShown, c.refused);
        ASSERT_EQ(launches.size(), c.launched ? 1u : 0u);
        if (!c.launched) {
            EXPECT_EQ(FilesIn(tempFolder).size(), before) << "nothing kept";
            continue;
        }
        // xdg-open alone, with a new private file of the attachment's bytes.
        const LaunchRecord& launch = launches[0];
        ASSERT_EQ(launch.argv.size(), 2u);
        EXPECT_EQ(launch.argv[0], "xdg-open");
        const std::string& opened = launch.argv[1];
        EXPECT_EQ(opened.compare(0, tempFolder.size(), tempFolder), 0) << opened;
        EXPECT_EQ(opened.substr(opened.size() - 4), ".pdf");
        struct stat st{};
        ASSERT_EQ(stat(opened.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(ReadHostFile(opened), Expected("report.pdf"));
        // Deleted when the screen closes.
        host->DestroyWindow();
        host.reset();
        EXPECT_NE(stat(opened.c_str(), &st), 0);
        break;
    }
    SetLauncherRecorderForTest(nullptr);
    EXPECT_EQ(FilesIn(tempFolder).size(), before);
}

TEST_F(ScreenCommands, AttachmentRowsAndWholeMessagesAreSavedThroughTheirSteps)
{
    TempDir out;
    mkdir(out.File("rows").c_str(), 0755);
    mkdir(out.File("all").c_str(), 0755);
    ScopedDriveTable table(out.File("drives.conf"), "drive E folder=" + out.Path());
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);

    // Two attachment rows (step 2028): only those two, under their names.
    ShowAttachments();
    Select({RowOf("report.pdf"), RowOf("data.dat")});
    {
        winui::test::ScriptedFolderBrowser browser;
        browser.Choose("E:\\rows");
        host->SaveSelectedAttachments();
    }
    EXPECT_EQ(FilesIn(out.File("rows")), (std::vector<std::string>{"data.dat", "report.pdf"}));
    EXPECT_EQ(ReadHostFile(out.File("rows/report.pdf")), Expected("report.pdf"));
    EXPECT_EQ(ReadHostFile(out.File("rows/data.dat")), Expected("data.dat"));

    // Both messages (step 2030): every attachment of each.
    host->m_tree.SelectItem(host->m_allItem);
    Select({0, 1});
    {
        winui::test::ScriptedFolderBrowser browser;
        browser.Choose("E:\\all");
        host->SaveAttachmentsOfSelection();
    }
    EXPECT_EQ(FilesIn(out.File("all")),
              (std::vector<std::string>{"data.dat", "notes.txt", "report.pdf", "setup.exe"}));
    for (const char* name : {"data.dat", "notes.txt", "report.pdf", "setup.exe"})
        EXPECT_EQ(ReadHostFile(out.File(std::string("all/") + name)), Expected(name)) << name;
}

TEST_F(ScreenCommands, ResultsFilesAreSavedWithTheirExtensionAndLoadedWithANewTree)
{
    TempDir out;
    ScopedDriveTable table(out.File("drives.conf"), "drive E folder=" + out.Path());
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    {
        winui::test::ScriptedFileDialog dialog;
        dialog.Choose("E:\\results");
        host->SaveResultsFile();
    }
    ASSERT_FALSE(ReadHostFile(out.File("results.EIF")).empty());

    // A load replaces the results; the tree is built again with the loaded counts.
    file->model.RemoveAll();
    host->m_list.SetView(kMailViewAll);
    host->calls.clear();
    {
        winui::test::ScriptedFileDialog dialog;
        dialog.Choose("E:\\results.EIF");
        host->LoadResultsFile();
    }
    EXPECT_EQ(file->model.messages.GetCount(), 2);
    EXPECT_EQ(host->m_list.GetItemCount(), 2);
    EXPECT_EQ(AnsiToUtf8(host->m_tree.GetItemText(host->m_allItem).GetString()), "すべてのﾒｯｾｰｼﾞ (2)");
    EXPECT_EQ(AnsiToUtf8(host->m_tree.GetItemText(host->m_attachmentsItem).GetString()), "添付ﾌｧｲﾙ (4)");
    EXPECT_NE(std::find(host->calls.begin(), host->calls.end(), "14 61371 0"), host->calls.end());
    EXPECT_NE(std::find(host->calls.begin(), host->calls.end(), "13 100 100"), host->calls.end());

    // A file that is no results file leaves the list as it was.
    WriteHostFile(out.File("other.EIF"), "not a results file");
    const int rows = host->m_list.GetItemCount();
    {
        winui::test::ScriptedFileDialog dialog;
        dialog.Choose("E:\\other.EIF");
        host->LoadResultsFile();
    }
    EXPECT_EQ(host->m_list.GetItemCount(), rows);
    EXPECT_FALSE(prompt.Shown().empty());
}

} // namespace
