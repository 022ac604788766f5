// The folder dialogs over host folders mapped as drive letters; drive D is
// a FAT image made by mkfs.fat (its mount folder is a host folder).
#include "ui/DestinationDialogs.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/CommCtrl.h"
#include "resources/resource.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/CreateFolderDlg.h"
#include "ui/DestFolderBrowser.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using savetest::ModalDriver;

std::vector<std::string> ComboEntries(CComboBox& combo)
{
    std::vector<std::string> entries;
    for (int i = 0; i < combo.GetCount(); ++i) {
        CString text;
        combo.GetLBText(i, text);
        entries.emplace_back((const char*)text);
    }
    return entries;
}

std::vector<std::string> TopLevel(CFolderBrowseTree& tree)
{
    std::vector<std::string> names;
    for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item))
        names.emplace_back((const char*)tree.GetItemText(item));
    return names;
}

// Reads the text on screen rather than m_folder, so a check on it also proves that the dialog
// pushed the member to its control.
std::string PathText(HWND dialog)
{
    char text[MAX_PATH] = {};
    GetDlgItemText(dialog, IDC_FOLDER_DLG_PATH, text, sizeof text);
    return text;
}

// Gives each test three drive letters over a fresh temporary folder, a document, and a prompt that
// answers message boxes in place of a user. ScanD turns drive D into the scanned source; tests
// that skip it run with no volume open.
class DestinationDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        namespace fs = std::filesystem;
        for (const char* d : {"c/Windows", "d/Work/Out", "e/Saved"})
            fs::create_directories(m_dir.File(d));
        ASSERT_TRUE(WriteHostFile(m_dir.File("d/Work/notes.txt"), "x"));
        // Makes a 2048 KiB FAT12 image. Without mkfs.fat the flag stays false and only the tests
        // that call ScanD fail, since the others need no image.
        m_hasImage = RunTool("command -v mkfs.fat >/dev/null && mkfs.fat -C -F 12 '" + m_dir.File("d.img") +
                             "' 2048 >/dev/null") == 0;
        // Drive D has two sides: the image is what gets opened as a volume, and the folder is what
        // the tree and list browse. C and E are plain folders.
        m_drives = std::make_unique<ScopedDriveTable>(
            m_dir.File("drives.txt"), "drive C type=fixed folder=" + m_dir.File("c") + "\n" +
                                          "drive D type=removable image=" + m_dir.File("d.img") +
                                          " folder=" + m_dir.File("d") + "\n" +
                                          "drive E type=fixed folder=" + m_dir.File("e") + "\n");
        // Message boxes are answered with OK and recorded, so the tests can count the refusals
        // afterwards through Shown().
        m_prompt.AnswerAll(IDOK);
    }
    void TearDown() override
    {
        FinishWindowTest();
        // The sort settings are static members of the list class and would otherwise carry over
        // into the next test.
        CFolderFileList::s_sortColumn = 0;
        CFolderFileList::s_sortDirection = kSortAscending;
    }
    // Drive D scanned, its volume open; firstFatOnly as the engine's setting.
    void ScanD(int firstFatOnly)
    {
        ASSERT_TRUE(m_hasImage) << "mkfs.fat is needed";
        ASSERT_TRUE(m_doc.OnNewDocument());
        CRecoveryEngine& engine = m_doc.m_engine;
        engine.ResetSource();
        CDiskVolume* volume = engine.GetVolume();
        ASSERT_NE(volume, nullptr);
        volume->ResetSourceState(FALSE);
        engine.SetSource(SOURCE_LOGICAL, 'D', "D:\\");
        m_doc.m_volume = volume;
        ASSERT_EQ(volume->OpenSource("D:\\", SOURCE_LOGICAL), 1);
        // Has to be set before the tables are loaded, because it decides how many FAT copies count
        // as in use: 0 gives two on this image, 1 gives one.
        volume->m_firstFatOnly = firstFatOnly;
        ASSERT_TRUE(volume->LoadAllocationTables());
    }
    // A tree selection as the tree reports it.
    static void Report(HWND dialog, const char* path)
    {
        // The message carries a pointer to this local string. SendMessage returns only after the
        // handler has copied it; a posted message would arrive when the string is gone.
        CString text = path;
        ::SendMessage(dialog, WM_FOLDER_TREE_SELECTED, reinterpret_cast<WPARAM>(&text), 0);
    }
    // Selects a drive root of the dialog's tree.
    static void SelectDrive(CFolderBrowseTree& tree, const char* root)
    {
        for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item))
            if (tree.GetItemText(item) == CString(root))
                tree.SelectItem(item);
        // Lets queued messages run, so that the path text and m_folder are current when the caller
        // checks them.
        winui::test::PumpAll();
    }

    // Members are destroyed in reverse order: the document goes before the drive table, and the
    // temporary folder goes last, after everything that uses its files.
    TempDir m_dir;
    bool m_hasImage = false;
    std::unique_ptr<ScopedDriveTable> m_drives;
    CCorvessaDoc m_doc;
    ScriptedPrompt m_prompt;
};

TEST_F(DestinationDialogs, RecoverDestinationOpensTheFolderAndOffersTheFatCopies)
{
    ScanD(0);
    CRecoverDestDlg dialog(&m_doc);
    // Given without a closing backslash on purpose; the path text checked below has one, which
    // shows that it came from the tree's report and not from this value.
    dialog.m_folder = "D:\\Work\\Out";
    ModalDriver driver;
    // The step is queued before DoModal because that call blocks until the dialog ends; it then
    // runs against the open window.
    driver.Post([&](HWND hwnd) {
        CFolderBrowseTree& tree = dialog.m_tree;
        HTREEITEM out = tree.GetSelectedItem();
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(tree.GetItemText(out), "Out");
        // Walking up from the selected item proves that the levels were opened one under the
        // other, down from the drive root.
        HTREEITEM work = tree.GetParentItem(out);
        EXPECT_STREQ(tree.GetItemText(work), "Work");
        EXPECT_STREQ(tree.GetItemText(tree.GetParentItem(work)), "D:\\");
        EXPECT_EQ(PathText(hwnd), "D:\\Work\\Out\\");
        EXPECT_STREQ(dialog.m_list.GetFolder(), "D:\\Work\\Out\\");

        EXPECT_EQ(ComboEntries(dialog.m_fatCopy),
                  (std::vector<std::string>{LoadStringText(51842), "FAT1", "FAT2"}));
        EXPECT_EQ(dialog.m_fatCopy.GetCurSel(), 1);
        EXPECT_TRUE(dialog.m_fatCopy.IsWindowEnabled());
        EXPECT_EQ(m_doc.m_engine.m_freeTestFatCopy, 0);
        // SetCurSel does not send CBN_SELCHANGE, so the notification is sent by hand to reach
        // OnFatCopyChange. Entry 2 is FAT2, which the engine holds as 1.
        dialog.m_fatCopy.SetCurSel(2);
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDC_FOLDER_DLG_FAT_COPY, CBN_SELCHANGE),
                      (LPARAM)dialog.m_fatCopy.m_hWnd);
        EXPECT_EQ(m_doc.m_engine.m_freeTestFatCopy, 1);
        dialog.m_fatCopy.SetCurSel(0);
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDC_FOLDER_DLG_FAT_COPY, CBN_SELCHANGE),
                      (LPARAM)dialog.m_fatCopy.m_hWnd);
        EXPECT_EQ(m_doc.m_engine.m_freeTestFatCopy, -1);
        EXPECT_TRUE(winui::test::Grab(hwnd, winui::test::GrabPath("RecoverDestDlg")));

        // The scanned drive is refused in either case of its letter, and the dialog stays.
        for (const char* path : {"D:\\Work\\Out\\", "d:\\Work\\"}) {
            // Replaces m_folder without moving the tree, whose path code still comes from the real
            // selection of "Out"; the handler therefore accepts the path as a folder.
            Report(hwnd, path);
            ::SendMessage(hwnd, WM_COMMAND, IDOK, 0);
            // A dialog that is still visible after OK was refused, as an accepted OK would have
            // ended it.
            EXPECT_TRUE(IsWindowVisible(hwnd)) << path;
        }
        SelectDrive(tree, "E:\\");
        EXPECT_EQ(PathText(hwnd), "E:\\");
        ::SendMessage(hwnd, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_STREQ(dialog.m_folder, "E:\\");
    // One message for each of the two refused paths, and none for drive E.
    ASSERT_EQ(m_prompt.Shown().size(), 2u);
    for (const auto& shown : m_prompt.Shown())
        EXPECT_EQ(shown.stringId, (UINT)IDS_DEST_SAME_DRIVE);
}

TEST_F(DestinationDialogs, FatCopyEntriesFollowTheVolume)
{
    // Each row gives the ScanD argument and the combo box state it should lead to. The row without
    // a volume must stay first, since the document is shared by the rows and keeps its volume once
    // ScanD has run.
    struct Case {
        int scan; // -1: no volume opened
        std::vector<std::string> entries;
        int selection;
        bool enabled;
    } cases[] = {
        {-1, {LoadStringText(51842)}, 0, false},
        {0, {LoadStringText(51842), "FAT1", "FAT2"}, 1, true},
        {1, {LoadStringText(51842), "FAT1"}, 1, true},
    };
    for (const Case& c : cases) {
        if (c.scan >= 0)
            ScanD(c.scan);
        // A marker that the dialog would not store by itself with at most two copies. Finding 0
        // afterwards proves that opening the dialog wrote the value and that Cancel left it there.
        m_doc.m_engine.m_freeTestFatCopy = 5;
        CRecoverDestDlg dialog(&m_doc);
        ModalDriver driver;
        driver.Post([&](HWND hwnd) {
            EXPECT_EQ(ComboEntries(dialog.m_fatCopy), c.entries) << c.scan;
            EXPECT_EQ(dialog.m_fatCopy.GetCurSel(), c.selection) << c.scan;
            EXPECT_EQ(dialog.m_fatCopy.IsWindowEnabled() != FALSE, c.enabled) << c.scan;
            // With no initial folder the dialog falls back to drive C.
            EXPECT_EQ(PathText(hwnd), "C:\\");
            ::SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(m_doc.m_engine.m_freeTestFatCopy, 0) << c.scan;
    }
}

TEST_F(DestinationDialogs, NewFolderRefusedOnTheScannedDriveAndMadeElsewhere)
{
    ScanD(0);
    CRecoverDestDlg dialog(&m_doc);
    dialog.m_folder = "D:\\Work\\";
    ModalDriver driver;
    bool stayed = false;
    driver.Post([&](HWND hwnd) {
        EXPECT_EQ(PathText(hwnd), "D:\\Work\\");
        ::SendMessage(hwnd, WM_COMMAND, IDC_FOLDER_DLG_NEW_FOLDER, 0);
        // Reached only after OnNewFolder has returned, so the refusal did not open the create
        // dialog or close this one.
        stayed = IsWindowVisible(hwnd) != FALSE;
        SelectDrive(dialog.m_tree, "E:\\");
        EXPECT_EQ(PathText(hwnd), "E:\\");
        ::PostMessage(hwnd, WM_COMMAND, IDC_FOLDER_DLG_NEW_FOLDER, 0);
    });
    // Runs in the create dialog. The step before posts the New Folder command instead of sending
    // it, so that it can return before the nested modal loop begins.
    driver.Post([&](HWND create) {
        EXPECT_NE(create, dialog.m_hWnd);
        SetDlgItemText(create, IDC_CREATE_FOLDER_NAME, "Fresh");
        ::SendMessage(create, WM_COMMAND, IDOK, 0);
    });
    // Back in the outer dialog, after OnNewFolder has refreshed the list and selected the new
    // folder; path text, tree and list must agree on it.
    driver.Post([&](HWND hwnd) {
        EXPECT_EQ(hwnd, dialog.m_hWnd);
        EXPECT_EQ(PathText(hwnd), "E:\\Fresh\\");
        EXPECT_STREQ(dialog.m_tree.GetItemText(dialog.m_tree.GetSelectedItem()), "Fresh");
        EXPECT_STREQ(dialog.m_list.GetFolder(), "E:\\Fresh\\");
        ::SendMessage(hwnd, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(stayed);
    // Looks at the host folders behind the drive letters: the folder exists under E, and the
    // refused attempt left nothing under D.
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("e/Fresh")));
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("d/Work/Fresh")));
    EXPECT_STREQ(dialog.m_folder, "E:\\Fresh\\");
    // Only the New Folder refusal spoke, with its own message; the final OK on drive E passed
    // without one.
    ASSERT_EQ(m_prompt.Shown().size(), 1u);
    EXPECT_EQ(m_prompt.Shown()[0].stringId, (UINT)IDS_DEST_SAME_PARTITION);
}

TEST_F(DestinationDialogs, SaveFolderRefusesTheScannedDriveAndKeepsMimeDecoding)
{
    ScanD(0);
    CSaveFolderDlg dialog(&m_doc);
    // Set to 1 so that the 0 seen in the first step proves the reset during initialisation.
    dialog.m_mimeDecoding = 1;
    ModalDriver driver;
    driver.Post([&](HWND hwnd) {
        EXPECT_EQ(dialog.m_mimeDecoding, 0);
        HWND mime = GetDlgItem(hwnd, IDC_FOLDER_DLG_MIME);
        EXPECT_TRUE(IsWindowVisible(mime));
        EXPECT_TRUE(IsWindowEnabled(mime));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(hwnd, IDC_FOLDER_DLG_NEW_FOLDER)));
        EXPECT_NE(std::find(TopLevel(dialog.m_tree).begin(), TopLevel(dialog.m_tree).end(), "Network"),
                  TopLevel(dialog.m_tree).end());
        EXPECT_EQ(PathText(hwnd), "C:\\");
        EXPECT_TRUE(winui::test::Grab(hwnd, winui::test::GrabPath("SaveFolderDlg")));
        // Covers the drive root as well as a folder below it, and both cases of the drive letter.
        for (const char* path : {"D:\\", "d:\\Work\\"}) {
            Report(hwnd, path);
            ::SendMessage(hwnd, WM_COMMAND, IDOK, 0);
            EXPECT_TRUE(IsWindowVisible(hwnd)) << path;
        }
        // A real mouse click, so the test covers the button's own notification and not just the
        // handler; one click takes the member from 0 to 1.
        winui::test::Click(mime, 5, 5);
        winui::test::PumpAll();
        EXPECT_EQ(dialog.m_mimeDecoding, 1);
        // This selection comes after the tick and writes the members back to the controls, so the
        // 1 checked at the end shows that the tick survives a change of folder.
        SelectDrive(dialog.m_tree, "E:\\");
        ::SendMessage(hwnd, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_STREQ(dialog.m_folder, "E:\\");
    EXPECT_EQ(dialog.m_mimeDecoding, 1);
    ASSERT_EQ(m_prompt.Shown().size(), 2u);
    for (const auto& shown : m_prompt.Shown())
        EXPECT_EQ(shown.stringId, (UINT)IDS_DEST_SAME_DRIVE);
}

TEST_F(DestinationDialogs, FolderSelectHasNoNetworkAndTakesItsCaption)
{
    // Caption 0 expects the title of the dialog template, the other row the text from the string
    // table.
    struct Case {
        UINT caption;
        std::string title;
    } cases[] = {
        {0, "保存先のﾌｫﾙﾀﾞを指定"},
        {IDS_DEST_CHOOSE_TITLE, "作成先を以下から選択してください。"},
    };
    for (const Case& c : cases) {
        CFolderSelectDlg dialog(c.caption);
        ModalDriver driver;
        driver.Post([&](HWND hwnd) {
            // Compares the whole top level, so a "Network" entry or a missing drive would fail the
            // test.
            EXPECT_EQ(TopLevel(dialog.m_tree), (std::vector<std::string>{"C:\\", "D:\\", "E:\\"}));
            char title[256] = {};
            GetWindowText(hwnd, title, sizeof title);
            // The expected titles are UTF-8 literals while GetWindowText returns ANSI text, hence
            // the conversion before comparing.
            EXPECT_EQ(std::string(title), Utf8ToAnsi(c.title));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(hwnd, IDC_FOLDER_DLG_NEW_FOLDER)));
            EXPECT_STREQ(dialog.m_list.GetFolder(), "C:\\");
            if (c.caption)
                EXPECT_TRUE(winui::test::Grab(hwnd, winui::test::GrabPath("FolderSelectDlg")));
            SelectDrive(dialog.m_tree, "D:\\");
            ::SendMessage(hwnd, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        // No document, no scanned source: any folder is taken.
        EXPECT_STREQ(dialog.m_folder, "D:\\");
    }
}

} // namespace
