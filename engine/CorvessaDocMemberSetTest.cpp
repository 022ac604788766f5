// A member set from the document: two halves of one FAT image, cut inside
// its data, presented as physical drives 0 and 1 and opened as a spanned set.
#include "engine/CorvessaDoc.h"
#include "engine/ScriptedDialogsForTest.h"

#include "core/DiskVolume.h"
#include "core/MemberDisk.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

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

// Live root names fls gives, without the volume label.
std::set<std::string> FlsRootNames(const std::string& image)
{
    std::set<std::string> out;
    std::stringstream in(Capture("fls '" + image + "'"));
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos || line.find(" * ") != std::string::npos)
            continue;
        std::string name = line.substr(tab + 1);
        if (!name.empty() && name[0] != '$' && name.find("(Volume Label Entry)") == std::string::npos)
            out.insert(name);
    }
    return out;
}

TEST(DocMemberSet, SpannedHalvesOpenAsOneVolumeAndListLikeTheWholeImage)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v fls >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat, mtools or fls missing";
    TempDir dir;
    // 3,001 sectors in the first half: the cut falls inside the data area,
    // after the root folder, so files lie on both members.
    std::string cmds = "cd '" + dir.Path() + "' && mkfs.fat -C -F 16 -s 1 -n SPANNED whole.img 8192 >/dev/null";
    cmds += " && for i in 1 2 3 4 5 6; do head -c 700000 /dev/urandom > f$i.bin; done";
    cmds += " && mcopy -i whole.img f1.bin f2.bin f3.bin ::/ && mmd -i whole.img ::/late";
    cmds += " && mcopy -i whole.img f4.bin f5.bin f6.bin ::/late/";
    cmds += " && mcopy -i whole.img f6.bin \"::/Long name after the cut.bin\"";
    cmds += " && head -c " + std::to_string(3001 * 512) + " whole.img > a.img";
    cmds += " && tail -c +" + std::to_string(3001 * 512 + 1) + " whole.img > b.img";
    ASSERT_EQ(RunTool(cmds), 0);
    ScopedDriveTable table(dir.File("drives.txt"),
                           "disk 0 image=" + dir.File("a.img") + "\ndisk 1 image=" + dir.File("b.img") +
                               "\ndrive X type=3 folder=" + dir.Path());
    ScriptedPrompt prompt;
    CCorvessaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_engine.SetSource(SOURCE_PHYSICAL, 0, "\\\\.\\PHYSICALDRIVE0");
    CDiskVolume* v = doc.m_engine.GetVolume();
    ASSERT_NE(v, nullptr);
    // The engine makes the NT kinds on this platform.
    for (int type : {1, 2}) {
        CMemberDisk* disk = doc.m_engine.CreateMemberDisk(type);
        ASSERT_NE(disk, nullptr);
        EXPECT_EQ(disk->GetKind(), type == 1 ? (DWORD)MEMBER_NT_LOGICAL : (DWORD)MEMBER_NT_PHYSICAL);
        DeleteMemberDisk(disk);
    }
    EXPECT_EQ(doc.m_engine.CreateMemberDisk(3), nullptr);
    const char* names[] = {"\\\\.\\PHYSICALDRIVE0", "\\\\.\\PHYSICALDRIVE1"};
    ASSERT_TRUE(v->SetMemberNames(2, names, 3));

    // The set is taken as a whole: no partition dialog, no lost-folder search.
    ScriptedDialogs dialogs;
    ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
    EXPECT_TRUE(dialogs.Done());
    ASSERT_EQ(doc.m_volume, v);
    EXPECT_EQ(v->m_memberCount, 2);
    EXPECT_EQ(v->m_totalSectors, 16384u);
    ASSERT_EQ(v->m_fsCode, FS_FAT);
    ASSERT_TRUE(v->LoadAllocationTables());
    CFileRecordList root;
    ASSERT_EQ(doc.FillFolderList((DWORD)v->m_rootLocation, root), 1);
    std::set<std::string> got;
    for (int i = 0; i < root.GetCount(); ++i)
        if (root.GetAt(i)->GetName())
            got.insert(root.GetAt(i)->GetName());
    EXPECT_EQ(got, FlsRootNames(dir.File("whole.img")));
    EXPECT_TRUE(got.count("Long name after the cut.bin"));
    // The folder made last lies on the second member.
    const CFileRecord* late = nullptr;
    for (int i = 0; i < root.GetCount(); ++i)
        if (root.GetAt(i)->GetName() && std::string(root.GetAt(i)->GetName()) == "late")
            late = root.GetAt(i);
    ASSERT_NE(late, nullptr);
    DWORD cluster = GetRecordFirstCluster(late, v);
    EXPECT_GT(v->ClusterToSector(cluster), 3001u);
    CFileRecordList lateList;
    ASSERT_EQ(doc.FillFolderList(cluster, lateList), 1);
    std::set<std::string> lateNames;
    for (int i = 0; i < lateList.GetCount(); ++i)
        if (lateList.GetAt(i)->GetName())
            lateNames.insert(lateList.GetAt(i)->GetName());
    EXPECT_EQ(lateNames, (std::set<std::string>{"f4.bin", "f5.bin", "f6.bin"}));

    // A member read through the document gives that member's own sectors.
    {
        std::vector<BYTE> got(2 * 512), want(2 * 512);
        ASSERT_EQ(ReadCurrentMemberSectors(2, got.data(), 10, 2), 2);
        FILE* f = fopen(dir.File("b.img").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        fseek(f, 10 * 512, SEEK_SET);
        ASSERT_EQ(fread(want.data(), 1, want.size(), f), want.size());
        fclose(f);
        EXPECT_EQ(got, want);
        ASSERT_EQ(ReadCurrentMemberSectors(1, got.data(), 0, 1), 1);
        EXPECT_EQ(got[510], 0x55);
        EXPECT_EQ(got[511], 0xAA);
    }

    // Writes have no route to the members.
    std::vector<BYTE> sector(512, 0);
    EXPECT_EQ(v->WriteSectors(sector.data(), 0, 1), 0);
    EXPECT_EQ(v->m_status, VOLUME_NO_ROUTE);
    EXPECT_EQ(Capture("cat '" + dir.File("a.img") + "' '" + dir.File("b.img") + "' | cmp - '" +
                      dir.File("whole.img") + "' && echo same"),
              "same\n");
}

TEST(DocMemberSet, MemberReadsAnswerZeroWithoutMembers)
{
    std::vector<BYTE> sector(512);
    {
        CCorvessaDoc doc;
        // No volume yet.
        EXPECT_EQ(ReadCurrentMemberSectors(1, sector.data(), 0, 1), 0);
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_engine.SetSource(SOURCE_PHYSICAL, 0, "\\\\.\\PHYSICALDRIVE0");
        doc.m_volume = doc.m_engine.GetVolume();
        ASSERT_NE(doc.m_volume, nullptr);
        // A volume without member disks.
        EXPECT_EQ(ReadCurrentMemberSectors(1, sector.data(), 0, 1), 0);
    }
    // No document.
    EXPECT_EQ(GetDocument(), nullptr);
    EXPECT_EQ(ReadCurrentMemberSectors(1, sector.data(), 0, 1), 0);
}

} // namespace
