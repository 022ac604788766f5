// The lost-partition search with a scripted host: planted evidence in a
// small flat disk (the folder-pair arithmetic, replacement and refusals,
// MFT records and the 100-refusal end, the range and read ends), and a real
// disk made with sfdisk, mkfs.fat and mkntfs with its partition table, then
// its boot sectors too, wiped; fsprobe lostpart beside TestDisk's search.
#include "scans/core/LostPartitionSearch.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/PartitionList.h"
#include "engine/FileRecordList.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";
const std::string kScript = CORVESSA_SOURCE_DIR "/tools/fsprobe/make-wiped-disk.sh";

// Refuses (or accepts, as told) what it is asked; counts steps and pumps.
class CScriptedHost : public ILostPartitionHost {
public:
    void ShowPosition(ULONGLONG position) override
    {
        ++shown;
        lastShown = position;
    }
    void Pump() override
    {
        ++pumps;
        if (cancelAtPump && pumps == cancelAtPump)
            cancelled = true;
    }
    bool IsCancelRequested() override { return cancelled; }
    void ShowMessage(UINT stringId) override { messages.push_back(stringId); }
    int AskCandidate(CLostPartCandidate& c) override
    {
        asked.push_back(c);
        if (c.entry)
            bootNames.push_back(c.entry->m_fsName);
        return answer ? answer(c) : IDCANCEL;
    }
    std::function<int(CLostPartCandidate&)> answer;
    std::vector<CLostPartCandidate> asked;
    std::vector<std::string> bootNames;
    std::vector<UINT> messages;
    int shown = 0, pumps = 0, cancelAtPump = 0;
    bool cancelled = false;
    ULONGLONG lastShown = 0;
};

// A flat disk of zeros with chosen sectors planted, opened as physical drive 1.
class PlantedDisk {
public:
    explicit PlantedDisk(ULONGLONG sectors = 4096) : m_bytes(sectors * 512, 0) {}
    BYTE* Sector(ULONGLONG s) { return m_bytes.data() + s * 512; }
    // The first cluster of a FAT folder: "." and ".." entries.
    void PlantFolder(ULONGLONG s, WORD cluster)
    {
        BYTE* p = Sector(s);
        memcpy(p, ".          ", 11);
        p[11] = 0x10;
        PutLe16(p + 26, cluster);
        memcpy(p + 32, "..         ", 11);
        p[43] = 0x10;
    }
    // A 1,024-byte MFT record with $STANDARD_INFORMATION, $FILE_NAME (name)
    // and a non-resident $DATA of one cluster of allocated bytes at lcn.
    void PlantMftRecord(ULONGLONG s, const std::u16string& name, DWORD allocated, BYTE lcn)
    {
        BYTE* r = Sector(s);
        memset(r, 0, 1024);
        PutLe32(r, 0x454C4946);
        PutLe16(r + 4, 48); // update sequence at 48, 3 entries
        PutLe16(r + 6, 3);
        PutLe16(r + 20, 56);
        PutLe32(r + 28, 1024);
        DWORD at = 56;
        PutLe32(r + at, 0x10);
        PutLe32(r + at + 4, 24 + 48);
        PutLe32(r + at + 16, 48);
        PutLe16(r + at + 20, 24);
        at += 72;
        const DWORD nameValue = 66 + 2 * (DWORD)name.size();
        const DWORD nameAttr = (24 + nameValue + 7) & ~7u;
        PutLe32(r + at, 0x30);
        PutLe32(r + at + 4, nameAttr);
        PutLe32(r + at + 16, nameValue);
        PutLe16(r + at + 20, 24);
        r[at + 24 + 64] = (BYTE)name.size();
        for (size_t i = 0; i < name.size(); ++i)
            PutLe16(r + at + 24 + 66 + 2 * i, name[i]);
        at += nameAttr;
        PutLe32(r + at, 0x80);
        PutLe32(r + at + 4, 72);
        r[at + 8] = 1;
        PutLe64(r + at + 16, 0);
        PutLe64(r + at + 24, 0);
        PutLe16(r + at + 32, 64);
        PutLe64(r + at + 40, allocated);
        r[at + 64] = 0x11;
        r[at + 65] = 1;
        r[at + 66] = lcn;
        at += 72;
        PutLe32(r + at, 0xFFFFFFFF);
        // The update sequence: 1 at the end of both sectors, the originals kept.
        PutLe16(r + 48, 1);
        for (int i = 0; i < 2; ++i) {
            memcpy(r + 50 + 2 * i, r + 510 + 512 * i, 2);
            PutLe16(r + 510 + 512 * i, 1);
        }
    }
    // Writes the disk and opens it as the engine's whole physical drive.
    bool Open(const std::string& extraDrives = "")
    {
        const std::string path = m_dir.File("disk.img");
        std::ofstream(path, std::ios::binary).write((const char*)m_bytes.data(), (std::streamsize)m_bytes.size());
        m_drives = std::make_unique<ScopedDriveTable>(m_dir.File("drives.conf"),
                                                      "disk 1 image=" + path + "\n" + extraDrives);
        if (!engine.Initialize())
            return false;
        engine.SetSource(SOURCE_PHYSICAL, 2, "\\\\.\\PHYSICALDRIVE1");
        volume = engine.GetVolume();
        volume->ResetSourceState(FALSE);
        volume->m_partitionFixed = 0;
        volume->m_wholeDrive = 0;
        volume->m_baseSector = 0;
        return volume->OpenSource("\\\\.\\PHYSICALDRIVE1", SOURCE_PHYSICAL) == 1;
    }
    ~PlantedDisk()
    {
        if (volume)
            volume->Close();
    }

    CRecoveryEngine engine;
    CDiskVolume* volume = nullptr;

private:
    TempDir m_dir;
    std::vector<BYTE> m_bytes;
    std::unique_ptr<ScopedDriveTable> m_drives;
};

TEST(LostPartitionSearch, SameBootSectorComparesTheIdentifyingFieldsOnly)
{
    std::vector<BYTE> a(512), b;
    for (int i = 0; i < 512; ++i)
        a[i] = (BYTE)(i * 7 + 3);
    struct Case {
        int byte;
        bool same;
    };
    const Case cases[] = {{0, false},  {11, false}, {12, true},   {19, true},   {20, false}, {43, false},
                          {44, true},  {55, false}, {56, true},   {71, true},   {72, false}, {135, false},
                          {136, true}, {235, true}, {236, false}, {511, false}};
    EXPECT_TRUE(IsSameBootSector(a.data(), a.data()));
    for (const Case& c : cases) {
        b = a;
        b[c.byte] ^= 0xFF;
        EXPECT_EQ(IsSameBootSector(a.data(), b.data()) != 0, c.same) << "byte " << c.byte;
    }
}

TEST(LostPartitionSearch, FatEntryClusterThroughTheEnginesVolume)
{
    BYTE entry[32] = {};
    PutLe16(entry + 20, 0x0001);
    PutLe16(entry + 26, 0x0005);
    EXPECT_EQ(GetFatEntryCluster(nullptr, entry), 0u);
    CRecoveryEngine engine;
    ASSERT_TRUE(engine.Initialize());
    struct Case {
        WORD fsCode;
        DWORD cluster;
    };
    for (const Case& c : {Case{FS_FAT32, 0x10005u}, Case{FS_NTFS, 0u}, Case{FS_NONE, 5u}}) {
        engine.GetVolume()->m_fsCode = c.fsCode;
        EXPECT_EQ(GetFatEntryCluster(&engine, entry), c.cluster) << c.fsCode;
    }
}

TEST(LostPartitionSearch, TwoFolderClustersGiveTheClusterSizeAndDataStart)
{
    ScriptedPrompt prompt;
    PlantedDisk disk;
    disk.PlantFolder(1000, 5);
    disk.PlantFolder(1008, 6);
    ASSERT_TRUE(disk.Open());
    CScriptedHost host;
    host.answer = [](CLostPartCandidate& c) {
        c.fatKind = 2;
        return IDOK;
    };
    CLostPartitionSearch search(&disk.engine, *disk.volume, host);
    EXPECT_EQ(search.Search(0, 4095), IDOK);
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.asked[0].kind, LOSTPART_FAT);
    EXPECT_EQ(host.asked[0].sectorsPerCluster, 8u);
    EXPECT_EQ(host.asked[0].start, 976u);
    EXPECT_EQ(host.asked[0].foundAt, 1008u);
    EXPECT_EQ(host.lastShown, 1007u) << "the search ends in the sector of the accepted find";
    // The accepted layout is the volume's.
    EXPECT_EQ(disk.volume->m_manualDataStart, 976u);
    EXPECT_EQ(disk.volume->m_manualSectorsPerCluster, 8);
    EXPECT_EQ(disk.volume->m_sectorsPerCluster, 8);
    EXPECT_EQ(disk.volume->m_fsCode, FS_FAT32);
    EXPECT_EQ(disk.volume->m_manualFsCode, FS_FAT32);
    EXPECT_EQ(disk.volume->m_clusterCount, (4096u - 976u) / 8u);
}

TEST(LostPartitionSearch, FolderReplacementAndRefusedLayouts)
{
    ScriptedPrompt prompt;
    PlantedDisk disk;
    // A second folder whose cluster is not above the first replaces it.
    disk.PlantFolder(1000, 5);
    disk.PlantFolder(1004, 5);
    disk.PlantFolder(1012, 6); // with 1004: 8 sectors per cluster from 980
    // On the refused layout: clusters 7 and 8 of it.
    disk.PlantFolder(1020, 7);
    disk.PlantFolder(1028, 8);
    // Another layout: 4 sectors per cluster.
    disk.PlantFolder(2000, 20);
    disk.PlantFolder(2004, 21);
    // A pair whose data start would lie before the disk is passed over.
    disk.PlantFolder(3000, 900);
    disk.PlantFolder(3008, 901);
    ASSERT_TRUE(disk.Open());
    CScriptedHost host;
    CLostPartitionSearch search(&disk.engine, *disk.volume, host);
    EXPECT_EQ(search.Search(0, 4095), IDCANCEL);
    ASSERT_EQ(host.asked.size(), 2u);
    EXPECT_EQ(host.asked[0].start, 980u);
    EXPECT_EQ(host.asked[0].sectorsPerCluster, 8u);
    EXPECT_EQ(host.asked[1].start, 2000u - 18 * 4);
    EXPECT_EQ(host.asked[1].sectorsPerCluster, 4u);
    EXPECT_EQ(search.Refused().size(), 2u);
    EXPECT_EQ(host.shown, 4096) << "every sector shown";
    EXPECT_EQ(host.pumps, 4096) << "one pump per sector";
    EXPECT_EQ(disk.volume->m_manualSectorsPerCluster, 0) << "nothing accepted, nothing written";
}

TEST(LostPartitionSearch, MftRecordsGiveTheNtfsLayout)
{
    ScriptedPrompt prompt;
    PlantedDisk disk;
    // The $MFT's record at 3000, its data at cluster 4 of 8 sectors: the partition starts at 2968.
    disk.PlantMftRecord(3000, u"$MFT", 4096, 4);
    // Another copy on the same layout (data at cluster 9) is not offered again.
    disk.PlantMftRecord(3040, u"$MFT", 4096, 9);
    // Another file's record: its start comes from the drive (sectors per track, the base being 0).
    disk.PlantMftRecord(3100, u"a.txt", 2048, 7);
    ASSERT_TRUE(disk.Open());
    disk.volume->m_sectorsPerTrack = 63;
    CScriptedHost host;
    CLostPartitionSearch search(&disk.engine, *disk.volume, host);
    EXPECT_EQ(search.Search(0, 4095), IDCANCEL);
    ASSERT_EQ(host.asked.size(), 2u);
    EXPECT_EQ(host.asked[0].kind, LOSTPART_NTFS);
    EXPECT_EQ(host.asked[0].start, 2968u);
    EXPECT_EQ(host.asked[0].sectorsPerCluster, 8u);
    EXPECT_EQ(host.asked[0].recordSize, 1024u);
    EXPECT_EQ(host.asked[1].start, 63u);
    EXPECT_EQ(host.asked[1].sectorsPerCluster, 4u);
    EXPECT_EQ(disk.volume->m_ntfsRecordSectors, 2u);
    EXPECT_EQ(disk.volume->m_ntfsRecordBytes, 1024u);

    // With a base sector the other record's start is the base; accepting writes the layout.
    CScriptedHost accepting;
    accepting.answer = [](CLostPartCandidate& c) { return c.start == 2048 ? IDOK : IDCANCEL; };
    disk.volume->m_baseSector = 2048;
    CLostPartitionSearch again(&disk.engine, *disk.volume, accepting);
    EXPECT_EQ(again.Search(0, 4095), IDOK);
    EXPECT_EQ(disk.volume->m_manualDataStart, 2048u);
    EXPECT_EQ(disk.volume->m_manualSectorsPerCluster, 4);
    EXPECT_EQ(disk.volume->m_fsCode, FS_NTFS);
    EXPECT_EQ(disk.volume->m_manualRecordBytes, 1024u);
    EXPECT_EQ(disk.volume->m_mftCluster, (3100u - 2048u) / 4u);
}

TEST(LostPartitionSearch, AHundredRefusalsEndTheSearch)
{
    ScriptedPrompt prompt;
    PlantedDisk disk;
    // 110 file records, each giving another cluster size (1 to 110 sectors).
    for (int i = 0; i < 110; ++i)
        disk.PlantMftRecord(100 + 2 * i, u"f", 512u * (i + 1), 3);
    ASSERT_TRUE(disk.Open());
    CScriptedHost host;
    CLostPartitionSearch search(&disk.engine, *disk.volume, host);
    EXPECT_EQ(search.Search(0, 4095), IDCANCEL);
    EXPECT_EQ(host.asked.size(), 100u);
    EXPECT_EQ(search.Refused().size(), 100u);
    EXPECT_EQ(host.lastShown, 100u + 2 * 99) << "the end comes right after the hundredth refusal";
}

TEST(LostPartitionSearch, RangeEnds)
{
    ScriptedPrompt prompt;
    PlantedDisk disk;
    ASSERT_TRUE(disk.Open());
    {
        SCOPED_TRACE("one sector");
        CScriptedHost host;
        CLostPartitionSearch search(&disk.engine, *disk.volume, host);
        EXPECT_EQ(search.Search(17, 17), IDCANCEL);
        EXPECT_EQ(host.shown, 1);
        EXPECT_EQ(host.pumps, 1);
        EXPECT_EQ(host.lastShown, 17u);
    }
    {
        SCOPED_TRACE("first above last");
        CScriptedHost host;
        CLostPartitionSearch search(&disk.engine, *disk.volume, host);
        EXPECT_EQ(search.Search(18, 17), IDCANCEL);
        EXPECT_EQ(host.messages, std::vector<UINT>{IDS_LOST_RANGE_REVERSED});
        EXPECT_EQ(host.shown, 0);
    }
    {
        SCOPED_TRACE("cancel");
        CScriptedHost host;
        host.cancelAtPump = 300;
        CLostPartitionSearch search(&disk.engine, *disk.volume, host);
        EXPECT_EQ(search.Search(0, 4095), IDCANCEL);
        EXPECT_EQ(host.shown, 300);
    }
    // A read that comes back short ends the search after the last whole
    // chunk of 128 sectors (counted from the range's first) before it.
    struct ShortRead {
        ULONGLONG first, last, bad, lastShown;
    };
    for (const ShortRead& c : {ShortRead{0, 4095, 1000, 895}, ShortRead{0, 4095, 3000, 2943},
                               ShortRead{5, 4095, 1000, 900}, ShortRead{0, 1010, 1000, 895}}) {
        SCOPED_TRACE("a short read at " + std::to_string(c.bad) + " from " + std::to_string(c.first));
        disk.volume->m_skipAllBadSectors = 0;
        disk.volume->InvalidateSectorCache();
        FaultSpec fault;
        fault.begin = c.bad * 512ull;
        fault.end = fault.begin + 512;
        ASSERT_TRUE(InjectFault(disk.volume->m_handle, fault));
        prompt.AnswerBadSector(BADSECTOR_STOP);
        CScriptedHost host;
        CLostPartitionSearch search(&disk.engine, *disk.volume, host);
        EXPECT_EQ(search.Search(c.first, c.last), IDCANCEL);
        EXPECT_EQ(host.lastShown, c.lastShown);
        EXPECT_TRUE(host.messages.empty());
        ClearFaults();
    }
}

// ---- a real disk ----

struct Layout {
    ULONGLONG start, dataStart;
    DWORD sectorsPerCluster;
};

class WipedDisk : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (RunTool("for t in sfdisk mkfs.fat mcopy mmd mkntfs ntfscp; do command -v $t >/dev/null || exit 1; done") != 0)
            return;
        s_dir = new TempDir;
        if (RunTool("sh '" + kScript + "' '" + s_dir->Path() + "'") != 0)
            return;
        std::ifstream in(s_dir->File("layout.txt"));
        std::string name;
        Layout l{};
        while (in >> name >> l.start >> l.dataStart >> l.sectorsPerCluster)
            s_layout[name] = l;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (s_layout.size() != 3)
            GTEST_SKIP() << "sfdisk, mtools or ntfs-3g missing";
    }
    // The engine on physical drive 1 = image, the whole drive addressed.
    CDiskVolume* OpenDrive(CRecoveryEngine& engine, const std::string& image)
    {
        // The old table goes first: its end restores the table before it.
        m_drives.reset();
        m_drives = std::make_unique<ScopedDriveTable>(s_dir->File("drives.conf"),
                                                      "disk 1 image=" + s_dir->File(image) + "\ndrive X type=3 folder=\"" +
                                                          s_dir->Path() + "\"\n");
        if (!engine.Initialize())
            return nullptr;
        engine.SetSource(SOURCE_PHYSICAL, 2, "\\\\.\\PHYSICALDRIVE1");
        CDiskVolume* v = engine.GetVolume();
        v->ResetSourceState(FALSE);
        v->m_partitionFixed = 0;
        v->m_wholeDrive = 0;
        v->m_baseSector = 0;
        return v->OpenSource("\\\\.\\PHYSICALDRIVE1", SOURCE_PHYSICAL) == 1 ? v : nullptr;
    }
    static std::set<std::string> RootNames(CRecoveryEngine& engine)
    {
        CFileRecordList root;
        engine.ListFolderInto(0, root);
        std::set<std::string> names;
        for (int i = 0; i < root.GetCount(); ++i)
            if (root.GetAt(i)->GetName())
                names.insert(root.GetAt(i)->GetName());
        return names;
    }
    std::string Sha1(const std::string& image)
    {
        std::string out = s_dir->File("sha1.txt");
        RunTool("sha1sum '" + s_dir->File(image) + "' | cut -c1-40 > '" + out + "'");
        std::ifstream in(out);
        std::string sum;
        in >> sum;
        return sum;
    }

    static TempDir* s_dir;
    static std::map<std::string, Layout> s_layout;
    std::unique_ptr<ScopedDriveTable> m_drives;
    ScriptedPrompt m_prompt;
};

TempDir* WipedDisk::s_dir = nullptr;
std::map<std::string, Layout> WipedDisk::s_layout;

TEST_F(WipedDisk, BootSectorsFoundTheSecondAcceptedListsLikeThePartitionsOwnImage)
{
    const std::string before = Sha1("lost.img");
    CRecoveryEngine engine;
    CDiskVolume* v = OpenDrive(engine, "lost.img");
    ASSERT_NE(v, nullptr);
    CScriptedHost host;
    int boots = 0;
    host.answer = [&](CLostPartCandidate& c) { return c.kind == LOSTPART_BOOT && ++boots == 2 ? IDOK : IDCANCEL; };
    CLostPartitionSearch search(&engine, *v, host);
    ASSERT_EQ(search.Search(0, v->GetLastSector()), IDOK);
    EXPECT_EQ(host.bootNames, (std::vector<std::string>{"FAT16", "FAT32"}));
    const Layout& fat32 = s_layout["fat32"];
    EXPECT_EQ(v->m_baseSector, fat32.start);
    EXPECT_EQ(v->m_partition.m_startSector, fat32.start);
    EXPECT_EQ(v->m_partitionFixed, 1u);
    EXPECT_EQ(v->m_wholeDrive, 1u);
    // Opened again with that layout, the volume lists as the partition's own image does.
    v->Close();
    ASSERT_EQ(v->OpenSource("\\\\.\\PHYSICALDRIVE1", SOURCE_PHYSICAL), 1);
    ASSERT_TRUE(v->LoadAllocationTables());
    EXPECT_EQ(v->m_fsCode, FS_FAT32);
    std::set<std::string> found = RootNames(engine);
    v->Close();
    CRecoveryEngine own;
    ASSERT_TRUE(own.Initialize());
    own.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\fat32.img");
    CDiskVolume* ov = own.GetVolume();
    ov->ResetSourceState(FALSE);
    ASSERT_TRUE(ov->OpenSource("X:\\fat32.img", SOURCE_DISK_IMAGE));
    ASSERT_TRUE(ov->LoadAllocationTables());
    std::set<std::string> expected = RootNames(own);
    ov->Close();
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(expected.count("ALPHA") && expected.count("BETA") && expected.count("B.TXT"));
    EXPECT_EQ(Sha1("lost.img"), before) << "the search only reads";
}

TEST_F(WipedDisk, WithoutBootSectorsFolderPairsAndTheMftGiveTheLayouts)
{
    const std::string before = Sha1("wiped.img");
    CRecoveryEngine engine;
    CDiskVolume* v = OpenDrive(engine, "wiped.img");
    ASSERT_NE(v, nullptr);
    CScriptedHost host;
    CLostPartitionSearch search(&engine, *v, host);
    EXPECT_EQ(search.Search(0, v->GetLastSector()), IDCANCEL);
    std::vector<std::tuple<WORD, ULONGLONG, DWORD>> asked;
    for (const CLostPartCandidate& c : host.asked)
        asked.emplace_back(c.kind, c.start, c.sectorsPerCluster);
    EXPECT_TRUE(host.bootNames.empty());
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[0], std::make_tuple((WORD)LOSTPART_FAT, s_layout["fat16"].dataStart, s_layout["fat16"].sectorsPerCluster));
    EXPECT_EQ(asked[1], std::make_tuple((WORD)LOSTPART_FAT, s_layout["fat32"].dataStart, s_layout["fat32"].sectorsPerCluster));
    EXPECT_EQ(asked[2], std::make_tuple((WORD)LOSTPART_NTFS, s_layout["ntfs"].start, s_layout["ntfs"].sectorsPerCluster));
    EXPECT_EQ(host.asked[2].recordSize, 1024u);
    v->Close();

    // Accepting the FAT32 pair and then the $MFT's record makes each the volume's layout.
    struct Case {
        const char* name;
        WORD kind;
        WORD fsCode;
    };
    for (const Case& c : {Case{"fat32", LOSTPART_FAT, FS_FAT32}, Case{"ntfs", LOSTPART_NTFS, FS_NTFS}}) {
        SCOPED_TRACE(c.name);
        CRecoveryEngine e;
        CDiskVolume* w = OpenDrive(e, "wiped.img");
        ASSERT_NE(w, nullptr);
        CScriptedHost accepting;
        const Layout& l = s_layout[c.name];
        accepting.answer = [&](CLostPartCandidate& cand) {
            if (cand.kind != c.kind || cand.sectorsPerCluster != l.sectorsPerCluster)
                return IDCANCEL;
            cand.fatKind = FS_FAT32;
            return IDOK;
        };
        CLostPartitionSearch accept(&e, *w, accepting);
        EXPECT_EQ(accept.Search(0, w->GetLastSector()), IDOK);
        EXPECT_EQ(w->m_manualDataStart, l.dataStart);
        EXPECT_EQ(w->m_manualSectorsPerCluster, l.sectorsPerCluster);
        EXPECT_EQ(w->m_fsCode, c.fsCode);
        EXPECT_EQ(w->m_clusterCount, (w->m_totalSectors - l.dataStart) / l.sectorsPerCluster);
        w->Close();
    }
    EXPECT_EQ(Sha1("wiped.img"), before) << "the search only reads";
}

// The partition starts TestDisk's scripted search (quick, then deeper) writes to its log.
std::set<ULONGLONG> TestDiskStarts(const std::string& log)
{
    std::set<ULONGLONG> starts;
    std::regex row(R"(^     (FAT\S*( <32M| LBA)?|HPFS - NTFS)\s+(\d+)\s+(\d+)\s+(\d+)\s+\d+\s+\d+\s+\d+\s+(\d+)(\s+\[.*\])?$)");
    std::stringstream in(log);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_match(line, m, row))
            starts.insert((std::stoull(m[3]) * 255 + std::stoull(m[4])) * 63 + std::stoull(m[5]) - 1);
    return starts;
}

// fsprobe lostpart's candidates: kind and start of each, in order.
std::vector<std::pair<std::string, ULONGLONG>> LostPartCandidates(const std::string& image)
{
    std::vector<std::pair<std::string, ULONGLONG>> out;
    std::stringstream in(CommandOutput("'" + kFsprobe + "' lostpart '" + image + "'"));
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream row(line);
        std::string kind;
        ULONGLONG start = 0;
        if (row >> kind >> start && kind != "end")
            out.emplace_back(kind, start);
    }
    return out;
}

// A backup boot sector or an MFT mirror stands for its primary: offered once,
// at the primary's start, and alone only when the primary's boot sector is
// gone; an MFT record never makes an NTFS candidate of a FAT volume.
TEST_F(WipedDisk, CopiesConfirmTheirPrimaryAndStandInWhenItIsGone)
{
    const Layout& fat16 = s_layout["fat16"];
    const Layout& fat32 = s_layout["fat32"];
    const Layout& ntfs = s_layout["ntfs"];
    EXPECT_EQ(LostPartCandidates(s_dir->File("lost.img")),
              (std::vector<std::pair<std::string, ULONGLONG>>{
                  {"boot:FAT16", fat16.start}, {"boot:FAT32", fat32.start}, {"boot:NTFS", ntfs.start}}));
    ASSERT_EQ(RunTool("cd '" + s_dir->Path() + "' && cp --sparse=always lost.img gone.img && for s in " +
                      std::to_string(fat32.start) + " " + std::to_string(ntfs.start) +
                      "; do dd if=/dev/zero of=gone.img bs=512 seek=$s count=1 conv=notrunc status=none; done"),
              0);
    // The FAT32 copy six sectors in; the NTFS volume by its $MFT record, the
    // mirror's copies of the first records and the boot sector's copy at the
    // end adding nothing.
    EXPECT_EQ(LostPartCandidates(s_dir->File("gone.img")), (std::vector<std::pair<std::string, ULONGLONG>>{
                  {"boot:FAT16", fat16.start}, {"boot:FAT32", fat32.start}, {"ntfs", ntfs.start}}));
    const std::string found = CommandOutput("'" + kFsprobe + "' lostpart '" + s_dir->File("gone.img") + "'");
    EXPECT_NE(found.find("boot:FAT32\t" + std::to_string(fat32.start) + "\t" + std::to_string(fat32.sectorsPerCluster) + "\t0\t" + std::to_string(fat32.start + 6) + "\n"),
              std::string::npos)
        << found;
}

TEST_F(WipedDisk, FsprobeListsTheStartsTestDiskFinds)
{
    if (RunTool("command -v testdisk >/dev/null") != 0)
        GTEST_SKIP() << "testdisk missing";
    const std::string out = s_dir->File("lostpart.txt");
    ASSERT_EQ(RunTool("'" + kFsprobe + "' lostpart '" + s_dir->File("lost.img") + "' > '" + out + "'"), 0);
    ASSERT_EQ(RunTool("cd '" + s_dir->Path() +
                      "' && rm -f testdisk.log && testdisk /log /cmd lost.img partition_i386,analyse,search,search "
                      ">/dev/null 2>&1"),
              0);
    std::ifstream logIn(s_dir->File("testdisk.log"));
    std::stringstream log;
    log << logIn.rdbuf();
    std::set<ULONGLONG> testdisk = TestDiskStarts(log.str());
    std::set<ULONGLONG> boots;
    std::ifstream in(out);
    std::string kind, end;
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream row(line);
        ULONGLONG start = 0;
        row >> kind >> start;
        if (kind.rfind("boot:", 0) == 0)
            boots.insert(start);
        if (kind == "end")
            end = line;
    }
    EXPECT_EQ(testdisk, (std::set<ULONGLONG>{s_layout["fat16"].start, s_layout["fat32"].start, s_layout["ntfs"].start}));
    for (ULONGLONG start : testdisk)
        EXPECT_TRUE(boots.count(start)) << start;
    // The backup boot sectors stand for their primaries, offered already.
    EXPECT_EQ(boots, testdisk);
    EXPECT_EQ(end.substr(0, 10), "end\tcancel");
}

} // namespace
