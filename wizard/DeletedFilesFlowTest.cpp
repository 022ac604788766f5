// The deleted-files task through the wizard frame as a person drives it, by
// synthetic clicks only: main menu, recover menu, a FAT image presented as
// drive E, the FAT walk, the result page, the checked deleted files
// recovered to drive T; the copies equal the files before their deletion.
#include "core/DiskVolume.h"
#include "core/ui/DriveList.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/ScriptedFolderBrowser.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "wizard/DriveSelectPage.h"
#include "wizard/FileResultPage.h"
#include "wizard/ResultListState.h"
#include "wizard/WizardFrameDlg.h"
#include "testsupport/WindowTests.h"
#include "unixfs/UnixVolume.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// One run builds a document and a frame in DriveToTheResultPage, which stops on the result page;
// RowOf and ClickBox then work on the page left in m_result. A test sets up its drive table and
// prompt answers before that call, since the drive page fills its list as it is initialised.
class DeletedFilesFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    // The document goes last because pages reach it through GetDocument(). The checks on frame let
    // this run after a test that was skipped before it had a frame, or a second time within one
    // test.
    void TearDown() override
    {
        if (frame && frame->GetSafeHwnd())
            frame->DestroyWindow();
        frame.reset();
        FinishWindowTest();
        doc.reset();
    }
    int Page() const { return frame->GetCurrentPageId(); }
    CWnd* CurrentPage() const
    {
        WizardPageEntry* entry = frame->GetCurrentEntry();
        return entry ? entry->page : nullptr;
    }
    // Looks the button up on the page now shown and pumps the messages before returning, so a
    // caller can check the page change right after the click.
    void ClickCentre(int id)
    {
        HWND button = ::GetDlgItem(CurrentPage()->m_hWnd, id);
        ASSERT_NE(button, nullptr) << id;
        // A client rectangle starts at 0,0, so a button of 100 by 30 is clicked at 50,15.
        RECT r{};
        ::GetClientRect(button, &r);
        winui::test::Click(button, r.right / 2, r.bottom / 2);
        winui::test::PumpAll();
    }
    void Grab(const char* name) { winui::test::Grab(frame->m_hWnd, winui::test::GrabPath(name)); }

    // Main menu, recover menu, the task's button (deleted files unless
    // told), drive E chosen on the drive page, the scan run; the result page
    // shown. Grabs named prefix-N-... on the way.
    void DriveToTheResultPage(const std::string& prefix, int task = 1013)
    {
        // Sort order and last folder live outside the frame and would carry over from an earlier
        // test. Column 0 with direction 1 gives the name order that the row checks rely on.
        ResultSortColumn() = 0;
        ResultSortDirection() = 1;
        LastDestinationFolder() = "";
        doc = std::make_unique<CCorvessaDoc>();
        frame = std::make_unique<CWizardFrameDlg>(nullptr);
        ASSERT_TRUE(frame->Create(IDD_WIZARD_FRAME, nullptr));
        frame->ShowWindow(SW_SHOW);
        winui::test::PumpAll();
        ASSERT_EQ(Page(), IDD_PAGE_MAIN_MENU);
        Grab((prefix + "-1-main-menu").c_str());
        ClickCentre(1002); // file recovery
        ASSERT_EQ(Page(), IDD_PAGE_RECOVER_MENU);
        Grab((prefix + "-2-recover-menu").c_str());
        ClickCentre(task);
        ASSERT_EQ(Page(), IDD_PAGE_DRIVE_SELECT);
        // The id of the task's button doubles as the document's mode, by which the drive page also
        // picks its text.
        EXPECT_EQ(doc->m_mode, (DWORD)task);
        auto* drivePage = dynamic_cast<CDriveSelectPage*>(CurrentPage());
        ASSERT_NE(drivePage, nullptr);
        CDriveList& list = drivePage->GetDriveList();
        int row = -1;
        for (int i = 0; i < list.GetEntryCount(); ++i)
            if (list.GetEntry(i).m_root == "E:\\")
                row = i;
        ASSERT_GE(row, 0);
        RECT r{};
        list.GetItemRect(row, &r, LVIR_BOUNDS);
        // The row has to be selected before the Scan click: that button starts disabled, and the
        // list's change notification enables it. A row from 20 to 36 is hit at height 28.
        winui::test::Click(list.m_hWnd, r.left + 30, (r.top + r.bottom) / 2);
        winui::test::PumpAll();
        EXPECT_EQ(list.GetSelectedDriveLetter(), 'E');
        Grab((prefix + "-3-drive-page").c_str());
        ClickCentre(CDriveSelectPage::kScanCommand);
        // The scan starts by itself once shown and hands over to the result page.
        for (int n = 0; n < 2000 && Page() != IDD_PAGE_FILE_RESULT; ++n) {
            winui::test::PumpAll();
            usleep(2000);
        }
        ASSERT_EQ(Page(), IDD_PAGE_FILE_RESULT);
        m_result = dynamic_cast<CFileResultPage*>(CurrentPage());
        ASSERT_NE(m_result, nullptr);
        ASSERT_NE(m_result->GetShownList(), nullptr);
    }
    // Index of the first record with this display name, or -1, which tests also use to show that a
    // file is absent. The index counts in the shown list but serves as a row of the list control,
    // so both must keep the same order.
    int RowOf(const char* shownName)
    {
        CFileRecordList* list = m_result->GetShownList();
        for (int i = 0; i < list->GetCount(); ++i)
            if (std::string(doc->GetDisplayName(list->GetAt(i))) == shownName)
                return i;
        return -1;
    }
    // Toggles a row's check box. The row is scrolled into view first, as its rectangle is in
    // client coordinates and a click outside the visible part would miss; x = 8 falls on the box.
    void ClickBox(int row)
    {
        m_result->GetList().EnsureVisible(row, FALSE);
        winui::test::PumpAll();
        RECT r{};
        ASSERT_TRUE(m_result->GetList().GetItemRect(row, &r, LVIR_BOUNDS));
        winui::test::Click(m_result->GetList().m_hWnd, 8, (r.top + r.bottom) / 2);
        winui::test::PumpAll();
    }

    // Taken from the frame's current entry and not owned here: set anew by each drive through the
    // wizard, and not to be used once that frame is reset.
    CFileResultPage* m_result = nullptr;

    // Members are destroyed in reverse order, so the directory with the images goes after the
    // document and the frame.
    TempDir dir;
    std::unique_ptr<CCorvessaDoc> doc;
    std::unique_ptr<CWizardFrameDlg> frame;
};

TEST_F(DeletedFilesFlow, FromTheMainMenuToRecoveredFiles)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v mdel >/dev/null") != 0)
        GTEST_SKIP() << "mtools missing";
    // All four files are copied before three are deleted, so no later copy takes over the freed
    // clusters; live.txt stays as the counter-check. With -s 1 a cluster is one 512-byte sector,
    // so the 40000 bytes of photo.jpg spread over 79 clusters.
    ASSERT_EQ(RunTool("cd '" + dir.Path() +
                      "' && mkdir dest orig && mkfs.fat -C -F 16 -s 1 -n FLOW f.img 32768 >/dev/null && "
                      "printf 'stays' > orig/live.txt && seq 1 900 > orig/notes.txt && "
                      "head -c 40000 /dev/urandom > orig/photo.jpg && printf 'tiny' > orig/memo.doc && "
                      "mcopy -i f.img orig/live.txt orig/notes.txt orig/photo.jpg orig/memo.doc ::/ && "
                      "mdel -i f.img ::/notes.txt ::/photo.jpg ::/memo.doc"),
              0);
    ScopedDriveTable drives(dir.File("drives.txt"), "drive E type=fixed image=" + dir.File("f.img") +
                                                        " label=FLOW fs=FAT\ndrive T type=fixed folder=" +
                                                        dir.File("dest") + " label=DEST fs=FAT\n");
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    DriveToTheResultPage("flow-fat");
    CFileResultPage* result = m_result;
    CFileRecordList* shown = result->GetShownList();
    ASSERT_EQ(shown->GetCount(), 3) << "the deleted files only";
    // Deleted FAT names come back with '#' for their first character.
    EXPECT_STREQ(result->GetList().GetItemText(0, 0), "#emo.doc");
    // Name order is decided after the shared '#': e, then h, then o.
    EXPECT_STREQ(result->GetList().GetItemText(1, 0), "#hoto.jpg");
    EXPECT_STREQ(result->GetList().GetItemText(2, 0), "#otes.txt");

    // The header box checks every row; the box of memo.doc takes it out again.
    CCheckListCtrl& rows = result->GetList();
    winui::test::Click(rows.m_header.m_hWnd, 10, 10);
    winui::test::PumpAll();
    EXPECT_EQ(rows.GetSelectedCount(), 3u);
    RECT first{};
    rows.GetItemRect(0, &first, LVIR_BOUNDS);
    // Row 0 is #emo.doc by the order checked above; unchecking it leaves two of the three.
    winui::test::Click(rows.m_hWnd, 8, (first.top + first.bottom) / 2);
    winui::test::PumpAll();
    EXPECT_EQ(rows.GetSelectedCount(), 2u);
    Grab("flow-fat-5-result-page");

    winui::test::ScriptedFolderBrowser browser;
    // The answer is queued before the click that asks for a folder; Left() at 0 afterwards shows
    // that it was used.
    browser.Choose("T:\\");
    ClickCentre(1035);
    EXPECT_EQ(browser.Left(), 0u);
    EXPECT_EQ(ReadHostFile(dir.File("dest/#otes.txt")), ReadHostFile(dir.File("orig/notes.txt")));
    // The content is random, so a copy read from the wrong clusters would not compare equal.
    EXPECT_EQ(ReadHostFile(dir.File("dest/#hoto.jpg")), ReadHostFile(dir.File("orig/photo.jpg")));
    EXPECT_FALSE(HostFileExists(dir.File("dest/#emo.doc"))) << "its box was cleared";
    EXPECT_FALSE(HostFileExists(dir.File("dest/live.txt"))) << "not a deleted file";
    Grab("flow-fat-6-after-recovery");

    ClickCentre(1037); // Done: back to the main menu
    EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
}

// Recently deleted files come only from an imported deletion log: on a drive
// without one the task says so once, naming the drive, before the empty list.
TEST_F(DeletedFilesFlow, RecentlyDeletedOnADriveWithoutALogSaysSo)
{
    if (RunTool("command -v mkfs.fat >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat missing";
    // An empty 4 MiB FAT12 volume; nothing gets recovered in this test, so there is no drive T.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && mkfs.fat -C -F 12 -n RECENT f.img 4096 >/dev/null"), 0);
    ScopedDriveTable drives(dir.File("drives.txt"), "drive E type=fixed image=" + dir.File("f.img") +
                                                        " label=RECENT fs=FAT\n");
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    DriveToTheResultPage("flow-recent", 1014);
    // Fatal, because the next lines index the first prompt.
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 63652u);
    // An rfind limited to position 0 that returns 0 is a prefix test, so the rest of the message
    // may vary. The text is converted first because the literal is UTF-8.
    EXPECT_EQ(AnsiToUtf8(prompt.Shown()[0].text.c_str()).rfind("E: ﾄﾞﾗｲﾌﾞには削除ﾛｸﾞがない", 0), 0u)
        << AnsiToUtf8(prompt.Shown()[0].text.c_str());
    EXPECT_EQ(m_result->GetShownList()->GetCount(), 0);
}

// A tree deleted with mdeltree: every deleted folder on the file's path
// shows its first character replaced, on FAT12 and FAT32 alike, and the
// file comes back with its bytes.
TEST_F(DeletedFilesFlow, DeletedFoldersInsideDeletedFoldersShowTheirMark)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mdeltree >/dev/null") != 0)
        GTEST_SKIP() << "mtools missing";
    struct Case {
        const char* format;
        const char* kib;
    };
    // 70000 KiB are 140000 sectors, which at one sector per cluster stays well above the 65525
    // clusters where FAT32 begins.
    for (const Case& c : {Case{"-F 12", "4096"}, Case{"-F 32 -s 1", "70000"}}) {
        SCOPED_TRACE(c.format);
        // Both rounds share one directory, so the old image and copies are removed first; a
        // leftover #one.bin could otherwise satisfy the second round. The host file one.bin goes
        // in as tone.bin, which loses its first letter on deletion and is then shown as #one.bin.
        ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && rm -rf dest f.img && mkdir dest && mkfs.fat -C " + c.format +
                          " -n CARD f.img " + c.kib + " >/dev/null && head -c 3000 /dev/urandom > one.bin && "
                          "mmd -i f.img ::/trash ::/trash/sub && mcopy -i f.img one.bin ::/trash/sub/tone.bin && "
                          "mdeltree -i f.img ::/trash"),
                  0);
        ScopedDriveTable drives(dir.File("drives.txt"), "drive E type=removable image=" + dir.File("f.img") +
                                                            " label=CARD fs=FAT\ndrive T type=fixed folder=" +
                                                            dir.File("dest") + " label=DEST fs=FAT\n");
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        // Character 3 is the first digit of the FAT width: '1' in "-F 12", '3' in "-F 32".
        DriveToTheResultPage(std::string("flow-deltree-") + (c.format[3] == '1' ? "fat12" : "fat32"));
        int row = RowOf("#one.bin");
        ASSERT_GE(row, 0);
        EXPECT_STREQ(m_result->GetList().GetItemText(row, RESULT_COLUMN_FOLDER), "E:\\#rash\\#ub");
        ClickBox(row);
        winui::test::ScriptedFolderBrowser browser;
        browser.Choose("T:\\");
        ClickCentre(1035);
        EXPECT_EQ(ReadHostFile(dir.File("dest/#one.bin")), ReadHostFile(dir.File("one.bin")));
        // The next round replaces doc before frame, so this frame must be gone while its document
        // still exists.
        frame->DestroyWindow();
        frame.reset();
    }
}

TEST_F(DeletedFilesFlow, DeletedNtfsFilesFromTheScanComeBack)
{
    std::string fixture = SharedFixturePath("ntfs-basic.img");
    if (fixture.empty())
        GTEST_SKIP() << "ntfs-basic.img missing";
    // A copy is scanned, so the shared fixture is left as it is.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && mkdir dest && cp '" + fixture + "' n.img"), 0);
    ScopedDriveTable drives(dir.File("drives.txt"), "drive E type=fixed image=" + dir.File("n.img") +
                                                        " label=NTFS fs=NTFS\ndrive T type=fixed folder=" +
                                                        dir.File("dest") + " label=DEST fs=FAT\n");
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    DriveToTheResultPage("flow-ntfs");
    int large = RowOf("gone-large.bin");
    int small = RowOf("gone-small.txt");
    ASSERT_GE(large, 0);
    ASSERT_GE(small, 0);
    EXPECT_LT(RowOf("keep.txt"), 0) << "live files are not in the deleted list";
    ClickBox(large);
    ClickBox(small);
    EXPECT_EQ(m_result->GetList().GetSelectedCount(), 2u);
    Grab("flow-ntfs-5-result-page");
    winui::test::ScriptedFolderBrowser browser;
    browser.Choose("T:\\");
    ClickCentre(1035);
    EXPECT_EQ(browser.Left(), 0u);
    // sha1sum runs inside dest so that its lines carry bare names, and it fails when a copy is
    // missing. The sums go one level up, out of the folder under test.
    ASSERT_EQ(RunTool("cd '" + dir.File("dest") + "' && sha1sum gone-large.bin gone-small.txt > ../sums.txt"), 0);
    std::string got = ReadHostFile(dir.File("sums.txt"));
    // Whole lines of hash, two spaces and name, so the right content under the wrong name does not
    // pass.
    for (const char* want : {"f289a57f30651ca7e7df140b7f76be7a74792f38  gone-large.bin",
                             "34fac874dc2f6b355ede376f1beee3f134e37698  gone-small.txt"})
        EXPECT_NE(got.find(want), std::string::npos) << want << "\n" << got;
    ClickCentre(1037);
    EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
}

// ext2 with files removed by debugfs and UFS with an entry unlinked the BSD
// way: the result page lists what fls -r -d lists, and the copies are
// icat's bytes.
TEST_F(DeletedFilesFlow, DeletedUnixFilesComeBack)
{
    if (RunTool("command -v mke2fs >/dev/null && command -v debugfs >/dev/null && command -v makefs >/dev/null"
                " && command -v fls >/dev/null && command -v icat >/dev/null") != 0)
        GTEST_SKIP() << "e2fsprogs, makefs or The Sleuth Kit missing";
    RegisterUnixVolumes();
    std::string d = "'" + dir.Path() + "'";
    // Both images are filled from the same orig tree. The deletions happen inside e.img and leave
    // orig alone, so makefs still finds all the files.
    ASSERT_EQ(RunTool("cd " + d + " && mkdir -p dest orig/sub && printf 'stays' > orig/live.txt && "
                      "seq 1 900 > orig/notes.txt && head -c 40000 /dev/urandom > orig/photo.jpg && "
                      "head -c 30000 /dev/urandom > orig/sub/inner.bin && "
                      "mke2fs -q -F -t ext2 -d orig e.img 4M && "
                      "debugfs -w -R 'rm /notes.txt' e.img && debugfs -w -R 'rm /photo.jpg' e.img && "
                      "debugfs -w -R 'rm /sub/inner.bin' e.img && "
                      "makefs -t ffs -s 2m -o version=1 u.img orig >/dev/null 2>&1"),
              0);
    // UFS: photo.jpg's record merged into the entry before it.
    std::string patch = "import struct\n"
                        "b = bytearray(open('u.img', 'rb').read())\n"
                        "entry = b.find(b'photo.jpg') - 8\n"
                        "prev = entry - entry % 512\n"
                        "while True:\n"
                        "    rl = struct.unpack_from('<H', b, prev + 4)[0]\n"
                        "    if prev + rl == entry: break\n"
                        "    prev += rl\n"
                        "struct.pack_into('<H', b, prev + 4, rl + struct.unpack_from('<H', b, entry + 4)[0])\n"
                        "open('u.img', 'wb').write(b)\n";
    // A UFS directory record keeps its length as 16 bits at offset 4 and its name at offset 8,
    // hence the step back by 8. The script walks from the start of the 512-byte directory block to
    // the record that ends where photo.jpg's begins, and adds photo.jpg's length to it: two
    // records of 20 bytes become one of 40. The old record's bytes stay in place but a walk by
    // lengths now steps over them.
    WriteHostFile(dir.File("patch.py"), patch);
    ASSERT_EQ(RunTool("cd " + d + " && python3 patch.py"), 0);
    struct Image {
        const char* file;
        const char* fls;
        const char* prefix;
    } images[] = {{"e.img", "", "flow-ext2"}, {"u.img", "-f ufs1", "flow-ufs"}};
    for (const Image& image : images) {
        SCOPED_TRACE(image.file);
        // Both images hold the same names, so a copy left from the first round could pass for one
        // of the second.
        ASSERT_EQ(RunTool("rm -rf " + d + "/dest && mkdir " + d + "/dest"), 0);
        ScopedDriveTable drives(dir.File("drives.txt"), "drive E type=fixed image=" + dir.File(image.file) +
                                                            " label=UNIX\ndrive T type=fixed folder=" +
                                                            dir.File("dest") + " label=DEST fs=FAT\n");
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        DriveToTheResultPage(image.prefix);
        // fls -r -d: the deleted files with their inodes.
        std::string fls = dir.File("fls.txt");
        ASSERT_EQ(RunTool("fls " + std::string(image.fls) + " -r -d -F '" + dir.File(image.file) + "' > '" + fls + "'"), 0);
        // Name to inode for the deleted files that fls reports; a name it does not list is passed
        // over. In u.img photo.jpg alone was unlinked, so the expected count differs between the
        // images.
        std::map<std::string, std::string> deleted;
        for (const std::string& line : {std::string("notes.txt"), std::string("photo.jpg"), std::string("inner.bin")}) {
            std::string text = ReadHostFile(fls);
            size_t at = text.find(line);
            if (at == std::string::npos)
                continue;
            // Start of the line that holds the name: just after the previous newline, or 0 when
            // there is none because it is the first line.
            size_t start = text.rfind('\n', at);
            start = start == std::string::npos ? 0 : start + 1;
            // "r/r * 12:<TAB>name" or "r/r * 4(realloc):<TAB>name"
            unsigned long inode = 0;
            // Only %lu stores a value, so 1 means that an inode was read: 12 from "r/r * 12:".
            // Reading stops at the first non-digit, which drops a "(realloc)".
            if (sscanf(text.c_str() + start, "%*c/%*c * %lu", &inode) == 1)
                deleted[line] = std::to_string(inode);
        }
        CFileRecordList* shown = m_result->GetShownList();
        ASSERT_EQ(shown->GetCount(), (int)deleted.size());
        for (const auto& [name, inode] : deleted)
            EXPECT_GE(RowOf(name.c_str()), 0) << name;
        EXPECT_LT(RowOf("live.txt"), 0);
        CCheckListCtrl& rows = m_result->GetList();
        winui::test::Click(rows.m_header.m_hWnd, 10, 10);
        winui::test::PumpAll();
        EXPECT_EQ(rows.GetSelectedCount(), (UINT)deleted.size());
        Grab((std::string(image.prefix) + "-5-result-page").c_str());
        winui::test::ScriptedFolderBrowser browser;
        browser.Choose("T:\\");
        ClickCentre(1035);
        EXPECT_EQ(browser.Left(), 0u);
        for (const auto& [name, inode] : deleted) {
            ASSERT_EQ(RunTool("icat " + std::string(image.fls) + " '" + dir.File(image.file) + "' " + inode + " > '" +
                              dir.File("icat.bin") + "'"),
                      0);
            std::string want = ReadHostFile(dir.File("icat.bin"));
            // The copy is looked for directly in dest first and then in dest/sub, so a file from
            // the subfolder passes with or without its folder.
            std::string got = HostFileExists(dir.File("dest/" + name)) ? ReadHostFile(dir.File("dest/" + name))
                                                                       : ReadHostFile(dir.File("dest/sub/" + name));
            EXPECT_EQ(got, want) << name;
        }
        ClickCentre(1037);
        EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
        // Takes this round's frame and document down before the next round writes a new drive
        // table. The framework's own call at the end of the test then finds no frame and skips the
        // window part.
        TearDown();
    }
}

} // namespace
