// Every walk core to its end over damaged copies of real images, with a
// fixed seed: MFT records of the NTFS fixture, directory clusters of an
// mtools-made FAT image and inode table blocks of a mke2fs-made ext2 image
// overwritten with random bytes. No crash, no hang (a step bound far above
// what the images hold), lists in order, finds bounded by what the images
// can hold.
#include "scans/core/FolderTreeWalk.h"
#include "scans/core/LostInodeScan.h"
#include "scans/core/MftRecordScan.h"
#include "scans/core/ScanCoreTestSupport.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "filetypes/FileTypeRegistry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>

using namespace scantest;

namespace {

const long kStepBound = 2000000;

void Overwrite(const std::string& image, ULONGLONG offset, size_t bytes, std::mt19937& random)
{
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    std::string junk(bytes, '\0');
    for (char& c : junk)
        c = (char)(random() & 0xFF);
    f.seekp((std::streamoff)offset);
    f.write(junk.data(), (std::streamsize)junk.size());
}

void ExpectSorted(CCorvessaDoc& doc)
{
    for (const CLocationList* list : {&doc.m_visitedFolderClusters, &doc.m_knownFileClusters,
                                      &doc.m_deletedFolderClusters, &doc.m_deletedFileClusters,
                                      &doc.m_knownFileRecords, &doc.m_claimedClusters})
        EXPECT_TRUE(IsAscending(*list));
}

// All cores on the image, in the flows' order; the finds they made.
int RunEveryCore(const TempDir& dir, const std::string& image, const char* fs)
{
    CImageDocument opened;
    EXPECT_TRUE(opened.Open(dir, image, fs));
    CCorvessaDoc& doc = opened.doc;
    if (!doc.m_volume)
        return 0;
    CFileTypeRegistry registry;
    doc.SetFileTypeRegistry(&registry);
    registry.RebuildTypeList(doc);
    const ULONGLONG sectors = doc.m_volume->m_totalSectors;
    for (FolderWalkKind kind : {FolderWalkKind::Scan, FolderWalkKind::Walk}) {
        CScriptedScanHost host;
        host.cancelAtPump = kStepBound;
        CFolderTreeWalk walk(doc, host, kind);
        int result = walk.Run("E:\\");
        EXPECT_TRUE(result == IDOK || result == IDCANCEL);
        EXPECT_LT(host.pumps, kStepBound);
        ExpectSorted(doc);
    }
    if (doc.m_volume->m_fsCode == FS_NTFS) {
        for (RecordScanKind kind : {RecordScanKind::LostRecords, RecordScanKind::MailStores, RecordScanKind::IndexDat}) {
            CScriptedScanHost host;
            host.cancelAtPump = kStepBound;
            CMftRecordScan scan(doc, host, kind);
            scan.Run();
            EXPECT_LT(host.pumps, kStepBound);
            EXPECT_LE(scan.RecordsRead(), doc.m_volume->GetMftRecordCount());
            ExpectSorted(doc);
        }
    } else if (ChooseInodeWorker(doc) != InodeWorker::None) {
        CScriptedScanHost host;
        host.cancelAtPump = kStepBound;
        CLostInodeScan scan(doc, host);
        scan.Run();
        EXPECT_LT(host.pumps, kStepBound);
        ExpectSorted(doc);
    }
    const int finds = doc.m_deletedFiles.GetCount() + doc.m_deletedFolders.GetCount();
    EXPECT_LT((ULONGLONG)finds, sectors * 16) << "no more finds than entries the volume can hold";
    doc.SetFileTypeRegistry(nullptr);
    return finds;
}

TEST(WalkDamage, NtfsWithRandomMftRecordsOverwritten)
{
    TempDir dir;
    const std::string image = CopyFixture(dir, "ntfs-basic.img");
    if (image.empty())
        GTEST_SKIP() << "no shared fixtures";
    std::vector<ULONGLONG> places;
    {
        CImageDocument clean;
        ASSERT_TRUE(clean.Open(dir, image, "NTFS"));
        CDiskVolume& v = *clean.doc.m_volume;
        for (ULONGLONG n = 0; n < v.GetMftRecordCount(); ++n)
            if (LONGLONG s = v.GetMftRecordLocation(n); s > 0)
                places.push_back((ULONGLONG)s * v.m_sectorSize);
    }
    ASSERT_GT(places.size(), 300u);
    std::mt19937 random(20261228);
    // Record 0 and the root's record (5) kept, so that the volume still opens.
    for (int i = 0; i < 60; ++i) {
        size_t n = 16 + random() % (places.size() - 16);
        Overwrite(image, places[n] + (random() % 2) * 512, 512, random);
    }
    EXPECT_GT(RunEveryCore(dir, image, "NTFS"), 0);
}

TEST(WalkDamage, FatWithDirectoryClustersOverwritten)
{
    if (!HaveTools("mkfs.fat mcopy"))
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    TempDir dir;
    const std::string script =
        "set -e; export MTOOLS_SKIP_CHECK=1; cd '" + dir.Path() + "'; mkfs.fat -C -F 16 -s 1 fat.img 8192 >/dev/null; "
        "echo x > x.txt; for d in a b c d e; do mmd -i fat.img ::/$d ::/$d/in; "
        "for i in $(seq 1 40); do mcopy -i fat.img x.txt ::/$d/in/f$i.txt; done; done; mdeltree -i fat.img ::/c";
    ASSERT_TRUE(WriteHostFile(dir.File("make.sh"), script));
    ASSERT_EQ(RunTool("bash '" + dir.File("make.sh") + "'"), 0);
    const std::string image = dir.File("fat.img");
    std::vector<ULONGLONG> folders;
    {
        CImageDocument clean;
        ASSERT_TRUE(clean.Open(dir, image, "FAT"));
        CScriptedScanHost host;
        CFolderTreeWalk walk(clean.doc, host, FolderWalkKind::Scan);
        ASSERT_EQ(walk.Run("E:\\"), IDOK);
        CDiskVolume& v = *clean.doc.m_volume;
        for (int i = 0; i < clean.doc.m_visitedFolderClusters.GetCount(); ++i)
            folders.push_back(v.ClusterToSector((DWORD)clean.doc.m_visitedFolderClusters.GetAt(i)) * v.m_sectorSize);
    }
    ASSERT_GE(folders.size(), 8u);
    std::mt19937 random(20261228);
    for (size_t i = 0; i < folders.size(); i += 2)
        Overwrite(image, folders[i] + 64, 448, random);
    RunEveryCore(dir, image, "FAT");
}

TEST(WalkDamage, Ext2WithInodeTableBlocksOverwritten)
{
    if (!HaveTools("mke2fs debugfs"))
        GTEST_SKIP() << "e2fsprogs missing";
    TempDir dir;
    const std::string script =
        "set -e; cd '" + dir.Path() + "'; mkdir -p src; for d in a b c; do mkdir -p src/$d; "
        "for i in $(seq 1 30); do echo $d$i > src/$d/f$i.txt; done; done; "
        "mke2fs -q -t ext2 -O ^resize_inode -b 1024 -d src e2.img 4096; "
        "for i in $(seq 1 10); do debugfs -w -R \"rm /b/f$i.txt\" e2.img 2>/dev/null; done; "
        "debugfs -R stats e2.img 2>/dev/null > stats.txt";
    ASSERT_TRUE(WriteHostFile(dir.File("make.sh"), script));
    ASSERT_EQ(RunTool("bash '" + dir.File("make.sh") + "' >/dev/null 2>&1"), 0);
    const std::string image = dir.File("e2.img");
    // "inode table at 5" per group, "Inode blocks per group: 256".
    std::vector<std::pair<ULONGLONG, ULONGLONG>> tables;
    const std::string stats = ReadHostFile(dir.File("stats.txt"));
    std::smatch per;
    ASSERT_TRUE(std::regex_search(stats, per, std::regex("Inode blocks per group: *([0-9]+)")));
    const ULONGLONG blocks = std::stoull(per[1]);
    std::regex at("inode table at ([0-9]+)");
    for (auto it = std::sregex_iterator(stats.begin(), stats.end(), at); it != std::sregex_iterator(); ++it)
        tables.push_back({std::stoull((*it)[1]), std::stoull((*it)[1]) + blocks - 1});
    ASSERT_FALSE(tables.empty());
    std::mt19937 random(20261228);
    for (int i = 0; i < 12; ++i) {
        const auto& t = tables[random() % tables.size()];
        ULONGLONG block = t.first + random() % (t.second - t.first + 1);
        if (block == t.first)
            ++block; // the root's inode kept, so that the volume still lists
        Overwrite(image, block * 1024, 1024, random);
    }
    RunEveryCore(dir, image, "EXT2");
}

} // namespace
