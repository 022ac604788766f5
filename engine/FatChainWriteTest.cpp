// A deleted file's runs written back as a chain in the loaded FAT copies,
// against the sectors The Sleuth Kit's istat gives for the deleted entry.
#include "engine/CorvessaDoc.h"
#include "engine/ScriptedDialogsForTest.h"

#include "core/DiskVolume.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Returns a command's standard output; the exit status is not reported, so a failed command shows
// up only as missing text that the caller must check for.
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

// The sectors istat lists for an entry.
std::vector<unsigned long> IstatSectors(const std::string& image, const std::string& inode)
{
    std::vector<unsigned long> out;
    std::stringstream in(Capture("istat '" + image + "' " + inode));
    std::string line;
    bool inSectors = false;
    while (std::getline(in, line)) {
        if (line.rfind("Sectors:", 0) == 0) {
            inSectors = true;
            continue;
        }
        if (!inSectors)
            continue;
        std::stringstream words(line);
        unsigned long s;
        // Extraction stops at the first word that is not a number, so blank lines add nothing.
        while (words >> s)
            out.push_back(s);
    }
    return out;
}

TEST(FatChainWrite, DeletedFileRunsBecomeAChainInTheLoadedCopies)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v istat >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat, mtools or sleuthkit missing";
    TempDir dir;
    // Two 512-byte sectors per cluster make 1,024-byte clusters, so the 5,000 bytes of gone.bin
    // need five.
    std::string cmds = "cd '" + dir.Path() + "' && mkfs.fat -C -F 16 -s 2 -n CHAIN fat.img 8192 >/dev/null";
    cmds += " && head -c 3000 /dev/urandom > keep.bin && head -c 5000 /dev/urandom > gone.bin";
    // mdel frees the file's FAT entries but leaves its directory entry with start cluster and
    // size, which is what the runs are recovered from.
    cmds += " && mcopy -i fat.img keep.bin gone.bin ::/ && mdel -i fat.img ::/gone.bin";
    ASSERT_EQ(RunTool(cmds), 0);
    std::string image = dir.File("fat.img");
    // The deleted entry's inode from fls.
    std::string fls = Capture("fls -d '" + image + "'");
    size_t star = fls.find("* ");
    ASSERT_NE(star, std::string::npos) << fls;
    // Takes the text between the star and the colon: "r/r * 7:" gives "7".
    std::string inode = fls.substr(star + 2, fls.find(':', star) - star - 2);
    std::vector<unsigned long> sectors = IstatSectors(image, inode);
    ASSERT_EQ(sectors.size(), 10u) << "5000 bytes in 1,024-byte clusters";

    ScopedDriveTable table(dir.File("drives.txt"), "drive E type=3 image=" + image + " folder=" + dir.Path());
    ScriptedPrompt prompt;
    ScriptedDialogs dialogs;
    CCorvessaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
    CDiskVolume* v = doc.m_volume;
    ASSERT_EQ(v->m_fsCode, FS_FAT);
    // Still an empty record for the first call below; the folder listing fills it later.
    CFileRecord gone;
    // Without loaded copies nothing is marked.
    EXPECT_FALSE(v->MarkEntryRunsInFat(gone));
    ASSERT_TRUE(v->LoadAllocationTables());
    CFileRecordList root;
    ASSERT_EQ(doc.FillFolderList(v->m_rootLocation, root), 1);
    bool found = false;
    for (int i = 0; i < root.GetCount(); ++i)
        if (doc.IsEntryDeleted(root.GetAt(i))) {
            // Copies the record out of the list. Only one file was deleted, so there is a single
            // match to keep.
            gone = *root.GetAt(i);
            found = true;
        }
    ASSERT_TRUE(found);
    // This snapshot must be taken before the marking, because the last loop compares untouched
    // entries with it.
    std::vector<BYTE> before(v->GetFatCopyData(0), v->GetFatCopyData(0) + v->GetFatCopyBytes());

    std::vector<DWORD> clusters;
    // Both sectors of a cluster map to the same number, so skipping repeats of the last one turns
    // ten sectors into five clusters, still in file order.
    for (unsigned long s : sectors)
        if (clusters.empty() || clusters.back() != v->SectorToCluster(s))
            clusters.push_back(v->SectorToCluster(s));
    ASSERT_EQ(clusters.size(), 5u);
    // The entries must be free beforehand, or the chain found later could be a leftover rather
    // than the result of the marking.
    for (DWORD c : clusters)
        EXPECT_TRUE(v->IsFatEntryFree(0, c)) << c;

    ASSERT_TRUE(v->MarkEntryRunsInFat(gone));
    // Each entry holds the number of the file's next cluster; the last has no successor and is
    // checked for the end-of-chain value instead.
    for (size_t i = 0; i + 1 < clusters.size(); ++i)
        EXPECT_EQ(v->GetFatEntry(0, clusters[i]), clusters[i + 1]);
    EXPECT_TRUE(v->IsEndOfChain(v->GetFatEntry(0, clusters.back())));
    // Nothing else of the copy changed.
    std::set<DWORD> chained(clusters.begin(), clusters.end());
    // Data clusters are numbered from 2, as the first two FAT entries are reserved.
    for (DWORD c = 2; c <= v->GetLastClusterNumber(); ++c)
        if (!chained.count(c)) {
            // FAT16 entries are two bytes, low byte first: cluster 5 is read from bytes 10 and 11
            // of the snapshot.
            ASSERT_EQ(v->GetFatEntry(0, c), (DWORD)(before[c * 2] | (before[c * 2 + 1] << 8))) << c;
        }
    // The image itself was not written.
    EXPECT_EQ(Capture("fls -d '" + image + "'"), fls);
}

} // namespace
