// The folder scan and walk and the record scan dialogs, offscreen, run
// through the dialog interface as the document's flows run them: each ends
// with its core's result and leaves the finds in the document; each is shown
// once in a screenshot; Cancel during a run ends it with the cancel result
// and the lists sorted; a record scan on a volume no worker serves ends at
// once.
#include "scans/WalkScanDialogs.h"

#include "scans/FolderWalkDlg.h"
#include "scans/FileSearchDlg.h"
#include "scans/LostRecordScanDlg.h"
#include "scans/core/ScanCoreTestSupport.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/winui/CommCtrl.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace scantest;

namespace {

// Builds a 16 MB FAT16 image: docs holds f1.txt to f6.txt with f2.txt deleted, gone is deleted
// together with its g.txt, and empty is made and removed without ever holding an entry. That
// leaves five live files, two deleted files, one live folder and two deleted ones, the numbers the
// tests expect. Because of set -e, a tool that fails ends the script with a non-zero status and
// the result is false.
bool MakeFat(const TempDir& dir)
{
    std::string script = "set -e; export MTOOLS_SKIP_CHECK=1; cd '" + dir.Path() +
                         "'; mkfs.fat -C -F 16 fat.img 16384 >/dev/null; echo hello > a.txt; "
                         "mmd -i fat.img ::/docs ::/gone ::/empty; mrd -i fat.img ::/empty; for i in 1 2 3 4 5 6; do mcopy -i fat.img a.txt "
                         "::/docs/f$i.txt; done; mcopy -i fat.img a.txt ::/gone/g.txt; mdel -i fat.img ::/docs/f2.txt; "
                         "mdeltree -i fat.img ::/gone";
    return WriteHostFile(dir.File("make.sh"), script) && RunTool("bash '" + dir.File("make.sh") + "'") == 0;
}

// Grabs the dialog once, when its counters first show a find; cancels, as
// the user would through the queue, when told.
template <typename Dialog>
class CWatchedDlg : public Dialog {
public:
    // anyCount: grabbed at the first count shown during the run, finds or not.
    CWatchedDlg(const char* shot, bool cancel, bool anyCount = false)
        : m_shot(shot), m_cancel(cancel), m_anyCount(anyCount)
    {
    }
    // Each overrides the host call of the dialogs that have it.
    void ShowCounts(int folders, int files)
    {
        // The base call is compiled only for dialogs with this host interface; in the others the
        // branch is discarded, so one template can wrap both families although each has just one
        // of the two overloads.
        if constexpr (std::is_base_of_v<IRecordScanHost, Dialog>)
            Dialog::ShowCounts(folders, files);
        Watch(folders + files > 0);
    }
    void ShowCounts(const CFolderWalkCounts& c)
    {
        if constexpr (std::is_base_of_v<IFolderWalkHost, Dialog>)
            Dialog::ShowCounts(c);
        // A count above zero in one of these four is enough; folder counts alone do not trigger
        // the grab.
        Watch(c.liveFiles + c.deletedFiles + c.indexDatLive + c.mailFound > 0);
    }
    void Watch(bool found)
    {
        // Goes on only with a window, only once, and only for a find, unless anyCount is set and
        // the window is already visible.
        if ((!found && !(m_anyCount && this->m_hWnd && IsWindowVisible(this->m_hWnd))) || m_done || !this->m_hWnd)
            return;
        // Set ahead of the grab and the cancel, so that later counts of the same run repeat
        // neither.
        m_done = true;
        shownVisible = IsWindowVisible(this->m_hWnd) != 0;
        winui::test::Grab(this->m_hWnd, winui::test::GrabPath(m_shot));
        // Posted, not sent: the dialog handles the click when it next takes messages from its
        // queue, after this count call has returned.
        if (m_cancel)
            this->PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    // Read by the tests after DoModal; it is still false if no grab took place.
    bool shownVisible = false;

private:
    const char* m_shot;
    bool m_cancel;
    bool m_anyCount;
    bool m_done = false;
};

class WalkScanDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Done once for the suite, before a test creates a window; the dialogs are then installed
        // so that RunModalDialog can find them.
        StartWindowTests();
        InstallWalkScanDialogs();
    }
    void TearDown() override { FinishWindowTest(); }
    // Goes through the installed chain as a real caller does, unlike the tests that construct a
    // dialog directly to read its texts.
    int Run(UINT id, CCorvessaDoc& doc)
    {
        DialogRequest request;
        request.document = &doc;
        request.engine = &doc.m_engine;
        request.volume = doc.m_volume;
        return RunModalDialog(id, request);
    }
    TempDir dir;
    ScriptedPrompt prompt;
};

TEST_F(WalkScanDialogs, FolderScanAndWalkRunThroughTheDialogInterface)
{
    if (!HaveTools("mkfs.fat mcopy"))
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    ASSERT_TRUE(MakeFat(dir));
    for (UINT id : {IDD_FOLDER_SCAN, IDD_FOLDER_WALK}) {
        SCOPED_TRACE(id);
        // Each template gets a document of its own; finds stay in the document, so a shared one
        // would mix the results of the two runs.
        CImageDocument opened;
        ASSERT_TRUE(opened.Open(dir, dir.File("fat.img"), "FAT"));
        EXPECT_EQ(Run(id, opened.doc), IDOK);
        // Seven is f1.txt and f3.txt to f6.txt, which are live, plus the deleted f2.txt and g.txt.
        EXPECT_EQ(opened.doc.m_knownFileClusters.GetCount(), 7) << "five live files, f2.txt and gone's g.txt";
        EXPECT_EQ(opened.doc.m_deletedFiles.GetCount(), 2);
        // The scan reports gone and empty, the walk only gone.
        EXPECT_EQ(opened.doc.m_deletedFolders.GetCount(), id == IDD_FOLDER_SCAN ? 2 : 1)
            << "the deleted folder without entries is added by the scan only";
        EXPECT_TRUE(IsAscending(opened.doc.m_visitedFolderClusters));
    }
    // Shown once each, with the counters and the path.
    for (bool walk : {false, true}) {
        CImageDocument opened;
        ASSERT_TRUE(opened.Open(dir, dir.File("fat.img"), "FAT"));
        // Both watchers carry the shot name of the template under test, but only the one picked
        // below is run, so one picture is written per pass.
        CWatchedDlg<CFolderScanDlg> scan(walk ? "dialog-179" : "dialog-131", false);
        CWatchedDlg<CFolderWalkDlg> walker(walk ? "dialog-179" : "dialog-131", false);
        CFolderScanDlg& dialog = walk ? static_cast<CFolderScanDlg&>(walker) : scan;
        dialog.m_doc = &opened.doc;
        dialog.m_engine = &opened.doc.m_engine;
        EXPECT_EQ(dialog.DoModal(), IDOK);
        // Asked of the watcher itself, since the base reference used to run it has no
        // shownVisible.
        EXPECT_TRUE(walk ? walker.shownVisible : scan.shownVisible);
        EXPECT_EQ(dialog.m_liveFilesText, "5");
        // The one live folder is docs; gone and empty were both deleted in the image.
        EXPECT_EQ(dialog.m_liveFoldersText, "1");
    }
}

TEST_F(WalkScanDialogs, RecordScansRunThroughTheDialogInterface)
{
    // Works on a copy in the test's own folder, because the next step changes a record inside the
    // image.
    const std::string basic = CopyFixture(dir, "ntfs-basic.img");
    if (basic.empty() || !HaveTools("python3"))
        GTEST_SKIP() << "no shared fixtures";
    // Gives record 71 the name index.dat, so that the INDEX.DAT scan has exactly one file to find;
    // the last check of this test counts on it.
    ASSERT_EQ(RunTool("python3 '" CORVESSA_SOURCE_DIR "/scans/core/test/patch-ntfs-record.py' '" + basic +
                      "' 71 rename index.dat"),
              0);
    struct Case {
        UINT id;
        const char* shot;
        // A plain function pointer is enough, as the lambdas in the table capture nothing; each
        // one picks the list its scan fills.
        int (*finds)(CCorvessaDoc&);
    };
    const Case cases[] = {
        {IDD_LOST_RECORD_SCAN, "dialog-172", [](CCorvessaDoc& d) { return d.m_deletedFiles.GetCount(); }},
        {IDD_LOST_NTFS_SCAN, "dialog-292", [](CCorvessaDoc& d) { return d.m_deletedFiles.GetCount(); }},
        {IDD_INDEX_DAT_SCAN, "dialog-436", [](CCorvessaDoc& d) { return d.m_deletedIndexDatFiles.GetCount(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        CImageDocument opened;
        ASSERT_TRUE(opened.Open(dir, basic, "NTFS"));
        EXPECT_EQ(Run(c.id, opened.doc), IDOK);
        EXPECT_GT(c.finds(opened.doc), 0);
        EXPECT_TRUE(IsAscending(opened.doc.m_knownFileRecords));
    }
    CImageDocument opened;
    ASSERT_TRUE(opened.Open(dir, basic, "NTFS"));
    // Run directly this time, as the factory keeps its dialog to itself and the counter text could
    // not be read afterwards.
    CWatchedDlg<CLostRecordScanDlg> records("dialog-172", false);
    records.m_doc = &opened.doc;
    EXPECT_EQ(records.DoModal(), IDOK);
    EXPECT_EQ(records.m_filesText, std::to_string(opened.doc.m_deletedFiles.GetCount()).c_str());
    CImageDocument mail;
    ASSERT_TRUE(mail.Open(dir, basic, "NTFS"));
    // With anyCount set, since this scan finds nothing in the fixture and a watcher waiting for a
    // find would never take its picture.
    CWatchedDlg<CLostNtfsScanDlg> stores("dialog-292", false, true);
    stores.m_doc = &mail.doc;
    EXPECT_EQ(stores.DoModal(), IDOK);
    EXPECT_EQ(stores.m_filesText, "0") << "no mail store among the fixture's files";
    CImageDocument history;
    ASSERT_TRUE(history.Open(dir, basic, "NTFS"));
    CWatchedDlg<CIndexDatScanDlg> indexDat("dialog-436", false);
    indexDat.m_doc = &history.doc;
    EXPECT_EQ(indexDat.DoModal(), IDOK);
    EXPECT_EQ(indexDat.m_filesText, "1");
}

TEST_F(WalkScanDialogs, CancelEndsWithTheCancelResultAndTheListsSorted)
{
    const std::string image = SharedFixturePath("ntfs-many.img");
    if (image.empty())
        GTEST_SKIP() << "no shared fixtures";
    CImageDocument opened;
    ASSERT_TRUE(opened.Open(dir, image, "NTFS"));
    // The second argument makes the watcher post a Cancel click at the first find it is shown, so
    // the run ends part way through.
    CWatchedDlg<CLostRecordScanDlg> dialog("dialog-172-cancel", true);
    dialog.m_doc = &opened.doc;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // At least one find, because it is a find that triggers the cancel; the upper bound then shows
    // that the run did not carry on through the image.
    EXPECT_GT(opened.doc.m_deletedFiles.GetCount(), 0);
    EXPECT_LT(opened.doc.m_deletedFiles.GetCount(), 100) << "stopped at the next record";
    // An early end has to leave these lists in ascending order just as a full run does.
    for (const CLocationList* list : {&opened.doc.m_deletedFileClusters, &opened.doc.m_knownFileRecords,
                                      &opened.doc.m_knownFileClusters, &opened.doc.m_claimedClusters})
        EXPECT_TRUE(IsAscending(*list));
}

TEST_F(WalkScanDialogs, ARecordScanWithoutAWorkerEndsAtOnce)
{
    if (!HaveTools("mkfs.fat mcopy"))
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    ASSERT_TRUE(MakeFat(dir));
    CImageDocument opened;
    ASSERT_TRUE(opened.Open(dir, dir.File("fat.img"), "FAT"));
    // The volume is FAT, which the record scan does not serve: the dialog ends with the cancel
    // result and adds nothing to the document.
    EXPECT_EQ(Run(IDD_LOST_RECORD_SCAN, opened.doc), IDCANCEL);
    EXPECT_EQ(opened.doc.m_deletedFiles.GetCount(), 0);
    // Left as constructed, so RunModal returns before it builds a dialog.
    DialogRequest none;
    EXPECT_EQ(RunModalDialog(IDD_FOLDER_WALK, none), IDCANCEL) << "no document";
}

TEST_F(WalkScanDialogs, IndexDatSearchListsTheLiveFilesFound)
{
    if (!HaveTools("mkfs.fat mcopy"))
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    // Puts INDEX.DAT in one folder, index.dat in another and other.txt beside the second: two
    // names that match when case is ignored and one that does not.
    const std::string script = "set -e; export MTOOLS_SKIP_CHECK=1; cd '" + dir.Path() +
                               "'; mkfs.fat -C -F 16 fat.img 16384 >/dev/null; echo x > x; mmd -i fat.img ::/a ::/b; "
                               "mcopy -i fat.img x ::/a/INDEX.DAT; mcopy -i fat.img x ::/b/index.dat; "
                               "mcopy -i fat.img x ::/b/other.txt";
    ASSERT_TRUE(WriteHostFile(dir.File("make.sh"), script));
    ASSERT_EQ(RunTool("bash '" + dir.File("make.sh") + "'"), 0);
    CImageDocument opened;
    ASSERT_TRUE(opened.Open(dir, dir.File("fat.img"), "FAT"));
    EXPECT_EQ(Run(IDD_INDEX_DAT_SEARCH, opened.doc), IDOK);
    EXPECT_EQ(opened.doc.m_indexDatFiles.GetCount(), 2);
    // A fresh document for the second run, so that the two files of the first run are not in its
    // list already.
    CImageDocument again;
    ASSERT_TRUE(again.Open(dir, dir.File("fat.img"), "FAT"));
    CWatchedDlg<CIndexDatSearchDlg> dialog("dialog-435", false);
    dialog.m_doc = &again.doc;
    dialog.m_engine = &again.doc.m_engine;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Names are listed as stored, with their case kept. The extra parentheses stop the macro from
    // splitting the list at its comma.
    EXPECT_EQ(dialog.m_listLines, (std::vector<std::string>{"INDEX.DAT", "index.dat"}));
    EXPECT_EQ(dialog.m_foundText, "2");
    // All three files were looked at, the two finds and other.txt.
    EXPECT_EQ(dialog.m_checkedText, "3");
}

TEST_F(WalkScanDialogs, MailboxSearchListsStoresAndMailboxFolders)
{
    if (!HaveTools("mkfs.fat mcopy formail"))
        GTEST_SKIP() << "mtools or formail (procmail) missing";
    // The formail step writes one message out as a mailbox file, which is stored as saved.mbx in
    // mail; inbox.BOX is a folder, not a file.
    const std::string script =
        "set -e; export MTOOLS_SKIP_CHECK=1; cd '" + dir.Path() + "'; "
        "printf 'From: -\\nSubject: n\\n\\nbody\\n' | formail -ds > netscape.mbx; "
        "mkfs.fat -C -F 16 fat.img 16384 >/dev/null; mmd -i fat.img ::/inbox.BOX ::/mail; "
        "mcopy -i fat.img netscape.mbx ::/mail/saved.mbx";
    ASSERT_TRUE(WriteHostFile(dir.File("make.sh"), script));
    ASSERT_EQ(RunTool("bash '" + dir.File("make.sh") + "'"), 0);
    CImageDocument opened;
    ASSERT_TRUE(opened.Open(dir, dir.File("fat.img"), "FAT"));
    EXPECT_EQ(Run(IDD_MAILBOX_SEARCH, opened.doc), IDOK);
    // Only saved.mbx is a store. The dialog's list below has two lines because it shows the
    // mailbox folder as well.
    EXPECT_EQ(opened.doc.m_netscapeStores.GetCount(), 1);
    CImageDocument again;
    ASSERT_TRUE(again.Open(dir, dir.File("fat.img"), "FAT"));
    CWatchedDlg<CMailboxSearchDlg> dialog("dialog-290", false);
    dialog.m_doc = &again.doc;
    dialog.m_engine = &again.doc.m_engine;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Asserted, so that a list of another length ends the test before its lines are indexed.
    ASSERT_EQ(dialog.m_listLines.size(), 2u);
    // The folder appears under the label from the string table, whereas the store below appears
    // under its own file name.
    EXPECT_EQ(dialog.m_listLines[0], LoadStringText(IDS_INBOX_LABEL)) << "inbox.BOX in any case";
    EXPECT_EQ(dialog.m_listLines[1], "saved.mbx");
    EXPECT_EQ(dialog.m_foundText, "2");
}

} // namespace
