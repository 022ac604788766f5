// The folder scan and the folder walk with a scripted host: mtools-made FAT
// images and the NTFS fixtures against the counts of fls -r, the known
// lists in order, the folders never counted or entered, the allocation copy
// after the walk, the long-path question at 1,025 characters, a cancel.
#include "scans/core/FolderTreeWalk.h"

#include "scans/core/ScanCoreTestSupport.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace scantest;

namespace {

// Live and deleted files and folders made with mtools: deleted with mdel,
// mdeltree and mrd, a deleted folder inside a deleted folder, long and
// Japanese names.
const char kTreeScript[] =
    "mmd -i $img ::/docs ::/gone ::/gone/inner ::/empty ::/deep ::/deep/a ::/deep/a/b ::/後で消す; "
    "mcopy -i $img small.txt ::/docs/keep.txt; mcopy -i $img small.txt ::/docs/DEL1.TXT; "
    "mcopy -i $img big.bin '::/docs/Deleted long name.bin'; mcopy -i $img small.txt ::/gone/g.txt; "
    "mcopy -i $img big.bin ::/gone/inner/i.bin; mcopy -i $img small.txt ::/root.txt; "
    "mcopy -i $img small.txt ::/deep/a/b/leaf.txt; mcopy -i $img big.bin ::/deep/a/b/LEAF2.BIN; "
    "mcopy -i $img small.txt ::/後で消す/日本語.txt; "
    "for i in $(seq 1 30); do mcopy -i $img small.txt ::/docs/file$i.txt; done; "
    "mdel -i $img ::/docs/DEL1.TXT ::/root.txt ::/deep/a/b/LEAF2.BIN; "
    "for i in $(seq 2 3 30); do mdel -i $img ::/docs/file$i.txt; done; "
    "mdeltree -i $img ::/gone; mrd -i $img ::/empty; ";

bool MakeFat(const TempDir& dir, const std::string& mkfs, int kilobytes)
{
    std::string script = "set -e; export LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1; cd '" + dir.Path() +
                         "'; img=fat.img; mkfs.fat -C " + mkfs + " fat.img " + std::to_string(kilobytes) +
                         " >/dev/null; echo hello > small.txt; head -c 70000 /dev/urandom > big.bin; " + kTreeScript;
    return WriteHostFile(dir.File("make.sh"), script) && RunTool("bash '" + dir.File("make.sh") + "'") == 0;
}

// What fls -r counts: folders and files, live and deleted. On NTFS a name
// whose record is free (ils -A) is left out, as the folder listings leave it.
CFolderWalkCounts FlsCounts(const std::string& image, bool ntfs)
{
    std::set<unsigned long> freed;
    if (ntfs)
        freed = ReadUnallocatedInodes(image);
    CFolderWalkCounts c;
    std::stringstream in(Capture("fls -r -p '" + image + "'"));
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos || line.size() < 5)
            continue;
        std::string path = line.substr(tab + 1);
        if (path.empty() || path[0] == '$' || path.find(':') != std::string::npos)
            continue;
        const char type = line[2] == '-' ? line[0] : line[2];
        const bool starred = line.find('*') < tab;
        size_t number = line.find_first_of("0123456789", 4);
        if (ntfs && (starred || number > tab || freed.count(std::stoul(line.substr(number)))))
            continue;
        if (type == 'd')
            ++(starred ? c.deletedFolders : c.liveFolders);
        else if (type == 'r')
            ++(starred ? c.deletedFiles : c.liveFiles);
    }
    return c;
}

void ExpectCounts(const CFolderWalkCounts& ours, const CFolderWalkCounts& theirs)
{
    EXPECT_EQ(ours.liveFolders, theirs.liveFolders);
    EXPECT_EQ(ours.liveFiles, theirs.liveFiles);
    EXPECT_EQ(ours.deletedFolders, theirs.deletedFolders);
    EXPECT_EQ(ours.deletedFiles, theirs.deletedFiles);
}

void ExpectKnownListsSorted(CCorvessaDoc& doc)
{
    for (const CLocationList* list :
         {&doc.m_visitedFolderClusters, &doc.m_knownFileClusters, &doc.m_knownFileRecords, &doc.m_claimedClusters}) {
        EXPECT_TRUE(IsAscending(*list));
        EXPECT_FALSE(list->IsWalking());
    }
}

struct FatCase {
    const char* name;
    const char* mkfs;
    int kilobytes;
};

class FatFolderWalk : public ::testing::TestWithParam<FatCase> {
protected:
    TempDir dir;
};

TEST_P(FatFolderWalk, CountsAreThoseOfFlsAndTheKnownListsAreSorted)
{
    if (!HaveTools("mkfs.fat mcopy fls sha1sum"))
        GTEST_SKIP() << "mkfs.fat, mtools or fls missing";
    ASSERT_TRUE(MakeFat(dir, GetParam().mkfs, GetParam().kilobytes));
    const std::string image = dir.File("fat.img");
    const std::string sha1 = Sha1Of(image);
    const CFolderWalkCounts expected = FlsCounts(image, false);
    ASSERT_GE(expected.deletedFiles, 10);
    ASSERT_EQ(expected.deletedFolders, 3) << "gone, gone/inner and the empty folder";
    for (FolderWalkKind kind : {FolderWalkKind::Scan, FolderWalkKind::Walk}) {
        CImageDocument image_;
        ASSERT_TRUE(image_.Open(dir, image, "FAT"));
        CCorvessaDoc& doc = image_.doc;
        CScriptedScanHost host;
        CFolderTreeWalk walk(doc, host, kind);
        ASSERT_EQ(walk.Run("E:\\"), IDOK);
        ExpectKnownListsSorted(doc);
        EXPECT_EQ(walk.Path(), "E:\\");
        std::set<std::string> entered(host.folders.begin(), host.folders.end());
        EXPECT_EQ(entered.size(), host.folders.size()) << "each folder entered once";
        EXPECT_EQ(entered.count("E:\\deep\\a\\b"), 1u);
        EXPECT_EQ(doc.m_knownFileClusters.GetCount(), walk.Counts().liveFiles + walk.Counts().deletedFiles);
        EXPECT_EQ(doc.m_deletedFiles.GetCount(), walk.Counts().deletedFiles);
        NameSet folders = RecordNames(doc.m_deletedFolders, false);
        if (kind == FolderWalkKind::Scan) {
            ExpectCounts(walk.Counts(), expected);
            EXPECT_EQ(folders.count("_mpty"), 1u) << "counted before any other test";
        } else {
            // The walk adds only deleted folders that still hold entries.
            EXPECT_EQ(folders.count("_mpty"), 0u);
            EXPECT_EQ(walk.Counts().deletedFolders, expected.deletedFolders - 1);
            EXPECT_EQ(walk.Counts().liveFiles, expected.liveFiles);
        }
    }
    EXPECT_EQ(Sha1Of(image), sha1) << "the scanned image is never written";
}

INSTANTIATE_TEST_SUITE_P(Images, FatFolderWalk,
                         ::testing::Values(FatCase{"fat12", "-F 12", 4096}, FatCase{"fat16", "-F 16", 16384},
                                           FatCase{"fat32", "-F 32 -s 1", 40000}),
                         [](const auto& info) { return std::string(info.param.name); });

class NtfsFolderWalk : public ::testing::TestWithParam<const char*> {
protected:
    TempDir dir;
};

TEST_P(NtfsFolderWalk, CountsAreThoseOfFlsAndLiveClustersAreMarkedUsed)
{
    const std::string image = SharedFixturePath(GetParam());
    if (image.empty() || !HaveTools("fls ils"))
        GTEST_SKIP() << "no shared fixtures or fls";
    const CFolderWalkCounts expected = FlsCounts(image, true);
    ASSERT_GT(expected.liveFiles, 200);
    CImageDocument opened;
    ASSERT_TRUE(opened.Open(dir, image, "NTFS"));
    CCorvessaDoc& doc = opened.doc;
    CDiskVolume& v = *doc.m_volume;
    ASSERT_EQ(v.m_fsCode, FS_NTFS);
    // The in-memory cluster map the walk marks in.
    v.m_buildClusterMap = 1;
    ASSERT_TRUE(v.LoadAllocationTables());
    ASSERT_TRUE(v.HasAllocationTables());
    // The allocation copy cleared: what the walk marks shows.
    for (DWORD c = v.GetFirstClusterNumber(); c <= v.GetLastClusterNumber(); ++c)
        v.SetFatEntry(0, c, 0);
    CScriptedScanHost host;
    CFolderTreeWalk walk(doc, host, FolderWalkKind::Walk);
    ASSERT_EQ(walk.Run("E:\\"), IDOK);
    ExpectCounts(walk.Counts(), expected);
    ExpectKnownListsSorted(doc);
    EXPECT_EQ(doc.m_knownFileRecords.GetCount(), expected.liveFolders + expected.liveFiles);
    EXPECT_GT(doc.m_claimedClusters.GetCount(), 100) << "data starts of the non-resident files";
    // Each data start lies on a cluster now marked used.
    int marked = 0;
    for (int i = 0; i < doc.m_claimedClusters.GetCount(); ++i) {
        DWORD cluster = v.SectorToCluster(doc.m_claimedClusters.GetAt(i));
        marked += v.GetFatEntry(0, cluster) != 0 ? 1 : 0;
    }
    EXPECT_EQ(marked, doc.m_claimedClusters.GetCount());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NtfsFolderWalk, ::testing::Values("ntfs-basic.img", "ntfs-many.img"),
                         [](const auto& info) {
                             std::string n = info.param;
                             return n.substr(5, n.find('.') - 5);
                         });

class FolderWalkEdges : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTools("mkfs.fat mcopy"))
            GTEST_SKIP() << "mkfs.fat or mtools missing";
        ASSERT_TRUE(MakeFat(dir, "-F 16", 16384));
        ASSERT_TRUE(opened.Open(dir, dir.File("fat.img"), "FAT"));
    }
    CFileRecord* RootEntry(const char* name)
    {
        CFileRecordList& root = opened.doc.m_rootEntries;
        for (int i = 0; i < root.GetCount(); ++i)
            if (root.GetAt(i)->GetName() && strcmp(root.GetAt(i)->GetName(), name) == 0)
                return root.GetAt(i);
        return nullptr;
    }
    TempDir dir;
    CImageDocument opened;
};

TEST_F(FolderWalkEdges, AFolderWithoutParentIsNeitherCountedNorEntered)
{
    CFileRecord* docs = RootEntry("docs");
    ASSERT_NE(docs, nullptr);
    docs->m_parentLocation = RECORD_NO_PARENT;
    CScriptedScanHost host;
    CFolderTreeWalk walk(opened.doc, host, FolderWalkKind::Scan);
    ASSERT_EQ(walk.Run("E:\\"), IDOK);
    for (const std::string& f : host.folders)
        EXPECT_EQ(f.find("docs"), std::string::npos) << f;
    EXPECT_FALSE(opened.doc.m_visitedFolderClusters.ContainsSorted(docs->m_location));
    EXPECT_EQ(walk.Counts().liveFiles, 2) << "deep/a/b/leaf.txt and 後で消す/日本語.txt; none of docs'";
    // The high half set: a parent, so the folder is walked.
    docs->m_parentLocation = RECORD_NO_PARENT | (1ull << 32);
    CScriptedScanHost again;
    opened.doc.m_visitedFolderClusters.RemoveAll();
    CFolderTreeWalk second(opened.doc, again, FolderWalkKind::Scan);
    ASSERT_EQ(second.Run("E:\\"), IDOK);
    EXPECT_GT(second.Counts().liveFiles, 10);
}

TEST_F(FolderWalkEdges, ChildPathsFromOneThousandAndTwentyFiveCharactersAsk)
{
    struct Case {
        size_t childLength;
        bool yes;
        int result;
        bool docsEntered;
    };
    const Case cases[] = {{1024, true, IDOK, true}, {1025, true, IDOK, false}, {1025, false, IDCANCEL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.childLength) + (c.yes ? " yes" : " no"));
        // "<start>\docs" has the length of the case; the other root folders are longer.
        const std::string start(c.childLength - strlen("\\docs"), 'P');
        opened.doc.m_visitedFolderClusters.RemoveAll();
        CScriptedScanHost host;
        host.passOverLongPaths = c.yes;
        CFolderTreeWalk walk(opened.doc, host, FolderWalkKind::Scan);
        EXPECT_EQ(walk.Run(start), c.result);
        bool entered = false;
        for (const std::string& f : host.folders)
            entered |= f == start + "\\docs";
        EXPECT_EQ(entered, c.docsEntered);
        if (c.childLength == 1024)
            EXPECT_EQ(std::count(host.longPaths.begin(), host.longPaths.end(), start + "\\docs"), 0);
        else
            EXPECT_EQ(host.longPaths.front().size(), std::max<size_t>(1025, host.longPaths.front().size()));
        for (const std::string& asked : host.longPaths)
            EXPECT_GE(asked.size(), CFolderTreeWalk::kLongPath);
        if (!c.yes)
            EXPECT_EQ(host.longPaths.size(), 1u) << "No ends the walk at the first question";
        ExpectKnownListsSorted(opened.doc);
    }
}

TEST_F(FolderWalkEdges, CancelKeepsWhatWasFoundWithTheListsSorted)
{
    CScriptedScanHost full;
    CFolderTreeWalk whole(opened.doc, full, FolderWalkKind::Scan);
    ASSERT_EQ(whole.Run("E:\\"), IDOK);
    ASSERT_GT(full.pumps, 20);
    for (long at : {1L, full.pumps / 2, full.pumps - 1}) {
        SCOPED_TRACE(at);
        CImageDocument fresh;
        ASSERT_TRUE(fresh.Open(dir, dir.File("fat.img"), "FAT"));
        CScriptedScanHost host;
        host.cancelAtPump = at;
        CFolderTreeWalk walk(fresh.doc, host, FolderWalkKind::Walk);
        EXPECT_EQ(walk.Run("E:\\"), IDCANCEL);
        EXPECT_EQ(host.pumps, at) << "no pump after the cancel";
        const CFolderWalkCounts& c = walk.Counts();
        EXPECT_EQ(fresh.doc.m_knownFileClusters.GetCount(), c.liveFiles + c.deletedFiles);
        EXPECT_EQ(fresh.doc.m_deletedFiles.GetCount(), c.deletedFiles);
        ExpectKnownListsSorted(fresh.doc);
    }
}

} // namespace

namespace {

// "INDEX.DAT", "index.dat" and "Index.Dat.bak" in their own folders, and
// "History index.dat" deleted with mdel (its long name keeps the whole
// name); on NTFS the three written with ntfscp.
bool MakeIndexDatImage(const TempDir& dir, bool ntfs)
{
    std::string body = ntfs ? "truncate -s 8M img; mkntfs -F -Q -q img >/dev/null 2>&1; "
                              "for f in INDEX.DAT index.dat Index.Dat.bak; do ntfscp -q img d.bin \"$f\"; done"
                            : "mkfs.fat -C -F 16 img 16384 >/dev/null; mmd -i img ::/a ::/b ::/c; "
                              "mcopy -i img d.bin ::/a/INDEX.DAT; mcopy -i img d.bin ::/b/index.dat; "
                              "mcopy -i img d.bin ::/c/Index.Dat.bak; mcopy -i img d.bin '::/c/History index.dat'; "
                              "mdel -i img '::/c/History index.dat'";
    std::string script = "set -e; export MTOOLS_SKIP_CHECK=1; cd '" + dir.Path() + "'; head -c 20000 /dev/urandom > d.bin; " + body;
    return WriteHostFile(dir.File("make.sh"), script) && RunTool("bash '" + dir.File("make.sh") + "'") == 0;
}

std::set<std::string> Names(const CFileRecordList& list)
{
    std::set<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.insert(list.GetAt(i)->GetName() ? list.GetAt(i)->GetName() : "");
    return out;
}

class CLineHost : public CScriptedScanHost {
public:
    void AddListLine(const std::string& name) override { lines.push_back(name); }
    std::vector<std::string> lines;
};

TEST(IndexDatSearch, LiveAndDeletedFilesListLinesOnFatOnlyDeletedClustersNotMarked)
{
    struct Case {
        bool ntfs;
        const char* tools;
        std::set<std::string> live, deleted;
        size_t lines;
    };
    const Case cases[] = {
        {false, "mkfs.fat mcopy", {"INDEX.DAT", "index.dat"}, {"History index.dat"}, 2},
        {true, "mkntfs ntfscp", {"INDEX.DAT", "index.dat"}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ntfs ? "NTFS" : "FAT");
        if (!HaveTools(c.tools))
            continue;
        TempDir dir;
        ASSERT_TRUE(MakeIndexDatImage(dir, c.ntfs));
        const std::string sha1 = Sha1Of(dir.File("img"));
        CImageDocument opened;
        ASSERT_TRUE(opened.Open(dir, dir.File("img"), c.ntfs ? "NTFS" : "FAT"));
        CCorvessaDoc& doc = opened.doc;
        CDiskVolume& v = *doc.m_volume;
        // NTFS: the in-memory cluster map, cleared, shows what the search
        // marks. FAT: the copy is the table itself, whose chains tell deleted
        // files from live ones.
        if (c.ntfs) {
            v.m_buildClusterMap = 1;
            ASSERT_TRUE(v.LoadAllocationTables());
            for (DWORD cl = v.GetFirstClusterNumber(); cl <= v.GetLastClusterNumber(); ++cl)
                v.SetFatEntry(0, cl, 0);
        }
        CLineHost host;
        CFolderTreeWalk search(doc, host, FolderWalkKind::IndexDat);
        ASSERT_EQ(search.Run("E:\\"), IDOK);
        EXPECT_EQ(Names(doc.m_indexDatFiles), c.live) << "Index.Dat.bak only holds the name";
        EXPECT_EQ(Names(doc.m_deletedIndexDatFiles), c.deleted);
        EXPECT_EQ(host.lines.size(), c.lines);
        EXPECT_EQ(search.Counts().indexDatLive, (int)c.live.size());
        EXPECT_EQ(search.Counts().indexDatDeleted, (int)c.deleted.size());
        EXPECT_EQ(search.Counts().checked, c.ntfs ? 3 : 4);
        ExpectKnownListsSorted(doc);
        for (int i = 0; i < doc.m_indexDatFiles.GetCount(); ++i) {
            DWORD first = GetRecordFirstCluster(doc.m_indexDatFiles.GetAt(i), &v);
            if (c.ntfs)
                first = v.SectorToCluster(doc.m_indexDatFiles.GetAt(i)->m_dataStart);
            EXPECT_NE(v.GetFatEntry(0, first), 0u) << "a live file's clusters are marked used";
        }
        for (int i = 0; i < doc.m_deletedIndexDatFiles.GetCount(); ++i)
            EXPECT_EQ(v.GetFatEntry(0, GetRecordFirstCluster(doc.m_deletedIndexDatFiles.GetAt(i), &v)), 0u)
                << "a deleted one's are not";
        EXPECT_EQ(Sha1Of(dir.File("img")), sha1);
    }
}

} // namespace
