// A disk whose volumes only a foreign label names, opened through the
// document as a physical drive: the label search dialog (149) walks it, the
// partition choice (150) lists the BSD slices of fdisk's nested label, and
// the chosen slice's UFS (makefs) opens with its folders.
#include "engine/CorvessaDoc.h"

#include "core/DiskVolume.h"
#include "core/PartitionList.h"
#include "core/ui/ModalScriptForTest.h"
#include "engine/EntryReader.h"
#include "engine/FileRecordList.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "unixfs/UnixVolume.h"
#include "unixfs/ui/UnixLabelScanDlg.h"
#include "wizard/PartitionChoiceDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

class ForeignLabelFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        RegisterUnixVolumes();
    }
    void TearDown() override { FinishWindowTest(); }
};

TEST_F(ForeignLabelFlow, BsdSliceChosenAfterTheLabelSearchOpens)
{
    if (RunTool("for t in sfdisk fdisk makefs mkfs.fat mkntfs mke2fs mmls; do command -v $t >/dev/null || exit 1; "
                "done") != 0)
        GTEST_SKIP() << "sfdisk, fdisk, makefs, dosfstools, ntfs-3g, e2fsprogs or sleuthkit missing";
    TempDir dir;
    ASSERT_EQ(RunTool("sh '" CORVESSA_SOURCE_DIR "/tools/fsprobe/make-label-disks.sh' '" + dir.Path() +
                      "' >/dev/null 2>&1"),
              0);
    ScopedDriveTable table(dir.File("drives.txt"), "disk 0 image=" + dir.File("bsd.img"));
    CPartitionDialogFactory partitionDialogs;
    partitionDialogs.Install();
    CUnixLabelScanDialogs labelDialogs;
    labelDialogs.Install();
    {
        CCorvessaDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        ModalScript script;
        int rows = -1;
        // The label search runs by itself; the choice takes the second slice.
        std::function<void(CDialog&)> choose = [&](CDialog& d) {
            auto* choice = dynamic_cast<CPartitionChoiceDlg*>(&d);
            if (!choice) {
                script.Then(choose);
                return;
            }
            rows = choice->GetList().GetItemCount();
            winui::test::Grab(d.m_hWnd, winui::test::GrabPath("foreign-label-150"));
            choice->GetList().SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            winui::test::PumpAll();
            ClickControl(d, IDOK);
        };
        script.Then(choose);
        doc.m_engine.SetSource(SOURCE_PHYSICAL, 1, "\\\\.\\PHYSICALDRIVE0");
        ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
        EXPECT_EQ(rows, 2);
        CDiskVolume* v = doc.m_volume;
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->m_baseSector, 40960u);
        EXPECT_EQ(v->m_fsCode, UNIX_FS_UFS);
        CFileRecordList root;
        ASSERT_TRUE(doc.m_engine.ListFolderInto(v->m_rootLocation, root));
        std::set<std::string> names;
        for (int i = 0; i < root.GetCount(); ++i)
            if (root.GetAt(i)->GetName())
                names.insert(root.GetAt(i)->GetName());
        EXPECT_EQ(names, (std::set<std::string>{"a.txt", "sub"}));
        v->Close();
    }
    labelDialogs.Remove();
    partitionDialogs.Remove();
}

// An AIX disk written by testsupport/make-jfs-image.py from the published
// layouts (project-written: the volume group's partitions lie in reverse
// order): the logical volume chosen in 150 opens through its map, its JFS
// files read by inode number, and its folders list nothing.
TEST_F(ForeignLabelFlow, AixLogicalVolumeOpensThroughItsMap)
{
    TempDir dir;
    ASSERT_EQ(RunTool("python3 '" CORVESSA_SOURCE_DIR "/testsupport/make-jfs-image.py' '" + dir.File("aix.img") +
                      "' blocks aix"),
              0);
    ScopedDriveTable table(dir.File("drives.txt"), "disk 0 image=" + dir.File("aix.img"));
    CPartitionDialogFactory partitionDialogs;
    partitionDialogs.Install();
    CUnixLabelScanDialogs labelDialogs;
    labelDialogs.Install();
    {
        CCorvessaDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        ModalScript script;
        int rows = -1;
        std::function<void(CDialog&)> choose = [&](CDialog& d) {
            auto* choice = dynamic_cast<CPartitionChoiceDlg*>(&d);
            if (!choice) {
                script.Then(choose);
                return;
            }
            rows = choice->GetList().GetItemCount();
            choice->GetList().SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            winui::test::PumpAll();
            ClickControl(d, IDOK);
        };
        script.Then(choose);
        doc.m_engine.SetSource(SOURCE_PHYSICAL, 1, "\\\\.\\PHYSICALDRIVE0");
        ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
        EXPECT_EQ(rows, 1);
        EXPECT_EQ(doc.GetLogicalVolumeMap().m_logicalVolume, 1);
        CDiskVolume* v = doc.m_volume;
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->m_fsCode, UNIX_FS_JFS);
        for (DWORD inode : {16u, 18u, 19u}) {
            std::string want = ReadHostFile(dir.File("aix.img.d/" + std::to_string(inode)));
            CEntryReader reader(v);
            ASSERT_TRUE(reader.OpenInode(inode)) << inode;
            ASSERT_EQ(reader.GetSize(), want.size());
            std::string got(want.size(), '\0');
            EXPECT_EQ(reader.ReadAt(got.data(), 0, got.size()), got.size());
            EXPECT_TRUE(got == want) << inode;
        }
        CFileRecordList root;
        EXPECT_FALSE(doc.m_engine.ListFolderInto(v->m_rootLocation, root) && root.GetCount() > 0);
        v->Close();
    }
    labelDialogs.Remove();
    partitionDialogs.Remove();
}

} // namespace
