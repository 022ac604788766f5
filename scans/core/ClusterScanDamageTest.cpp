// Every cluster scan core to its end over damaged copies of real images,
// with a fixed seed: lost FAT folder trees whose ".." entries loop back into
// the tree and whose subfolder entries point at their own folders, and MFT
// records of the NTFS fixture whose attribute lengths lie. No crash, no hang
// (a step bound far above what the images hold), lists in order, finds
// bounded by what the images can hold.
#include "scans/core/ClusterFileScan.h"
#include "scans/core/ClusterScan.h"
#include "scans/core/MailStoreClusterScan.h"

#include "scans/core/ClusterScanTestSupport.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "filetypes/FileTypeRegistry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using namespace scantest;

namespace {

const long kStepBound = 2000000;

void Patch(const std::string& image, ULONGLONG offset, const std::string& bytes)
{
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((std::streamoff)offset);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string Le(ULONGLONG value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += (char)((value >> (8 * i)) & 0xFF);
    return out;
}

void ExpectSorted(CCorvessaDoc& doc)
{
    for (const CLocationList* list :
         {&doc.m_visitedFolderClusters, &doc.m_knownFileClusters, &doc.m_scanClusters, &doc.m_claimedClusters}) {
        EXPECT_TRUE(IsAscending(*list));
        EXPECT_FALSE(list->IsWalking());
    }
}

// Every cluster scan over [first, last] after the folder scan; the folders walked.
ULONGLONG RunEveryScan(const TempDir& dir, const std::string& image, const char* fs, ULONGLONG first, ULONGLONG last)
{
    CImageDocument opened;
    EXPECT_TRUE(opened.Open(dir, image, fs));
    CCorvessaDoc& doc = opened.doc;
    if (!doc.m_volume)
        return 0;
    CFileTypeRegistry registry;
    doc.SetFileTypeRegistry(&registry);
    registry.RebuildTypeList(doc);
    EXPECT_NE(RunFolderScan(doc), -1);
    const ULONGLONG sectors = doc.m_volume->m_totalSectors;
    ULONGLONG walked = 0;
    {
        CScriptedClusterHost host;
        host.cancelAtPump = kStepBound;
        PrepareClusterScan(doc);
        CClusterScan scan(doc, host, first, last);
        int result = scan.Run();
        EXPECT_TRUE(result == IDOK || result == IDCANCEL);
        EXPECT_LT(host.pumps, kStepBound);
        EXPECT_LE(scan.Walked(), sectors);
        walked = scan.Walked();
        for (const std::string& line : host.lines)
            EXPECT_LE(line.size(), CClusterScan::kPathLimit);
        ExpectSorted(doc);
    }
    {
        CScriptedClusterHost host;
        host.cancelAtPump = kStepBound;
        doc.m_recoveryKind = 3;
        CMailStoreClusterScan scan(doc, host, first, last);
        scan.Run();
        doc.m_recoveryKind = 1;
        EXPECT_LT(host.pumps, kStepBound);
        ExpectSorted(doc);
    }
    {
        CScriptedClusterHost host;
        host.cancelAtPump = kStepBound;
        CClusterFileScan scan(doc, host, first, last);
        scan.Run();
        EXPECT_LT(host.pumps, kStepBound);
        ExpectSorted(doc);
    }
    EXPECT_LT((ULONGLONG)(doc.m_foundFolders.GetCount() + doc.m_foundMftFiles.GetCount()), sectors * 16);
    doc.SetFileTypeRegistry(nullptr);
    return walked;
}

TEST(ClusterScanDamage, FatTreesWithLoopingEntries)
{
    if (!HaveTools("mkfs.fat mcopy"))
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    TempDir dir;
    const std::string script =
        "set -e; export MTOOLS_SKIP_CHECK=1; cd '" + dir.Path() + "'; mkfs.fat -C -F 16 -s 1 fat.img 8192 >/dev/null; "
        "echo x > x.txt; : > e; for d in a b c; do mmd -i fat.img ::/$d ::/$d/in ::/$d/in/deep; "
        "for i in $(seq 1 20); do mcopy -i fat.img x.txt ::/$d/in/f$i.txt; done; done; "
        "mdeltree -i fat.img ::/a ::/b ::/c; for i in $(seq 1 8); do mcopy -i fat.img e ::/E$i.TXT; done";
    ASSERT_TRUE(WriteHostFile(dir.File("make.sh"), script));
    ASSERT_EQ(RunTool("bash '" + dir.File("make.sh") + "'"), 0);
    const std::string image = dir.File("fat.img");
    // The folder clusters of the lost trees, found on the clean image.
    std::vector<ULONGLONG> folders;
    ULONGLONG first = 0, last = 0, cleanWalked = 0;
    {
        CImageDocument clean;
        ASSERT_TRUE(clean.Open(dir, image, "FAT"));
        ASSERT_EQ(RunFolderScan(clean.doc), IDOK);
        CScriptedClusterHost host;
        first = clean.doc.m_volume->GetFirstClusterNumber();
        last = clean.doc.m_volume->GetLastClusterNumber();
        CClusterScan scan(clean.doc, host, first, last);
        ASSERT_EQ(scan.Run(), IDOK);
        cleanWalked = scan.Walked();
        for (int i = 0; i < clean.doc.m_scanClusters.GetCount(); ++i)
            folders.push_back(clean.doc.m_scanClusters.GetAt(i));
        CDiskVolume& v = *clean.doc.m_volume;
        std::mt19937 random(20261228);
        for (size_t i = 0; i < folders.size(); ++i) {
            const ULONGLONG at = v.ClusterToSector((DWORD)folders[i]) * v.m_sectorSize;
            const ULONGLONG other = folders[random() % folders.size()];
            // ".." pointing into the tree; the first entry after the dots a
            // folder pointing at its own cluster or at another of the tree.
            Patch(image, at + 32 + 26, Le(other, 2));
            Patch(image, at + 64 + 11, std::string(1, '\x10'));
            Patch(image, at + 64 + 26, Le(i % 2 ? folders[i] : other, 2));
        }
    }
    ASSERT_EQ(cleanWalked, 9u);
    ASSERT_EQ(folders.size(), 9u);
    EXPECT_LE(RunEveryScan(dir, image, "FAT", first, last), folders.size()) << "each folder walked once at most";
}

TEST(ClusterScanDamage, NtfsRecordsWithLyingAttributeLengths)
{
    TempDir dir;
    const std::string image = CopyFixture(dir, "ntfs-basic.img");
    if (image.empty())
        GTEST_SKIP() << "no shared fixtures";
    std::vector<ULONGLONG> places;
    ULONGLONG lastMftCluster = 0;
    {
        CImageDocument clean;
        ASSERT_TRUE(clean.Open(dir, image, "NTFS"));
        CDiskVolume& v = *clean.doc.m_volume;
        for (ULONGLONG n = 24; n < v.GetMftRecordCount(); ++n)
            if (LONGLONG s = v.GetMftRecordLocation(n); s > 0) {
                places.push_back((ULONGLONG)s * v.m_sectorSize);
                lastMftCluster = std::max<ULONGLONG>(lastMftCluster, v.SectorToCluster((ULONGLONG)s));
            }
    }
    ASSERT_GT(places.size(), 300u);
    std::mt19937 random(20261228);
    const ULONGLONG lies[] = {0, 1, 8, 0x17, 0x400, 0x401, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
    for (int i = 0; i < 120; ++i) {
        const ULONGLONG record = places[random() % places.size()];
        // The first attribute's length (offset 20 holds where it starts, 0x38
        // in these records), then a later attribute's value length.
        Patch(image, record + 0x38 + 4, Le(lies[random() % (sizeof lies / sizeof lies[0])], 4));
        Patch(image, record + 0x98 + 16, Le(lies[random() % (sizeof lies / sizeof lies[0])], 4));
    }
    RunEveryScan(dir, image, "NTFS", 0, lastMftCluster + 16);
}

} // namespace
