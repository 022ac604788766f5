// The document's scan flows over real sources (a mkfs.fat image as a drive,
// as a disk image and read through a backup file made by fsprobe backup; the
// shared NTFS image as a disk image), with scripted dialogs that record the
// order, what each dialog was given and the range handed on.
#include "engine/CorvessaDoc.h"
#include "engine/ScriptedDialogsForTest.h"

#include "core/DiskVolume.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// One type whose found list already holds a file: the type folders show
// whether a flow added them.
class OneFoundType : public IFileTypeRegistry {
public:
    // The list is filled up front, so type folders can appear without any scan having run behind
    // the scripted dialogs.
    OneFoundType()
    {
        CFileRecord r;
        r.SetName("#100.JPG");
        list.Add(r);
    }
    int GetTypeCount() const override { return 1; }
    int GetBuiltinCount(const CCorvessaDoc&) const override { return 1; }
    // Reports no match for any data: an empty name and -1. The one found file therefore stays the
    // only one, whatever a caller asks to have detected.
    int DetectFileType(CCorvessaDoc&, CEntryReader*, ULONGLONG, const BYTE*, ULONGLONG&, int, char* name,
                       size_t) override
    {
        name[0] = 0;
        return -1;
    }
    const char* GetTypeName(const CCorvessaDoc&, int) const override { return ".JPG"; }
    CFileRecordList* GetFoundList(int type) override { return type == 0 ? &list : nullptr; }
    // Left empty on purpose of the fixture: a flow that clears the lists must not remove the file
    // that the type folder check depends on.
    void ClearFoundLists() override {}
    int MatchTypeAt(int, CCorvessaDoc&, CEntryReader&, BYTE*) override { return 0; }
    CFileRecordList list;
};

enum class Source { FatDrive, FatImage, FatBackup, NtfsImage, MissingImage };
enum class Flow { FoundFolder, DbCluster, RangeEdit, Signature, Image };

using A = ScriptedDialogs::Answer;

// One row of the case table, filled by position. The members with defaults come last, so a row may
// stop after typeFolders; a row that needs continueToClusterScan has to spell out scanDialog,
// first, last and skipFlowOpen before it.
struct FlowCase {
    const char* name;
    Source source;
    DWORD recoveryKind;
    Flow flow;
    std::vector<A> answers;
    DWORD flowFinished;   // expected afterwards (it starts at 0)
    // Compared with a folder count of 1 or 0, since OneFoundType offers a single type.
    bool typeFolders;     // the file-type folders were added
    // The scan dialog of the flow and the range it must be given.
    UINT scanDialog = 0;
    // Checked only against the request of scanDialog, so a row that leaves scanDialog at 0 makes
    // no claim about the range handed to its scan.
    ULONGLONG first = 0, last = 0;
    DWORD skipFlowOpen = 0;
    DWORD continueToClusterScan = 1;
};

// GoogleTest finds this overload by its argument type and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const FlowCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds the partition entry that the scripted label scan reports as found: it starts at sector 0,
// so partition and disk begin at the same place.
CPartitionEntry WholeDisk(WORD fs, ULONGLONG sectors)
{
    CPartitionEntry e;
    e.m_startSector = 0;
    e.m_sectorCount = sectors;
    e.m_fsCode = fs;
    return e;
}

class DocFlowsTest : public ::testing::TestWithParam<FlowCase> {
protected:
    // Builds the FAT image and its backup once for the suite. When a tool is missing or a command
    // fails, s_dir ends up null, and the tests read that as the sign to skip instead of failing.
    static void SetUpTestSuite()
    {
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
            return;
        s_dir = std::make_unique<TempDir>();
        // The option -s 1 gives one sector per cluster, and the root gets exactly one file and one
        // folder. LostRecordStepByFileSystem counts those two entries, so anything added to the
        // root here changes its expected number.
        std::string cmds = "cd '" + s_dir->Path() + "' && mkfs.fat -C -F 16 -s 1 -n FLOWS fat.img 8192 >/dev/null";
        cmds += " && echo hello > a.txt && mcopy -i fat.img a.txt ::/ && mmd -i fat.img ::/sub";
        // The backup is made from the drive the flows open.
        cmds += " && echo \"drive E type=3 image=$PWD/fat.img folder=$PWD\" > backup-drives.txt";
        // The tool runs as a process of its own, so it learns of drive E through the environment
        // variable and a table file kept apart from the drives.txt that the tests use.
        cmds += " && CORVESSA_DRIVES=$PWD/backup-drives.txt '" CORVESSA_BINARY_DIR
                "/tools/fsprobe/fsprobe' backup E: fat.bup >/dev/null";
        // The commands are joined with &&, so one failure anywhere gives a nonzero result, and a
        // half-built directory is dropped.
        if (RunTool(cmds) != 0)
            s_dir.reset();
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static std::unique_ptr<TempDir> s_dir;
};
std::unique_ptr<TempDir> DocFlowsTest::s_dir;

// Maps the enum of a case to the document's method. The bool of the database flow is dropped,
// because the cases judge each flow by its dialogs and the document's state.
void RunFlow(CCorvessaDoc& doc, Flow flow)
{
    switch (flow) {
    case Flow::FoundFolder:
        doc.RunFoundFolderFlow();
        break;
    case Flow::DbCluster:
        doc.RunDbClusterScanFlow();
        break;
    case Flow::RangeEdit:
        doc.RunRangeEditScanFlow();
        break;
    case Flow::Signature:
        doc.RunSignatureScanFlow();
        break;
    case Flow::Image:
        doc.RunImageScanFlow();
        break;
    }
}

// Sets up one source, scripts the answers, runs the flow and then compares the dialogs shown, the
// requests they received and the state left in the document. The answers must be queued before
// RunFlow, since the flow asks for them while it runs.
TEST_P(DocFlowsTest, DialogsInOrderWithTheirRanges)
{
    const FlowCase& c = GetParam();
    if (!s_dir)
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    std::string ntfs = SharedFixturePath("ntfs-basic.img");
    if (c.source == Source::NtfsImage && ntfs.empty())
        GTEST_SKIP() << "no shared fixtures";
    // Drive E reads the image as a volume, while X is a plain folder, through which the same image
    // and the backup are reached as files.
    std::string table = "drive E type=3 image=" + s_dir->File("fat.img") + " folder=" + s_dir->Path() +
                        "\ndrive X type=3 folder=" + s_dir->Path();
    // Y exists only if the fixtures do; the NTFS cases have already been skipped when they are
    // absent.
    if (!ntfs.empty())
        table += "\ndrive Y type=3 folder=" + SharedFixtureDir();
    ScopedDriveTable drives(s_dir->File("drives.txt"), table);
    ScriptedPrompt prompt;
    // Declared before doc and so destroyed after it, which keeps the registry alive for the
    // document even when an ASSERT leaves the test early.
    OneFoundType types;
    CCorvessaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.SetFileTypeRegistry(&types);
    doc.m_recoveryKind = c.recoveryKind;
    doc.m_continueToClusterScan = c.continueToClusterScan;
    switch (c.source) {
    case Source::FatDrive:
        doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
        break;
    case Source::FatBackup: {
        doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
        CDiskVolume* v = doc.m_engine.GetVolume();
        v->m_backupPath = "X:\\fat.bup";
        // The source is still drive E, but the volume is told to take boot data, content and
        // entries from the backup. The 1 in m_entrySource is what IsBackupSource tests, and it
        // makes the flow go without its range and scan dialogs.
        v->m_bootFromBackup = v->m_contentFromBackup = v->m_entrySource = 1;
        break;
    }
    case Source::FatImage:
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\fat.img");
        break;
    case Source::NtfsImage:
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "Y:\\ntfs-basic.img");
        break;
    case Source::MissingImage:
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\missing.img");
        // Queues the answer for the prompt of an open that cannot find its file.
        prompt.Answer(IDOK);
        break;
    }
    // Plays the part of a caller that opened the source earlier. The open must come before the
    // flag is used by the flow, which then goes straight to the range.
    if (c.skipFlowOpen) {
        ASSERT_EQ(doc.OpenSource(), 1);
        doc.m_skipFlowOpen = 1;
    }
    ScriptedDialogs dialogs;
    std::vector<UINT> expected;
    for (const A& a : c.answers) {
        dialogs.Expect(a);
        expected.push_back(a.templateId);
    }
    RunFlow(doc, c.flow);
    // Comparing the whole lists catches a dialog that is extra, absent or out of order.
    EXPECT_EQ(dialogs.shown, expected);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(doc.m_flowFinished, c.flowFinished);
    EXPECT_EQ(doc.m_fileTypeFolders.GetCount(), c.typeFolders ? 1 : 0);
    for (size_t i = 0; i < dialogs.shown.size(); ++i) {
        UINT id = dialogs.shown[i];
        // The flow's own dialogs work on the document and its engine (the
        // open's partition dialogs are the open's).
        if (id != IDD_UNIX_LABEL_SCAN && id != IDD_PARTITION_CHOICE && id != IDD_LOST_FOLDER_RANGE &&
            id != IDD_LOST_FOLDER_SEARCH) {
            EXPECT_EQ(dialogs.requests[i].document, &doc);
            EXPECT_EQ(dialogs.requests[i].engine, &doc.m_engine);
        }
        if (id == IDD_CLUSTER_SCAN_RANGE) {
            // Told whether this flow opened the source; offered the volume's clusters.
            EXPECT_EQ(dialogs.requests[i].choice, c.skipFlowOpen ? 0 : 1);
            // The recorded request holds what the dialog was offered, not its answer: a case that
            // answers 10 to 20 still shows the full range of the volume here.
            EXPECT_EQ(dialogs.requests[i].first, doc.m_volume->GetFirstClusterNumber());
            EXPECT_EQ(dialogs.requests[i].last, doc.m_volume->GetLastClusterNumber());
        }
        // This is the other end of the hand-over: the scan has to receive the numbers the range
        // dialog answered with, together with the document's volume.
        if (id == c.scanDialog) {
            EXPECT_EQ(dialogs.requests[i].first, c.first);
            EXPECT_EQ(dialogs.requests[i].last, c.last);
            EXPECT_EQ(dialogs.requests[i].volume, doc.m_volume);
        }
    }
    // An explicit partition choice must leave the flag set, as that is what lets the signature
    // flow pass over the found-folder step on NTFS.
    if (c.scanDialog == IDD_CLUSTER_EXAMINE && c.source == Source::NtfsImage) {
        EXPECT_EQ(doc.m_volume->m_fsCode, FS_NTFS);
        EXPECT_EQ(doc.m_partitionChosen, 1u);
    }
    if (c.flowFinished == 0 && c.source == Source::MissingImage) {
        EXPECT_FALSE(doc.IsSourceSet()) << "a refused open resets the source";
    }
    // The root listing's placeholder when a found-folder step ran.
    for (UINT id : dialogs.shown)
        if (id == IDD_FOLDER_SCAN || id == IDD_LOST_RECORD_SCAN || id == IDD_MAILBOX_SEARCH ||
            id == IDD_INDEX_DAT_SEARCH) {
            // An ASSERT, because the lines below dereference the first entry and would crash on an
            // empty stack.
            ASSERT_GE(doc.m_parentStack.GetCount(), 1);
            EXPECT_STREQ(doc.m_parentStack.GetAt(1)->GetName(), "..");
            EXPECT_EQ(doc.m_parentStack.GetAt(1)->m_kind, RECORD_KIND_PARENT_PLACEHOLDER);
            EXPECT_GT(doc.m_rootEntries.GetCount(), 0);
            // One pass is enough, as these checks look at the final state of the document and not
            // at the single dialog.
            break;
        }
    doc.SetFileTypeRegistry(nullptr);
}

const std::vector<CPartitionEntry> kFatDisk{WholeDisk(FS_FAT, 8192)};
// 48 * 2048 gives 98304 sectors, which is 48 MiB at 512 bytes a sector.
const std::vector<CPartitionEntry> kNtfsDisk{WholeDisk(FS_NTFS, 48 * 2048)};

// The lost-folder search of an explicit choice leaves the geometry it
// found: here the fixture's NTFS layout.
A NtfsGeometrySearch()
{
    A a(IDD_LOST_FOLDER_SEARCH, IDOK);
    // The effect changes the volume while the dialog is being answered, so the values are in place
    // when the open carries on. The record size is given twice and has to agree: 2 sectors of 512
    // bytes are 1024 bytes.
    a.effect = [](DialogRequest& r) {
        auto* v = static_cast<CDiskVolume*>(r.volume);
        v->m_manualFsCode = FS_NTFS;
        v->m_manualSectorsPerCluster = 8;
        v->m_manualDataStart = 0;
        v->m_manualRecordSectors = 2;
        v->m_manualRecordBytes = 1024;
    };
    return a;
}

// Answers the label scan with a given list of partitions. The image cases start with it, because
// their open goes through the partition dialogs, whereas the drive cases show none of them.
A Label(const std::vector<CPartitionEntry>& found)
{
    return A(IDD_UNIX_LABEL_SCAN, IDOK, 0, -1, found);
}

// Each row lists its answers in the order the dialogs must appear. In the first, the folder scan
// is confirmed, the range is answered with 10 to 20, and the cluster scan must then be given 10
// and 20. A row that ends in a cancel has no answers after it, so a flow that went on would fail
// the comparison. Finished is 1 after a cancelled step or range, and 0 where the open was refused
// or the source kind did not fit.
const FlowCase kCases[] = {
    {"FatDriveFolderScanThenRangeThenScan", Source::FatDrive, 1, Flow::FoundFolder,
     {A(IDD_FOLDER_SCAN, IDOK), ScriptedDialogs::Range(IDD_CLUSTER_SCAN_RANGE, 10, 20), A(IDD_CLUSTER_SCAN, IDOK)},
     1, true, IDD_CLUSTER_SCAN, 10, 20},
    {"OpenedBeforeTheRangeIsToldSo", Source::FatDrive, 1, Flow::FoundFolder,
     {ScriptedDialogs::Range(IDD_CLUSTER_SCAN_RANGE, 3, 4), A(IDD_CLUSTER_SCAN, IDOK)}, 1, true, IDD_CLUSTER_SCAN,
     3, 4, 1},
    {"MailKindSearchesMailboxes", Source::FatDrive, 3, Flow::FoundFolder,
     {A(IDD_MAILBOX_SEARCH, IDOK), A(IDD_CLUSTER_SCAN_RANGE, IDOK), A(IDD_CLUSTER_SCAN, IDOK)}, 1, true},
    {"IndexDatKindSearchesIndexDat", Source::FatDrive, 4, Flow::FoundFolder,
     {A(IDD_INDEX_DAT_SEARCH, IDOK), A(IDD_CLUSTER_SCAN_RANGE, IDOK), A(IDD_CLUSTER_SCAN, IDOK)}, 1, true},
    {"CancelAtTheFolderScan", Source::FatDrive, 1, Flow::FoundFolder, {A(IDD_FOLDER_SCAN, IDCANCEL)}, 1, false},
    {"CancelAtTheRange", Source::FatDrive, 1, Flow::FoundFolder,
     {A(IDD_FOLDER_SCAN, IDOK), A(IDD_CLUSTER_SCAN_RANGE, IDCANCEL)}, 1, false},
    {"CancelAtTheScanStillAddsTypeFolders", Source::FatDrive, 1, Flow::FoundFolder,
     {A(IDD_FOLDER_SCAN, IDOK), A(IDD_CLUSTER_SCAN_RANGE, IDOK), A(IDD_CLUSTER_SCAN, IDCANCEL)}, 1, true},
    {"NoContinueAfterTheStep", Source::FatDrive, 1, Flow::FoundFolder, {A(IDD_FOLDER_SCAN, IDOK)}, 1, false, 0, 0, 0,
     0, 0},
    {"BackupSourceRunsNoDialog", Source::FatBackup, 1, Flow::FoundFolder, {}, 1, true},
    {"RefusedOpenLeavesTheFlowUnfinished", Source::MissingImage, 1, Flow::FoundFolder, {}, 0, false},
    {"CancelledPartitionChoiceIsARefusedOpen", Source::FatImage, 1, Flow::FoundFolder,
     {Label(kFatDisk), A(IDD_PARTITION_CHOICE, IDCANCEL, 0, 0)}, 0, false},
    {"FatImageWholeDrive", Source::FatImage, 1, Flow::FoundFolder,
     {Label(kFatDisk), A(IDD_PARTITION_CHOICE, IDOK, 0, 0), A(IDD_FOLDER_SCAN, IDOK),
      A(IDD_CLUSTER_SCAN_RANGE, IDOK), A(IDD_CLUSTER_SCAN, IDOK)},
     1, true},
    {"NtfsWholeDriveLostRecordScan", Source::NtfsImage, 1, Flow::FoundFolder,
     {Label(kNtfsDisk), A(IDD_PARTITION_CHOICE, IDOK, 0, 0), A(IDD_LOST_RECORD_SCAN, IDOK),
      A(IDD_CLUSTER_SCAN_RANGE, IDOK), A(IDD_CLUSTER_SCAN, IDOK)},
     1, true},
    {"NtfsMailKindAddsTheRecordScan", Source::NtfsImage, 3, Flow::Image,
     {Label(kNtfsDisk), A(IDD_PARTITION_CHOICE, IDOK, 0, 0), A(IDD_MAILBOX_SEARCH, IDOK),
      A(IDD_LOST_NTFS_SCAN, IDOK), A(IDD_CLUSTER_SCAN_RANGE, IDOK), A(IDD_CLUSTER_SCAN, IDOK)},
     1, true},
    {"NtfsIndexDatKindAddsTheDeletedScan", Source::NtfsImage, 4, Flow::FoundFolder,
     {Label(kNtfsDisk), A(IDD_PARTITION_CHOICE, IDOK, 0, 0), A(IDD_INDEX_DAT_SEARCH, IDOK),
      A(IDD_INDEX_DAT_SCAN, IDOK), A(IDD_CLUSTER_SCAN_RANGE, IDOK), A(IDD_CLUSTER_SCAN, IDOK)},
     1, true},
    // An explicit choice runs the open's lost-folder search, then the range.
    {"NtfsPartitionChosenGoesStraightToTheRange", Source::NtfsImage, 1, Flow::Signature,
     {Label(kNtfsDisk), A(IDD_PARTITION_CHOICE, IDOK, 1, 0), A(IDD_LOST_FOLDER_RANGE, IDOK),
      NtfsGeometrySearch(), ScriptedDialogs::Range(IDD_CLUSTER_SCAN_RANGE, 7, 9),
      A(IDD_CLUSTER_EXAMINE, IDOK)},
     1, true, IDD_CLUSTER_EXAMINE, 7, 9},
    {"SignatureScanOnFat", Source::FatDrive, 1, Flow::Signature,
     {A(IDD_FOLDER_SCAN, IDOK), ScriptedDialogs::Range(IDD_CLUSTER_SCAN_RANGE, 5, 6), A(IDD_CLUSTER_EXAMINE, IDOK)},
     1, true, IDD_CLUSTER_EXAMINE, 5, 6},
    {"RangeEditThenMailStoreScan", Source::FatDrive, 1, Flow::RangeEdit,
     {A(IDD_FOLDER_SCAN, IDOK), ScriptedDialogs::Range(IDD_CLUSTER_RANGE_EDIT, 100, 200),
      A(IDD_MAIL_STORE_SCAN, IDOK)},
     1, false, IDD_MAIL_STORE_SCAN, 100, 200},
    {"RangeEditCancelAtTheStep", Source::FatDrive, 1, Flow::RangeEdit, {A(IDD_FOLDER_SCAN, IDCANCEL)}, 1, false},
    {"DatabaseScanOverTheRange", Source::FatDrive, 1, Flow::DbCluster,
     {ScriptedDialogs::Range(IDD_CLUSTER_SCAN_RANGE, 2, 50), A(IDD_DB_PAGE_SCAN, IDOK)}, 1, false, IDD_DB_PAGE_SCAN,
     2, 50},
    {"DatabaseCancelAtTheRange", Source::FatDrive, 1, Flow::DbCluster, {A(IDD_CLUSTER_SCAN_RANGE, IDCANCEL)}, 1,
     false},
    {"ImageFlowOnlyForDiskImages", Source::FatDrive, 1, Flow::Image, {}, 0, false},
    {"ImageFlowOnAFatImage", Source::FatImage, 1, Flow::Image,
     {Label(kFatDisk), A(IDD_PARTITION_CHOICE, IDOK, 0, 0), A(IDD_FOLDER_SCAN, IDOK),
      ScriptedDialogs::Range(IDD_CLUSTER_SCAN_RANGE, 2, 3), A(IDD_CLUSTER_SCAN, IDOK)},
     1, true, IDD_CLUSTER_SCAN, 2, 3},
};

// The case name becomes part of the test name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, DocFlowsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

// A plain TEST_F may use the parameterized fixture as long as it never calls GetParam. GoogleTest
// counts it as a suite apart from the instantiated cases, so the image is set up again for it.
TEST_F(DocFlowsTest, LostRecordStepByFileSystem)
{
    std::string ntfs = SharedFixturePath("ntfs-basic.img");
    if (!s_dir || ntfs.empty())
        GTEST_SKIP() << "mkfs.fat, mtools or the shared fixtures missing";
    ScopedDriveTable drives(s_dir->File("drives.txt"), "drive E type=3 image=" + s_dir->File("fat.img") +
                                                           " folder=" + s_dir->Path() + "\ndrive Y type=3 folder=" +
                                                           SharedFixtureDir());
    ScriptedPrompt prompt;
    // FAT runs neither dialog; the root is listed.
    {
        CCorvessaDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
        ASSERT_EQ(doc.OpenSource(), 1);
        // No answers are scripted, since for FAT the flow returns after listing the root.
        ScriptedDialogs dialogs;
        EXPECT_EQ(doc.RunLostRecordFlow(), 1);
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_EQ(doc.m_rootEntries.GetCount(), 2) << "a.txt and sub";
        EXPECT_EQ(doc.m_parentStack.GetAt(1)->m_location, doc.m_volume->m_rootLocation);
    }
    struct Case {
        const char* name;
        DWORD partitionChosen;
        std::vector<A> answers;
        // What RunLostRecordFlow must return; "partition chosen" expects 1 although no dialog
        // runs.
        int result;
    } cases[] = {
        {"both confirmed", 0, {A(IDD_FOLDER_WALK, IDOK), A(IDD_LOST_RECORD_SCAN, IDOK)}, 1},
        {"walk cancelled", 0, {A(IDD_FOLDER_WALK, IDCANCEL)}, 0},
        {"scan cancelled", 0, {A(IDD_FOLDER_WALK, IDOK), A(IDD_LOST_RECORD_SCAN, IDCANCEL)}, 0},
        {"partition chosen", 1, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCorvessaDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "Y:\\ntfs-basic.img");
        ASSERT_EQ(doc.OpenSource(), 1);
        // This plain open has no partition step, so the volume is marked as a whole drive by hand
        // and then opened again with that setting. The check of the file system matters, because
        // anything but NTFS could send the flow down another path.
        doc.m_volume->m_wholeDrive = 1;
        doc.m_volume->Close();
        ASSERT_TRUE(doc.m_volume->OpenSource("Y:\\ntfs-basic.img", SOURCE_DISK_IMAGE));
        ASSERT_EQ(doc.m_volume->m_fsCode, FS_NTFS);
        // Set after both opens, so that neither can replace the value the case needs.
        doc.m_partitionChosen = c.partitionChosen;
        // A deleted child of the root, as the record scan would have found it.
        CFileRecord gone;
        gone.SetName("gone-at-root.txt");
        // Record 5 is the NTFS root directory, so the flow's search for found children of the root
        // has to pick this record up.
        gone.m_parentRecordNumber = 5;
        gone.m_status = RECORD_STATUS_DELETED;
        doc.m_deletedFiles.Add(gone);
        ScriptedDialogs dialogs;
        for (const A& a : c.answers)
            dialogs.Expect(a);
        EXPECT_EQ(doc.RunLostRecordFlow(), c.result);
        EXPECT_TRUE(dialogs.Done());
        // The two flags separate a root that was merely listed from one that also received the
        // deleted file. A cancelled dialog must give the first without the second.
        bool listed = false, merged = false;
        for (int i = 0; i < doc.m_rootEntries.GetCount(); ++i) {
            listed = true;
            merged = merged || std::string(doc.m_rootEntries.GetAt(i)->GetName()) == "gone-at-root.txt";
        }
        EXPECT_EQ(listed, c.partitionChosen == 0) << "the root is listed unless a partition was chosen";
        // The result alone is not enough here: with a partition chosen the flow also returns 1,
        // but it leaves before listing or merging anything.
        EXPECT_EQ(merged, c.result == 1 && c.partitionChosen == 0);
        if (listed) {
            EXPECT_EQ(doc.m_parentStack.GetAt(1)->m_recordNumber, 5u);
            EXPECT_EQ(doc.m_parentStack.GetAt(1)->m_location, (ULONGLONG)doc.m_volume->GetMftRecordLocation(5));
        }
    }
}

} // namespace
