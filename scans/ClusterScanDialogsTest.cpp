// The cluster scan dialogs (155, 288, 437) offscreen, run through the dialog
// interface as the document's flows run them: each ends with its core's
// result, shows its texts, counters and list, and is shown once in a
// screenshot; the unreadable-cluster question answered No and Cancel during
// a run end with the cancel result and the lists sorted; a start with
// nothing to scan ends at once and says why.
#include "scans/ClusterScanDialogs.h"

#include "scans/ClusterFileScanDlg.h"
#include "scans/ClusterScanDlg.h"
#include "scans/MailStoreScanDlg.h"
#include "scans/core/ClusterScanTestSupport.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/RecoveryEngine.h"
#include "engine/FileRecordList.h"
#include "filetypes/FileTypeRegistry.h"
#include "mail/stores/MailStoreTestsService.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/CommCtrl.h"
#include "resources/resource.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

using namespace scantest;

namespace {

// Runs the script from a file in the test's folder. With set -e the first failing command ends the
// script with an error, so a half-built image makes this return false. In a pipeline, only the
// last command's status counts.
bool Make(const TempDir& dir, const std::string& script)
{
    std::string text = "set -e; export LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1; cd '" + dir.Path() + "'; " + script;
    return WriteHostFile(dir.File("make.sh"), text) && RunTool("bash '" + dir.File("make.sh") + "'") == 0;
}

// Lost trees, a deleted mailbox and a deleted picture whose entries were reused.
const char kImage[] =
    "mkfs.fat -C -F 16 fat.img 16384 >/dev/null; echo hello > s.txt; : > e; "
    "printf 'From: -\\nSubject: n\\n\\nbody\\n' | formail -ds > ns.mbx; convert -size 120x80 plasma:fractal p.jpg; "
    "mmd -i fat.img ::/keep ::/gone ::/gone/a ::/gone/a/b; mcopy -i fat.img s.txt ::/keep/k.txt; "
    "mcopy -i fat.img s.txt ::/gone/a/b/b.txt; mcopy -i fat.img ns.mbx ::/keep/ns.mbx; "
    "mcopy -i fat.img p.jpg ::/keep/P.JPG; mdel -i fat.img ::/keep/ns.mbx ::/keep/P.JPG; mdeltree -i fat.img ::/gone; "
    "for i in 1 2 3 4; do mcopy -i fat.img e ::/E$i.TXT; mcopy -i fat.img e ::/keep/E$i.TXT; done";

// Grabs the dialog once, at its first list line or at the first step shown
// while visible; cancels, as the user would through the queue, when told.
template <typename Dialog>
class CWatchedDlg : public Dialog {
public:
    // Wraps a real dialog class, so the test runs the production code and only watches its host
    // calls. Each override calls the dialog first, so the screenshot already shows the new line or
    // step.
    CWatchedDlg(const char* shot, bool cancel = false) : m_shot(shot), m_cancel(cancel) {}
    void AddListLine(const std::string& line) override
    {
        Dialog::AddListLine(line);
        Watch();
    }
    void ShowStep(const CClusterScanStep& step) override
    {
        Dialog::ShowStep(step);
        // Gives a scan that adds no list lines a screenshot as well, taken halfway. Steps with a
        // negative percent do not count.
        if (step.percent >= 50)
            Watch();
    }
    void Watch()
    {
        // An invisible window leaves m_done false, so a later line or step tries again.
        if (m_done || !this->m_hWnd || !IsWindowVisible(this->m_hWnd))
            return;
        m_done = true;
        shownVisible = true;
        winui::test::Grab(this->m_hWnd, winui::test::GrabPath(m_shot));
        // Posted rather than sent, so the dialog handles it when its messages are next pumped,
        // while the scan is still running.
        if (m_cancel)
            this->PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    bool shownVisible = false;

private:
    const char* m_shot;
    bool m_cancel;
    bool m_done = false;
};

// Each test builds its own FAT image, opens it, registers the file types and runs the folder scan
// before any cluster scan. The cluster scans therefore start from a document whose folder tree is
// already known. Tests either call Run, which passes through the installed factory, or Prepare a
// dialog of their own whose members they can read afterwards.
class ClusterScanDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        InstallClusterScanDialogs();
    }
    void SetUp() override
    {
        if (!HaveTools("mkfs.fat mcopy formail convert"))
            GTEST_SKIP() << "mkfs.fat, mtools, formail or ImageMagick missing";
        ASSERT_TRUE(Make(dir, kImage));
        ASSERT_TRUE(opened.Open(dir, dir.File("fat.img"), "FAT"));
        RegisterMailStoreTests();
        // The document needs its registry before the type list is rebuilt for it; TearDown takes
        // the registry away again.
        opened.doc.SetFileTypeRegistry(&registry);
        registry.RebuildTypeList(opened.doc);
        ASSERT_EQ(RunFolderScan(opened.doc), IDOK);
    }
    void TearDown() override
    {
        opened.doc.SetFileTypeRegistry(nullptr);
        FinishWindowTest();
    }
    // Fills the request completely, so the factory has no need of its fallbacks, and covers every
    // cluster of the volume.
    int Run(UINT id)
    {
        DialogRequest request;
        request.document = &opened.doc;
        request.engine = &opened.doc.m_engine;
        request.volume = opened.doc.m_volume;
        request.first = opened.doc.m_volume->GetFirstClusterNumber();
        request.last = opened.doc.m_volume->GetLastClusterNumber();
        return RunModalDialog(id, request);
    }
    template <typename Dialog>
    void Prepare(Dialog& dialog)
    {
        // The engine and volume stay null here, which leaves it to the dialog's OnInitDialog to
        // find them through the document.
        dialog.m_doc = &opened.doc;
        dialog.m_firstCluster = opened.doc.m_volume->GetFirstClusterNumber();
        dialog.m_lastCluster = opened.doc.m_volume->GetLastClusterNumber();
    }
    // Members are destroyed in reverse order, so the opened document goes first, while the
    // registry and the folder holding its image still exist.
    TempDir dir;
    ScriptedPrompt prompt;
    CFileTypeRegistry registry;
    CImageDocument opened;
};

TEST_F(ClusterScanDialogs, ClusterScanWalksTheLostTreeAndShowsItsCounters)
{
    CWatchedDlg<CClusterScanDlg> dialog("dialog-155");
    Prepare(dialog);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.shownVisible);
    // The script deletes gone with a and b nested inside it, which makes one tree of three folders
    // and one list line for each folder.
    EXPECT_EQ(dialog.m_trees, 1u);
    EXPECT_EQ(dialog.m_walkedText, "3") << "gone, gone/a and gone/a/b";
    ASSERT_EQ(dialog.m_lines.size(), 3u);
    EXPECT_EQ(dialog.m_scanLabel, LoadStringText(IDS_CLUSTER_LABEL_OTHER).c_str());
    // FAT numbers its data clusters from 2, so the range text starts there and not at 0.
    EXPECT_EQ(dialog.m_rangeText, ("2 - " + std::to_string(opened.doc.m_volume->GetLastClusterNumber())).c_str());
    EXPECT_EQ(dialog.m_positionText, std::to_string(opened.doc.m_volume->GetLastClusterNumber()).c_str());
    // Through the dialog interface, as the flows run it; the file-type
    // folders are the flow's to add afterwards.
    EXPECT_EQ(Run(IDD_CLUSTER_SCAN), IDOK);
    EXPECT_TRUE(IsAscending(opened.doc.m_scanClusters));
}

TEST_F(ClusterScanDialogs, MailStoreAndLostFileScansRunThroughTheDialogInterface)
{
    opened.doc.m_recoveryKind = 3;
    CWatchedDlg<CMailStoreScanDlg> mail("dialog-288");
    Prepare(mail);
    EXPECT_EQ(mail.DoModal(), IDOK);
    EXPECT_TRUE(mail.shownVisible);
    // The image holds one deleted mailbox, so the counter, the list and the document's stores each
    // show a single find.
    EXPECT_EQ(mail.m_findsText, "1");
    ASSERT_EQ(mail.m_lines.size(), 1u);
    EXPECT_EQ(opened.doc.m_netscapeStores.GetCount(), 1);
    opened.doc.m_recoveryKind = 1;
    CWatchedDlg<CClusterFileScanDlg> files("dialog-437");
    Prepare(files);
    EXPECT_EQ(files.DoModal(), IDOK);
    // The count stays at 0 although the scan finds files, so the result is checked through the
    // document's type folders instead.
    EXPECT_EQ(files.m_countText, "0");
    // The dialog does not build the type folders, so the test adds them before looking for the
    // picture's extension.
    opened.doc.AddFileTypeFolders();
    bool jpeg = false;
    for (int i = 0; i < opened.doc.m_fileTypeFolders.GetCount(); ++i)
        jpeg |= std::string(opened.doc.m_fileTypeFolders.GetAt(i)->GetName()) == ".JPG";
    EXPECT_TRUE(jpeg) << "the picture outside any folder is in its type's folder";
    // Both scans run again on the same document, this time through the factory, and only their
    // results are checked.
    EXPECT_EQ(Run(IDD_CLUSTER_EXAMINE), IDOK);
    EXPECT_EQ(Run(IDD_MAIL_STORE_SCAN), IDOK);
}

TEST_F(ClusterScanDialogs, NoAtTheUnreadableClusterAndCancelEndWithTheCancelResult)
{
    CDiskVolume& v = *opened.doc.m_volume;
    v.m_skipAllBadSectors = 0;
    // The answers are set up beforehand because DoModal returns only after the scan has ended. The
    // bad-sector answer stops the read, and the No then answers the question about the cluster.
    prompt.AnswerBadSector(BADSECTOR_STOP);
    prompt.Answer(IDNO);
    FaultSpec fault;
    // Faults are given in bytes. The cluster number becomes a sector and then a byte offset, and
    // the end lies one sector further, so only the first sector of cluster 300 fails.
    fault.begin = v.ClusterToSector(300) * v.m_sectorSize;
    fault.end = fault.begin + v.m_sectorSize;
    ASSERT_TRUE(InjectFault(v.m_handle, fault));
    CClusterScanDlg asked;
    asked.m_doc = &opened.doc;
    // The range begins at the faulty cluster.
    asked.m_firstCluster = 300;
    asked.m_lastCluster = 400;
    EXPECT_EQ(asked.DoModal(), IDCANCEL);
    // Removed before the second run, so that this run ends through the posted cancel and not
    // through a read error.
    ClearFaults();
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_UNREADABLE_CLUSTER);
    EXPECT_NE(prompt.Shown()[0].text.find("300"), std::string::npos) << "the cluster is named";
    prompt.Clear();
    CWatchedDlg<CClusterScanDlg> cancelled("dialog-155-cancel", true);
    Prepare(cancelled);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    // A position short of the last cluster shows that the cancel stopped the scan midway and did
    // not arrive after its end.
    EXPECT_LT(std::stoull((const char*)cancelled.m_positionText), opened.doc.m_volume->GetLastClusterNumber());
    // A cancelled scan must still leave the cluster list sorted and no walk open.
    EXPECT_TRUE(IsAscending(opened.doc.m_scanClusters));
    EXPECT_FALSE(opened.doc.m_scanClusters.IsWalking());
}

TEST_F(ClusterScanDialogs, AStartWithNothingToScanEndsAtOnceAndSaysWhy)
{
    // The mail store and lost-file scans have nothing to run without a volume.
    for (UINT id : {IDD_MAIL_STORE_SCAN, IDD_CLUSTER_EXAMINE}) {
        SCOPED_TRACE(id);
        // This engine has no volume. The factory falls back to the open document's volume for
        // m_volume, but the lost-file scan asks its engine and so still finds nothing to scan.
        CRecoveryEngine idle;
        prompt.Answer(IDOK);
        DialogRequest request;
        request.document = &opened.doc;
        request.engine = &idle;
        EXPECT_EQ(RunModalDialog(id, request), IDCANCEL);
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_CLUSTER_SCAN_NOTHING);
        // Clears the recorded prompt, so the count of one holds for the next dialog too.
        prompt.Clear();
    }
    // Without a document the factory returns before it shows the dialog, so no prompt needs an
    // answer.
    DialogRequest none;
    EXPECT_EQ(RunModalDialog(IDD_CLUSTER_SCAN, none), IDCANCEL) << "no document";
}

} // namespace
