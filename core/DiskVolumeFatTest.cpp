// FAT copies loaded from images made by mkfs.fat and mtools, compared with
// what fsstat and istat read from them; damaged chains made by patching named
// entries; free tests per copy; write-back compared with mdel's.
#include "core/DiskVolumeNT.h"

#include "core/DiskVolumeFields.h"
#include "core/MemoryVolumeForTest.h"
#include "core/RawArray.h"
#include "core/RecordLocation.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/FaultHooks.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/resource.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Output(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

std::string Sha1(const std::string& path)
{
    return Output("sha1sum '" + path + "' | cut -c1-40");
}

struct FatImage {
    std::string name;
    std::string path;
    std::string sha1;
    std::string fsstat;
};

// One image per FAT type, made once: six small files, every other one
// deleted, then a large file copied into the holes (fragmented), and a folder.
// "mdel" is a copy of each from which big.bin was then deleted with mdel.
class Fixtures {
public:
    static Fixtures& Get()
    {
        static Fixtures f;
        return f;
    }
    const FatImage& operator[](const std::string& name) const { return m_images.at(name); }
    const std::string& Dir() const { return m_dir.Path(); }

private:
    Fixtures()
    {
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
        std::string d = m_dir.Path();
        RunTool("cd '" + d + "' && for i in 1 2 3 4 5 6; do head -c 3000 /dev/urandom > s$i.bin; done && "
                "head -c 20000 /dev/urandom > big.bin && head -c 700 /dev/urandom > inner.bin");
        struct Kind {
            const char* name;
            int bits;
            int kilobytes;
        } kinds[] = {{"fat12", 12, 2048}, {"fat16", 16, 20000}, {"fat32", 32, 40000}};
        for (const Kind& k : kinds) {
            std::string img = d + "/" + k.name + ".img";
            std::string i = "-i '" + img + "' ";
            RunTool("mkfs.fat -C -F " + std::to_string(k.bits) + " -n FATTEST '" + img + "' " +
                    std::to_string(k.kilobytes) + " >/dev/null 2>&1");
            RunTool("cd '" + d + "' && mcopy " + i + "s1.bin s2.bin s3.bin s4.bin s5.bin s6.bin ::/ && mdel " + i +
                    "::/s2.bin ::/s4.bin");
            // FAT32: forget the next-free hint, so that the big file goes into the holes.
            if (k.bits == 32)
                RunTool("printf '\\377\\377\\377\\377' | dd of='" + img + "' bs=1 seek=1004 conv=notrunc status=none");
            RunTool("cd '" + d + "' && mcopy " + i + "big.bin ::/ && mmd " + i + "::/dir && mcopy " + i +
                    "inner.bin ::/dir/");
            std::string deleted = d + "/" + k.name + "_mdel.img";
            RunTool("cp '" + img + "' '" + deleted + "' && mdel -i '" + deleted + "' ::/big.bin");
            Add(k.name, img);
            Add(std::string(k.name) + "_mdel", deleted);
        }
    }
    void Add(const std::string& name, const std::string& path)
    {
        m_images[name] = FatImage{name, path, Sha1(path), Output("fsstat '" + path + "' 2>&1")};
    }

    TempDir m_dir;
    std::map<std::string, FatImage> m_images;
};

// fsstat's "FAT CONTENTS (in sectors)" lines, made from a loaded copy.
std::string FatContentsLikeFsstat(const CDiskVolume& v, int copy)
{
    std::ostringstream out;
    DWORD last = v.GetLastClusterNumber();
    ULONGLONG spc = v.m_sectorsPerCluster;
    for (DWORD k = 2; k <= last; ++k) {
        if (v.GetFatEntry(copy, k) == 0)
            continue;
        DWORD start = k;
        while (k < last && v.GetFatEntry(copy, k) == k + 1)
            ++k;
        DWORD next = v.GetFatEntry(copy, k);
        out << v.ClusterToSector(start) << "-" << v.ClusterToSector(k) + spc - 1 << " ("
            << (ULONGLONG)(k - start + 1) * spc << ") -> ";
        if (v.IsEndOfChain(next))
            out << "EOF";
        else
            out << v.ClusterToSector(next);
        out << "\n";
    }
    return out.str();
}

std::string FsstatFatContents(const std::string& fsstat)
{
    size_t at = fsstat.find("FAT CONTENTS (in sectors)");
    if (at == std::string::npos)
        return "";
    std::istringstream in(fsstat.substr(at));
    std::string line, out;
    std::getline(in, line);
    std::getline(in, line); // the rule
    while (std::getline(in, line)) {
        if (std::regex_match(line, std::regex("[0-9]+-[0-9]+ \\([0-9]+\\) -> ([0-9]+|EOF)")))
            out += line + "\n";
    }
    return out;
}

// The directory entry number and first sectors of a file, as fls and istat give them.
std::vector<ULONGLONG> IstatSectors(const std::string& image, const std::string& name)
{
    std::string fls = Output("fls -r '" + image + "'");
    std::smatch m;
    std::vector<ULONGLONG> sectors;
    if (!std::regex_search(fls, m, std::regex("r/r ([0-9]+):\\s+" + name + "\n")))
        return sectors;
    std::string istat = Output("istat '" + image + "' " + m[1].str());
    size_t at = istat.find("Sectors:");
    std::istringstream in(at == std::string::npos ? "" : istat.substr(at + 8));
    ULONGLONG s;
    while (in >> s) {
        if (s != 0)
            sectors.push_back(s);
    }
    return sectors;
}

// The first cluster of a file, from the sector istat gives.
DWORD FirstCluster(const CDiskVolume& v, const std::string& image, const std::string& name)
{
    std::vector<ULONGLONG> sectors = IstatSectors(image, name);
    return sectors.empty() ? 0 : v.SectorToCluster(sectors[0]);
}

class FatTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fixtures& f = Fixtures::Get();
        std::string path = m_config.File("drives.txt");
        WriteHostFile(path, "replace\ndrive X type=3 folder=" + f.Dir() + "\ndrive Y type=3 folder=" + m_work.Path() +
                                "\n");
        setenv("CORVESSA_DRIVES", path.c_str(), 1);
        ReloadDriveTablesForTest();
    }
    void TearDown() override
    {
        unsetenv("CORVESSA_DRIVES");
        ReloadDriveTablesForTest();
        for (const std::string& name : m_used)
            EXPECT_EQ(Sha1(Fixtures::Get()[name].path), Fixtures::Get()[name].sha1) << name << " was changed";
        ClearFaults();
    }
    const FatImage& Use(const std::string& name)
    {
        m_used.push_back(name);
        return Fixtures::Get()[name];
    }
    std::unique_ptr<CDiskVolumeNT> Open(const std::string& winPath)
    {
        auto v = std::make_unique<CDiskVolumeNT>(&engine);
        v->ResetSourceState(FALSE);
        EXPECT_TRUE(v->OpenSource(winPath.c_str(), SOURCE_DISK_IMAGE)) << winPath;
        return v;
    }
    std::unique_ptr<CDiskVolumeNT> Open(const FatImage& image) { return Open("X:\\" + image.name + ".img"); }
    // A copy of a fixture in the work folder, to be patched.
    std::string CopyOf(const FatImage& image, const std::string& name)
    {
        RunTool("cp '" + image.path + "' '" + m_work.File(name) + "'");
        return m_work.File(name);
    }
    void Patch(const std::string& path, ULONGLONG offset, const std::vector<BYTE>& bytes)
    {
        FILE* f = fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        fseek(f, (long)offset, SEEK_SET);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }

    TestEngine engine;
    ScriptedPrompt prompt;
    TempDir m_config;
    TempDir m_work;
    std::vector<std::string> m_used;
};

TEST_F(FatTables, LoadedCopiesAgreeWithFsstatAndIstat)
{
    for (const char* name : {"fat12", "fat16", "fat32"}) {
        SCOPED_TRACE(name);
        const FatImage& image = Use(name);
        auto v = Open(image);
        ASSERT_TRUE(v->LoadAllocationTables());
        EXPECT_EQ(v->GetLoadedFatCopies(), 1); // first copy only by default

        // fsstat: "* FAT 0: a - b" is the first copy's sector range.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(image.fsstat, m, std::regex("\\* FAT 0: ([0-9]+) - ([0-9]+)")));
        EXPECT_EQ(v->m_reservedSectors, std::stoul(m[1]));
        EXPECT_EQ(v->GetFatCopyBytes(), (std::stoul(m[2]) - std::stoul(m[1]) + 1) * v->m_sectorSize);

        std::string reference = FsstatFatContents(image.fsstat);
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(FatContentsLikeFsstat(*v, 0), reference);

        // The fragmented file's chain, walked and mapped to sectors, is istat's list.
        std::vector<ULONGLONG> sectors = IstatSectors(image.path, "big.bin");
        ASSERT_FALSE(sectors.empty());
        std::vector<DWORD> chain;
        FatChainWalk walk = v->WalkFatChain(0, v->SectorToCluster(sectors[0]), 0, &chain);
        EXPECT_EQ(walk.end, FAT_CHAIN_END_MARK);
        std::vector<ULONGLONG> mapped;
        for (DWORD c : chain)
            for (ULONGLONG s = 0; s < v->m_sectorsPerCluster; ++s)
                mapped.push_back(v->ClusterToSector(c) + s);
        mapped.resize(std::min(mapped.size(), sectors.size()));
        EXPECT_EQ(mapped, sectors);
        EXPECT_GT(chain.size(), 1u);
        bool fragmented = false;
        for (size_t i = 1; i < chain.size(); ++i)
            fragmented |= chain[i] != chain[i - 1] + 1;
        EXPECT_TRUE(fragmented) << "the fixture's big file should be fragmented";

        CRecordLocation big;
        big.m_location = chain[0];
        big.m_size = 20000;
        EXPECT_TRUE(v->IsChainComplete(big, 0));
        big.m_size = (ULONGLONG)(chain.size() - 1) * v->m_clusterSize; // the chain is one cluster longer
        EXPECT_FALSE(v->IsChainComplete(big, 0));

        // Both copies when asked: mkfs.fat and mtools keep them equal.
        v->m_firstFatOnly = 0;
        ASSERT_TRUE(v->LoadAllocationTables());
        EXPECT_EQ(v->GetLoadedFatCopies(), 2);
        EXPECT_TRUE(v->CompareFatCopies(0, 1));
        EXPECT_EQ(FatContentsLikeFsstat(*v, 1), reference);
        // Entries read through the window of either copy match the loaded ones.
        for (DWORD k = 0; k <= v->GetLastClusterNumber(); k += 7)
            for (int copy : {0, 1})
                ASSERT_EQ(v->ReadFatEntryFromDisk(copy, k), v->GetFatEntry(copy, k)) << k;
    }
}

TEST_F(FatTables, Fat32EntriesAreMaskedOnRead)
{
    const FatImage& image = Use("fat32");
    std::string path = CopyOf(image, "masked.img");
    std::unique_ptr<CDiskVolumeNT> v = Open("Y:\\masked.img");
    ASSERT_TRUE(v->LoadAllocationTables());
    std::vector<DWORD> chain;
    DWORD first = FirstCluster(*v, path, "big.bin");
    ASSERT_EQ(v->WalkFatChain(0, first, 0, &chain).end, FAT_CHAIN_END_MARK);
    ASSERT_GE(chain.size(), 3u);
    v.reset();
    // Set the reserved top bits of the first link and of the end mark on disk.
    ULONGLONG fat = 32ull * 512; // 32 reserved sectors
    Patch(path, fat + 4ull * chain[0], {(BYTE)chain[1], (BYTE)(chain[1] >> 8), (BYTE)(chain[1] >> 16), 0xF0});
    Patch(path, fat + 4ull * chain.back(), {0xFF, 0xFF, 0xFF, 0xFF});
    v = Open("Y:\\masked.img");
    ASSERT_EQ(v->m_reservedSectors, 32);
    ASSERT_TRUE(v->LoadAllocationTables());
    EXPECT_EQ(v->GetFatEntry(0, chain[0]), chain[1]);
    EXPECT_EQ(v->GetFatEntry(0, chain.back()), 0x0FFFFFFFu);
    EXPECT_EQ(v->ReadFatEntryFromDisk(0, chain[0]), chain[1]);
    std::vector<DWORD> again;
    FatChainWalk walk = v->WalkFatChain(0, first, 0, &again);
    EXPECT_EQ(walk.end, FAT_CHAIN_END_MARK);
    EXPECT_EQ(again, chain);
    EXPECT_TRUE(v->IsEndOfChain(0xFFFFFFFF));
    // Written values lose the top bits.
    v->SetFatEntry(0, chain[0], 0xFFFFFFFF);
    EXPECT_EQ(GetLe32(v->GetFatCopyData(0) + 4ull * chain[0]), 0x0FFFFFFFu);
}

TEST_F(FatTables, DamagedChainsEndTheWalkCleanly)
{
    for (const char* name : {"fat12", "fat16", "fat32"}) {
        SCOPED_TRACE(name);
        const FatImage& image = Use(name);
        auto v = Open(image);
        ASSERT_TRUE(v->LoadAllocationTables());
        DWORD first = FirstCluster(*v, image.path, "big.bin");
        std::vector<DWORD> chain;
        ASSERT_EQ(v->WalkFatChain(0, first, 0, &chain).end, FAT_CHAIN_END_MARK);
        ASSERT_GE(chain.size(), 4u);
        DWORD last = v->GetLastClusterNumber();
        CRecordLocation file;
        file.m_location = first;
        file.m_size = 20000;
        struct Case {
            const char* what;
            size_t at;   // chain index patched
            DWORD value; // new entry
            FatChainEnd end;
            DWORD count; // clusters visited
        } cases[] = {
            {"self link", 2, chain[2], FAT_CHAIN_LOOP, 3},
            {"link back to the start", 3, chain[0], FAT_CHAIN_LOOP, 4},
            {"link past the last cluster", 1, last + 1, FAT_CHAIN_OUT_OF_RANGE, 2},
            {"link to cluster 1", 1, 1, FAT_CHAIN_OUT_OF_RANGE, 2},
            {"free entry inside", 2, 0, FAT_CHAIN_FREE, 3},
            {"bad cluster", 1, v->GetBadClusterMark(), FAT_CHAIN_BAD, 2},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            DWORD saved = v->GetFatEntry(0, chain[c.at]);
            v->SetFatEntry(0, chain[c.at], c.value);
            std::vector<DWORD> got;
            FatChainWalk walk = v->WalkFatChain(0, first, 0, &got);
            EXPECT_EQ(walk.end, c.end);
            EXPECT_EQ(walk.count, c.count);
            EXPECT_EQ(got.size(), c.count);
            EXPECT_FALSE(v->IsChainComplete(file, 0));
            v->SetFatEntry(0, chain[c.at], saved);
        }
        // A limit stops a long walk; a start outside the clusters is refused.
        EXPECT_EQ(v->WalkFatChain(0, first, 2, nullptr).end, FAT_CHAIN_LIMIT);
        EXPECT_EQ(v->WalkFatChain(0, last + 1, 0, nullptr).end, FAT_CHAIN_OUT_OF_RANGE);
        EXPECT_EQ(v->WalkFatChain(0, 0, 0, nullptr).end, FAT_CHAIN_OUT_OF_RANGE);
        // Entries above the last cluster read as 0 and are never written.
        EXPECT_EQ(v->GetFatEntry(0, last + 1), 0u);
        v->SetFatEntry(0, last + 1, 5);
        EXPECT_EQ(v->GetFatEntry(0, last + 1), 0u);
        EXPECT_EQ(v->ReadFatEntryFromDisk(0, last + 1), v->GetBadClusterMark());
        // Without a FAT, chains run through consecutive clusters up to the last.
        EXPECT_EQ(v->WalkFatChain(-1, last - 2, 0, nullptr).count, 3u);
        EXPECT_EQ(v->GetNextChainCluster(-1, first), first + 1);
    }
}

// A boot sector that claims FATs far larger than the image holds: the
// tables are refused before they are allocated, at the open and later.
TEST_F(FatTables, FatsPastTheImageEndAreRefusedUnallocated)
{
    const FatImage& image = Use("fat32");
    std::string path = CopyOf(image, "claims.img");
    const DWORD sectorsPerFat = 0x80000; // 256 MiB a copy
    Patch(path, 32, {0xFF, 0xFF, 0xFF, 0x7F});
    Patch(path, 36, {(BYTE)sectorsPerFat, (BYTE)(sectorsPerFat >> 8), (BYTE)(sectorsPerFat >> 16), 0});
    RunTool("truncate -s 4M '" + path + "'");
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    auto v = Open("Y:\\claims.img");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->m_sectorsPerFat, sectorsPerFat);
    EXPECT_FALSE(v->LoadAllocationTables());
    EXPECT_FALSE(v->HasAllocationTables());
    // A volume that believes its boot sector (as on a disk whose partition
    // is cut short): the source's end still bounds the tables.
    v->m_totalSectors = 0x7FFFFFFF;
    EXPECT_FALSE(v->LoadAllocationTables());
    EXPECT_FALSE(v->HasAllocationTables());
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024); // KiB
}

TEST_F(FatTables, LongLoopingChainStops)
{
    const FatImage& image = Use("fat32");
    auto v = Open(image);
    ASSERT_TRUE(v->LoadAllocationTables());
    // 2,000 clusters linked in order, the last one back to the 1,000th.
    DWORD start = 5000;
    for (DWORD k = start; k < start + 2000; ++k)
        v->SetFatEntry(0, k, k + 1);
    v->SetFatEntry(0, start + 1999, start + 999);
    FatChainWalk walk = v->WalkFatChain(0, start, 0, nullptr);
    EXPECT_EQ(walk.end, FAT_CHAIN_LOOP);
    EXPECT_EQ(walk.count, 2000u);
    CRecordLocation file;
    file.m_location = start;
    file.m_size = 0xFFFFFFFFull;
    EXPECT_FALSE(v->IsChainComplete(file, 0));
}

TEST_F(FatTables, FreeTestsFollowTheChosenCopy)
{
    for (const char* name : {"fat12", "fat16", "fat32"}) {
        SCOPED_TRACE(name);
        const FatImage& image = Use(name);
        std::string file = std::string(name) + "_diverging.img";
        std::string path = CopyOf(image, file);
        std::unique_ptr<CDiskVolumeNT> v = Open("Y:\\" + file);
        ASSERT_TRUE(v->LoadAllocationTables());
        DWORD first = FirstCluster(*v, path, "s3.bin");
        ASSERT_GE(first, 2u);
        std::vector<DWORD> chain;
        ASSERT_EQ(v->WalkFatChain(0, first, 0, &chain).end, FAT_CHAIN_END_MARK);
        // Free s3.bin's clusters in the second FAT only, as a diverging copy would.
        v->m_firstFatOnly = 0;
        ASSERT_TRUE(v->LoadAllocationTables());
        std::vector<BYTE> second(v->GetFatCopyData(1), v->GetFatCopyData(1) + v->GetFatCopyBytes());
        WORD reserved = v->m_reservedSectors;
        DWORD perFat = v->m_sectorsPerFat;
        for (DWORD c : chain)
            v->SetFatEntry(1, c, 0);
        std::vector<BYTE> patched(v->GetFatCopyData(1), v->GetFatCopyData(1) + v->GetFatCopyBytes());
        v.reset();
        Patch(path, ((ULONGLONG)reserved + perFat) * 512, patched);

        v = Open("Y:\\" + file);
        v->m_firstFatOnly = 0;
        ASSERT_TRUE(v->LoadAllocationTables());
        EXPECT_FALSE(v->CompareFatCopies(0, 1));
        CRecordLocation s3;
        s3.m_location = first;
        s3.m_size = 3000;
        struct Expect {
            int copy;
            BOOL firstFree, allFree, complete, entryFree;
        } expects[] = {{0, FALSE, FALSE, TRUE, FALSE}, {1, TRUE, TRUE, FALSE, TRUE}, {-1, TRUE, TRUE, FALSE, TRUE}};
        for (const Expect& e : expects) {
            SCOPED_TRACE(e.copy);
            EXPECT_EQ(v->IsFirstClusterFree(s3, e.copy), e.firstFree);
            EXPECT_EQ(v->AreFileClustersFree(s3, e.copy), e.allFree);
            EXPECT_EQ(v->IsChainComplete(s3, e.copy), e.complete);
            EXPECT_EQ(v->IsFatEntryFree(e.copy, first), e.entryFree);
            EXPECT_EQ(v->IsClusterUnused(e.copy, first), e.entryFree);
        }
        // The window reads the copy it is asked for.
        EXPECT_EQ(v->ReadFatEntryFromDisk(0, first), v->GetFatEntry(0, first));
        EXPECT_EQ(v->ReadFatEntryFromDisk(1, first), 0u);
        EXPECT_EQ(v->ReadFatEntryFromDisk(0, first), v->GetFatEntry(0, first));
        // Searches: the next free cluster after the one before s3 is s3's own in copy 1.
        EXPECT_EQ(v->FindNextFreeFatCluster(1, first - 1), first);
        EXPECT_NE(v->FindNextFreeFatCluster(0, first - 1), first);
        EXPECT_EQ(v->FindNextUsedFatCluster(0, first - 1), first);
        EXPECT_EQ(v->FindPrevFreeFatCluster(1, first + 1), first);
    }
}

TEST_F(FatTables, NothingIsWrittenUnlessAskedAndReadOnlySourcesRefuseIt)
{
    const FatImage& image = Use("fat16");
    auto v = Open(image);
    ASSERT_TRUE(v->LoadAllocationTables());
    CRecordLocation big;
    big.m_location = FirstCluster(*v, image.path, "big.bin");
    ASSERT_TRUE(v->FreeEntryChain(0, big, (DWORD)v->BytesToClusters(20000)));
    EXPECT_TRUE(v->IsFatEntryFree(0, big.GetFirstCluster()));
    v->Close();
    EXPECT_EQ(Sha1(image.path), image.sha1);
    // The source is open for reading only: a write-back fails and changes nothing.
    v = Open(image);
    ASSERT_TRUE(v->LoadAllocationTables());
    v->SetFatEntryAllCopies(3, 0);
    EXPECT_FALSE(v->WriteAllocationTables());
    v.reset();
    EXPECT_EQ(Sha1(image.path), image.sha1);
}

// A volume over an image's bytes in memory, written through the volume.
std::unique_ptr<CMemoryVolume> MemoryImage(TestEngine& engine, const std::string& path)
{
    std::string bytes = ReadHostFile(path);
    auto v = std::make_unique<CMemoryVolume>(&engine, bytes.size() / 512);
    memcpy(v->m_data.data(), bytes.data(), bytes.size());
    v->ResetSourceState(FALSE);
    v->m_sourceKind = SOURCE_LOGICAL;
    return v;
}

TEST_F(FatTables, WriteBackMatchesMdel)
{
    for (const char* name : {"fat12", "fat16", "fat32"}) {
        SCOPED_TRACE(name);
        const FatImage& image = Use(name);
        const FatImage& deleted = Use(std::string(name) + "_mdel");
        auto v = MemoryImage(engine, image.path);
        ASSERT_TRUE(v->ReadAndParseBootSector(TRUE));
        ASSERT_EQ(v->m_fatCount, 2);
        ASSERT_TRUE(v->LoadAllocationTables()); // the first copy only
        CRecordLocation big;
        big.m_location = FirstCluster(*v, image.path, "big.bin");
        big.m_size = 20000;
        ASSERT_TRUE(v->FreeEntryChain(0, big, (DWORD)v->BytesToClusters(big.m_size)));
        ASSERT_TRUE(v->WriteAllocationTables());
        // Both FAT areas now hold what mdel left in them.
        std::string after = ReadHostFile(deleted.path);
        size_t fatStart = (size_t)v->m_reservedSectors * 512;
        size_t fatBytes = (size_t)v->m_sectorsPerFat * 512 * 2;
        EXPECT_TRUE(memcmp(v->m_data.data() + fatStart, after.data() + fatStart, fatBytes) == 0);
        // And nothing outside them changed.
        std::string before = ReadHostFile(image.path);
        EXPECT_TRUE(memcmp(v->m_data.data(), before.data(), fatStart) == 0);
        EXPECT_TRUE(memcmp(v->m_data.data() + fatStart + fatBytes, before.data() + fatStart + fatBytes,
                           before.size() - fatStart - fatBytes) == 0);
        // Rebuilding the chain of the freed file links free clusters from its first one.
        ASSERT_TRUE(v->RebuildEntryChain(0, big, (DWORD)v->BytesToClusters(big.m_size)));
        EXPECT_TRUE(v->IsChainComplete(big, 0));
        EXPECT_EQ(v->WalkFatChain(0, big.GetFirstCluster(), 0, nullptr).count, v->BytesToClusters(big.m_size));
    }
}

// Entry-level cases on a FAT12 table loaded from a real image.
TEST_F(FatTables, EntryLayoutsAndMarks)
{
    const FatImage& image = Use("fat12");
    auto v = Open(image);
    ASSERT_TRUE(v->LoadAllocationTables());
    // Clusters 2 and 3 share bytes 3 to 5; writing 3 keeps the low nibble of byte 4.
    v->SetFatEntry(0, 2, 0xABC);
    v->SetFatEntry(0, 3, 0x123);
    const BYTE* t = v->GetFatCopyData(0);
    EXPECT_EQ(t[3], 0xBC);
    EXPECT_EQ(t[4], 0x3A);
    EXPECT_EQ(t[5], 0x12);
    EXPECT_EQ(v->GetFatEntry(0, 2), 0xABCu);
    EXPECT_EQ(v->GetFatEntry(0, 3), 0x123u);
    EXPECT_TRUE(v->IsEndOfChain(0xFF0));
    EXPECT_FALSE(v->IsEndOfChain(0xFF7));
    EXPECT_TRUE(v->IsBadClusterMark(0xFF7));
    EXPECT_EQ(v->GetFatEntry(0, 0), 0xFF8u);
    EXPECT_EQ(v->GetFatEntry(0, 1), 0xFF8u);
    EXPECT_EQ(v->GetFatEntry(-1, 5), 0u);
    EXPECT_EQ(v->GetFatEntry(1, 5), 0u); // not loaded
    EXPECT_EQ(v->SetFatEntryAllCopies(9, 0xFF8), 1);
    // A table without a free entry: every search goes round once and gives 0;
    // one that starts on the only free cluster finds it on its last step.
    DWORD last = v->GetLastClusterNumber();
    for (DWORD k = 2; k <= last; ++k)
        v->SetFatEntry(0, k, 0xFF8);
    EXPECT_EQ(v->FindNextFreeFatCluster(0, 100), 0u);
    EXPECT_EQ(v->FindPrevFreeFatCluster(0, 100), 0u);
    v->SetFatEntry(0, 100, 0);
    EXPECT_EQ(v->FindNextFreeFatCluster(0, 100), 100u);
    EXPECT_EQ(v->FindPrevFreeFatCluster(0, 100), 100u);
    EXPECT_EQ(v->FindNextUsedFatCluster(0, last), 2u);
    EXPECT_EQ(v->FindPrevUsedFatCluster(0, 2), last);
    // A 3-cluster file: complete with exactly three clusters, not with two or four.
    DWORD three[] = {200, 300, 250};
    ASSERT_TRUE(v->WriteClusterChain(3, three));
    CRecordLocation file;
    file.m_location = 200;
    file.m_size = 3ull * v->m_clusterSize - 1;
    EXPECT_TRUE(v->IsChainComplete(file, 0));
    v->SetFatEntry(0, 300, 0xFF8);
    EXPECT_FALSE(v->IsChainComplete(file, 0));
    v->SetFatEntry(0, 300, 250);
    v->SetFatEntry(0, 250, 251);
    EXPECT_FALSE(v->IsChainComplete(file, 0));
    // One cluster: only its end mark.
    v->SetFatEntry(0, 400, 0);
    DWORD one[] = {400};
    ASSERT_TRUE(v->WriteClusterChain(1, one));
    EXPECT_EQ(v->GetFatEntry(0, 400), 0xFF8u);
    DWORD invalid[] = {0, 5};
    EXPECT_FALSE(v->WriteClusterChain(2, invalid));
    // Runs become one chain.
    RunEntry runs[] = {{500, 2}, {600, 1}};
    ASSERT_TRUE(v->WriteRunsAsChain(runs, 2));
    EXPECT_EQ(v->GetFatEntry(0, 500), 501u);
    EXPECT_EQ(v->GetFatEntry(0, 501), 600u);
    EXPECT_EQ(v->GetFatEntry(0, 600), 0xFF8u);
    // Under a manual geometry the entries are off.
    v->m_manualSectorsPerCluster = 4;
    EXPECT_EQ(v->GetFatEntry(0, 500), 0u);
    v->m_manualSectorsPerCluster = 0;
}

TEST(FatTablesWithoutFat, CodeOneWithoutNameAndOtherCodes)
{
    TestEngine engine;
    CMemoryVolume v(&engine, 64);
    v.m_fsCode = FS_FAT;
    strcpy(v.m_fsName, "FAT");
    EXPECT_FALSE(v.IsEndOfChain(0xFFF8));
    EXPECT_EQ(v.GetEndOfChainMark(), 0u);
    EXPECT_EQ(v.GetBadClusterMark(), 0u);
    // Other codes: nothing to load unless a cluster map is asked for.
    v.m_fsCode = FS_CDFS;
    EXPECT_TRUE(v.LoadAllocationTables());
    EXPECT_FALSE(v.HasAllocationTables());
    v.m_buildClusterMap = 1;
    v.m_clusterCount = 1000;
    ASSERT_TRUE(v.LoadAllocationTables());
    EXPECT_EQ(v.m_sectorsPerFat, 1000u * 4 / 512 + 1);
    v.SetFatEntry(0, 0, 7);
    EXPECT_EQ(v.GetFatEntry(0, 0), 7u);
    EXPECT_TRUE(v.IsEndOfChain(0x0FFFFFF8));
    // NTFS without a cluster bitmap: every cluster counts as free, the map
    // marks none and the searches find nothing.
    v.m_fsCode = FS_NTFS;
    ASSERT_TRUE(v.LoadAllocationTables());
    EXPECT_TRUE(v.HasAllocationTables());
    EXPECT_EQ(v.GetFatEntry(0, 5), 0u);
    EXPECT_TRUE(v.IsClusterUnused(0, 5));
    EXPECT_EQ(v.SeekFreeClusterForward(0, 5), 0u);
    EXPECT_EQ(v.SeekUsedClusterBackward(0, 5), 0u);
}

TEST(FatTablesWithoutFat, ImpossibleGeometryLoadsNothing)
{
    TestEngine engine;
    CMemoryVolume v(&engine, 64);
    v.m_fsCode = FS_FAT32;
    v.m_fatCount = 2;
    v.m_reservedSectors = 32;
    v.m_sectorsPerFat = 0x00FFFFFF; // far past the volume
    v.m_clusterCount = 100;
    EXPECT_FALSE(v.LoadAllocationTables());
    EXPECT_FALSE(v.HasAllocationTables());
    EXPECT_EQ(v.GetFatEntry(0, 5), 0u);
    EXPECT_EQ(v.WalkFatChain(0, 5, 0, nullptr).end, FAT_CHAIN_FREE);
    EXPECT_TRUE(v.WriteAllocationTables()); // nothing loaded, nothing to write
}

} // namespace
