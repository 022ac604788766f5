/*
 * Checks the physical drive list and the partition list as real list controls in a host dialog.
 * The drives come from disk images in a scoped drive table and from entries written into the
 * global drive identity table, the partitions from a list built in the test. Since the identity
 * table is shared by the whole process, the fixture saves it, clears it for the test and puts it
 * back afterwards.
 */
#include "ui/PartitionListCtrl.h"
#include "ui/PhysicalDriveListCtrl.h"

#include "core/DriveIdTable.h"
#include "core/PartitionList.h"
#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test gets a new document and a visible host window; the lists are created as children of
// that host.
class DiskLists : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_doc.OnNewDocument());
        ASSERT_TRUE(m_host.Create(IDD_WIZARD_FRAME, nullptr));
        m_host.ShowWindow(SW_SHOW);
        CDriveIdTable* ids = GetDriveIdTable();
        ASSERT_NE(ids, nullptr);
        // The saved copy must be taken before the clearing, or TearDown would restore zeros.
        // Clearing keeps identities of the real machine out of the expected rows.
        std::memcpy(m_savedIds, ids->m_entries, sizeof m_savedIds);
        std::memset(ids->m_entries, 0, sizeof ids->m_entries);
    }
    void TearDown() override
    {
        // Restored first, so later tests in the process see the table as it was.
        std::memcpy(GetDriveIdTable()->m_entries, m_savedIds, sizeof m_savedIds);
        if (m_host.GetSafeHwnd())
            m_host.DestroyWindow();
        FinishWindowTest();
    }
    bool CreateList(CListCtrl& list)
    {
        // The rectangle is 330 pixels wide, which the column width check in PartitionRowsWithNone
        // builds on.
        return list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                           RECT{50, 50, 380, 350}, &m_host, 1027);
    }
    CCorvessaDoc m_doc;
    CDialog m_host;
    DriveIdEntry m_savedIds[CDriveIdTable::ENTRIES];
};

// Builds the expected name from the same string resource as the program, so the test does not
// depend on the language of the text. The number counts from 1.
std::string UnnamedDisk(int number)
{
    CString text;
    text.Format(LoadStringText(51294).c_str(), number);
    return std::string(text);
}

// Formats through the program's own size routine, so a row is checked for its byte count and not
// for the wording.
std::string Size(ULONGLONG bytes)
{
    char text[64];
    FormatSizeText(bytes, text, sizeof text);
    return text;
}

// Fills one identity slot as if the disk had reported itself. Without m_filled the entry would
// count as empty.
void Identify(int position, const char* model, const char* firmware, ULONGLONG sectors)
{
    DriveIdEntry* e = GetDriveIdTable()->GetEntry(position);
    snprintf(e->m_model, sizeof e->m_model, "%s", model);
    snprintf(e->m_firmware, sizeof e->m_firmware, "%s", firmware);
    e->m_sectorCount = sectors;
    e->m_filled = 1;
}

// Disk images presented as physical drives: an image has no model, so its
// row is named by its number; an identified disk by its model, also when it
// cannot be opened; a disk neither identified nor openable is left out.
TEST_F(DiskLists, PhysicalDrivesOfTheDiskTable)
{
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && truncate -s 40M zero.img && truncate -s 3M two.img"), 0);
    // Disk 5 points to an image that does not exist and gets no identity, so it must not appear.
    ScopedDriveTable table(dir.File("drives.txt"), "disk 0 image=" + dir.File("zero.img") +
                                                       "\ndisk 2 image=" + dir.File("two.img") +
                                                       "\ndisk 5 image=" + dir.File("missing.img"));
    // 6144 sectors of 512 bytes are the 3M of the image. Disk 4 has an identity but no image, so
    // its size can come only from the 2048 sectors given here.
    Identify(2, "QEMU HARDDISK", "2.5+", 6144);
    Identify(4, "GONE DISK", "1.0", 2048);

    CPhysicalDriveListCtrl list;
    ASSERT_TRUE(CreateList(list));
    // Before Init there is no row and no selection, and the answer is null.
    EXPECT_EQ(list.GetSelectedDevice(), nullptr);
    ASSERT_EQ(list.Init(), 1);
    struct Row {
        std::string name, size, device;
    };
    // Disk 0 is shown as number 1, while its device path keeps the 0.
    const std::vector<Row> expected = {
        {UnnamedDisk(1), Size(40ull << 20), "\\\\.\\PHYSICALDRIVE0"},
        {"QEMU HARDDISK 2.5+", Size(3ull << 20), "\\\\.\\PHYSICALDRIVE2"},
        {"GONE DISK 1.0", Size(2048ull * 512), "\\\\.\\PHYSICALDRIVE4"},
    };
    ASSERT_EQ(list.GetItemCount(), (int)expected.size());
    for (int i = 0; i < (int)expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(list.GetItemText(i, 0)), expected[i].name);
        EXPECT_EQ(std::string(list.GetItemText(i, 1)), expected[i].size);
        EXPECT_EQ(list.GetEntry(i).m_device, expected[i].device);
        EXPECT_EQ(list.GetEntry(i).m_driveType, (UINT)DRIVE_FIXED);
    }
    EXPECT_EQ(list.GetColumnWidth(0), 245);
    EXPECT_EQ(list.GetColumnWidth(1), 80);
    // The selection is set by row: row 1 is drive 2, so a mix-up of row and drive number would
    // show here.
    list.SetItemState(1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    ASSERT_NE(list.GetSelectedDevice(), nullptr);
    EXPECT_STREQ(list.GetSelectedDevice(), "\\\\.\\PHYSICALDRIVE2");
    winui::test::Grab(m_host.m_hWnd, winui::test::GrabPath("physical-drive-list"));
}

TEST_F(DiskLists, PartitionRowsWithNone)
{
    CPartitionList partitions;
    CPartitionEntry big;
    // The first partition ends at 63 + 8388608 = 8388671, exactly where the second one starts.
    big.m_startSector = 63;
    big.m_sectorCount = 8388608;
    big.SetLabel("DATA");
    big.SetFsName("NTFS");
    big.m_fsCode = 3;
    CPartitionEntry bare;
    bare.m_startSector = 8388671;
    bare.m_sectorCount = 2097152;
    partitions.InsertSorted(big);
    partitions.InsertSorted(bare);

    CPartitionListCtrl list;
    ASSERT_TRUE(CreateList(list));
    list.m_partitions = &partitions;
    list.m_sectorSize = 512;
    list.Init();
    ASSERT_EQ(list.GetItemCount(), 2);
    // Start and size are shown in whole megabytes: sector 63 is 32256 bytes and gives 0M, 8388608
    // * 512 bytes give 4096M, and 2097152 * 512 give 1024M. The partition without label and file
    // system shows NONE in both columns.
    const char* expected[2][4] = {{"DATA", "NTFS", "0M", "4096M"}, {"NONE", "NONE", "4096M", "1024M"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(std::string(list.GetItemText(r, c)), expected[r][c]) << r << "," << c;
    RECT window{};
    list.GetWindowRect(&window);
    EXPECT_EQ(list.GetColumnWidth(0), 100);
    // Column 0 has a fixed 100 pixels; a further 4 are set aside and the other columns share the
    // rest: (330 - 104) / 3 = 75.
    EXPECT_EQ(list.GetColumnWidth(2), (window.right - window.left - 104) / 3);
    EXPECT_NE(list.GetImageList(LVSIL_NORMAL), nullptr);
    EXPECT_TRUE(list.DestroyWindow());

    CPartitionListCtrl empty;
    ASSERT_TRUE(CreateList(empty));
    // m_partitions is not set for this list: the four columns must still be made, with no rows.
    empty.Init();
    EXPECT_EQ(empty.GetItemCount(), 0) << "without a partition list nothing is filled";
    EXPECT_EQ(empty.GetHeaderCtrl()->GetItemCount(), 4);
}

} // namespace
