/*
 * Drives the folder picker and the folder creation dialog from scripts, over drive letters that
 * are mapped to temporary host folders. Each test names a scanned source, queues what is to happen
 * inside the browser and then calls DoModal, which runs the queued steps while it is open.
 * Afterwards the test looks at the result, the messages shown and the number of browser runs. The
 * scripts must be queued first, because DoModal returns only once the browser has closed.
 */
#include "ui/DestFolderBrowser.h"

#include "engine/CorvessaDoc.h"
#include "platform/afx/OleException.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/ScriptedFolderBrowser.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "ui/CreateFolderDlg.h"
#include "ui/ModalDriverForTest.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

using savetest::ModalDriver;
using winui::test::GrabPath;
using winui::test::ScriptedFolderBrowser;

bool Enabled(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    // A missing control counts as disabled.
    return item && IsWindowEnabled(item);
}

void Select(HWND dialog, const char* path)
{
    SendMessage(dialog, BFFM_SETSELECTION, TRUE, (LPARAM)path);
    // The assertion leaves only this helper; the calling script goes on after a failure.
    ASSERT_EQ(FolderBrowserSelection(dialog), path);
}

class DestFolderBrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        ResetFolderBrowserPositionForTest();
        // E and D are folders in one temporary directory and so lie on the same device, which the
        // refusal test relies on.
        mkdir(dir.File("e").c_str(), 0700);
        mkdir(dir.File("d").c_str(), 0700);
        mkdir(dir.File("img").c_str(), 0700);
        mkdir(dir.File("img/Out").c_str(), 0700);
        // The image behind drive X lies in the folder that is drive Y, so Y holds the scanned
        // image without being scanned itself.
        ASSERT_TRUE(WriteHostFile(dir.File("img/x.img"), std::string(4096, '\0')));
        mkdir(dir.File("xmnt").c_str(), 0700);
        // Another file system for "another drive", where one can be written.
        char shm[] = "/dev/shm/corvessa-dest-XXXXXX";
        // mkdtemp writes the real name over the six X characters. When it fails, m_otherDevice
        // stays empty and drive S is not defined.
        if (access("/dev/shm", W_OK) == 0 && mkdtemp(shm))
            m_otherDevice = shm;
        std::string lines = "drive E type=3 folder=" + dir.File("e") + "\ndrive D type=3 folder=" + dir.File("d") +
                            "\ndrive X type=3 image=" + dir.File("img/x.img") + " folder=" + dir.File("xmnt") +
                            "\ndrive Y type=3 folder=" + dir.File("img");
        if (!m_otherDevice.empty())
            lines += "\ndrive S type=3 folder=" + m_otherDevice;
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), lines);
    }
    void TearDown() override
    {
        // This folder lies outside the TempDir and has to be removed here. The check keeps the
        // command from running without a path.
        if (!m_otherDevice.empty())
            RunTool("rm -rf '" + m_otherDevice + "'");
        FinishWindowTest();
    }

    // Members are destroyed in reverse order, so the drive table goes before the directory its
    // lines point into.
    TempDir dir;
    std::string m_otherDevice;
    std::unique_ptr<ScopedDriveTable> table;
    CCorvessaDoc doc;
    ScriptedPrompt prompt;
    ScriptedFolderBrowser browser;
};

TEST_F(DestFolderBrowserTest, ScannedDriveAndItsDeviceAreRefused)
{
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    // Each refusal shows a message, and an answer has to be ready or the script could not go on.
    prompt.AnswerAll(IDOK);
    bool stayed[3] = {false, false, false};
    browser.Do([&](HWND dialog) {
        EXPECT_EQ(FolderBrowserSelection(dialog), "E:\\"); // the last destination
        EXPECT_TRUE(Enabled(dialog, IDC_DEST_OK));
        EXPECT_TRUE(Enabled(dialog, IDC_DEST_NEW_FOLDER));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDOK))); // the program's own buttons stand in
        EXPECT_TRUE(winui::test::Grab(dialog, GrabPath("dest-browser")));
        // Enter (the shell's OK) on the scanned drive itself, in any case.
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        // Read right after the command: a refusal must leave the browser open, and an accepted
        // folder would have closed it.
        stayed[0] = IsWindowVisible(dialog) != FALSE;
        // Another letter on the same device, with the program's OK.
        Select(dialog, "D:\\");
        SendMessage(dialog, WM_COMMAND, IDC_DEST_OK, 0);
        stayed[1] = IsWindowVisible(dialog) != FALSE;
        // No new folder there either.
        SendMessage(dialog, WM_COMMAND, IDC_DEST_NEW_FOLDER, 0);
        stayed[2] = IsWindowVisible(dialog) != FALSE;
        // Cancel makes no drive check, so it closes the browser even with a refused folder
        // selected.
        SendMessage(dialog, WM_COMMAND, IDC_DEST_CANCEL, 0);
    });
    // The lower-case letter is deliberate: the script expects the selection to read "E:\".
    CDestFolderBrowser picker(IDS_DEST_CHOOSE_TITLE, "e:\\", nullptr);
    EXPECT_EQ(picker.DoModal(), IDCANCEL);
    EXPECT_TRUE(stayed[0] && stayed[1] && stayed[2]);
    // One message for each refused attempt, in the order of the script. An assertion, because the
    // lines below index the list.
    ASSERT_EQ(prompt.Shown().size(), 3u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_DEST_SAME_DRIVE);
    EXPECT_EQ(prompt.Shown()[1].stringId, (UINT)IDS_DEST_SAME_DRIVE);
    EXPECT_EQ(prompt.Shown()[2].stringId, (UINT)IDS_DEST_SAME_PARTITION);
    // A refusal keeps the same browser open and does not start another run.
    ASSERT_EQ(browser.Requests().size(), 1u);
    EXPECT_EQ(browser.Requests()[0].title, Utf8ToAnsi("作成先を以下から選択してください。"));
}

// Escape closes the destination browser as cancelled, through the same
// route a key takes in the modal loop (the framework's walk, then the dialog
// manager), although the shell's own Cancel button is hidden.
TEST_F(DestFolderBrowserTest, EscapeCancels)
{
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    bool closedByEscape = false;
    browser.Do([&](HWND dialog) {
        winui::test::Key(GetDlgItem(dialog, IDC_BROWSE_TREE), VK_ESCAPE);
        MSG msg;
        // PeekMessage does not wait, so the loop ends when the queue is empty. The limit of 1000
        // ends it even if messages keep coming.
        for (int n = 0; n < 1000 && IsWindowVisible(dialog) && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
            // IsDialogMessage is what turns Escape into a cancel command; only messages that
            // neither call takes are dispatched.
            if (AfxPreTranslateMessage(&msg) || IsDialogMessage(dialog, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        closedByEscape = !IsWindowVisible(dialog);
    });
    CDestFolderBrowser picker(IDS_DEST_CHOOSE_TITLE, "d:\\", nullptr);
    EXPECT_EQ(picker.DoModal(), IDCANCEL);
    EXPECT_TRUE(closedByEscape);
    // Leaving by Escape asks nothing and warns of nothing.
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(DestFolderBrowserTest, AnotherDriveIsTakenWithItsBackslash)
{
    if (m_otherDevice.empty())
        GTEST_SKIP() << "no second writable file system";
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    browser.Do([&](HWND dialog) {
        Select(dialog, "S:\\");
        SendMessage(dialog, WM_COMMAND, IDC_DEST_OK, 0);
    });
    CDestFolderBrowser picker(IDS_DEST_CHOOSE_TITLE, "", nullptr);
    EXPECT_EQ(picker.DoModal(), IDOK);
    // The root already ends in a backslash, so none is added.
    EXPECT_EQ(std::string(picker.GetFolderPath()), "S:\\");
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(DestFolderBrowserTest, ImageBackedSourceRefusesOnlyTheImage)
{
    // The scanned drive X is an image file on Y: Y is another device.
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "X:\\");
    prompt.AnswerAll(IDOK);
    // One run covers both outcomes: X is refused and the browser stays, then a folder on Y is
    // accepted through the shell's own id. That leaves exactly one message.
    browser.Do([&](HWND dialog) {
        Select(dialog, "X:\\");
        SendMessage(dialog, WM_COMMAND, IDC_DEST_OK, 0);
        EXPECT_TRUE(IsWindowVisible(dialog));
        Select(dialog, "Y:\\Out");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    CDestFolderBrowser picker(IDS_DEST_CHOOSE_TITLE, "", nullptr);
    EXPECT_EQ(picker.DoModal(), IDOK);
    // "Y:\Out" is chosen without a closing backslash, and GetFolderPath adds it.
    EXPECT_EQ(std::string(picker.GetFolderPath()), "Y:\\Out\\");
    ASSERT_EQ(prompt.Shown().size(), 1u);

    // An image file as the source: the folder that holds it is no part of it.
    doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "Y:\\x.img");
    // The root of Y holds x.img itself and is still accepted as a destination.
    browser.Choose("Y:\\");
    CDestFolderBrowser beside(IDS_DEST_CHOOSE_TITLE, "", nullptr);
    EXPECT_EQ(beside.DoModal(), IDOK);
    EXPECT_EQ(std::string(beside.GetFolderPath()), "Y:\\");
}

TEST_F(DestFolderBrowserTest, NewFolderReopensAtTheSamePlaceWithItSelected)
{
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "X:\\"); // Y is no part of it
    ModalDriver driver;
    RECT first = {};
    browser.Do([&](HWND dialog) {
        // Moves the browser to a place of the test's choosing, so the second run can show that the
        // position was carried over.
        SetWindowPos(dialog, nullptr, 140, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetWindowRect(dialog, &first);
        Select(dialog, "Y:\\Out");
        // Queued before the button is pressed, because that SendMessage returns only after the
        // creation dialog has closed.
        driver.Post([](HWND create) {
            char current[MAX_PATH] = {};
            GetDlgItemText(create, IDC_CREATE_FOLDER_CURRENT, current, (int)sizeof current);
            EXPECT_STREQ(current, "Y:\\Out");
            SetDlgItemText(create, IDC_CREATE_FOLDER_NAME, "N");
            EXPECT_TRUE(winui::test::Grab(create, GrabPath("create-folder-dialog")));
            SendMessage(create, WM_COMMAND, IDOK, 0);
        });
        SendMessage(dialog, WM_COMMAND, IDC_DEST_NEW_FOLDER, 0);
    });
    // The script for the second run, which DoModal starts by itself after the folder is made. It
    // finds the new folder selected and takes it with OK.
    browser.Do([&](HWND dialog) {
        EXPECT_EQ(FolderBrowserSelection(dialog), "Y:\\Out\\N");
        RECT again = {};
        GetWindowRect(dialog, &again);
        EXPECT_EQ(again.left, first.left);
        EXPECT_EQ(again.top, first.top);
        EXPECT_TRUE(winui::test::Grab(dialog, GrabPath("dest-browser-new-folder")));
        SendMessage(dialog, WM_COMMAND, IDC_DEST_OK, 0);
    });
    CDestFolderBrowser picker(IDS_DEST_CHOOSE_TITLE, "", nullptr);
    EXPECT_EQ(picker.DoModal(), IDOK);
    EXPECT_EQ(std::string(picker.GetFolderPath()), "Y:\\Out\\N\\");
    struct stat st;
    // Drive Y is the host folder img, so "Y:\Out\N" must appear there as img/Out/N.
    EXPECT_EQ(stat(dir.File("img/Out/N").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Two runs, one before and one after the new folder, with no queued script left over.
    EXPECT_EQ(browser.Requests().size(), 2u);
    EXPECT_EQ(browser.Left(), 0u);
}

TEST_F(DestFolderBrowserTest, MissingInitialFolderOpensWithoutSelection)
{
    // The initial folder does not exist, so nothing is selected and both buttons start disabled.
    // Selecting a real folder enables them, which shows that they follow the selection.
    browser.Do([&](HWND dialog) {
        EXPECT_EQ(FolderBrowserSelection(dialog), "");
        EXPECT_FALSE(Enabled(dialog, IDC_DEST_OK));
        EXPECT_FALSE(Enabled(dialog, IDC_DEST_NEW_FOLDER));
        Select(dialog, "Y:\\");
        EXPECT_TRUE(Enabled(dialog, IDC_DEST_OK));
        EXPECT_TRUE(Enabled(dialog, IDC_DEST_NEW_FOLDER));
        SendMessage(dialog, WM_COMMAND, IDC_DEST_CANCEL, 0);
    });
    CDestFolderBrowser picker(IDS_DEST_CHOOSE_TITLE, "Y:\\nowhere", nullptr);
    EXPECT_EQ(picker.DoModal(), IDCANCEL);
}

TEST_F(DestFolderBrowserTest, NewFolderButtonWidensTheMinimumAndAMissingTitleThrows)
{
    CDestFolderBrowser picker(IDS_DEST_CHOOSE_TITLE, "Y:\\", nullptr);
    LONG minimum = -1;
    browser.Do([&](HWND dialog) {
        // Starts at zero, so the minimum read back comes from the handlers alone.
        MINMAXINFO info = {};
        SendMessage(dialog, WM_GETMINMAXINFO, 0, (LPARAM)&info);
        minimum = info.ptMinTrackSize.x;
        SendMessage(dialog, WM_COMMAND, IDC_DEST_CANCEL, 0);
    });
    EXPECT_EQ(picker.DoModal(), IDCANCEL);
    // 25 is the fixed part of the width; anything above it comes from the measured text.
    EXPECT_GT(picker.m_newFolderWidth, 25);
    EXPECT_GE(minimum, picker.m_newFolderWidth);

    bool thrown = false;
    try {
        // The constructor itself throws for a title id that has no text, so no browser needs to be
        // queued.
        CDestFolderBrowser missing(4242u, "", nullptr);
    } catch (CResourceException* e) {
        thrown = true;
        // Framework exceptions are freed through their own Delete member.
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

// Takes over the fixture for its drive letters and message script; no browser is opened here.
class CreateFolderTest : public DestFolderBrowserTest {};

TEST_F(CreateFolderTest, NameChecksAndAMissingCurrentFolder)
{
    prompt.AnswerAll(IDOK);
    // The first case stops at the empty name, before a path is built. The next three fail the
    // checks on folder and name. The last passes them and fails only in CreateDirectory.
    struct Case {
        const char* current;
        const char* name;
        UINT shown;
    } cases[] = {
        {"Y:\\Out", "", IDS_FOLDER_NAME_MISSING},
        {"Y:\\gone", "New", IDS_FOLDER_CANNOT_CREATE}, // stays instead of ending with no folder
        {"Y:\\Out", "a\\b", IDS_FOLDER_CANNOT_CREATE},
        {"Y:\\Out", "..", IDS_FOLDER_CANNOT_CREATE},
        {"Y:\\", "Out", IDS_FOLDER_CANNOT_CREATE}, // exists already
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the count of one below belongs to this case alone.
        prompt.Clear();
        CCreateFolderDlg dialog;
        dialog.m_currentFolder = c.current;
        ModalDriver driver;
        bool stayed = false;
        driver.Post([&](HWND hwnd) {
            SetDlgItemText(hwnd, IDC_CREATE_FOLDER_NAME, c.name);
            SendMessage(hwnd, WM_COMMAND, IDOK, 0);
            // Must be read before the cancel below, which closes the dialog in any case.
            stayed = IsWindowVisible(hwnd) != FALSE;
            SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << c.current << " " << c.name;
        EXPECT_TRUE(stayed) << c.name;
        ASSERT_EQ(prompt.Shown().size(), 1u) << c.name;
        EXPECT_EQ(prompt.Shown()[0].stringId, c.shown) << c.name;
        EXPECT_TRUE(dialog.m_createdPath.IsEmpty());
    }
    // "Y:\" and "Out" join to "Y:\Out" with a single backslash, and the message shows that full
    // path.
    EXPECT_EQ(prompt.Shown()[0].text, Utf8ToAnsi("Y:\\Outﾌｫﾙﾀﾞを作成できません。")); // the last case's path

    // A good name below a folder with a closing backslash.
    CCreateFolderDlg dialog;
    dialog.m_currentFolder = "Y:\\";
    ModalDriver driver;
    driver.Post([](HWND hwnd) {
        SetDlgItemText(hwnd, IDC_CREATE_FOLDER_NAME, Utf8ToAnsi("新しい").c_str());
        SendMessage(hwnd, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(std::string(dialog.m_createdPath), "Y:\\" + Utf8ToAnsi("新しい"));
    // The dialog is given the name in the ANSI code page, while the host file carries it in UTF-8.
    EXPECT_TRUE(HostFileExists(dir.File("img/新しい")));
}

TEST(TrimLineEnds, Cases)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"abc\r\n", "abc"}, {"abc\n\n\r", "abc"}, {"a\r\nb", "a\r\nb"}, {"\r\n", ""}, {"", ""}};
    for (const Case& c : cases) {
        // A copy, because the function writes zeros into the buffer and a string literal must not
        // be changed.
        std::string buffer = c.in;
        EXPECT_EQ(std::string(TrimLineEnds(buffer.data())), c.out);
        // The buffer itself must be shortened too, not just the returned text. c_str is read up to
        // the first zero, although the string's size stays the same.
        EXPECT_STREQ(buffer.c_str(), c.out);
    }
    EXPECT_TRUE(TrimLineEnds(nullptr).IsEmpty());
}

} // namespace
