// The cluster scan on volumes other than FAT: the file-record scan of the
// NTFS fixture against fls (deleted non-directory records found, directory
// records skipped, one display per cluster), a skip range before anything is
// read, the inode scan on ext2 and UFS images made by mke2fs and makefs, and
// the raw signature scan of an image no file system claims against
// PhotoRec's scripted run, down to a range of one sector; ext2, whose code
// lies outside the UNIX family's, through the signature scan.
#include "scans/core/ClusterScan.h"

#include "scans/core/ClusterScanTestSupport.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "filetypes/FileTypeRegistry.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace scantest;

namespace {

// Prepares the document before each scan and names the kind to run, instead of leaving the choice
// to the volume's file system.
int RunScan(CCorvessaDoc& doc, CScriptedClusterHost& host, ULONGLONG first, ULONGLONG last,
            ClusterScanKind kind)
{
    PrepareClusterScan(doc);
    CClusterScan scan(doc, host, first, last);
    return scan.Run(kind);
}

// Run ahead of some scans so that the document already knows the files a folder walk reaches; its
// host is thrown away, as only the document matters.
int RunFolderWalk(CCorvessaDoc& doc)
{
    CScriptedClusterHost host;
    CFolderTreeWalk walk(doc, host, FolderWalkKind::Walk);
    return walk.Run("E:\\");
}

class RecordScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        image = CopyFixture(dir, "ntfs-basic.img");
        if (image.empty() || !HaveTools("fls ils sha1sum"))
            GTEST_SKIP() << "no shared fixtures or fls";
        ASSERT_TRUE(opened.Open(dir, image, "NTFS"));
        // The walk comes first, so that the scan has the document's known files to pass over.
        ASSERT_EQ(RunFolderWalk(opened.doc), IDOK);
        // Switches off the signature test, which leaves file records as the only source of finds.
        opened.doc.m_addFilesFromClusters = 0;
    }
    TempDir dir;
    std::string image;
    CImageDocument opened;
};

TEST_F(RecordScan, FindsTheDeletedFileRecordsFlsShowsAndSkipsFolders)
{
    CCorvessaDoc& doc = opened.doc;
    CDiskVolume& v = *doc.m_volume;
    // The remark on eight sectors per display further down depends on this cluster size.
    ASSERT_EQ(v.m_sectorsPerCluster, 8);
    const std::string sha1 = Sha1Of(image);
    FlsDeleted expected = ReadFlsDeleted(image, true);
    NameSet files;
    // These labels come from fls and not from a name in a record, so the scan cannot be expected
    // to report them.
    for (const std::string& f : expected.files)
        if (f.rfind("OrphanFile-", 0) != 0)
            files.insert(f);
    // Keeps the comparison from passing just because both sets are empty.
    ASSERT_GT(files.size(), 50u);
    CScriptedClusterHost host;
    ASSERT_EQ(RunScan(doc, host, v.GetFirstClusterNumber(), v.GetLastClusterNumber(), ClusterScanKind::Records), IDOK);
    NameSet ours = RecordNames(doc.m_foundMftFiles, true);
    EXPECT_EQ(ours, files) << Diff(ours, files);
    for (const std::string& folder : expected.folders)
        for (const std::string& found : ours)
            EXPECT_NE(found.substr(0, found.find('|')), folder) << "a directory's record is never examined";
    // One list line is written per new record, so the lines and the expected files agree in
    // number.
    ASSERT_EQ(host.lines.size(), files.size());
    EXPECT_NE(host.lines[0].find(" => "), std::string::npos);
    // The second counter holds the finds; the first one also counts the sectors of known files
    // passed over.
    EXPECT_EQ(host.counters.second, files.size());
    // One display per cluster: 8 sectors each, the position a cluster number.
    for (size_t i = 1; i < host.steps.size(); ++i)
        ASSERT_GT(host.steps[i].shown, host.steps[i - 1].shown);
    // Cluster numbers run from 0 to the last one, which gives the upper limit for one step per
    // cluster.
    EXPECT_LE(host.steps.size(), (size_t)v.GetLastClusterNumber() + 1);
    EXPECT_EQ(doc.m_tarHeaderSectors.GetCount(), 0);
    // The scan left the image unchanged, byte for byte.
    EXPECT_EQ(Sha1Of(image), sha1);
}

TEST_F(RecordScan, ASkipRangeOverTheFirstClustersMovesPastItBeforeAnyRead)
{
    CCorvessaDoc& doc = opened.doc;
    // Covers clusters 0 to 99, so of the range 0 to 120 only 100 to 120 remain, and these are the
    // first and last steps checked below.
    doc.m_skipRanges = {{0, 99}};
    CScriptedClusterHost host;
    ASSERT_EQ(RunScan(doc, host, 0, 120, ClusterScanKind::Records), IDOK);
    ASSERT_FALSE(host.steps.empty());
    EXPECT_EQ(host.steps[0].shown, 100u);
    EXPECT_EQ(host.steps.back().shown, 120u);
    // Cancel before the first step is passed on ends after that step.
    CScriptedClusterHost stop;
    // Set before the run starts. The scan tests it after showing a step, hence exactly one step
    // and not none.
    stop.cancelled = true;
    EXPECT_EQ(RunScan(doc, stop, 100, 120, ClusterScanKind::Records), IDCANCEL);
    EXPECT_EQ(stop.steps.size(), 1u);
}

// The first block of a file as debugfs shows it, in sectors.
ULONGLONG FirstSectorOf(const std::string& listing, int blockSize)
{
    // Takes the first number of the listing; an empty listing gives block 0.
    std::stringstream in(listing);
    ULONGLONG block = 0;
    in >> block;
    // Block 33 of 1024 bytes starts at sector 66.
    return block * (ULONGLONG)blockSize / 512;
}

class InodeScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTools("mke2fs debugfs makefs convert"))
            GTEST_SKIP() << "e2fsprogs, makefs or ImageMagick missing";
        RegisterUnixVolumes();
        // Makes two pictures, live.jpg and gone.png, in a folder from which each test builds its
        // own image.
        std::string script = "set -e; cd '" + dir.Path() +
                             "'; mkdir tree; convert -size 120x90 plasma:fractal tree/live.jpg; "
                             "convert -size 150x150 gradient:red-blue tree/gone.png; ";
        ASSERT_TRUE(WriteHostFile(dir.File("make.sh"), script) && RunTool("bash '" + dir.File("make.sh") + "'") == 0);
    }
    // Sectors of the found pictures by type name.
    std::multimap<std::string, ULONGLONG> Found(CCorvessaDoc& doc, CFileTypeRegistry& registry)
    {
        // A multimap, so that several finds of one type are all kept and can be counted.
        std::multimap<std::string, ULONGLONG> out;
        // Goes through every registered type and skips those without a list. The stored location
        // is a cluster number and is turned into a sector, so that it can be compared with what
        // the tools report.
        for (int t = 0; t < registry.GetTypeCount(); ++t)
            for (int i = 0; registry.GetFoundList(t) && i < registry.GetFoundList(t)->GetCount(); ++i)
                out.emplace(registry.GetTypeName(doc, t),
                            doc.m_volume->ClusterToSector((DWORD)registry.GetFoundList(t)->GetAt(i)->m_location));
        return out;
    }
    TempDir dir;
};

TEST_F(InodeScan, Ext2TakesTheSignatureScanAndFindsTheRemovedPictureAtItsBlock)
{
    // ext2 has a code of its own outside the UNIX family's three: its
    // cluster scan is the signature scan over the volume's sectors, each
    // find named by the block it starts.
    std::string script = "set -e; cd '" + dir.Path() +
                         "'; mke2fs -q -t ext2 -b 1024 -d tree e2.img 4096; "
                         "debugfs -R 'blocks /gone.png' e2.img > gone.txt 2>/dev/null; "
                         "debugfs -R 'blocks /live.jpg' e2.img > live.txt 2>/dev/null; "
                         "debugfs -w -R 'rm /gone.png' e2.img 2>/dev/null";
    // The script notes the blocks of both files before it removes gone.png, while that name can
    // still be looked up.
    ASSERT_TRUE(WriteHostFile(dir.File("e2.sh"), script) && RunTool("bash '" + dir.File("e2.sh") + "'") == 0);
    CImageDocument opened;
    ASSERT_TRUE(opened.Open(dir, dir.File("e2.img"), "EXT2"));
    CCorvessaDoc& doc = opened.doc;
    CFileTypeRegistry registry;
    // The document needs the registry and a rebuilt type list before the scan, since the finds are
    // read back from the registry's lists.
    doc.SetFileTypeRegistry(&registry);
    registry.RebuildTypeList(doc);
    ASSERT_EQ(RunFolderWalk(doc), IDOK);
    const CDiskVolume& v = *doc.m_volume;
    ASSERT_EQ(ChooseClusterScan(v.m_fsCode), ClusterScanKind::Signatures);
    CScriptedClusterHost host;
    PrepareClusterScan(doc);
    // Given in sectors from 0 to the last one, as the signature scan expects, not in clusters.
    CClusterScan scan(doc, host, 0, v.GetTotalSectors() - 1);
    // Run without a kind, so the scan makes the choice that was checked above.
    EXPECT_EQ(scan.Run(), IDOK);
    auto found = Found(doc, registry);
    ASSERT_EQ(found.count(".PNG"), 1u);
    // The tool counts blocks from the start of the volume, so the sector is made absolute before
    // the two are compared.
    EXPECT_EQ(found.find(".PNG")->second, v.ToAbsoluteSector(FirstSectorOf(ReadHostFile(dir.File("gone.txt")), 1024)));
    ASSERT_EQ(found.count(".JPG"), 1u);
    EXPECT_EQ(found.find(".JPG")->second, v.ToAbsoluteSector(FirstSectorOf(ReadHostFile(dir.File("live.txt")), 1024)));
    // The registry is declared after the document and destroyed before it, so the document has to
    // let go of it first.
    doc.SetFileTypeRegistry(nullptr);
}

TEST_F(InodeScan, UfsFindsPicturesWhereIstatPutsThem)
{
    if (!HaveTools("istat fls"))
        GTEST_SKIP() << "sleuthkit missing";
    // Unlike in the ext2 test, gone.png stays in the image. The script looks up its inode with
    // fls, takes the first direct block from istat and the fragment size from fsstat.
    std::string script = "set -e; cd '" + dir.Path() +
                         "'; makefs -t ffs -B little -o version=1 -s 4m u.img tree >/dev/null; "
                         "n=$(fls -f ufs1 u.img | awk '/gone.png/{print $2}' | tr -d ':'); "
                         "istat -f ufs1 u.img $n | awk '/^Direct Blocks/{getline; print $1}' > gone.txt; "
                         "fsstat -f ufs1 u.img | awk '/^Fragment Size/{print $3}' > frag.txt";
    ASSERT_TRUE(WriteHostFile(dir.File("u.sh"), script) && RunTool("bash '" + dir.File("u.sh") + "'") == 0);
    const std::string gone = ReadHostFile(dir.File("gone.txt"));
    const std::string frag = ReadHostFile(dir.File("frag.txt"));
    // If a tool's output was not understood the files are empty, and the test stops here before it
    // converts them to numbers.
    ASSERT_FALSE(gone.empty() || frag.empty());
    CImageDocument opened;
    ASSERT_TRUE(opened.Open(dir, dir.File("u.img"), "UFS"));
    CCorvessaDoc& doc = opened.doc;
    CFileTypeRegistry registry;
    doc.SetFileTypeRegistry(&registry);
    registry.RebuildTypeList(doc);
    CScriptedClusterHost host;
    const CDiskVolume& v = *doc.m_volume;
    // No folder walk comes before this scan, so the document has not learned of either picture
    // when it starts.
    EXPECT_EQ(RunScan(doc, host, v.GetFirstClusterNumber(), v.GetLastClusterNumber(), ClusterScanKind::Inodes), IDOK);
    auto found = Found(doc, registry);
    ASSERT_EQ(found.count(".PNG"), 1u);
    // The addresses istat prints count fragments, so the fragment size is the unit: address 100
    // with 1024 bytes is sector 200.
    EXPECT_EQ(found.find(".PNG")->second, v.ToAbsoluteSector(FirstSectorOf(gone, std::stoi(frag))));
    EXPECT_EQ(found.count(".JPG"), 1u);
    doc.SetFileTypeRegistry(nullptr);
}

// PhotoRec's per-type counts of its scripted run over the image.
std::map<std::string, int> PhotoRecCounts(const TempDir& dir, const std::string& image)
{
    std::map<std::string, int> out;
    // The exit status is not looked at; if PhotoRec writes nothing, the listing is empty and so is
    // the map.
    std::string command = "cd '" + dir.Path() + "' && timeout 300 photorec /log /d pr /cmd '" + image +
                          "' partition_none,fileopt,everything,disable,jpg,enable,png,enable,zip,enable,pdf,enable,"
                          "search >/dev/null 2>&1; ls pr.1 2>/dev/null";
    std::stringstream in(Capture(command));
    std::string name;
    while (in >> name) {
        size_t dot = name.rfind('.');
        // The report PhotoRec writes beside its finds is not a recovered file and is left out.
        if (dot != std::string::npos && name != "report.xml")
            ++out[name.substr(dot + 1)];
    }
    return out;
}

class SignatureScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTools("mkfs.fat mcopy convert zip sha1sum"))
            GTEST_SKIP() << "mkfs.fat, mtools, ImageMagick or zip missing";
        // Pictures, an archive and (with LibreOffice) a PDF in a FAT image
        // whose boot sector is then zeroed: no file system claims it. The
        // archive's small member comes first, so that no later member's
        // header can fall on a sector start and count as another archive.
        std::string script =
            "set -e; export MTOOLS_SKIP_CHECK=1; cd '" + dir.Path() +
            "'; convert -size 300x200 plasma:fractal p1.jpg; convert -size 320x240 plasma:fractal p2.jpg; "
            "convert -size 200x100 gradient:red-blue q1.png; convert -size 150x150 plasma: q2.png; "
            "echo hello > t.txt; zip -q z1.zip t.txt p1.jpg; "
            "if command -v soffice >/dev/null; then timeout 300 soffice -env:UserInstallation=file://" + dir.Path() +
            "/lo --headless --convert-to pdf t.txt >/dev/null 2>&1 || true; fi; "
            "mkfs.fat -C -F 12 raw.img 8192 >/dev/null; "
            "for f in p1.jpg p2.jpg q1.png q2.png z1.zip t.pdf; do [ -f $f ] && mcopy -i raw.img $f ::/$f; done; "
            "dd if=/dev/zero of=raw.img bs=512 count=1 conv=notrunc 2>/dev/null";
        ASSERT_TRUE(WriteHostFile(dir.File("make.sh"), script) && RunTool("bash '" + dir.File("make.sh") + "'") == 0);
        // The PDF depends on an optional program, so its absence is noted here and the checks on
        // it are dropped instead of failing.
        havePdf = !ReadHostFile(dir.File("t.pdf")).empty();
        image = dir.File("raw.img");
    }
    // The image opened as a disk image that no file system claims.
    bool Open(CImageDocument& opened)
    {
        CCorvessaDoc& doc = opened.doc;
        // Maps drive X to the test's folder so that the path below leads to the image; held in the
        // fixture because the mapping has to outlast this call.
        m_drives = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"),
                                                      "drive X type=3 folder=\"" + dir.Path() + "\"");
        // The source is opened by hand with no file system named, as the boot sector that would
        // identify one has been zeroed.
        if (!doc.OnNewDocument() || !doc.m_engine.Initialize())
            return false;
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\raw.img");
        CDiskVolume* volume = doc.m_engine.GetVolume();
        volume->ResetSourceState(FALSE);
        volume->m_wholeDrive = 0;
        if (!volume->OpenSource("X:\\raw.img", SOURCE_DISK_IMAGE))
            return false;
        doc.m_volume = volume;
        doc.SetFileTypeRegistry(&registry);
        registry.RebuildTypeList(doc);
        return true;
    }
    std::unique_ptr<ScopedDriveTable> m_drives;
    std::map<std::string, int> Counts(CCorvessaDoc& doc)
    {
        std::map<std::string, int> out;
        for (int t = 0; t < registry.GetTypeCount(); ++t)
            if (CFileRecordList* list = registry.GetFoundList(t); list && list->GetCount() > 0) {
                std::string name = registry.GetTypeName(doc, t);
                for (char& c : name)
                    c = (char)tolower((unsigned char)c);
                // The key is what follows the last dot, .JPG becoming jpg. A name without a dot is
                // kept whole, because the position not found plus 1 wraps to 0. Types that end
                // alike are added together.
                out[name.substr(name.rfind('.') + 1)] += list->GetCount();
            }
        return out;
    }
    TempDir dir;
    std::string image;
    bool havePdf = false;
    CFileTypeRegistry registry;
};

TEST_F(SignatureScan, CountsPerTypeAgreeWithPhotoRec)
{
    const std::string sha1 = Sha1Of(image);
    CImageDocument opened;
    ASSERT_TRUE(Open(opened));
    CCorvessaDoc& doc = opened.doc;
    ASSERT_EQ(ChooseClusterScan(doc.m_volume->m_fsCode), ClusterScanKind::Signatures);
    CScriptedClusterHost host;
    const ULONGLONG last = doc.m_volume->GetTotalSectors() - 1;
    ASSERT_EQ(RunScan(doc, host, 0, last, ClusterScanKind::Signatures), IDOK);
    std::map<std::string, int> ours = Counts(doc);
    // A type that was not found reads as 0 here, so a missing picture shows up as a failed
    // comparison.
    EXPECT_EQ(ours["jpg"], 2);
    EXPECT_EQ(ours["png"], 2);
    EXPECT_EQ(ours["zip"], 1);
    if (havePdf)
        EXPECT_EQ(ours["pdf"], 1);
    // The counter counts every find, also of types the random pictures'
    // bytes may happen to begin (PhotoRec looks for the four types only).
    ULONGLONG finds = 0;
    // Collected only for the failure message, where it shows which types made up the total.
    std::string found;
    for (const auto& [type, count] : ours) {
        finds += (ULONGLONG)count;
        found += " " + type + "=" + std::to_string(count);
    }
    // The signature scan passes its finds as the first counter, unlike the other two kinds.
    EXPECT_EQ(host.counters.first, finds) << found;
    // Sectors 0 to last are last + 1 in number, and each one is shown.
    EXPECT_EQ(host.steps.size(), (size_t)last + 1) << "one display per sector";
    if (HaveTools("photorec")) {
        std::map<std::string, int> theirs = PhotoRecCounts(dir, image);
        for (const char* type : {"jpg", "png", "zip", "pdf"}) {
            if (std::string(type) == "pdf" && !havePdf)
                continue;
            // A type PhotoRec did not report counts as 0 on its side.
            EXPECT_EQ(ours[type], theirs[type]) << type;
        }
    }
    EXPECT_EQ(Sha1Of(image), sha1);
    doc.SetFileTypeRegistry(nullptr);
}

TEST_F(SignatureScan, ARangeOfOneSectorExaminesExactlyThatSector)
{
    CImageDocument opened;
    ASSERT_TRUE(Open(opened));
    CCorvessaDoc& doc = opened.doc;
    CScriptedClusterHost whole;
    // A full scan first, to learn where one find lies; the location is then used as the sector of
    // a range of its own.
    ASSERT_EQ(RunScan(doc, whole, 0, doc.m_volume->GetTotalSectors() - 1, ClusterScanKind::Signatures), IDOK);
    // Stands for nothing found yet; it also ends the search through the types at the first list
    // with an entry.
    ULONGLONG picture = ~0ull;
    for (int t = 0; t < registry.GetTypeCount() && picture == ~0ull; ++t)
        if (CFileRecordList* list = registry.GetFoundList(t); list && list->GetCount() > 0)
            picture = list->GetAt(0)->m_location;
    ASSERT_NE(picture, ~0ull);
    // The second sector lies just behind the start of the find, where no type begins.
    for (ULONGLONG at : {picture, picture + 1}) {
        CScriptedClusterHost host;
        ASSERT_EQ(RunScan(doc, host, at, at, ClusterScanKind::Signatures), IDOK);
        ASSERT_EQ(host.steps.size(), 1u);
        EXPECT_EQ(host.steps[0].shown, at);
        EXPECT_EQ(host.steps[0].percent, -1) << "a range of one unit leaves the bar";
        // The neighbouring sector has to leave all lists empty, which also shows that the find of
        // the run before was cleared; the start of the find must not.
        EXPECT_EQ(Counts(doc).empty(), at != picture);
    }
    doc.SetFileTypeRegistry(nullptr);
}

} // namespace
