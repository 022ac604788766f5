/*
 * Checks the drive list and the volume rows in real list windows, against drives described by a
 * temporary table. The ListHost fixture supplies a visible parent dialog and a helper that creates
 * the list inside it. Each test puts its table in place before anything queries the drives, then
 * reads the rows back through the control. Some drives have image files of known size behind them,
 * so the expected size texts can be computed.
 */
#include "core/ui/DriveList.h"

#include "core/TextFormat.h"
#include "core/VolumeCollector.h"
#include "core/ui/VolumeListRows.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const UINT kListId = 1027;

// Lists are locals of the test bodies, so they are destroyed before TearDown destroys the dialog
// that is their parent window.
class ListHost : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_host.Create(IDD_WIZARD_FRAME, nullptr));
        m_host.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // TearDown also runs when the assertion in SetUp failed, and then there may be no window
        // to destroy.
        if (m_host.GetSafeHwnd())
            m_host.DestroyWindow();
        FinishWindowTest();
    }
    bool CreateList(CListCtrl& list, int width = 330, int height = 300)
    {
        return list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                           RECT{10, 10, 10 + width, 10 + height}, &m_host, kListId);
    }
    CDialog m_host;
};

int RowImage(CListCtrl& list, int row)
{
    // GetItem fills only the fields the mask names; the zeroed item gives the others a defined
    // value.
    LVITEM item{};
    item.mask = LVIF_IMAGE | LVIF_INDENT;
    item.iItem = row;
    list.GetItem(&item);
    return item.iImage;
}

int RowIndent(CListCtrl& list, int row)
{
    LVITEM item{};
    item.mask = LVIF_INDENT;
    item.iItem = row;
    list.GetItem(&item);
    return item.iIndent;
}

std::string Size(ULONGLONG bytes)
{
    char text[64];
    // Uses the list's own formatter, so the tests compare which byte count is shown and do not fix
    // the wording of a size.
    FormatSizeText(bytes, text, sizeof text);
    return text;
}

// The drive table decides what is listed, named as the shell names drives:
// the label, else the drive type's Japanese name; the file system and the
// label from the volume information, an image drive's size from its image;
// no network drives, and no letter that only serves the program's paths.
TEST_F(ListHost, DriveListShowsTheDriveTable)
{
    TempDir dir;
    ASSERT_EQ(RunTool("mkdir -p '" + dir.File("home") + "' '" + dir.File("prog") + "' && truncate -s 1M '" +
                      dir.File("fat.img") + "' '" + dir.File("disc.iso") + "' && truncate -s 3M '" +
                      dir.File("card.img") + "'"),
              0);
    // The table has to be in place before the list is filled. H is written before G to show that
    // rows follow the letters, and N is a remote drive, which FillDrives passes over. The
    // over-long file-system name of G exercises the cut to 11 characters.
    ScopedDriveTable table(dir.File("drives.txt"),
                           "replace\n"
                           "drive B type=removable\n"
                           "drive C type=fixed folder=" + dir.File("home") + " label=SYSTEM fs=NTFS\n"
                           "drive D type=cdrom label=DISC fs=CDFS image=" + dir.File("disc.iso") + "\n"
                           "drive E type=removable label=CARD fs=FAT image=" + dir.File("card.img") + "\n"
                           "drive F type=fixed fs=FAT image=" + dir.File("fat.img") + "\n"
                           "drive H type=fixed\n"
                           "drive G type=ramdisk folder=" + dir.File("home") + " label=RAM fs=FAT32LONGNAME99\n"
                           "drive I type=removable fs=FAT image=" + dir.File("fat.img") + "\n"
                           "drive J type=cdrom fs=CDFS image=" + dir.File("disc.iso") + "\n"
                           "drive N type=remote folder=" + dir.File("home") + "\n");
    ULARGE_INTEGER total{};
    // C and G share the home folder, so this total is the expected size of both rows.
    ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\", nullptr, &total, nullptr));
    // The program's folder gets a letter for its paths (Help asks for it).
    std::string programPath;
    // Done before InitList so that Z: is already taken when the letters are walked; the expected
    // rows have no Z:, which shows that such a letter is left out.
    ASSERT_TRUE(HostPathToWindowsPath(dir.File("prog/corvessa"), programPath));
    ASSERT_EQ(programPath.substr(0, 3), "Z:\\");

    CDriveList list;
    ASSERT_TRUE(CreateList(list));
    EXPECT_EQ(list.GetSelectedDriveLetter(), 0) << "no row has the focus yet";
    ASSERT_TRUE(list.InitList());

    struct Row {
        std::string name;
        std::string size;
        const char* fs;
        UINT type;
    };
    // One row per listed letter, B to J. B and H have neither a folder nor an image, so their size
    // and file system are blank; the sizes of the image drives are those given to truncate, 1 MiB
    // or 3 MiB.
    const std::vector<Row> expected = {
        {Utf8ToAnsi("3.5 インチ FD (B:)"), "", "", DRIVE_REMOVABLE},
        {"SYSTEM (C:)", Size(total.QuadPart), "NTFS", DRIVE_FIXED},
        {"DISC (D:)", Size(1 << 20), "CDFS", DRIVE_CDROM},
        {"CARD (E:)", Size(3 << 20), "FAT", DRIVE_REMOVABLE},
        {Utf8ToAnsi("ローカル ディスク (F:)"), Size(1 << 20), "FAT", DRIVE_FIXED},
        {"RAM (G:)", Size(total.QuadPart), "FAT32LONGNA", DRIVE_RAMDISK},
        // Nothing behind the letter: the volume cannot be queried.
        {Utf8ToAnsi("ローカル ディスク (H:)"), "", "", DRIVE_FIXED},
        {Utf8ToAnsi("リムーバブル ディスク (I:)"), Size(1 << 20), "FAT", DRIVE_REMOVABLE},
        {Utf8ToAnsi("CD ドライブ (J:)"), Size(1 << 20), "CDFS", DRIVE_CDROM},
    };
    ASSERT_EQ(list.GetItemCount(), (int)expected.size());
    ASSERT_EQ(list.GetEntryCount(), (int)expected.size());
    for (int i = 0; i < (int)expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(list.GetItemText(i, 0)), expected[i].name);
        EXPECT_EQ(std::string(list.GetItemText(i, 1)), expected[i].size);
        EXPECT_EQ(std::string(list.GetItemText(i, 2)), expected[i].fs);
        EXPECT_EQ(list.GetEntry(i).m_driveType, expected[i].type);
        EXPECT_EQ(RowImage(list, i), list.GetDriveTypeImage(expected[i].type));
    }
    // Icons 133, 134, 422, 421 in this order.
    EXPECT_EQ(list.GetDriveTypeImage(DRIVE_REMOVABLE), 0);
    EXPECT_EQ(list.GetDriveTypeImage(DRIVE_FIXED), 1);
    EXPECT_EQ(list.GetDriveTypeImage(DRIVE_RAMDISK), 2);
    EXPECT_EQ(list.GetDriveTypeImage(DRIVE_CDROM), 3);
    EXPECT_EQ(list.GetDriveTypeImage(DRIVE_REMOTE), 0);
    EXPECT_TRUE(list.GetExtendedStyle() & LVS_EX_FULLROWSELECT);

    // A: is not in the table, so row 0 is B: and row 3 is E:. The focus is set along with the
    // selection because the drive letter is read from the focused row.
    list.SetItemState(3, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectedDriveLetter(), 'E');
    // A click on a row focuses it.
    RECT row{};
    list.GetItemRect(1, &row, LVIR_BOUNDS);
    winui::test::Click(list.m_hWnd, row.left + 20, (row.top + row.bottom) / 2);
    winui::test::PumpAll();
    EXPECT_EQ(list.GetSelectedDriveLetter(), 'C');
    winui::test::Grab(m_host.m_hWnd, winui::test::GrabPath("drive-list"));
}

TEST_F(ListHost, DriveListKeepsAtMost512Entries)
{
    TempDir dir;
    ScopedDriveTable table(dir.File("drives.txt"), "");
    CDriveList list;
    ASSERT_TRUE(CreateList(list));
    ASSERT_TRUE(list.InitList());
    // The list has to start empty for the loop below to reach the limit exactly.
    EXPECT_EQ(list.GetItemCount(), 0);
    for (int i = 0; i < CDriveList::kMaxEntries; ++i)
        ASSERT_TRUE(list.AddDrive("Z:\\", "z", 0, 0, DRIVE_FIXED, "FAT"));
    // The entry after the 512th is refused before anything is stored or shown, so the row count
    // must not change. The repeated root does not matter, as AddDrive does not look for
    // duplicates.
    EXPECT_FALSE(list.AddDrive("Z:\\", "z", 0, 0, DRIVE_FIXED, "FAT"));
    EXPECT_EQ(list.GetItemCount(), CDriveList::kMaxEntries);
}

// The default volume rows: a disk and its partitions one level under it,
// with file system, start and length, over a disk made by sfdisk and mkfs.fat.
TEST_F(ListHost, VolumeRowsOfAPartitionedDisk)
{
    TempDir dir;
    if (RunTool("command -v sfdisk >/dev/null && command -v mkfs.fat >/dev/null") != 0)
        GTEST_SKIP() << "sfdisk or mkfs.fat missing";
    std::string disk = dir.File("disk.img");
    // The first partition covers sectors 2048 to 22527 and the second starts right after it at
    // 22528. mkfs.fat takes the offset in sectors but the size in blocks of 1024 bytes, so 10240
    // blocks fill exactly the 20480 sectors of the first partition. The second is left
    // unformatted.
    ASSERT_EQ(RunTool("truncate -s 40M '" + disk + "' && printf 'label: dos\\nstart=2048, size=20480, type=6\\n"
                      "start=22528, size=8192, type=83\\n' | sfdisk -q '" + disk +
                      "' >/dev/null && mkfs.fat -F 16 --offset 2048 '" + disk + "' 10240 >/dev/null"),
              0);
    ScopedDriveTable table(dir.File("drives.txt"), "disk 0 image=" + disk);
    CDeviceSectorReader reader;
    ASSERT_TRUE(reader.Open("\\\\.\\PHYSICALDRIVE0"));

    CListCtrl list;
    ASSERT_TRUE(CreateList(list, 400));
    // The columns stay untitled because only the cells are compared: name, file system, start and
    // length.
    for (int c = 0; c < 4; ++c)
        list.InsertColumn(c, "", LVCFMT_LEFT, 90);
    CVolumeListRows rows(&list);
    VolumeCollector collector;
    collector.m_reader = &reader;
    collector.SetListControl(&rows);
    // The disk is added before its partitions are walked, in the order the rows are expected: the
    // disk first, its partitions below.
    ASSERT_EQ(collector.AddVolume(0, "\\\\.\\PHYSICALDRIVE0", "disk", 2, 0, reader.GetTotalSectors(), 3, 0), 1);
    ASSERT_TRUE(collector.WalkDisk(0, &reader));

    ASSERT_EQ(list.GetItemCount(), 3);
    struct Expected {
        const char* text;
        int indent;
        const char* fs;
        std::string start, length;
    };
    // With 512-byte sectors the first partition starts at 1 MiB and is 10 MiB long; the second
    // starts at 11 MiB and is 4 MiB long. The unformatted one shows no file system.
    const Expected want[] = {
        {"disk", 0, "", "", Size(40ull << 20)},
        {"Partition 1", 1, "FAT16", Size(2048ull * 512), Size(20480ull * 512)},
        {"Linux", 1, "", Size(22528ull * 512), Size(8192ull * 512)},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(list.GetItemText(i, 0)), want[i].text);
        EXPECT_EQ(RowIndent(list, i), want[i].indent);
        EXPECT_EQ(RowImage(list, i), 1) << "fixed disks show image 1";
        EXPECT_EQ(std::string(list.GetItemText(i, 1)), want[i].fs);
        EXPECT_EQ(std::string(list.GetItemText(i, 2)), want[i].start);
        EXPECT_EQ(std::string(list.GetItemText(i, 3)), want[i].length);
    }
    CVolumeListRows detached;
    EXPECT_EQ(detached.AppendRow(VolumeRow{}), -1);
}

} // namespace
