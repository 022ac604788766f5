// The lost-folder cluster scan on mtools-made FAT images whose folder trees
// were removed with mdeltree: the trees found and walked against fls -r -d,
// skip ranges, known folders counted without a line, one walk per tree, the
// path limit stopping only the descent that passes it, Cancel deep in a
// walk and the question about an unreadable cluster.
#include "scans/core/ClusterScan.h"

#include "scans/core/ClusterScanTestSupport.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/win32/FaultHooks.h"
#include "testsupport/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace scantest;

namespace {

// Empty files that take the root's free entries: the removed trees' names
// are gone, their clusters stay (no cluster is given to an empty file).
const char kOverwriteRoot[] = ": > e; for i in 1 2 3 4 5 6; do mcopy -i $img e ::/NEW$i.TXT; done; ";

// Two trees removed with mdeltree (three and two folders deep) whose root
// entries were then reused, one live folder, a deleted file in the live folder.
const std::string kTrees = std::string() +
    "mmd -i $img ::/keep ::/gone ::/gone/a ::/gone/a/b ::/gone2 ::/gone2/x; "
    "mcopy -i $img s.txt ::/keep/k.txt; mcopy -i $img s.txt ::/keep/del.txt; "
    "mcopy -i $img s.txt ::/gone/g1.txt; mcopy -i $img s.txt ::/gone/a/a1.txt; "
    "mcopy -i $img s.txt ::/gone/a/b/b1.txt; mcopy -i $img s.txt '::/gone/a/b/Long name b2.txt'; "
    "mcopy -i $img s.txt ::/gone2/x/x1.txt; mdel -i $img ::/keep/del.txt; mdeltree -i $img ::/gone ::/gone2; " + kOverwriteRoot;

bool MakeFat(const TempDir& dir, const std::string& mkfs, int kilobytes, const std::string& script = kTrees)
{
    std::string text = "set -e; export LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1; cd '" + dir.Path() +
                       "'; img=fat.img; mkfs.fat -C " + mkfs + " fat.img " + std::to_string(kilobytes) +
                       " >/dev/null; echo hello > s.txt; " + script;
    return WriteHostFile(dir.File("make.sh"), text) && RunTool("bash '" + dir.File("make.sh") + "'") == 0;
}

// What fls -r -d -p shows of the lost trees: folders and files under
// $OrphanFiles (the trees' outermost folders have no entry left, so fls
// shows what they hold).
struct FlsOrphans {
    int folders = 0;
    int files = 0;
};

FlsOrphans ReadFlsOrphans(const std::string& image)
{
    FlsOrphans out;
    std::stringstream in(Capture("fls -r -d -p '" + image + "'"));
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos || line.compare(tab + 1, 13, "$OrphanFiles/") != 0 || line.size() < 3)
            continue;
        if (line[2] == 'd')
            ++out.folders;
        else if (line[2] == 'r')
            ++out.files;
    }
    return out;
}

class FatImage {
public:
    bool Open(const TempDir& dir)
    {
        if (!opened.Open(dir, dir.File("fat.img"), "FAT"))
            return false;
        return RunFolderScan(opened.doc) == IDOK;
    }
    CCorvessaDoc& Doc() { return opened.doc; }
    int Scan(CScriptedClusterHost& host, ULONGLONG first = 0, ULONGLONG last = 0)
    {
        CCorvessaDoc& doc = opened.doc;
        PrepareClusterScan(doc);
        CClusterScan scan(doc, host, first ? first : doc.m_volume->GetFirstClusterNumber(),
                          last ? last : doc.m_volume->GetLastClusterNumber());
        scan.SetPathWidth(2000);
        int result = scan.Run();
        seen = scan.Seen();
        trees = scan.Trees();
        walked = scan.Walked();
        files = scan.Files();
        return result;
    }
    CImageDocument opened;
    ULONGLONG seen = 0, trees = 0, walked = 0, files = 0;
};

void ExpectListsSorted(CCorvessaDoc& doc)
{
    for (const CLocationList* list : {&doc.m_scanClusters, &doc.m_visitedFolderClusters}) {
        EXPECT_TRUE(IsAscending(*list));
        EXPECT_FALSE(list->IsWalking());
    }
}

struct FatCase {
    const char* name;
    const char* mkfs;
    int kilobytes;
};

class LostFolderScan : public ::testing::TestWithParam<FatCase> {
protected:
    TempDir dir;
};

TEST_P(LostFolderScan, TreesFoundAreTheDeletedFoldersOfFls)
{
    if (!HaveTools("mkfs.fat mcopy fls sha1sum"))
        GTEST_SKIP() << "mkfs.fat, mtools or fls missing";
    ASSERT_TRUE(MakeFat(dir, GetParam().mkfs, GetParam().kilobytes));
    const std::string image = dir.File("fat.img");
    const std::string sha1 = Sha1Of(image);
    const FlsOrphans expected = ReadFlsOrphans(image);
    const int roots = 2;
    ASSERT_EQ(expected.folders, 3) << "gone/a, gone/a/b and gone2/x";
    ASSERT_EQ(expected.files, 5);
    FatImage fat;
    ASSERT_TRUE(fat.Open(dir));
    CCorvessaDoc& doc = fat.Doc();
    const ULONGLONG known = (ULONGLONG)doc.m_visitedFolderClusters.GetCount();
    CScriptedClusterHost host;
    ASSERT_EQ(fat.Scan(host), IDOK);
    EXPECT_EQ(fat.trees, (ULONGLONG)roots);
    EXPECT_EQ(fat.walked, (ULONGLONG)(expected.folders + roots));
    EXPECT_EQ(fat.files, (ULONGLONG)expected.files);
    EXPECT_EQ(host.lines.size(), (size_t)fat.walked) << "one line per folder walked";
    // The live folder (known to the folder scan) counted, without a line.
    EXPECT_EQ(fat.seen, fat.walked + known);
    EXPECT_EQ(host.counters.first, fat.seen);
    EXPECT_EQ(host.counters.second, fat.walked);
    // The two roots are lost items; each walked folder's cluster is in the walked list.
    int walkedRoots = 0;
    for (int i = 0; i < doc.m_lostItems.GetCount(); ++i)
        walkedRoots += doc.m_scanClusters.ContainsSorted(doc.m_lostItems.GetAt(i)->m_location) ? 1 : 0;
    EXPECT_EQ(walkedRoots, roots);
    EXPECT_EQ(doc.m_lostItems.GetCount(), roots);
    EXPECT_EQ((ULONGLONG)doc.m_scanClusters.GetCount(), fat.walked);
    ExpectListsSorted(doc);
    // Lines are paths from the tree's root: the deepest has two backslashes.
    size_t deepest = 0;
    for (const std::string& l : host.lines)
        deepest = std::max<size_t>(deepest, std::count(l.begin(), l.end(), '\\'));
    EXPECT_EQ(deepest, 2u);
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(Sha1Of(image), sha1) << "the scanned image is never written";
}

INSTANTIATE_TEST_SUITE_P(Images, LostFolderScan,
                         ::testing::Values(FatCase{"fat12", "-F 12", 4096}, FatCase{"fat16", "-F 16", 16384},
                                           FatCase{"fat32", "-F 32 -s 1", 40000}),
                         [](const auto& info) { return std::string(info.param.name); });

class LostFolderScanEdges : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTools("mkfs.fat mcopy"))
            GTEST_SKIP() << "mkfs.fat or mtools missing";
        ASSERT_TRUE(MakeFat(dir, "-F 16", 16384));
    }
    TempDir dir;
};

TEST_F(LostFolderScanEdges, SkipRangesAndSecondFoldersOfATree)
{
    // A range wholly inside a skip range examines the cluster after it only.
    {
        FatImage fat;
        ASSERT_TRUE(fat.Open(dir));
        fat.Doc().m_skipRanges = {{2, 40}, {41, 50}};
        CScriptedClusterHost host;
        ASSERT_EQ(fat.Scan(host, 2, 30), IDOK);
        ASSERT_EQ(host.steps.size(), 1u);
        EXPECT_EQ(host.steps[0].shown, 51u) << "both ranges, tested in order";
    }
    // A second run over the range: the trees walked before add nothing.
    {
        FatImage fat;
        ASSERT_TRUE(fat.Open(dir));
        CScriptedClusterHost first;
        ASSERT_EQ(fat.Scan(first), IDOK);
        const ULONGLONG trees = fat.trees;
        const int lost = fat.Doc().m_lostItems.GetCount();
        CScriptedClusterHost again;
        ASSERT_EQ(fat.Scan(again), IDOK);
        EXPECT_EQ(trees, 2u);
        EXPECT_EQ(fat.trees, 0u) << "trees met before are not walked again";
        EXPECT_EQ(fat.walked, 0u);
        EXPECT_TRUE(again.lines.empty());
        EXPECT_EQ(fat.Doc().m_lostItems.GetCount(), lost);
    }
}

TEST_F(LostFolderScanEdges, ThePathLimitStopsOnlyThatDescent)
{
    // Four levels of 250-character names: the fourth would pass 1,000
    // characters; a short sibling at the third level is still walked.
    std::string n1(250, 'a'), n2(250, 'b'), n3(250, 'c'), n4(250, 'd');
    std::string script = "mmd -i $img ::/t ::/t/" + n1 + " ::/t/" + n1 + "/" + n2 + " ::/t/" + n1 + "/" + n2 + "/" +
                         n3 + " ::/t/" + n1 + "/" + n2 + "/" + n3 + "/" + n4 + " ::/t/" + n1 + "/" + n2 +
                         "/short; mdeltree -i $img ::/t; " + kOverwriteRoot;
    TempDir deep;
    ASSERT_TRUE(MakeFat(deep, "-F 16", 16384, script));
    FatImage fat;
    ASSERT_TRUE(fat.Open(deep));
    CScriptedClusterHost host;
    ASSERT_EQ(fat.Scan(host), IDOK);
    size_t longest = 0;
    bool sibling = false;
    for (const std::string& l : host.lines) {
        longest = std::max(longest, l.size());
        // A deleted name's first character shows as the deleted mark.
        sibling |= l.size() >= 4 && l.compare(l.size() - 4, 4, "hort") == 0;
    }
    EXPECT_LE(longest, CClusterScan::kPathLimit);
    EXPECT_TRUE(sibling) << "the sibling of the refused descent is walked";
    EXPECT_EQ(fat.walked, 5u) << "t, three long levels and the sibling; the fourth long level refused";
    // The refused folder, met later by the scan, belongs to the tree walked: nothing added.
    EXPECT_EQ(fat.trees, 1u);
}

TEST_F(LostFolderScanEdges, CancelDeepInAWalkKeepsTheFoldersWalked)
{
    FatImage fat;
    ASSERT_TRUE(fat.Open(dir));
    // The first walk pumps once per subfolder entered: stop at the second.
    struct CancelInWalk : CScriptedClusterHost {
        void AddListLine(const std::string& line) override
        {
            CScriptedClusterHost::AddListLine(line);
            if (lines.size() == 2)
                cancelled = true;
        }
    } walkHost;
    EXPECT_EQ(fat.Scan(walkHost), IDCANCEL);
    EXPECT_EQ(walkHost.lines.size(), 2u) << "nothing walked after the cancel";
    EXPECT_EQ(fat.walked, 2u);
    EXPECT_EQ(fat.Doc().m_scanClusters.GetCount(), 2);
    ExpectListsSorted(fat.Doc());
}

TEST_F(LostFolderScanEdges, UnreadableClusterAsksAndNoEndsTheScan)
{
    for (bool goOn : {true, false}) {
        SCOPED_TRACE(goOn);
        FatImage fat;
        ASSERT_TRUE(fat.Open(dir));
        CDiskVolume& v = *fat.Doc().m_volume;
        // Cluster 100's first sector cannot be read; the user stops at the
        // bad-sector question, so the volume reports the failure.
        ScriptedPrompt prompt;
        v.m_skipAllBadSectors = 0;
        prompt.AnswerBadSector(BADSECTOR_STOP);
        FaultSpec fault;
        fault.begin = v.ClusterToSector(100) * v.m_sectorSize;
        fault.end = fault.begin + v.m_sectorSize;
        ASSERT_TRUE(InjectFault(v.m_handle, fault));
        CScriptedClusterHost host;
        host.goOn = goOn;
        const int result = fat.Scan(host, 100, 110);
        ClearFaults();
        ASSERT_FALSE(host.questions.empty());
        EXPECT_EQ(host.questions[0], 100u);
        if (goOn) {
            EXPECT_EQ(result, IDOK);
            ASSERT_FALSE(host.steps.empty());
            EXPECT_EQ(host.steps.back().shown, 110u);
        } else {
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_EQ(host.questions.size(), 1u);
            EXPECT_TRUE(host.steps.empty()) << "No ends the scan at the cluster asked about";
        }
    }
}

TEST(ClusterScanRules, ChoiceProgressAndSkipRanges)
{
    const struct {
        WORD fs;
        ClusterScanKind kind;
    } choices[] = {{FS_FAT, ClusterScanKind::LostFolders}, {FS_FAT32, ClusterScanKind::LostFolders},
                   {FS_NTFS, ClusterScanKind::Records},    {FS_UDF, ClusterScanKind::Records},
                   {FS_CDFS, ClusterScanKind::Records},    {7, ClusterScanKind::Inodes},
                   {9, ClusterScanKind::Inodes},           {0, ClusterScanKind::Signatures},
                   {15, ClusterScanKind::Signatures}};
    for (const auto& c : choices)
        EXPECT_EQ(ChooseClusterScan(c.fs), c.kind) << c.fs;
    CCorvessaDoc doc;
    doc.m_skipRanges = {{10, 20}, {5, 9}, {21, ~0ull}};
    EXPECT_EQ(ApplySkipRanges(doc, 4), 4u);
    EXPECT_EQ(ApplySkipRanges(doc, 5), 10u) << "a later range does not send it back";
    EXPECT_EQ(ApplySkipRanges(doc, 15), 21u) << "the last range cannot be left: stays put";
    // One unit: the bar is left alone.
    EXPECT_EQ(ScanPercent(7, 7, 7), -1);
    EXPECT_EQ(ScanPercent(15, 10, 20), 50);
    BYTE record[512] = {'F', 'I', 'L', 'E'};
    EXPECT_TRUE(IsFileRecordOfFile(record, sizeof record));
    record[22] = 0x03;
    EXPECT_FALSE(IsFileRecordOfFile(record, sizeof record)) << "a directory's record";
}

} // namespace
