// The mail store and lost-file cluster scans: formail-made stores written
// into a FAT image, deleted and their entries reused, found by the cluster
// scan (AL-Mail stores added but neither counted nor listed, the bar of a
// range starting above 0 at its share); stores copied by ntfscp into an NTFS
// image giving one find per 128-sector window; pictures outside any folder
// landing in their type's list and its folder; the lost-file sector scan
// examining a file record once and showing each cluster once.
#include "scans/core/ClusterFileScan.h"
#include "scans/core/MailStoreClusterScan.h"

#include "scans/core/ClusterScanTestSupport.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "filetypes/FileTypeRegistry.h"
#include "mail/stores/MailStoreTestsService.h"

#include <gtest/gtest.h>

#include <set>

using namespace scantest;

namespace {

const char kStores[] =
    "for i in $(seq 1 12); do printf 'From: -\\nSubject: n%d\\n\\nbody %d of the store, more text to fill lines\\n' "
    "$i $i | formail -ds; done > ns.mbx; "
    "for i in $(seq 1 12); do printf 'From: ???@???\\nSubject: e%d\\n\\nbody %d of the store, more text to fill lines\\n' "
    "$i $i | formail -ds; done > eu.mbx; ";

// Runs the script with bash inside the temporary directory, which is why the scripts use bare file
// names. Because of set -e a failing command ends the script with a non-zero status, and the test
// sees false instead of going on with a half-made image. MTOOLS_SKIP_CHECK keeps mtools from
// refusing an image over its geometry.
bool MakeImages(const TempDir& dir, const std::string& script)
{
    std::string text = "set -e; export LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1; cd '" + dir.Path() + "'; " + script;
    return WriteHostFile(dir.File("make.sh"), text) && RunTool("bash '" + dir.File("make.sh") + "'") == 0;
}

// A document over an image, with the real recognisers, after the folder scan.
class Opened {
public:
    // The order matters: the image is opened first, then the mail tests are registered, and only
    // then is the type list rebuilt for the document. Passing false for folderScan leaves the
    // folder walk out, so the document starts without what that walk would have noted.
    bool Open(const TempDir& dir, const std::string& image, const char* fs, bool folderScan = true)
    {
        if (!opened.Open(dir, image, fs))
            return false;
        // The mail readers' tests behind the e-mail types.
        RegisterMailStoreTests();
        opened.doc.SetFileTypeRegistry(&registry);
        registry.RebuildTypeList(opened.doc);
        return !folderScan || RunFolderScan(opened.doc) == IDOK;
    }
    // The document holds a pointer to the registry, so it is detached here, before either member
    // is destroyed.
    ~Opened() { opened.doc.SetFileTypeRegistry(nullptr); }
    CCorvessaDoc& Doc() { return opened.doc; }
    // Declared before the document and so destroyed after it.
    CFileTypeRegistry registry;
    CImageDocument opened;
};

// Builds one FAT16 image per test. A missing tool skips the test from SetUp, so its body does not
// run either.
class MailStoreScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTools("mkfs.fat mcopy formail sha1sum"))
            GTEST_SKIP() << "mkfs.fat, mtools or formail missing";
        // Two stores and an AL-Mail message deleted with mdel; empty files
        // then take their entries, so no folder entry points to them.
        ASSERT_TRUE(MakeImages(dir, std::string(kStores) +
                                 "printf 'X-ALMail-Status: 0\\r\\nSubject: al\\r\\n\\r\\nbody\\r\\n' > al.alm; "
                                 "mkfs.fat -C -F 16 fat.img 16384 >/dev/null; mmd -i fat.img ::/mail; "
                                 "mcopy -i fat.img ns.mbx ::/mail/ns.mbx; mcopy -i fat.img eu.mbx ::/mail/eu.mbx; "
                                 "mcopy -i fat.img al.alm ::/mail/al.alm; mdel -i fat.img ::/mail/ns.mbx "
                                 "::/mail/eu.mbx ::/mail/al.alm; : > e; for i in 1 2 3 4 5 6; do "
                                 "mcopy -i fat.img e ::/mail/E$i.TXT; done"));
    }
    TempDir dir;
};

TEST_F(MailStoreScan, DeletedStoresAreFoundAndAlMailIsNeitherCountedNorListed)
{
    const std::string image = dir.File("fat.img");
    // The hash is taken before the document opens the image and compared at the end, which shows
    // that the scan wrote nothing to it.
    const std::string sha1 = Sha1Of(image);
    Opened o;
    ASSERT_TRUE(o.Open(dir, image, "FAT"));
    CCorvessaDoc& doc = o.Doc();
    doc.m_recoveryKind = 3;
    CScriptedClusterHost host;
    CMailStoreClusterScan scan(doc, host, doc.m_volume->GetFirstClusterNumber(), doc.m_volume->GetLastClusterNumber());
    ASSERT_EQ(scan.Run(), IDOK);
    // Three stores were deleted but two are expected here: the AL-Mail message gets 2 from
    // Recognise, which returns before the counter and the list line. The store lists checked below
    // still hold all three.
    EXPECT_EQ(scan.Finds(), 2u);
    EXPECT_EQ(host.counters.first, 2u);
    ASSERT_EQ(host.lines.size(), 2u);
    EXPECT_EQ(doc.m_netscapeStores.GetCount(), 1);
    EXPECT_EQ(doc.m_eudoraStores.GetCount(), 1);
    EXPECT_EQ(doc.m_alMailStores.GetCount(), 1) << "added to the document";
    for (const std::string& line : host.lines)
        EXPECT_EQ(line.find(".alm"), std::string::npos) << line;
    EXPECT_TRUE(host.readFailures.empty());
    EXPECT_EQ(Sha1Of(image), sha1);
}

TEST_F(MailStoreScan, TheBarOfARangeAboveZeroStartsAtItsShare)
{
    Opened o;
    ASSERT_TRUE(o.Open(dir, dir.File("fat.img"), "FAT"));
    CCorvessaDoc& doc = o.Doc();
    doc.m_recoveryKind = 3;
    const ULONGLONG last = doc.m_volume->GetLastClusterNumber();
    CScriptedClusterHost host;
    CMailStoreClusterScan scan(doc, host, last / 2, last);
    ASSERT_EQ(scan.Run(), IDOK);
    ASSERT_FALSE(host.steps.empty());
    // The expected share uses the same whole-number division as the bar. With a last cluster of
    // 8001 the range starts at 4000, and 400000 / 8001 gives 49, not 50.
    EXPECT_EQ(host.steps[0].percent, (int)(last / 2 * 100 / last));
    EXPECT_EQ(host.steps.back().percent, 100);
    // A last cluster of 0 divides by nothing: the bar is left alone.
    CScriptedClusterHost zero;
    CMailStoreClusterScan none(doc, zero, 0, 0);
    none.Run();
    for (const CClusterScanStep& step : zero.steps)
        EXPECT_EQ(step.percent, -1);
}

TEST(MailStoreSectorScan, StoresInOneWindowGiveOneFind)
{
    if (!HaveTools("mkntfs ntfscp formail istat"))
        GTEST_SKIP() << "ntfs-3g, formail or sleuthkit missing";
    TempDir dir;
    // Two stores in neighbouring clusters, a filler of 96 KiB, a third store.
    ASSERT_TRUE(MakeImages(dir, std::string(kStores) +
                             "dd if=/dev/zero of=n.img bs=1M count=16 2>/dev/null; "
                             "mkntfs -F -Q -q -s 512 -c 4096 n.img >/dev/null 2>&1; head -c 98304 /dev/urandom > fill; "
                             "ntfscp -q n.img ns.mbx a.mbx; ntfscp -q n.img eu.mbx b.mbx; ntfscp -q n.img fill fill; "
                             "ntfscp -q n.img ns.mbx c.mbx; for f in a b c; do n=$(fls n.img | awk -v f=$f.mbx "
                             "'$3==f{print $2}' | cut -d- -f1); istat n.img $n | tail -1 | awk '{print $1}'; done > at.txt"));
    // A set, so that stores lying in the same window count once; its size is the number of finds
    // the scan should report.
    std::set<ULONGLONG> windows;
    std::stringstream in(ReadHostFile(dir.File("at.txt")));
    ULONGLONG cluster = 0;
    int stores = 0;
    while (in >> cluster) {
        // With 512-byte sectors and 4096-byte clusters there are 8 sectors to a cluster, so a
        // window of 128 sectors spans 16 clusters. Cluster 40 starts at sector 320, which lies in
        // window 2. The filler of 98304 bytes takes 24 clusters, more than a whole window, which
        // is meant to push the third store into a later one.
        windows.insert(cluster * 8 / CClusterScan::kWindowSectors);
        ++stores;
    }
    ASSERT_EQ(stores, 3);
    // Where ntfscp places the files is up to the NTFS driver, so the layout is checked before the
    // scan result is judged by it.
    ASSERT_EQ(windows.size(), 2u) << "a and b share a window, c lies in a later one";
    Opened o;
    // No folder scan here: the three stores are live files, and the sector scan is to find them by
    // content alone.
    ASSERT_TRUE(o.Open(dir, dir.File("n.img"), "NTFS", false));
    CCorvessaDoc& doc = o.Doc();
    doc.m_recoveryKind = 3;
    CScriptedClusterHost host;
    CMailStoreClusterScan scan(doc, host, 0, doc.m_volume->GetLastClusterNumber());
    ASSERT_EQ(scan.Run(), IDOK);
    EXPECT_EQ(scan.Finds(), windows.size());
    EXPECT_EQ(host.lines.size(), windows.size());
    // Sectors are examined one by one, but the shown position must rise strictly, so the eight
    // sectors of a cluster may not each add a step.
    for (size_t i = 1; i < host.steps.size(); ++i)
        ASSERT_GT(host.steps[i].shown, host.steps[i - 1].shown) << "one display per cluster";
    EXPECT_EQ(doc.m_tarHeaderSectors.GetCount(), 0);
}

TEST(ClusterFileScan, PicturesOutsideAnyFolderLandInTheirTypeFolders)
{
    if (!HaveTools("mkfs.fat mcopy convert"))
        GTEST_SKIP() << "mkfs.fat, mtools or ImageMagick missing";
    TempDir dir;
    // Both pictures are deleted, then empty files are copied in to take over their directory
    // entries, so the pictures can be reached only through their clusters.
    ASSERT_TRUE(MakeImages(dir, "convert -size 200x150 plasma:fractal p.jpg; convert -size 120x80 gradient:red-blue q.png; "
                         "mkfs.fat -C -F 16 fat.img 16384 >/dev/null; mcopy -i fat.img p.jpg ::/P.JPG; "
                         "mcopy -i fat.img q.png ::/Q.PNG; mdel -i fat.img ::/P.JPG ::/Q.PNG; : > e; "
                         "for i in 1 2 3; do mcopy -i fat.img e ::/E$i.TXT; done"));
    Opened o;
    ASSERT_TRUE(o.Open(dir, dir.File("fat.img"), "FAT"));
    CCorvessaDoc& doc = o.Doc();
    PrepareClusterScan(doc);
    CScriptedClusterHost host;
    CClusterFileScan scan(doc, host, doc.m_volume->GetFirstClusterNumber(), doc.m_volume->GetLastClusterNumber());
    ASSERT_EQ(scan.Run(), IDOK);
    // The type folders are built from what the scan collected, so this call has to come after Run
    // and before the names are read.
    doc.AddFileTypeFolders();
    std::set<std::string> folders;
    for (int i = 0; i < doc.m_fileTypeFolders.GetCount(); ++i)
        folders.insert(doc.m_fileTypeFolders.GetAt(i)->GetName());
    EXPECT_TRUE(folders.count(".JPG")) << "the type folder shows the picture";
    EXPECT_TRUE(folders.count(".PNG"));
    EXPECT_EQ(host.counters.first, 0u) << "the count stays 0";
    EXPECT_TRUE(host.lines.empty());
}

TEST(ClusterFileScan, NtfsSectorScanExaminesARecordOnceAndShowsEachClusterOnce)
{
    TempDir dir;
    const std::string image = CopyFixture(dir, "ntfs-basic.img");
    if (image.empty() || !HaveTools("fls ils"))
        GTEST_SKIP() << "no shared fixtures or fls";
    Opened o;
    ASSERT_TRUE(o.Open(dir, image, "NTFS", false));
    CCorvessaDoc& doc = o.Doc();
    doc.m_addFilesFromClusters = 0;
    CScriptedClusterHost host;
    // The first 2,000 clusters (the MFT lies in them).
    CClusterFileScan scan(doc, host, 0, 2000);
    ASSERT_EQ(scan.Run(), IDOK);
    EXPECT_EQ(scan.Examined(), 2001u * 8);
    // A multiset keeps repeated names; a plain set would hide a record that was listed twice.
    std::multiset<std::string> names;
    for (int i = 0; i < doc.m_foundMftFiles.GetCount(); ++i)
        names.insert(doc.m_foundMftFiles.GetAt(i)->GetName());
    ASSERT_FALSE(names.empty());
    for (const std::string& n : names)
        EXPECT_EQ(names.count(n), 1u) << n << " listed twice";
    ASSERT_EQ(host.steps.size(), 2001u) << "the position moves once per 8 sectors";
    EXPECT_EQ(host.steps[1].shown, 1u);
}

} // namespace
