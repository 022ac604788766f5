// The lost-data walks: the cluster walk against the unallocated units The
// Sleuth Kit lists on FAT images made by mkfs.fat and mtools and on the
// shared NTFS image, the sector walk's reads over a memory volume, a
// cancelled scan that keeps its finds and still builds the type folders, and
// the units a find claims and where it ends.
#include "engine/LostDataScan.h"

#include "core/MemoryVolumeForTest.h"
#include "engine/StreamTestSupport.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

using namespace streamtest;

namespace {

// fsstat's value after a label, 0 when missing.
unsigned long long FsstatNumber(const std::string& stat, const std::string& label)
{
    size_t at = stat.find(label);
    return at == std::string::npos ? 0 : std::strtoull(stat.c_str() + at + label.size(), nullptr, 10);
}

// The unallocated units of blkls -A -l as clusters: NTFS units are
// clusters; FAT units are sectors, mapped from the cluster area, numbered from 2.
std::set<ULONGLONG> FreeClustersOfTsk(const std::string& image, bool ntfs)
{
    std::set<ULONGLONG> clusters;
    std::string stat = Output("fsstat '" + image + "'");
    unsigned long long areaStart = 0, areaEnd = 0, perCluster = 1;
    if (!ntfs) {
        size_t at = stat.find("Cluster Area: ");
        if (at == std::string::npos || sscanf(stat.c_str() + at, "Cluster Area: %llu - %llu", &areaStart, &areaEnd) != 2)
            return clusters;
        perCluster = FsstatNumber(stat, "Cluster Size: ") / FsstatNumber(stat, "Sector Size: ");
    }
    std::istringstream in(Output("blkls -A -l '" + image + "'"));
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long unit;
        char flag;
        if (sscanf(line.c_str(), "%llu|%c", &unit, &flag) != 2)
            continue;
        if (ntfs)
            clusters.insert(unit);
        else if (unit >= areaStart && unit <= areaEnd)
            clusters.insert((unit - areaStart) / perCluster + 2);
    }
    return clusters;
}

// An image declared as drive E's device and opened as a logical drive.
class LogicalDriveOnImage {
public:
    LogicalDriveOnImage(const TempDir& dir, const std::string& image)
        : m_table(dir.File("drives-" + image + ".txt"), "drive E type=3 image=\"" + dir.File(image) + "\"")
    {
        m_ok = doc.OnNewDocument();
        doc.m_volume = doc.m_engine.GetVolume();
        m_ok = m_ok && doc.m_volume;
        doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
        if (m_ok) {
            doc.m_volume->ResetSourceState(FALSE);
            m_ok = doc.m_volume->OpenSource("E:\\", SOURCE_LOGICAL) && doc.m_volume->LoadAllocationTables();
        }
    }
    bool Ok() const { return m_ok; }

    ScriptedPrompt prompt;
    CCorvessaDoc doc;

private:
    ScopedDriveTable m_table;
    bool m_ok = false;
};

std::string ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LostDataScan, ClusterWalkHandsOverExactlyTheFreeClusters)
{
    if (!HaveTools("mkfs.fat mcopy mdel blkls fsstat"))
        GTEST_SKIP() << "mkfs.fat, mtools or sleuthkit missing";
    TempDir dir;
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() +
                      "'; mkdir in; for i in 1 2 3 4 5 6; do head -c $((i * 9000)) /dev/urandom > in/f$i.bin; done"),
              0);
    struct Image {
        const char* name;
        int bits, sector, perCluster, sizeKiB;
        const char* remove;
        bool fill; // a last file takes every free cluster
    };
    const Image images[] = {
        {"fat12.img", 12, 512, 4, 2000, "f1.bin f4.bin", false}, // cluster 2 free again
        {"fat16.img", 16, 512, 8, 20000, "f2.bin f6.bin", false}, // the last file's clusters free
        {"fat32.img", 32, 512, 1, 36000, "f3.bin f5.bin", false},
        {"full.img", 12, 512, 4, 1000, "", true},
    };
    for (const Image& im : images) {
        SCOPED_TRACE(im.name);
        std::string path = dir.File(im.name);
        ASSERT_TRUE(MakeFatImage(path, im.bits, im.sector, im.perCluster, im.sizeKiB, "'" + dir.File("in") + "'/*"));
        if (im.fill) {
            size_t freeBytes = FreeClustersOfTsk(path, false).size() * im.sector * im.perCluster;
            ASSERT_EQ(RunTool("set -e; export MTOOLS_SKIP_CHECK=1; head -c " + std::to_string(freeBytes) +
                              " /dev/urandom > '" + dir.File("rest.bin") + "'; mcopy -i '" + path + "' '" +
                              dir.File("rest.bin") + "' ::/"),
                      0);
        }
        std::string remove = "export MTOOLS_SKIP_CHECK=1; for f in " + std::string(im.remove) + "; do mdel -i '" +
                             path + "' ::/$f; done";
        ASSERT_EQ(RunTool(remove), 0);
        std::set<ULONGLONG> expected = FreeClustersOfTsk(path, false);
        if (im.fill)
            EXPECT_TRUE(expected.empty());
        else
            EXPECT_FALSE(expected.empty());
        std::string bytes = ReadHostFile(path);
        LogicalDriveOnImage on(dir, im.name);
        ASSERT_TRUE(on.Ok());
        CDiskVolume& v = *on.doc.m_volume;
        std::vector<ULONGLONG> handed;
        size_t wrongData = 0;
        LostDataWalkEnd end = WalkFreeClusters(
            v,
            [&](ULONGLONG c, const BYTE* data) {
                handed.push_back(c);
                size_t at = (size_t)v.ClusterToSector((DWORD)c) * im.sector;
                wrongData += at + im.sector > bytes.size() || memcmp(bytes.data() + at, data, im.sector) != 0;
            },
            nullptr);
        EXPECT_EQ(end, LostDataWalkEnd::Done);
        EXPECT_EQ(std::set<ULONGLONG>(handed.begin(), handed.end()).size(), handed.size()) << "handed over twice";
        EXPECT_TRUE(std::set<ULONGLONG>(handed.begin(), handed.end()) == expected)
            << handed.size() << " against " << expected.size();
        EXPECT_EQ(wrongData, 0u) << "not the cluster's first sector";
        if (im.fill) {
            EXPECT_EQ(ScanLostData(on.doc, nullptr), LostDataWalkEnd::Done);
            EXPECT_EQ(on.doc.m_fileTypeFolders.GetCount(), 0);
        }
    }
}

TEST(LostDataScan, ClusterWalkOnNtfsFollowsTheBitmap)
{
    std::string ntfs = SharedFixturePath("ntfs-basic.img");
    if (ntfs.empty() || !HaveTools("blkls fsstat"))
        GTEST_SKIP() << "the shared NTFS fixture or sleuthkit is missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cp '" + ntfs + "' '" + dir.File("ntfs.img") + "'"), 0);
    std::set<ULONGLONG> expected = FreeClustersOfTsk(dir.File("ntfs.img"), true);
    ASSERT_FALSE(expected.empty());
    LogicalDriveOnImage on(dir, "ntfs.img");
    ASSERT_TRUE(on.Ok());
    ASSERT_EQ(on.doc.m_volume->m_fsCode, FS_NTFS);
    std::vector<ULONGLONG> handed;
    EXPECT_EQ(WalkFreeClusters(*on.doc.m_volume, [&](ULONGLONG c, const BYTE*) { handed.push_back(c); }, nullptr),
              LostDataWalkEnd::Done);
    std::set<ULONGLONG> unique(handed.begin(), handed.end());
    EXPECT_EQ(unique.size(), handed.size());
    EXPECT_TRUE(unique == expected) << handed.size() << " against " << expected.size();
}

TEST(LostDataScan, SectorWalkReadsWholeChunksPastTheCacheAndHandsEverySectorOnce)
{
    struct Case {
        ULONGLONG volumeSectors, start, count;
        std::vector<std::pair<ULONGLONG, int>> reads;
        LostDataWalkEnd end;
        ULONGLONG handed;
    };
    // 2048 sectors and the one after them per read; that one is not read again.
    const Case cases[] = {
        {5000, 0, 5000, {{0, 2049}, {2049, 2048}, {4097, 903}}, LostDataWalkEnd::Done, 5000},
        {300, 0, 100, {{0, 100}}, LostDataWalkEnd::Done, 100},
        {300, 0, 128, {{0, 128}}, LostDataWalkEnd::Done, 128},
        {300, 0, 129, {{0, 129}}, LostDataWalkEnd::Done, 129},
        {5000, 63, 2049, {{63, 2049}}, LostDataWalkEnd::Done, 2049},
        {5000, 63, 2050, {{63, 2049}, {2112, 1}}, LostDataWalkEnd::Done, 2050},
        {300, 0, 0, {}, LostDataWalkEnd::Done, 0},
        // A range claiming more than the medium holds: the short read ends
        // the walk after the last chunk of 128 read with the sector after it.
        {200, 0, 1000, {{0, 200}}, LostDataWalkEnd::ReadError, 128},
        {2200, 0, 5000, {{0, 2049}, {2049, 151}}, LostDataWalkEnd::ReadError, 2176},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.count);
        TestEngine engine;
        CMemoryVolume v(&engine, c.volumeSectors);
        std::vector<ULONGLONG> handed;
        size_t wrongData = 0;
        LostDataWalkEnd end = WalkSectors(
            v, c.start, c.count,
            [&](ULONGLONG s, const BYTE* data) {
                handed.push_back(s);
                wrongData += memcmp(data, v.SectorData(s), 512) != 0;
                // The sector after it, or zeros past the range's end.
                const BYTE* next = data + 512;
                if (s + 1 < c.start + c.count)
                    wrongData += memcmp(next, v.SectorData(s + 1), 512) != 0;
                else
                    wrongData += std::count(next, next + 9 * 512, 0) != 9 * 512;
                v.InvalidateSectorCache();
            },
            nullptr);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(wrongData, 0u);
        ASSERT_EQ(handed.size(), c.handed);
        for (size_t i = 0; i < handed.size(); ++i)
            ASSERT_EQ(handed[i], c.start + i);
        EXPECT_EQ(v.m_calls, c.reads);
    }
}

// A sector that cannot be read: stopped, the walk ends after the last chunk
// of 128 whose sectors and the one after it were read; skipped, it is handed
// as zeros, asked about once, and kept for the measures that read it later.
TEST(LostDataScan, SectorWalkAtABadSector)
{
    struct Case {
        ULONGLONG bad;
        int answer;
        ULONGLONG handed;
    };
    const Case cases[] = {
        {1000, BADSECTOR_STOP, 896}, {896, BADSECTOR_STOP, 768},   {2048, BADSECTOR_STOP, 1920},
        {2049, BADSECTOR_STOP, 2048}, {0, BADSECTOR_STOP, 0},     {1000, BADSECTOR_SKIP, 5000},
        {2048, BADSECTOR_SKIP, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bad " << c.bad << " answer " << c.answer);
        TestEngine engine;
        engine.skipAll = 0;
        ScriptedPrompt prompt;
        CMemoryVolume v(&engine, 5000);
        v.ResetSourceState(FALSE);
        v.m_bad[c.bad] = -1;
        prompt.AnswerBadSector(c.answer);
        ULONGLONG handed = 0;
        size_t wrongData = 0;
        LostDataWalkEnd end = WalkSectors(
            v, 0, 5000,
            [&](ULONGLONG s, const BYTE* data) {
                ++handed;
                if (s == c.bad)
                    wrongData += std::count(data, data + 512, 0) != 512;
                else
                    wrongData += memcmp(data, v.SectorData(s), 512) != 0;
            },
            nullptr);
        EXPECT_EQ(end, c.answer == BADSECTOR_STOP ? LostDataWalkEnd::ReadError : LostDataWalkEnd::Done);
        EXPECT_EQ(handed, c.handed);
        EXPECT_EQ(wrongData, 0u);
        EXPECT_EQ(prompt.BadSectorsAsked(), std::vector<ULONGLONG>{c.bad});
        if (c.answer == BADSECTOR_SKIP) {
            std::vector<BYTE> again(4 * 512, 0x55);
            EXPECT_EQ(v.ReadSectors(again.data(), c.bad - 2, 4), 4);
            EXPECT_EQ(std::count(again.begin() + 1024, again.begin() + 1536, 0), 512);
            EXPECT_EQ(prompt.BadSectorsAsked().size(), 1u) << "asked again";
        }
    }
}

// Sectors that begin with "FIND": type 0 (".FND") of the size the next
// four bytes give (0: the default size), or with 'X' at 8 type 1 (".FIX"),
// whose sizes are fixed, not measured.
class CFindRegistry : public IFileTypeRegistry {
public:
    int GetTypeCount() const override { return 2; }
    int GetBuiltinCount(const CCorvessaDoc&) const override { return 2; }
    int DetectFileType(CCorvessaDoc&, CEntryReader*, ULONGLONG, const BYTE* data, ULONGLONG& size, int, char* name,
                       size_t) override
    {
        size = 0;
        name[0] = 0;
        if (memcmp(data, "FIND", 4) != 0)
            return -1;
        size = (ULONGLONG)data[4] | (ULONGLONG)data[5] << 8 | (ULONGLONG)data[6] << 16 | (ULONGLONG)data[7] << 24;
        return data[8] == 'X' ? 1 : 0;
    }
    const char* GetTypeName(const CCorvessaDoc&, int type) const override
    {
        return type == 0 ? ".FND" : type == 1 ? ".FIX" : "";
    }
    CFileRecordList* GetFoundList(int type) override
    {
        return type == 0 ? &m_found : type == 1 ? &m_fixed : nullptr;
    }
    void ClearFoundLists() override
    {
        m_found.RemoveAll();
        m_fixed.RemoveAll();
        ++m_clears;
    }
    int MatchTypeAt(int, CCorvessaDoc&, CEntryReader&, BYTE*) override { return 0; }
    bool MeasuresSize(int type) const override { return type == 0; }

    CFileRecordList m_found, m_fixed;
    int m_clears = 0;
};

// A new second on every question; Cancel pressed at the given pump.
class CCountingSteps : public ILostDataSteps {
public:
    explicit CCountingSteps(int cancelAt) : m_cancelAt(cancelAt) {}
    LONGLONG CurrentSecond() override { return ++m_now; }
    void ShowSecond(int percent, bool changed) override
    {
        if (changed)
            m_percents.push_back(percent);
        ++m_frames;
    }
    bool Pump() override { return ++m_pumps == m_cancelAt; }

    int m_cancelAt;
    LONGLONG m_now = 0;
    int m_pumps = 0, m_frames = 0;
    std::vector<int> m_percents;
};

TEST(LostDataScan, CancelKeepsTheFindsAndStillBuildsTheTypeFolders)
{
    TestEngine engine;
    CMemoryVolume v(&engine, 600);
    for (ULONGLONG s : {10, 50, 400})
        memcpy(&v.m_data[s * 512], "FIND\0\0\0\0", 9); // the default size
    CFindRegistry registry;
    CCorvessaDoc doc;
    doc.SetFileTypeRegistry(&registry);
    doc.m_volume = &v;
    v.m_partition.m_startSector = 0;
    v.m_partition.m_sectorCount = 600;
    CCountingSteps steps(200);
    EXPECT_EQ(ScanLostData(doc, &steps), LostDataWalkEnd::Cancelled);
    EXPECT_EQ(registry.m_clears, 1);
    ASSERT_EQ(registry.m_found.GetCount(), 2);
    EXPECT_STREQ(registry.m_found.GetAt(0)->GetName(), "#10.FND");
    EXPECT_STREQ(registry.m_found.GetAt(1)->GetName(), "#50.FND");
    ASSERT_EQ(doc.m_fileTypeFolders.GetCount(), 1);
    EXPECT_STREQ(doc.m_fileTypeFolders.GetAt(0)->GetName(), ".FND");
    // Cancelled: the last find keeps its default size.
    EXPECT_EQ(registry.m_found.GetAt(1)->m_size, (ULONGLONG)doc.m_foundFileSize);
    EXPECT_EQ(steps.m_pumps, 200);
    EXPECT_EQ(steps.m_frames, 199) << "no frame for the first sector";
    EXPECT_TRUE(std::is_sorted(steps.m_percents.begin(), steps.m_percents.end()));
    EXPECT_EQ(steps.m_percents.back(), 199 * 100 / 600);
    // A second run starts from nothing and, uncancelled, finds all three.
    CCountingSteps uncancelled(-1);
    EXPECT_EQ(ScanLostData(doc, &uncancelled), LostDataWalkEnd::Done);
    EXPECT_EQ(registry.m_clears, 2);
    EXPECT_EQ(registry.m_found.GetCount(), 3);
    EXPECT_EQ(doc.m_fileTypeFolders.GetCount(), 1);
    EXPECT_EQ(uncancelled.m_percents.back(), 599 * 100 / 600);
    doc.m_volume = nullptr;
    doc.SetFileTypeRegistry(nullptr);
}

// One stream, one file: a measured find claims the units it covers, a find
// of the default or a fixed size ends where the next starts, and the last
// ends with the range; the sizes never add up to more than the range.
TEST(LostDataScan, FindsClaimTheirUnitsAndEndAtTheNextFindOrTheRangeEnd)
{
    struct Put {
        ULONGLONG sector;
        DWORD size;
        bool fixed;
    };
    struct Expect {
        const char* name;
        ULONGLONG size;
    };
    struct Case {
        const char* what;
        std::vector<Put> puts;
        std::vector<Expect> found;
    } cases[] = {
        {"a start inside a measured find is none; one after it is",
         {{10, 2560, false}, {12, 0, false}, {14, 0, false}, {15, 700, false}},
         {{"#10.FND", 2560}, {"#15.FND", 700}}},
        {"the default size ends at the next find, of any type",
         {{20, 0, false}, {23, 900, true}, {30, 0, false}},
         {{"#20.FND", 3 * 512}, {"#23.FIX", 900}, {"#30.FND", 570 * 512}}},
        {"a fixed size claims nothing",
         {{40, 40960, true}, {42, 512, false}},
         {{"#40.FIX", 2 * 512}, {"#42.FND", 512}}},
        {"a measured find past the range's end is cut there",
         {{595, 10240, false}},
         {{"#595.FND", 5 * 512}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestEngine engine;
        CMemoryVolume v(&engine, 600);
        std::fill(v.m_data.begin(), v.m_data.end(), 0);
        for (const Put& p : c.puts) {
            BYTE* at = &v.m_data[p.sector * 512];
            memcpy(at, "FIND", 4);
            for (int i = 0; i < 4; ++i)
                at[4 + i] = (BYTE)(p.size >> (8 * i));
            at[8] = p.fixed ? 'X' : 0;
        }
        CFindRegistry registry;
        CCorvessaDoc doc;
        doc.SetFileTypeRegistry(&registry);
        doc.m_volume = &v;
        v.m_partition.m_startSector = 0;
        v.m_partition.m_sectorCount = 600;
        EXPECT_EQ(ScanLostData(doc, nullptr), LostDataWalkEnd::Done);
        std::map<std::string, ULONGLONG> found, expected;
        ULONGLONG total = 0;
        for (CFileRecordList* list : {&registry.m_found, &registry.m_fixed})
            for (int i = 0; i < list->GetCount(); ++i) {
                found[list->GetAt(i)->GetName()] = list->GetAt(i)->m_size;
                total += list->GetAt(i)->m_size;
            }
        for (const Expect& e : c.found)
            expected[e.name] = e.size;
        EXPECT_EQ(found, expected);
        EXPECT_LE(total, 600u * 512);
        doc.m_volume = nullptr;
        doc.SetFileTypeRegistry(nullptr);
    }
}

} // namespace
