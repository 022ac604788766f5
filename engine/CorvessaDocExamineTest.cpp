// The cluster examination on FAT images made by mkfs.fat and mtools, with
// folders removed by mdeltree: fsprobe examine against what fls and istat
// read before the removal, and the document's rules for visited and in-use
// folder clusters.
#include "engine/CorvessaDoc.h"
#include "engine/ScriptedDialogsForTest.h"

#include "core/DiskVolume.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds FAT images with command line tools and checks the cluster examination in two ways. The
// first test notes each folder's cluster, parent and times with the Sleuth Kit, removes some
// folders, runs fsprobe on the image and joins both results by first cluster. The notes must be
// taken before the removal. The second test calls ExamineCluster directly and counts what reaches
// the folder list and the file detection. A command that cannot be started yields empty text,
// which the later assertions catch as missing data.
std::string Capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

// Empty fields in the middle are kept, but a trailing one is dropped: "a\t\tb" gives three fields,
// "a\tb\t" only two. RunExamine's count of nine depends on this.
std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string f;
    while (std::getline(in, f, sep))
        out.push_back(f);
    return out;
}

bool HaveTools()
{
    return RunTool("command -v mkfs.fat >/dev/null && command -v mdeltree >/dev/null && command -v istat >/dev/null") ==
           0;
}

// A folder as The Sleuth Kit reads it before the removal.
struct TskFolder {
    std::string path;
    unsigned long cluster = 0;
    unsigned long parentCluster = 0;
    std::string written, accessed, created;
};

// Folders of the image by path, with their first cluster (1 sector per
// cluster: cluster = sector - cluster area + 2) and times.
std::map<std::string, TskFolder> ReadTskFolders(const std::string& image)
{
    unsigned long area = 0;
    std::string fsstat = Capture("fsstat '" + image + "'");
    size_t at = fsstat.find("Cluster Area: ");
    // 14 is the length of the label; stoul stops at the first character after the number, so a
    // sector range yields its start.
    if (at != std::string::npos)
        area = std::stoul(fsstat.substr(at + 14));
    std::map<std::string, TskFolder> out;
    std::stringstream fls(Capture("fls -r -p '" + image + "'"));
    std::string line;
    while (std::getline(fls, line)) {
        if (line.rfind("d/d ", 0) != 0 || line.find('$') != std::string::npos)
            continue;
        size_t tab = line.find('\t');
        // For "d/d 5:\tkeep" the colon is at 5, so one character from 4 on gives "5"; the path
        // follows the tab. With -p the path is complete, as in "gone/inner".
        std::string inode = line.substr(4, line.find(':') - 4);
        TskFolder f;
        f.path = line.substr(tab + 1);
        // UTC has no daylight saving shift, so the times can be compared as text with those
        // fsprobe prints.
        std::stringstream istat(Capture("TZ=UTC istat '" + image + "' " + inode));
        std::string l;
        // Set at the "Sectors:" heading; the next line that is not empty then starts with the
        // folder's first sector. With the area at 100, sector 103 gives cluster 5. Once f.cluster
        // is nonzero, further sector lines are ignored.
        bool sectors = false;
        while (std::getline(istat, l)) {
            // 19 characters cover "YYYY-MM-DD hh:mm:ss" and cut off the time zone behind it.
            auto value = [&](const char* key) { return l.substr(strlen(key), 19); };
            if (l.rfind("Written:\t", 0) == 0)
                f.written = value("Written:\t");
            else if (l.rfind("Accessed:\t", 0) == 0)
                f.accessed = value("Accessed:\t");
            else if (l.rfind("Created:\t", 0) == 0)
                f.created = value("Created:\t");
            else if (l.rfind("Sectors:", 0) == 0)
                sectors = true;
            else if (sectors && f.cluster == 0 && !l.empty())
                f.cluster = std::stoul(l) - area + 2;
        }
        out[f.path] = f;
    }
    // Parents need a second pass, when all clusters are known. A folder in the root gets 0, the
    // value its ".." entry holds.
    for (auto& [path, f] : out) {
        size_t slash = path.rfind('/');
        f.parentCluster = slash == std::string::npos ? 0 : out[path.substr(0, slash)].cluster;
    }
    return out;
}

struct ExamineLine {
    unsigned kind = 0;
    std::string name;
    unsigned long long location = 0, size = 0, parent = 0;
    std::string created, accessed, modified;
};

std::map<unsigned long long, ExamineLine> RunExamine(const std::string& image)
{
    std::map<unsigned long long, ExamineLine> out;
    std::stringstream in(Capture("'" CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe' examine '" + image + "'"));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Split(line, '\t');
        // Lines of another shape are passed over. Field 5 is not used.
        if (f.size() != 9)
            continue;
        ExamineLine e;
        e.kind = (unsigned)std::stoul(f[0]);
        e.name = f[1];
        e.location = std::stoull(f[2]);
        e.size = std::stoull(f[3]);
        e.parent = std::stoull(f[4]);
        e.created = f[6];
        e.accessed = f[7];
        e.modified = f[8];
        // Keyed by location, which on FAT is the cluster number, so a folder is looked up by its
        // first cluster.
        out[e.location] = e;
    }
    return out;
}

TEST(FatExamine, RemovedFoldersBecomeRecordsWithTheirTimesAndParents)
{
    if (!HaveTools())
        GTEST_SKIP() << "mkfs.fat, mtools or sleuthkit missing";
    for (int fat : {12, 16, 32}) {
        SCOPED_TRACE("FAT" + std::to_string(fat));
        TempDir dir;
        std::string image = dir.File("fat.img");
        // 20 files make the folders two clusters long (1 sector per cluster).
        std::string cmds = "cd '" + dir.Path() + "' && mkfs.fat -C -F " + std::to_string(fat) +
                           " -s 1 -n EXAMINE fat.img " + (fat == 32 ? "40000" : fat == 16 ? "8192" : "1800") + " >/dev/null";
        cmds += " && for i in $(seq 1 20); do echo $i > f$i.txt; done && touch empty";
        cmds += " && mmd -i fat.img ::/keep ::/gone ::/gone/inner ::/lost ::/lost/deep";
        // With the two dot entries a folder of 20 files has at least 22 entries, more than the 16
        // that fit into one sector.
        cmds += " && mcopy -i fat.img f*.txt ::/keep/ && mcopy -i fat.img f*.txt ::/gone/";
        cmds += " && mcopy -i fat.img f1.txt ::/gone/inner/";
        ASSERT_EQ(RunTool(cmds), 0);
        std::map<std::string, TskFolder> before = ReadTskFolders(image);
        // keep, gone, gone/inner, lost and lost/deep.
        ASSERT_EQ(before.size(), 5u);
        // gone's entry is reused by an empty file (no cluster taken): its
        // name is lost; lost keeps its deleted entry.
        ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && mdeltree -i fat.img ::/gone ::/lost && mcopy -i fat.img empty ::/"),
                  0);
        // Makes sure that gone's entry was really overwritten; otherwise its name could still be
        // found and the numbered name would not be tested.
        std::string deletedFolders = Capture("fls -r -d '" + image + "' | grep '^d/d'");
        EXPECT_EQ(deletedFolders.find("gone"), std::string::npos);
        std::map<unsigned long long, ExamineLine> got = RunExamine(image);
        for (const auto& [path, f] : before) {
            SCOPED_TRACE(path);
            auto it = got.find(f.cluster);
            ASSERT_NE(it, got.end());
            const ExamineLine& e = it->second;
            std::string base = path.substr(path.rfind('/') + 1);
            if (path == "gone") {
                EXPECT_EQ(e.kind, 145u);
            }
            // 145 is a folder without a known name, called after its cluster, such as "# 37"; 142
            // is one whose name was found. Only gone is tied to one kind, the others are checked
            // by the kind they got.
            if (e.kind == 145) {
                EXPECT_EQ(e.name, "# " + std::to_string(f.cluster));
            } else {
                EXPECT_EQ(e.kind, 142u);
                // A removed folder keeps its name with the deletion mark.
                bool deleted = path.rfind("keep", 0) != 0;
                // Deleting overwrites the first byte of the name in the entry, so "lost" comes
                // back as "_ost".
                EXPECT_EQ(e.name, deleted ? "_" + base.substr(1) : base);
            }
            EXPECT_EQ(e.size, 0u) << "the dot entry's size";
            EXPECT_EQ(e.parent, f.parentCluster);
            EXPECT_EQ(e.created, f.created);
            EXPECT_EQ(e.accessed, f.accessed);
            EXPECT_EQ(e.modified, f.written);
        }
        // Later clusters: gone's second one is free and full of valid
        // entries; keep's is in use and goes to the file detection.
        std::vector<unsigned long long> later;
        // Whatever starts at no known folder's first cluster must come from the test for valid
        // entries, not from dot entries.
        for (const auto& [location, e] : got) {
            bool first = false;
            for (const auto& [path, f] : before)
                first = first || f.cluster == location;
            if (!first)
                later.push_back(location);
        }
        ASSERT_EQ(later.size(), 1u);
        const ExamineLine& second = got[later[0]];
        EXPECT_EQ(second.kind, 145u);
        // Such a cluster has no ".." entry to read, so the parent is the mark for none.
        EXPECT_EQ(second.parent, 0xFFFFFFFFull);
        EXPECT_EQ(second.size, 0u);

        // One entry of that cluster made invalid: no longer a folder.
        unsigned long long sector = 0;
        {
            std::string fsstat = Capture("fsstat '" + image + "'");
            size_t at = fsstat.find("Cluster Area: ");
            ASSERT_NE(at, std::string::npos);
            // The cluster formula reversed: with the area at 100, cluster 7 is sector 105.
            sector = std::stoull(fsstat.substr(at + 14)) + later[0] - 2;
        }
        // 3 * 32 skips three entries, so the bytes land at the start of the fourth one's name.
        // Control characters are not valid there, and one bad entry must be enough to reject the
        // sector.
        ASSERT_EQ(RunTool("printf '\\001\\002\\003' | dd of='" + image + "' bs=1 seek=" +
                          std::to_string(sector * 512 + 3 * 32) + " conv=notrunc 2>/dev/null"),
                  0);
        got = RunExamine(image);
        EXPECT_EQ(got.count(later[0]), 0u);
        EXPECT_EQ(got.size(), before.size());
    }
}

// One type matching every cluster: the detection's calls are recorded.
class RecordingRegistry : public IFileTypeRegistry {
public:
    int GetTypeCount() const override { return 1; }
    int GetBuiltinCount(const CCorvessaDoc&) const override { return 1; }
    // Returns type 0, the only index GetFoundList has a list for, and sets both the size and the
    // name, so the caller gets no leftover values.
    int DetectFileType(CCorvessaDoc&, CEntryReader*, ULONGLONG sector, const BYTE*, ULONGLONG& size, int, char* name,
                       size_t) override
    {
        sectors.push_back(sector);
        size = 0;
        name[0] = 0;
        return 0;
    }
    const char* GetTypeName(const CCorvessaDoc&, int) const override { return ".BIN"; }
    CFileRecordList* GetFoundList(int type) override { return type == 0 ? &list : nullptr; }
    void ClearFoundLists() override { list.RemoveAll(); }
    int MatchTypeAt(int, CCorvessaDoc&, CEntryReader&, BYTE*) override { return 0; }
    CFileRecordList list;
    std::vector<ULONGLONG> sectors;
};

TEST(FatExamine, VisitedAndInUseFolderClustersGoToTheFileDetection)
{
    if (!HaveTools())
        GTEST_SKIP() << "mkfs.fat, mtools or sleuthkit missing";
    TempDir dir;
    std::string image = dir.File("fat.img");
    std::string cmds = "cd '" + dir.Path() + "' && mkfs.fat -C -F 16 -s 1 -n EXAMINE fat.img 8192 >/dev/null";
    cmds += " && for i in $(seq 1 20); do echo $i > f$i.txt; done && mmd -i fat.img ::/keep";
    cmds += " && mcopy -i fat.img f*.txt ::/keep/";
    ASSERT_EQ(RunTool(cmds), 0);
    std::map<std::string, TskFolder> folders = ReadTskFolders(image);
    ASSERT_EQ(folders.size(), 1u);
    DWORD keep = (DWORD)folders["keep"].cluster;
    ScopedDriveTable table(dir.File("drives.txt"), "drive E type=3 image=" + image + " folder=" + dir.Path());
    ScriptedPrompt prompt;
    ScriptedDialogs dialogs;
    // Declared before the document and so destroyed after it: the document's pointer stays valid
    // even when an ASSERT leaves the test early.
    RecordingRegistry registry;
    CCorvessaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.SetFileTypeRegistry(&registry);
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
    // The tables must be loaded before GetFatEntry follows keep's chain below.
    ASSERT_TRUE(doc.m_volume->LoadAllocationTables());
    DWORD second = doc.m_volume->GetFatEntry(0, keep);
    // Data clusters are numbered from 2; a smaller entry would mean that keep has no chain to
    // follow.
    ASSERT_GE(second, 2u);

    // The last two numbers are the expected counts of folder records and detection calls. A
    // skipped lost folder gives 0 and 0: it was recognized as a folder, so it does not fall
    // through to the detection. second + 40 lies past the clusters of the 20 small files, in space
    // never written.
    struct Case {
        const char* name;
        DWORD cluster;
        bool visited, addFiles, skipFolders;
        int folders, detections;
    } cases[] = {
        {"live folder with dot entries", keep, false, true, false, 1, 0},
        {"visited folder", keep, true, true, false, 0, 1},
        {"visited folder, files off", keep, true, false, false, 0, 0},
        {"lost folders skipped", keep, false, true, true, 0, 0},
        {"in-use cluster without dot entries", second, false, true, false, 0, 1},
        {"an empty data cluster", second + 40, false, true, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ExamineCluster only adds to these lists, so each case has to start with empty ones for
        // its counts to hold.
        doc.m_foundFolders.RemoveAll();
        doc.m_lostItems.RemoveAll();
        doc.m_visitedFolderClusters.RemoveAll();
        registry.sectors.clear();
        if (c.visited)
            doc.m_visitedFolderClusters.Add(keep);
        doc.m_addFilesFromClusters = c.addFiles ? 1 : 0;
        doc.m_skipLostFolders = c.skipFolders ? 1 : 0;
        EXPECT_EQ(doc.ExamineCluster(c.cluster, 0), 1);
        EXPECT_EQ(doc.m_foundFolders.GetCount(), c.folders);
        EXPECT_EQ((int)registry.sectors.size(), c.detections);
        if (c.detections) {
            // The detection must get the sector belonging to the cluster, not the cluster number
            // itself.
            EXPECT_EQ(registry.sectors[0], doc.m_volume->ClusterToSector(c.cluster));
        }
        if (c.folders) {
            const CFileRecord& r = *doc.m_foundFolders.GetAt(0);
            EXPECT_EQ(r.m_kind, RECORD_KIND_FOLDER);
            EXPECT_STREQ(r.GetName(), "keep");
            EXPECT_EQ(r.m_attributes & RECORD_ATTR_FOLDER, (DWORD)RECORD_ATTR_FOLDER);
            EXPECT_EQ(doc.m_lostItems.GetCount(), 0) << "only lost folders are lost items";
        }
    }
    // A cluster past the source: the volume reports the failed read, and
    // the scan stops there.
    EXPECT_EQ(doc.ExamineCluster(doc.m_volume->GetLastClusterNumber() + 100000, 0), 0);
    // Checked together with the 0 above, because a missing sector with the status still VOLUME_OK
    // would return 1 and let the scan go on.
    EXPECT_NE(doc.m_volume->m_status, VOLUME_OK);
    doc.SetFileTypeRegistry(nullptr);
}

} // namespace
