// The drive tree over two sfdisk disk images (primary, extended and logical
// partitions with FAT and NTFS written into them) presented as physical
// drives, with drive letters declared on some partitions, against what mmls
// and fsstat read from the same images.
#include "ui/DriveTree.h"

#include "core/DriveIdTable.h"
#include "core/RawDisk9x.h"
#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/SystemInfo.h"
#include "platform/win32/ThunkLibrary.h"
#include "platform/win32/Vwin32.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/resource.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Returns what the command wrote to standard output. The exit status is dropped, so a tool that
// fails, or a pipe that can't be opened, shows up as an empty or short string and the checks on
// the parsed result have to catch it.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Both values are in 512-byte sectors, as mmls prints them for these images; the tests multiply
// length by 512 to get bytes.
struct Slot {
    unsigned long long start, length;
};

// The partitions mmls lists (extended containers left out), in order.
std::vector<Slot> MmlsPartitions(const std::string& image)
{
    std::vector<Slot> slots;
    std::istringstream in(Shell("mmls '" + image + "'"));
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long start, end, length;
        char slot[16];
        // A partition row has the form "002:  000:000  0000002048  0000022527  0000020480  ...".
        // The leading index is skipped, and slot, start, end and length must all parse, which
        // drops the heading lines. Rows for tables and unallocated space have no colon in their
        // slot field.
        if (sscanf(line.c_str(), "%*s %15s %llu %llu %llu", slot, &start, &end, &length) == 4 &&
            std::string(slot).find(':') != std::string::npos && line.find("Extended") == std::string::npos)
            slots.push_back({start, length});
    }
    return slots;
}

// fsstat's file-system type of the partition at start.
std::string FsstatType(const std::string& image, unsigned long long start)
{
    std::istringstream in(Shell("fsstat -o " + std::to_string(start) + " '" + image + "' 2>/dev/null"));
    std::string line;
    // The prefix is 18 characters long, so "File System Type: FAT16" yields "FAT16". The first
    // such line wins; if fsstat doesn't recognise the partition the result is empty, and the
    // comparisons with fixed type names below fail.
    while (std::getline(in, line))
        if (line.rfind("File System Type: ", 0) == 0)
            return line.substr(18);
    return "";
}

// Expected sizes go through the program's own formatter, so the tests check which byte count a row
// shows and not how it is worded.
std::string Size(unsigned long long bytes)
{
    char text[64];
    FormatSizeText(bytes, text, sizeof text);
    return text;
}

// Rows count disks from one: the caller passes 1 for the disk declared as "disk 0".
std::string DiskName(int n)
{
    CString name;
    name.Format(LoadStringText(51294).c_str(), n);
    return (const char*)name;
}

// A dialog that gives the tree what it needs before Init: a window, taken over from control 1027
// of the template, and a header made by hand as a sibling above it.
class CDriveTreeHost : public CDialog {
public:
    CDriveTreeHost() : CDialog(251u, nullptr) {}
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        RECT place{0, 0, 400, 20};
        // The header takes the top 20 pixels and the tree starts at y = 20 with the same width of
        // 400, so columns and rows line up. Both have to exist before Show calls Init.
        m_tree.m_header.Create(WS_CHILD | WS_VISIBLE | HDS_BUTTONS, place, this, 370);
        m_tree.SubclassDlgItem(1027, this);
        m_tree.SetWindowPos(nullptr, 0, 20, 400, 260, SWP_NOZORDER);
        return TRUE;
    }
    // The default handlers would call EndDialog, which hides a modeless dialog without destroying
    // it. Empty ones keep the host up until DestroyWindow.
    void OnOK() override {}
    void OnCancel() override {}
    CDriveTree m_tree;
};

// One tree row as plain text with its subtree. The defaulted comparison goes down through
// children, so a single EXPECT_EQ on a vector of rows compares a whole tree, order included.
struct Row {
    std::string text;
    std::string size;
    std::string fs;
    std::vector<Row> children;
    bool operator==(const Row&) const = default;
};

// googletest finds this by argument lookup and uses it in failure messages. It gives only the
// number of children; Describe prints the full tree.
void PrintTo(const Row& r, std::ostream* out)
{
    *out << "[" << r.text << "|" << r.size << "|" << r.fs << "] with " << r.children.size() << " children";
}

// Reads the rows under parent recursively, in display order. On the way it checks that each row's
// user value leads to an entry with the row's own name, so each comparison of trees also tests the
// link between rows and entries.
std::vector<Row> Rows(CDriveTree& tree, HTREEITEM parent)
{
    std::vector<Row> rows;
    for (HTREEITEM i = tree.GetChildItem(parent); i; i = tree.GetNextSiblingItem(i)) {
        Row r{(const char*)tree.GetItemText(i, 0), (const char*)tree.GetItemText(i, 1),
              (const char*)tree.GetItemText(i, 2), Rows(tree, i)};
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. The
        // lookup is therefore repeated as a condition before the entry is dereferenced.
        EXPECT_NE(tree.GetVolume((int)tree.GetItemUserValue(i)), nullptr) << r.text;
        if (const CVolumeEntry* e = tree.GetVolume((int)tree.GetItemUserValue(i)))
            EXPECT_EQ(e->m_displayName, r.text) << "the row's user value is its entry";
        rows.push_back(r);
    }
    return rows;
}

// One line per row, indented by two spaces for each level, for the message of a failed comparison.
std::string Describe(const std::vector<Row>& rows, int depth = 0)
{
    std::string out;
    for (const Row& r : rows)
        out += std::string((size_t)depth * 2, ' ') + "[" + r.text + "|" + r.size + "|" + r.fs + "]\n" +
               Describe(r.children, depth + 1);
    return out;
}

// Gives each test a new document, a parent frame and up to two tree hosts. A test declares its
// drives first and then calls Show, because the tree is filled inside that call.
class DriveTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        ASSERT_TRUE(m_doc.OnNewDocument());
        ASSERT_TRUE(m_frame.Create(IDD_WIZARD_FRAME, nullptr));
        m_frame.ShowWindow(SW_SHOW);
        // Identities of the machine's own disks would rename the images.
        CDriveIdTable* ids = GetDriveIdTable();
        // The table is reached through a global accessor and outlives the test, so its contents
        // are copied out here and put back by TearDown.
        std::memcpy(m_savedIds, ids->m_entries, sizeof m_savedIds);
        std::memset(ids->m_entries, 0, sizeof ids->m_entries);
    }
    void TearDown() override
    {
        // The hosts go before the frame that is their parent. A host may never have been created,
        // or may already have been destroyed by the test, hence the handle check.
        for (CDriveTreeHost* h : {&m_first, &m_second})
            if (h->GetSafeHwnd())
                h->DestroyWindow();
        if (m_frame.GetSafeHwnd())
            m_frame.DestroyWindow();
        std::memcpy(GetDriveIdTable()->m_entries, m_savedIds, sizeof m_savedIds);
        FinishWindowTest();
    }
    // Creates the host, points its tree at an engine and fills it. Without a doc the fixture's own
    // document is used. A false result means the dialog could not be created, and Init has not
    // run.
    bool Show(CDriveTreeHost& host, CCorvessaDoc* doc = nullptr)
    {
        if (!host.Create(251u, &m_frame))
            return false;
        host.SetWindowPos(nullptr, 0, 0, 420, 300, SWP_NOZORDER);
        host.ShowWindow(SW_SHOW);
        // This has to come before Init, since Init does the fill and the fill reads member disks
        // through this engine.
        host.m_tree.m_engine = doc ? &doc->m_engine : &m_doc.m_engine;
        host.m_tree.Init();
        // Handles the messages queued by the fill, so that the rows are read from a settled
        // window.
        winui::test::PumpAll();
        return true;
    }

    CCorvessaDoc m_doc;
    CDialog m_frame{(UINT)IDD_WIZARD_FRAME, nullptr};
    // Two hosts, so that two trees can be alive at once and be shown not to share their insertion
    // position.
    CDriveTreeHost m_first, m_second;
    DriveIdEntry m_savedIds[CDriveIdTable::ENTRIES];
};

TEST_F(DriveTree, DisksPartitionsAndLettersAgreeWithMmlsAndFsstat)
{
    if (RunTool("for t in sfdisk mkfs.fat mkntfs mmls fsstat dd truncate; do command -v $t >/dev/null || exit 1; "
                "done") != 0)
        GTEST_SKIP() << "sfdisk, dosfstools, ntfs-3g or sleuthkit missing";
    // Layout figures are 512-byte sectors while mkfs.fat counts blocks of 1 KiB, so 20480 sectors
    // become 10240 and 94208 become 47104. The NTFS volume is made in a file of its own, 15 MiB or
    // 30720 sectors, and copied to sector 26624; conv=notrunc keeps the rest of the disk image.
    // e.img is a copy of the first partition, to serve as drive E:.
    TempDir dir;
    // Disk 0: a FAT16 primary, an extended partition with an NTFS and a FAT12
    // logical one. Disk 1: one FAT32 primary.
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() +
                      "'; truncate -s 64M d0.img; printf 'label: dos\\nstart=2048, size=20480, type=6\\n"
                      "start=24576, size=102400, type=5\\nstart=26624, size=30720, type=7\\n"
                      "start=59392, size=20480, type=1\\n' | sfdisk -q d0.img >/dev/null; "
                      "mkfs.fat -F 16 -n DATA --offset 2048 d0.img 10240 >/dev/null; "
                      "mkfs.fat -F 12 -n SMALL --offset 59392 d0.img 10240 >/dev/null; "
                      "truncate -s 15M n.img; mkntfs -Q -F -q -s 512 -p 26624 -H 255 -S 63 n.img >/dev/null 2>&1; "
                      "dd if=n.img of=d0.img bs=512 seek=26624 conv=notrunc status=none; "
                      "truncate -s 48M d1.img; printf 'label: dos\\nstart=2048, size=94208, type=c\\n' | "
                      "sfdisk -q d1.img >/dev/null; mkfs.fat -F 32 -s 1 -n BIG --offset 2048 d1.img 47104 >/dev/null; "
                      "dd if=d0.img of=e.img bs=512 skip=2048 count=20480 status=none; truncate -s 1M f.img; mkdir home"),
              0);
    std::string d0 = dir.File("d0.img"), d1 = dir.File("d1.img");
    std::vector<Slot> parts0 = MmlsPartitions(d0), parts1 = MmlsPartitions(d1);
    // Four partitions are written to disk 0, but the extended one is only a container, so three
    // remain. These counts must hold before the slots are indexed below.
    ASSERT_EQ(parts0.size(), 3u) << Shell("mmls '" + d0 + "'");
    ASSERT_EQ(parts1.size(), 1u) << Shell("mmls '" + d1 + "'");
    std::vector<std::string> fs0, fs1;
    for (const Slot& s : parts0)
        fs0.push_back(FsstatType(d0, s.start));
    fs1.push_back(FsstatType(d1, parts1[0].start));
    // Checks the images themselves first: if a tool wrote something else, the test fails here and
    // not in the comparison with the tree.
    EXPECT_EQ(fs0, (std::vector<std::string>{"FAT16", "NTFS", "FAT12"}));
    EXPECT_EQ(fs1, (std::vector<std::string>{"FAT32"}));

    // E: is the FAT16 partition of disk 0; F: a fixed drive with serial 0;
    // G: an empty CD drive; H: a fixed drive of a host folder; disk 32 is
    // beyond the disks probed.
    ScopedDriveTable table(dir.File("drives.txt"),
                           "disk 0 image=" + d0 + "\ndisk 1 image=" + d1 + "\ndisk 32 image=" + d1 +
                               "\ndrive E type=3 image=" + dir.File("e.img") + " label=DATA serial=1234ABCD fs=FAT disk=0 start=" +
                               std::to_string(parts0[0].start) + "\ndrive F type=3 image=" + dir.File("f.img") +
                               " label=RAW serial=0\ndrive G type=cdrom\ndrive H type=fixed folder=" + dir.File("home") +
                               " label=HOME serial=42 fs=NTFS\n");
    // The drive table has to be in place before this call, because Init reads the drives while
    // filling.
    ASSERT_TRUE(Show(m_first));
    CDriveTree& tree = m_first.m_tree;
    // E: replaces the name of the partition whose start it was declared with. The others keep
    // their position on the disk as a number, so the second is "Partition 2" although no row says
    // "Partition 1" there. F:, with serial 0, is expected nowhere, nor is disk 32, as only disks 0
    // to 31 are probed. G: has no label, which leaves the leading space.
    std::vector<Row> want = {
        {DiskName(1), Size(64ull << 20), "",
         {{"DATA (E:)", Size(parts0[0].length * 512), fs0[0], {}},
          {"Partition 2", Size(parts0[1].length * 512), fs0[1], {}},
          {"Partition 3", Size(parts0[2].length * 512), fs0[2], {}}}},
        {DiskName(2), Size(48ull << 20), "", {{"Partition 1", Size(parts1[0].length * 512), fs1[0], {}}}},
        {" (G:)", "", "", {}},
        {"HOME (H:)", "", "", {}},
    };
    std::vector<Row> got = Rows(tree, TVI_ROOT);
    EXPECT_EQ(got, want) << Describe(got);
    // Two disks, three partitions and one partition, and the letters G: and H: make eight.
    EXPECT_EQ(tree.GetItemCount(), 8);
    EXPECT_EQ(tree.GetColumnCount(), 3);
    EXPECT_EQ(tree.GetColumnWidth(0), 175);
    EXPECT_EQ(tree.GetColumnAlignment(1), 1);
    EXPECT_EQ(tree.GetColumnAlignment(2), 1);

    // The entries behind the rows: kinds, devices, ranges and drive numbers.
    struct Want {
        // A partition with a letter has the letter's root as its device, but its range still comes
        // from the partition table. One without a letter names the physical drive. driveNumber
        // counts from one, so PHYSICALDRIVE0 gives 1, and it is 0 for letters not matched to a
        // disk.
        const char* name;
        int kind;
        const char* device;
        int found, driveNumber, driveType, recognised;
        unsigned long long start, count;
        int image;
    } entries[] = {
        {"DATA (E:)", 1, "E:\\", 1, 1, 3, 1, parts0[0].start, parts0[0].length, tree.m_logicalFixedImage},
        {"Partition 2", 2, "\\\\.\\PHYSICALDRIVE0", 1, 1, 3, 1, parts0[1].start, parts0[1].length, tree.m_fixedImage},
        {"Partition 1", 2, "\\\\.\\PHYSICALDRIVE1", 1, 2, 3, 1, parts1[0].start, parts1[0].length, tree.m_fixedImage},
        {" (G:)", 6, "G:\\", 0, 0, 5, 1, 0, 0, tree.m_cdromImage},
        {"HOME (H:)", 1, "H:\\", 0, 0, 3, 1, 0, 0, tree.m_logicalFixedImage},
    };
    for (const Want& w : entries) {
        SCOPED_TRACE(w.name);
        const CVolumeEntry* found = nullptr;
        int index = -1;
        // Looking up by name works because the names listed are unique here: the first partition
        // of disk 0 is shown as "DATA (E:)", so "Partition 1" can only be the one on disk 1.
        for (int i = 0; i < tree.GetEntryCount(); ++i)
            if (tree.GetEntry(i).m_displayName == w.name) {
                found = &tree.GetEntry(i);
                index = i;
            }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->m_kind, w.kind);
        EXPECT_EQ(found->m_deviceName, w.device);
        EXPECT_EQ(found->m_found, w.found);
        EXPECT_EQ(found->m_driveNumber, w.driveNumber);
        EXPECT_EQ(found->m_driveType, w.driveType);
        EXPECT_EQ(found->m_recognised, w.recognised);
        EXPECT_EQ(found->m_startSector, w.start);
        EXPECT_EQ(found->m_sectorCount, w.count);
        // The row of the entry shows the image of its drive type and kind.
        HTREEITEM row = nullptr;
        // Depth-first search with an explicit stack. Pushing the next sibling and the first child
        // of each visited row reaches the whole tree from the root item; the nulls this pushes at
        // the ends are skipped.
        std::vector<HTREEITEM> stack{tree.GetRootItem()};
        while (!stack.empty() && !row) {
            HTREEITEM i = stack.back();
            stack.pop_back();
            if (!i)
                continue;
            if ((int)tree.GetItemUserValue(i) == index)
                row = i;
            stack.push_back(tree.GetNextSiblingItem(i));
            stack.push_back(tree.GetChildItem(i));
        }
        ASSERT_NE(row, nullptr);
        // The normal and the selected image must be the same, so a row keeps its icon when it is
        // selected.
        int image = -1, selected = -1;
        tree.GetItemImage(row, image, selected);
        EXPECT_EQ(image, w.image);
        EXPECT_EQ(selected, w.image);
    }

    // The same partition reported again gives no new row.
    EXPECT_EQ(tree.AddVolume(1, "\\\\.\\PHYSICALDRIVE1", "again", 2, parts1[0].start, parts1[0].length, 3, 0x0C), 1);
    EXPECT_EQ(tree.GetItemCount(), 8);
    EXPECT_EQ(tree.GetSelectedVolume(), nullptr);
    EXPECT_EQ(tree.GetSelectedIndex(), -1);
    // Eight entries have the indexes 0 to 7, so 8 is the first one out of range. -1 is what
    // GetSelectedIndex returns without a selection, and passing it on must give null too.
    EXPECT_EQ(tree.GetVolume(8), nullptr);
    EXPECT_EQ(tree.GetVolume(-1), nullptr);
    // The second root row is disk 1 of the drive table, and its only child is the partition
    // selected here.
    HTREEITEM second = tree.GetNextSiblingItem(tree.GetRootItem());
    tree.SelectItem(tree.GetChildItem(second));
    ASSERT_NE(tree.GetSelectedVolume(), nullptr);
    EXPECT_EQ(tree.GetSelectedVolume()->m_displayName, "Partition 1");
    winui::test::Grab(m_first.m_hWnd, winui::test::GrabPath("drive-tree"));

    // A second tree, and a refill of the first, place every partition
    // under its own disk.
    ASSERT_TRUE(Show(m_second));
    EXPECT_EQ(Rows(m_second.m_tree, TVI_ROOT), want) << Describe(Rows(m_second.m_tree, TVI_ROOT));
    // A refill calls the two fills and not Init, which sets up columns and images once. Physical
    // drives come first, so that the letters placed on partitions are known when the remaining
    // letters are listed. The count of 8 below shows that the old rows are replaced and not added
    // to.
    tree.FillPhysicalDrives();
    tree.FillLogicalDrives();
    tree.ExpandAll();
    EXPECT_EQ(Rows(tree, TVI_ROOT), want) << Describe(Rows(tree, TVI_ROOT));
    EXPECT_EQ(tree.GetItemCount(), 8);
}

// Without a drive letter on any partition every fixed letter stands at the
// root too; a removable drive and a floppy are named by their kind.
TEST_F(DriveTree, LettersWithoutPartitionsStandAtTheRoot)
{
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && truncate -s 8M d0.img && mkdir home"), 0);
    // The blank 8 MiB image has no partition table, so its disk row has no children. A: and K: are
    // both declared removable and differ only in their letter, yet one is expected as a floppy.
    // The remote drive Z: is expected not to be listed.
    ScopedDriveTable table(dir.File("drives.txt"), "disk 0 image=" + dir.File("d0.img") +
                                                       "\ndrive A type=removable\ndrive C type=fixed folder=" +
                                                       dir.File("home") + " label=SYSTEM serial=9\n"
                                                       "drive K type=removable\ndrive R type=ramdisk folder=" +
                                                       dir.File("home") + " label=RAM serial=7\n"
                                                       "drive Z type=remote folder=" + dir.File("home") + "\n");
    ASSERT_TRUE(Show(m_first));
    CDriveTree& tree = m_first.m_tree;
    std::vector<Row> got = Rows(tree, TVI_ROOT);
    std::vector<Row> want = {
        {DiskName(1), Size(8ull << 20), "", {}},
        {"Floppy (A:)", "", "", {}},
        {"SYSTEM (C:)", "", "", {}},
        {"Removable disk (K:)", "", "", {}},
        {"RAM (R:)", "", "", {}},
    };
    EXPECT_EQ(got, want) << Describe(got);
    // Images of the root rows in display order: the disk has the fixed-disk image, while C:, a
    // fixed letter, has the logical one. A: and K: share the removable image despite their
    // different names.
    std::vector<int> images;
    for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i)) {
        int image = -1, selected = -1;
        tree.GetItemImage(i, image, selected);
        images.push_back(image);
    }
    EXPECT_EQ(images, (std::vector<int>{tree.m_fixedImage, tree.m_removableImage, tree.m_logicalFixedImage,
                                        tree.m_removableImage, tree.m_ramDiskImage}));
    // Frees the entries, so pointers obtained from GetVolume before this call must not be used
    // after it. Index 0, valid until now, gives null.
    tree.ClearVolumes();
    EXPECT_EQ(tree.GetEntryCount(), 0);
    EXPECT_EQ(tree.GetVolume(0), nullptr);
}


// Under the Windows 98 answer a partition is matched to the drive whose
// first sector equals the partition's.
TEST_F(DriveTree, OnWindows98APartitionIsMatchedByItsBootSector)
{
    if (RunTool("for t in sfdisk mkfs.fat dd truncate; do command -v $t >/dev/null || exit 1; done") != 0)
        GTEST_SKIP() << "sfdisk or dosfstools missing";
    TempDir dir;
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() +
                      "'; truncate -s 32M d0.img; printf 'label: dos\\nstart=2048, size=20480, type=6\\n"
                      "start=24576, size=8192, type=1\\n' | sfdisk -q d0.img >/dev/null; "
                      "mkfs.fat -F 16 -n DATA --offset 2048 d0.img 10240 >/dev/null; "
                      "mkfs.fat -F 12 -n OTHER --offset 24576 d0.img 4096 >/dev/null; "
                      "dd if=d0.img of=e.img bs=512 skip=2048 count=20480 status=none"),
              0);
    // E: is declared without the disk= and start= fields used in the first test. Its image is a
    // sector-for-sector copy of the partition at 2048, so the equal first sector is what ties the
    // two together.
    ScopedDriveTable table(dir.File("drives.txt"), "disk 0 image=" + dir.File("d0.img") +
                                                       "\ndrive E type=3 image=" + dir.File("e.img") +
                                                       " label=DATA serial=1234ABCD fs=FAT\n");
    // Clears the disk service and thunk state and registers the thunk library again before the
    // version answer changes, so the document opened below starts from a known state.
    ResetVwin32ForTest();
    ResetThunkBindingForTest();
    RegisterThunkLibrary();
    SetWindows98VersionForTest();
    // Undoes the switch in a destructor, so it also happens when a failed ASSERT returns early. It
    // is declared before win98, which is therefore destroyed while the Windows 98 answer still
    // holds.
    struct Restore {
        ~Restore()
        {
            ResetVersionForTest();
            ResetThunkBindingForTest();
            RegisterThunkLibrary();
            ResetVwin32ForTest();
        }
    } restore;
    // The fixture's m_doc was opened in SetUp, before the switch, so a second document is opened
    // under the Windows 98 answer.
    CCorvessaDoc win98;
    ASSERT_TRUE(win98.OnNewDocument());
    ASSERT_TRUE(Show(m_first, &win98));
    std::vector<Row> got = Rows(m_first.m_tree, TVI_ROOT);
    ASSERT_FALSE(got.empty());
    // Only the first partition has a copy among the drive letters. The second, 8192 sectors or 4
    // MiB, keeps its numbered name.
    Row want{DiskName(1), Size(32ull << 20), "",
             {{"DATA (E:)", Size(20480ull * 512), "FAT16", {}}, {"Partition 2", Size(8192ull * 512), "FAT12", {}}}};
    EXPECT_EQ(got[0], want) << Describe(got);
    // The 95/98/Me disk service answers every BIOS disk number, so the
    // other rows are disks without partitions; the letter is not among them.
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_TRUE(got[i].children.empty()) << got[i].text;
        EXPECT_NE(got[i].text, "DATA (E:)");
    }
    // The tree holds a pointer to the engine inside win98, a local, while m_first belongs to the
    // fixture and lives longer. The window has to go before win98 does.
    m_first.DestroyWindow();
}

} // namespace
