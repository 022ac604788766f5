// Opening a FAT and an NTFS partition of an sfdisk disk presented as
// physical drive 0, and the NTFS volume as a logical drive: how often the
// source is opened, and what the opened partitions list.
#include "engine/CorvessaDoc.h"
#include "engine/ScriptedDialogsForTest.h"

#include "core/DiskVolume.h"
#include "engine/NtfsFolderReader.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {
const ULONGLONG kFatStart = 2048, kFatSectors = 8192;
const ULONGLONG kNtfsStart = 10240, kNtfsSectors = 16384;

std::string Capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

// Live names fls lists in the root of the file system at offset (sectors),
// without metadata names, volume labels and streams.
std::set<std::string> FlsRootNames(const std::string& image, ULONGLONG offset)
{
    std::set<std::string> out;
    std::stringstream in(Capture("fls -o " + std::to_string(offset) + " '" + image + "'"));
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos || line.find(" * ") != std::string::npos)
            continue;
        std::string name = line.substr(tab + 1);
        if (!name.empty() && name[0] != '$' && name.find(':') == std::string::npos &&
            name.find("(Volume Label Entry)") == std::string::npos)
            out.insert(name);
    }
    return out;
}

std::set<std::string> Names(CFileRecordList& list)
{
    std::set<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i)->GetName())
            out.insert(list.GetAt(i)->GetName());
    return out;
}

CPartitionEntry Entry(ULONGLONG start, ULONGLONG sectors, WORD fs)
{
    CPartitionEntry e;
    e.m_startSector = start;
    e.m_sectorCount = sectors;
    e.m_fsCode = fs;
    return e;
}

std::vector<CPartitionEntry> DiskPartitions()
{
    return {Entry(kFatStart, kFatSectors, FS_FAT), Entry(kNtfsStart, kNtfsSectors, FS_NTFS)};
}

// Lets the first allowed opens of a host file through and fails the next one.
void AllowOpens(const std::string& hostPath, int allowed)
{
    ClearFaults();
    FaultSpec fault;
    fault.op = FaultOp::Open;
    fault.error = EIO;
    fault.skipCalls = allowed;
    InjectFaultForPath(hostPath, fault);
}

class DocPartitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (RunTool("command -v sfdisk >/dev/null && command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && "
                    "command -v mkntfs >/dev/null && command -v ntfscp >/dev/null && command -v fls >/dev/null") != 0)
            GTEST_SKIP() << "sfdisk, mkfs.fat, mtools, ntfs-3g tools or fls missing";
        disk = dir.File("disk.img");
        ntfs = dir.File("n.img");
        WriteHostFile(dir.File("layout.sfdisk"),
                      "label: dos\nstart=2048, size=8192, type=6\nstart=10240, size=16384, type=7\n");
        std::string cmds = "cd '" + dir.Path() + "' && truncate -s 14M disk.img && sfdisk -q disk.img < layout.sfdisk";
        cmds += " && echo hello > a.txt && echo other > b.txt";
        cmds += " && mkfs.fat -C -F 12 -n PARTF f.img 4096 >/dev/null && mmd -i f.img ::/fatsub";
        cmds += " && mcopy -i f.img a.txt ::/fatfile.txt && mcopy -i f.img a.txt ::/\"Long fat name.text\"";
        cmds += " && truncate -s 8M n.img && mkntfs -q -F -Q -p 10240 -L PARTN n.img >/dev/null 2>&1";
        cmds += " && ntfscp -q n.img a.txt ntfsfile.txt && ntfscp -q n.img b.txt \"Long ntfs name.text\"";
        cmds += " && dd if=f.img of=disk.img bs=512 seek=2048 conv=notrunc status=none";
        cmds += " && dd if=n.img of=disk.img bs=512 seek=10240 conv=notrunc status=none";
        ASSERT_EQ(RunTool(cmds), 0);
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.txt"),
                                                   "disk 0 image=" + disk + "\ndrive E type=3 image=" + ntfs +
                                                       " folder=" + dir.Path() + "\ndrive X type=3 folder=" + dir.Path());
        ASSERT_TRUE(doc.OnNewDocument());
    }
    void TearDown() override { ClearFaults(); }

    void PhysicalSource()
    {
        doc.m_partitionChosen = 0;
        doc.m_flowFinished = 0;
        doc.m_engine.SetSource(SOURCE_PHYSICAL, 0, "\\\\.\\PHYSICALDRIVE0");
    }

    TempDir dir;
    std::string disk, ntfs;
    std::unique_ptr<ScopedDriveTable> table;
    ScriptedPrompt prompt;
    CCorvessaDoc doc;
};
}

TEST_F(DocPartitionTest, WholeDriveAnswerListsEachPartitionAsItsOwnImage)
{
    struct Case {
        int index;
        ULONGLONG start;
        WORD fs;
        std::string own;
        const char* longName;
    };
    const Case cases[] = {
        {0, kFatStart, FS_FAT, dir.File("f.img"), "Long fat name.text"},
        {1, kNtfsStart, FS_NTFS, ntfs, "Long ntfs name.text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        PhysicalSource();
        ScriptedDialogs dialogs;
        dialogs.Expect({IDD_UNIX_LABEL_SCAN, IDOK, 0, -1, DiskPartitions()});
        dialogs.Expect({IDD_PARTITION_CHOICE, IDOK, 0, c.index});
        ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
        EXPECT_TRUE(dialogs.Done());
        CDiskVolume* v = doc.m_volume;
        EXPECT_EQ(v->m_baseSector, c.start);
        EXPECT_EQ(v->m_wholeDrive, 1u);
        ASSERT_EQ(v->m_fsCode, c.fs) << "the boot sector at the partition's start is recognised";
        if (c.fs == FS_FAT) {
            ASSERT_TRUE(v->LoadAllocationTables());
        }
        DWORD root = c.fs == FS_NTFS ? NTFS_ROOT_RECORD : (DWORD)v->m_rootLocation;
        CFileRecordList list;
        ASSERT_EQ(doc.FillFolderList(root, list), 1);
        std::set<std::string> names = Names(list);
        EXPECT_TRUE(names.count(c.longName));
        EXPECT_EQ(names, FlsRootNames(disk, c.start)) << "as fls lists the partition in the disk";
        EXPECT_EQ(names, FlsRootNames(c.own, 0)) << "as fls lists the partition's own image";
    }
}

TEST_F(DocPartitionTest, ExplicitNtfsChoiceOpensThreeTimes)
{
    prompt.AnswerAll(IDOK); // the refused open reports itself
    // Three opens: for the choice, for the lost-folder search, for good. With
    // the third refused the open fails and resets the source.
    for (int allowed : {3, 2}) {
        SCOPED_TRACE(allowed);
        PhysicalSource();
        ScriptedDialogs dialogs;
        dialogs.Expect({IDD_UNIX_LABEL_SCAN, IDOK, 0, -1, DiskPartitions()});
        dialogs.Expect({IDD_PARTITION_CHOICE, IDOK, 1, 1});
        dialogs.Expect({IDD_LOST_FOLDER_RANGE, IDOK});
        dialogs.Expect({IDD_LOST_FOLDER_SEARCH, IDOK});
        AllowOpens(disk, allowed);
        EXPECT_EQ(doc.OpenSourceWithPartitions(), allowed == 3 ? 1 : 0);
        ClearFaults();
        EXPECT_TRUE(dialogs.Done());
        EXPECT_EQ(doc.m_partitionChosen, 1u);
        EXPECT_EQ(doc.m_flowFinished, 0u);
        EXPECT_EQ(doc.IsSourceSet(), allowed == 3 ? TRUE : FALSE);
        EXPECT_EQ(doc.m_volume->m_baseSector, kNtfsStart);
        EXPECT_EQ(doc.m_volume->m_chosenIndex, 1);
        EXPECT_EQ(doc.m_volume->m_partition.m_fsCode, FS_NTFS);
        // Chosen explicitly, the partition is read as sectors; its layout is
        // the lost-folder search's to find.
        EXPECT_EQ(doc.m_volume->m_wholeDrive, 0u);
    }
}

TEST_F(DocPartitionTest, LogicalDriveOpensOnce)
{
    ScriptedDialogs dialogs; // none expected
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    AllowOpens(ntfs, 1);
    ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
    ClearFaults();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(doc.m_volume->m_partitionFixed, 1u);
    ASSERT_EQ(doc.m_volume->m_fsCode, FS_NTFS);
    CFileRecordList list;
    ASSERT_EQ(doc.FillFolderList(NTFS_ROOT_RECORD, list), 1);
    EXPECT_EQ(Names(list), FlsRootNames(ntfs, 0));
}
