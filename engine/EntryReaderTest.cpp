// CEntryReader over a FAT16 image made by mkfs.fat and mcopy, held in a
// memory volume so that raw reads are recorded, sectors can be made bad and
// the loaded FAT copy can be patched ("set FAT entry 5 to 3").
#include "engine/EntryReader.h"

#include "core/MemoryVolumeForTest.h"
#include "engine/ExtentMap.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

const int SPC = 4; // 2 KiB clusters

// Each test gets its own image and volume, so patched FAT entries and bad sectors do not leak into
// the next one. Patches go to the loaded FAT copy in memory, and loading the allocation tables
// again undoes them.
class EntryReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so a machine without the tools reports
        // skipped tests instead of failures.
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
            GTEST_SKIP() << "mkfs.fat or mtools missing";
        std::string img = dir.File("img");
        // With 2048-byte clusters the files take 1, 5, 8, 50 and 3 clusters. They are copied into
        // an empty image, and the tests count on each one lying in consecutive clusters. The
        // random contents make a cluster read from the wrong place show up in the comparison.
        std::string s = "set -e; cd '" + dir.Path() + "'; m() { MTOOLS_SKIP_CHECK=1 \"$@\" >/dev/null; }; " +
                        "mkfs.fat -C -F 16 -s 4 img 16384 >/dev/null; "
                        "head -c 1 /dev/urandom > ONE; head -c 10240 /dev/urandom > FIVE; "
                        "head -c 16384 /dev/urandom > EIGHT; head -c 102400 /dev/urandom > BIG; "
                        "head -c 6144 /dev/urandom > THREE; "
                        "m mcopy -i img ONE FIVE EIGHT BIG THREE ::/";
        ASSERT_EQ(RunTool(s), 0);
        std::string bytes = ReadHostFile(img);
        ASSERT_EQ(bytes.size() % 512, 0u);
        volume = std::make_unique<CMemoryVolume>(&engine, bytes.size() / 512, 512);
        memcpy(volume->m_data.data(), bytes.data(), bytes.size());
        volume->ResetSourceState(FALSE);
        ASSERT_TRUE(volume->ReadAndParseBootSector(TRUE));
        ASSERT_EQ(volume->m_fsCode, FS_FAT);
        ASSERT_EQ(volume->m_sectorsPerCluster, SPC);
        ASSERT_TRUE(volume->LoadAllocationTables());
        // Forgets the reads made while loading, so that the tests count only what the reader
        // causes.
        volume->m_calls.clear();
    }

    // The record of a root-folder file from its 8.3 entry.
    CFileRecord Record(const char* name83)
    {
        // Fills in only what the reader needs from the 32-byte directory entry: first cluster,
        // size at offset 28 and attributes at offset 11. name83 must be the 11 characters as
        // stored, padded with spaces and without a dot, because the comparison reads all 11.
        CFileRecord r;
        ULONGLONG root = volume->ClusterToSector(0);
        for (int i = 0; i < volume->m_rootEntries; ++i) {
            const BYTE* e = volume->SectorData(root) + i * 32;
            if (memcmp(e, name83, 11) == 0) {
                r.m_location = volume->GetDirEntryFirstCluster(e);
                r.m_size = GetLe32(e + 28);
                r.m_attributes = e[11];
                r.SetName(name83);
                return r;
            }
        }
        // Marks the test as failed without stopping it; the caller goes on with an empty record.
        ADD_FAILURE() << name83 << " not found";
        return r;
    }
    // The expected bytes come from the file on the host, not from the image, so they do not depend
    // on any code under test.
    std::string Original(const char* host) { return ReadHostFile(dir.File(host)); }
    // Reads on from the current position until a read gives nothing. The cap on the rounds ends
    // the loop even if a reader never reports its end.
    std::string ReadAll(CEntryReader& reader, size_t piece = 1 << 20)
    {
        std::string out;
        std::string buffer(piece, '\0');
        for (int i = 0; i < 100000; ++i) {
            ULONGLONG got = reader.Read(buffer.data(), piece);
            if (got == 0)
                break;
            out.append(buffer.data(), (size_t)got);
        }
        return out;
    }
    // The top byte is widened to a DWORD before the shift; as an int it could move into the sign
    // bit.
    static DWORD GetLe32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((DWORD)p[3] << 24); }

    TempDir dir;
    TestEngine engine;
    std::unique_ptr<CMemoryVolume> volume;
};

// ONE holds a single byte. With the clip, 100 bytes asked give 1; without it the rest of the
// cluster can be read as well, and all 100 come back.
TEST_F(EntryReaderTest, SmallAndUnalignedReadsGoThroughTheWindow)
{
    CFileRecord one = Record("ONE        ");
    CEntryReader reader(volume.get());
    BYTE buffer[100];
    ASSERT_TRUE(reader.Open(&one, 0, TRUE));
    EXPECT_EQ(reader.ReadAt(buffer, 0, 100), 1u);
    EXPECT_EQ(buffer[0], (BYTE)Original("ONE")[0]);
    ASSERT_TRUE(reader.Open(&one, 0, FALSE));
    EXPECT_EQ(reader.ReadAt(buffer, 0, 100), 100u);

    // 3 bytes before a sector boundary: one window, and the next after it.
    CFileRecord big = Record("BIG        ");
    ASSERT_TRUE(reader.Open(&big, 0, TRUE));
    std::string original = Original("BIG");
    // The offsets start 3 bytes before sector 1, 3 bytes before the 32 KiB mark, and exactly 10
    // bytes before the end of the 102400-byte file.
    for (ULONGLONG at : {509ull, 32765ull, 102390ull}) {
        SCOPED_TRACE(at);
        size_t want = std::min<size_t>(10, original.size() - at);
        EXPECT_EQ(reader.ReadAt(buffer, at, 10), want);
        EXPECT_EQ(std::string((char*)buffer, want), original.substr(at, want));
    }
    // Byte-by-byte parsing costs one volume read per window.
    ASSERT_TRUE(reader.Open(&big, 0, TRUE));
    // Sectors still cached in the volume would hide reads from m_calls, so the cache is dropped
    // before the count starts.
    volume->InvalidateSectorCache();
    volume->m_calls.clear();
    std::string bytes;
    BYTE b;
    while (bytes.size() < 40000 && reader.ReadByte(b))
        bytes += (char)b;
    EXPECT_EQ(bytes, original.substr(0, 40000));
    // 40000 single-byte reads in at most 4 volume reads means at least 10000 bytes for each on
    // average.
    EXPECT_LE(volume->m_calls.size(), 4u);

    // Seeks, and the little-endian readers at the end.
    EXPECT_EQ(reader.SeekFrom(-22, 2), original.size() - 22);
    EXPECT_EQ(reader.SeekFrom(2, 1), original.size() - 20);
    EXPECT_EQ(reader.SeekFrom(5, 7), 0u);
    EXPECT_EQ(reader.GetPosition(), original.size() - 20);
    reader.Seek(original.size() - 1);
    WORD w;
    // Only one byte is left and a word needs two, so the read has to fail instead of giving half a
    // value.
    EXPECT_FALSE(reader.ReadWord(w));
    reader.Seek(original.size() - 4);
    DWORD d;
    ASSERT_TRUE(reader.ReadDword(d));
    EXPECT_EQ(d, GetLe32((const BYTE*)original.data() + original.size() - 4));
    EXPECT_TRUE(reader.IsAtEnd());
}

// Counts the volume reads to show that neighbouring clusters are joined: 200 sectors in one run
// need a single call.
TEST_F(EntryReaderTest, LargeReadsAreBatchedByContiguousRuns)
{
    CFileRecord big = Record("BIG        ");
    CEntryReader reader(volume.get());
    ASSERT_TRUE(reader.Open(&big, 0, TRUE));
    std::string buffer(200 * 512, '\0');
    volume->InvalidateSectorCache();
    volume->m_calls.clear();
    ASSERT_EQ(reader.ReadSectors((BYTE*)buffer.data(), 0, 200), 200);
    ASSERT_EQ(volume->m_calls.size(), 1u);
    EXPECT_EQ(volume->m_calls[0].second, 200);
    EXPECT_TRUE(buffer == Original("BIG"));
    // A chain of three runs: one read per run.
    DWORD c = (DWORD)big.m_location;
    volume->SetFatEntry(0, c + 9, c + 20); // clusters c..c+9, c+20..c+24, c+10..
    // The link from c + 19 still leads to c + 20, so the patched chain closes a loop after 10 + 5
    // + 10 = 25 clusters. The read below asks for 20 of them and stays clear of it.
    volume->SetFatEntry(0, c + 24, c + 10);
    // The record is opened again after the patch. Its first cluster is still in use, so
    // RefreshFatMode alone would not drop a cluster list cached before.
    ASSERT_TRUE(reader.Open(&big, 0, TRUE));
    volume->InvalidateSectorCache();
    volume->m_calls.clear();
    // 80 sectors are 20 clusters: 10 from c, 5 from c + 20 and 5 from c + 10, which makes reads of
    // 40, 20 and 20 sectors.
    ASSERT_EQ(reader.ReadSectors((BYTE*)buffer.data(), 0, 80), 80);
    ASSERT_EQ(volume->m_calls.size(), 3u);
    EXPECT_EQ(volume->m_calls[0].second, 40);
    EXPECT_EQ(volume->m_calls[1].first, volume->ClusterToSector(c + 20));
    EXPECT_EQ(volume->m_calls[1].second, 20);
    EXPECT_EQ(volume->m_calls[2].first, volume->ClusterToSector(c + 10));
    EXPECT_EQ(reader.GetDiskSector(5), volume->ClusterToSector((DWORD)big.m_location) + 5);
}

TEST_F(EntryReaderTest, DeletedFileReadsTheFreeClustersAfterItsFirst)
{
    // FIVE deleted: its chain is gone, then its second cluster is taken.
    CFileRecord five = Record("FIVE       ");
    DWORD c = (DWORD)five.m_location;
    for (DWORD k = c; k < c + 5; ++k)
        volume->SetFatEntry(0, k, 0);
    // With c + 1 in use again, the free clusters from the start are c, c + 2, c + 3, c + 4 and
    // then one beyond the other files. The size still asks for five, so the read has full length,
    // but the contents match the original only in part.
    volume->SetFatEntry(0, c + 1, volume->GetEndOfChainMark());
    CEntryReader reader(volume.get());
    ASSERT_TRUE(reader.Open(&five, 0, TRUE));
    EXPECT_TRUE(reader.IsStartClusterFree(0));
    EXPECT_EQ(reader.GetDiskCluster(0), c);
    EXPECT_EQ(reader.GetDiskCluster(1), c + 2);
    // NextCluster has to take the same step as the indexed lookup, since both search for free
    // clusters when the first one is free.
    EXPECT_EQ(reader.NextCluster(c), c + 2);
    std::string got = ReadAll(reader);
    std::string original = Original("FIVE");
    ASSERT_EQ(got.size(), original.size());
    EXPECT_EQ(got.substr(0, 2048), original.substr(0, 2048));
    // Cluster 1 of the file now comes from disk cluster c + 2.
    EXPECT_EQ(got.substr(2048, 2048), original.substr(4096, 2048));
}

TEST_F(EntryReaderTest, BrokenAndLoopingChainsEndTheRead)
{
    CFileRecord five = Record("FIVE       ");
    DWORD c = (DWORD)five.m_location;
    std::string original = Original("FIVE");
    CEntryReader reader(volume.get());
    // Each case overwrites one FAT entry and gives the bytes still readable. The cluster whose
    // entry is patched is itself still read, so a break at c + 2 leaves 3 clusters and one at c +
    // 3 leaves 4. A loop back to c ends the data when the first cluster would come round again.
    struct Case {
        const char* name;
        DWORD at, value;
        size_t bytes;
    } cases[] = {
        {"end after 3", c + 2, 0xFFFF, 3 * 2048},
        {"loop to the first", c + 4, c, 10240}, // the size needs exactly 5 clusters
        {"loop at 2", c + 1, c, 2 * 2048},
        {"out of range", c + 2, 0xFF00, 3 * 2048},
        {"bad cluster", c + 3, 0xFFF7, 4 * 2048},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Takes back the patch of the previous case, so that each case breaks a sound chain in one
        // place only.
        ASSERT_TRUE(volume->LoadAllocationTables());
        volume->SetFatEntry(0, k.at, k.value);
        ASSERT_TRUE(reader.Open(&five, 0, TRUE));
        std::string got = ReadAll(reader);
        EXPECT_EQ(got.size(), k.bytes);
        EXPECT_EQ(got, original.substr(0, k.bytes));
        // Without the clip the walk follows the chain until it ends or loops.
        ASSERT_TRUE(reader.Open(&five, 0, FALSE));
        std::string buffer(40 * 2048, '\0');
        // The upper bound is the longest case, the loop over all 5 clusters. A walk that did not
        // notice the loop would fill all 40 clusters of the buffer.
        EXPECT_LE(reader.ReadSectors((BYTE*)buffer.data(), 0, 40 * SPC), 5 * SPC);
    }
}

TEST_F(EntryReaderTest, ExtentMapsOfFatRecords)
{
    CFileRecord eight = Record("EIGHT      ");
    DWORD c = (DWORD)eight.m_location;
    CEntryReader reader(volume.get());
    ASSERT_TRUE(reader.Open(&eight, 0, TRUE));
    const BYTE* map = reader.GetExtentMap();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(GetExtentMapCount(map), 1u);
    EXPECT_EQ(GetExtentMapKind(map), EXTENT_MAP_CLUSTERS);
    BOOL ok = TRUE;
    // These lookups go through the map, as GetExtentMap has just stored one. Index 7 is the last
    // of 8 clusters, and index 8 lies past the only run, so it gives 0 and clears ok.
    EXPECT_EQ(reader.GetDiskCluster(7, &ok), c + 7);
    EXPECT_TRUE(ok);
    EXPECT_EQ(reader.GetDiskCluster(8, &ok), 0u);
    EXPECT_FALSE(ok);
    // Sector 9 is 2 * 4 + 1, the second sector of the file's cluster 2.
    EXPECT_EQ(reader.MapSectorThroughExtents(9, &ok), volume->ClusterToSector(c + 2) + 1);

    // A chain that ends after 3 consecutive clusters of 5: one run of 5.
    CFileRecord five = Record("FIVE       ");
    volume->SetFatEntry(0, (DWORD)five.m_location + 2, 0xFFFF);
    ASSERT_TRUE(reader.Open(&five, 0, TRUE));
    // BuildExtentMap hands over a map of its own, which the test frees further down. The map from
    // GetExtentMap belongs to the reader and is left alone.
    BYTE* built = reader.BuildExtentMap();
    ASSERT_NE(built, nullptr);
    ExtentEntry e;
    ASSERT_EQ(GetExtentMapCount(built), 1u);
    ASSERT_TRUE(GetExtentEntry(built, 0, e));
    EXPECT_EQ(e.start, five.m_location);
    EXPECT_EQ(e.length, 5u);
    FreeExtentMap(built);

    // A fragmented chain: two runs, read back through the map.
    ASSERT_TRUE(volume->LoadAllocationTables());
    CFileRecord three = Record("THREE      ");
    DWORD t = (DWORD)three.m_location;
    volume->SetFatEntry(0, t, c + 5); // THREE: t, EIGHT's c + 5, t + 2
    volume->SetFatEntry(0, c + 5, t + 2);
    ASSERT_TRUE(reader.Open(&three, 0, TRUE));
    map = reader.GetExtentMap();
    ASSERT_NE(map, nullptr);
    // None of t, c + 5 and t + 2 directly follows the one before it, so each cluster is a run of
    // its own.
    EXPECT_EQ(GetExtentMapCount(map), 3u);
    std::string buffer(3 * 2048, '\0');
    ASSERT_EQ(reader.ReadThroughExtentMap((BYTE*)buffer.data(), 0, 3 * SPC), 3 * SPC);
    // The middle cluster of the read carries the contents of EIGHT's sixth cluster, which proves
    // that the data came through the patched link and not from t + 1.
    EXPECT_EQ(buffer.substr(2048, 2048), Original("EIGHT").substr(5 * 2048, 2048));
    EXPECT_EQ(buffer.substr(4096), Original("THREE").substr(4096));
    EXPECT_FALSE(reader.ChainsAgree(0, -1));
}

TEST_F(EntryReaderTest, ClusterListsReadTheirClustersAndZerosForInvalidOnes)
{
    CFileRecord big = Record("BIG        ");
    DWORD c = (DWORD)big.m_location;
    // The list is out of disk order on purpose: file cluster 0 is c + 3 and file cluster 1 is c.
    DWORD list[2] = {c + 3, c};
    CEntryReader reader(volume.get());
    ASSERT_TRUE(reader.OpenClusterList(&big, 2, list, FALSE));
    std::string buffer(10 * 512, 'x');
    // Two clusters hold 8 sectors, so a read of 10 from sector 5 finds 3. The 'x' filling shows
    // that the other 7 are really cleared.
    EXPECT_EQ(reader.ReadListSectors((BYTE*)buffer.data(), 5, 10), 3);
    std::string original = Original("BIG");
    // Sector 5 is sector 1 of list cluster 1, disk cluster c.
    EXPECT_TRUE(buffer.substr(0, 3 * 512) == original.substr(512, 3 * 512));
    EXPECT_EQ(buffer.substr(3 * 512), std::string(7 * 512, '\0'));

    // The list has one empty entry and one cluster number far past the end of the volume.
    DWORD holey[3] = {c, 0, c + 0xFFFFFF};
    ASSERT_TRUE(reader.OpenClusterList(&big, 3, holey, FALSE));
    EXPECT_EQ(reader.GetListCluster(1), 0u);
    EXPECT_EQ(reader.GetListCluster(2), 0u);
    EXPECT_EQ(reader.GetListCluster(3), 0u);
    std::string three(3 * 2048, 'x');
    // All 12 sectors count as read although only the first 4 come from disk: bad entries inside a
    // list are holes, not the end of it.
    EXPECT_EQ(reader.ReadSectors((BYTE*)three.data(), 0, 3 * SPC), 3 * SPC);
    EXPECT_EQ(three.substr(0, 2048), original.substr(0, 2048));
    EXPECT_EQ(three.substr(2048), std::string(2 * 2048, '\0'));
    BYTE bytes[5];
    // Five bytes from offset 510 span two sectors, and the result counts sectors. The 5-byte array
    // also checks that no whole sector is copied into the caller's buffer.
    EXPECT_EQ(reader.ReadListBytes(bytes, 510, 5), 2);
    EXPECT_EQ(std::string((char*)bytes, 5), original.substr(510, 5));
}

// A folder record whose location is left unset stands for the root, which on this volume is a
// fixed area in front of the clusters. Reads have to stop at its last sector; the one after it
// gives 0.
TEST_F(EntryReaderTest, RootFolderReadsTheFixedRootArea)
{
    CFileRecord root;
    root.m_attributes = RECORD_ATTR_FOLDER;
    CEntryReader reader(volume.get());
    ASSERT_TRUE(reader.Open(&root, 0, FALSE));
    EXPECT_EQ(reader.GetRoute(), CEntryReader::ROUTE_FAT_ROOT);
    BYTE sector[512];
    ASSERT_EQ(reader.ReadSectors(sector, 0, 1), 1);
    EXPECT_EQ(memcmp(sector, volume->SectorData(volume->ClusterToSector(0)), 512), 0);
    ULONGLONG rootSectors = volume->m_rootEntries * 32 / 512;
    EXPECT_EQ(reader.ReadSectors(sector, rootSectors, 1), 0);
}

TEST_F(EntryReaderTest, UnreadableSectorsAreZeroFilledAndCountedByTheVolume)
{
    CFileRecord big = Record("BIG        ");
    ULONGLONG bad = volume->ClusterToSector((DWORD)big.m_location) + 9;
    volume->m_bad[bad] = -1;
    volume->ResetSourceState(FALSE); // takes the engine's skip-all default
    // Starts the zero-fill count afresh, so the 1 expected below can only come from reading BIG.
    volume->ResetOperationZeroFill();
    CEntryReader reader(volume.get());
    ASSERT_TRUE(reader.Open(&big, 0, TRUE));
    std::string got = ReadAll(reader);
    std::string original = Original("BIG");
    ASSERT_EQ(got.size(), original.size());
    EXPECT_EQ(volume->GetOperationZeroFilled(), 1u);
    EXPECT_EQ(got.substr(9 * 512, 512), std::string(512, '\0'));
    // One bad sector must not cost its neighbours: everything after sector 9 has to be intact and
    // at its right offset, even though it was read in larger batches.
    EXPECT_EQ(got.substr(10 * 512), original.substr(10 * 512));
}

TEST_F(EntryReaderTest, RecordsWithoutAReaderFailToOpen)
{
    CFileRecord big = Record("BIG        ");
    CEntryReader reader(volume.get());
    // An NTFS record whose MFT entry cannot be loaded is not read from its MFT sector.
    volume->m_fsCode = FS_NTFS;
    EXPECT_FALSE(reader.Open(&big, 0, TRUE));
    EXPECT_FALSE(reader.IsOpen());
    BYTE sector[512];
    EXPECT_EQ(reader.ReadSectors(sector, 0, 1), 0);
    // A found item on NTFS runs on from its sector.
    ASSERT_TRUE(reader.OpenAtCluster(1000, 0, 123));
    EXPECT_EQ(reader.GetRoute(), CEntryReader::ROUTE_CONTIGUOUS);
    // The item starts at sector 123, so its sector 1 is sector 124 of the volume; no FAT or inode
    // is consulted.
    ASSERT_EQ(reader.ReadSectors(sector, 1, 1), 1);
    EXPECT_EQ(memcmp(sector, volume->SectorData(124), 512), 0);
    for (WORD code : {(WORD)FS_UDF, (WORD)7, (WORD)40}) {
        SCOPED_TRACE(code);
        volume->m_fsCode = code;
        EXPECT_FALSE(reader.Open(&big, 0, TRUE));
    }
    // A deletion-log record whose first cluster is in use again has no
    // data: it does not open. Database records read through stored maps,
    // whose readers are not built: nothing is read.
    volume->m_fsCode = FS_FAT;
    big.m_status = RECORD_STATUS_LOG;
    EXPECT_FALSE(reader.Open(&big, 0, TRUE));
    EXPECT_EQ(reader.GetOpenFailure(), CEntryReader::OPEN_UNREADABLE);
    big.m_status = RECORD_STATUS_DB_LIVE;
    // Opening succeeds because the map is asked for only when data is needed. Without a map, no
    // sector can be located and the read returns 0.
    ASSERT_TRUE(reader.Open(&big, 0, TRUE));
    EXPECT_EQ(reader.ReadSectors(sector, 0, 1), 0);
    EXPECT_EQ(reader.GetExtentMap(), nullptr);
    // A reader that was given no volume has to refuse to open, and reading from it gives nothing.
    CEntryReader unbound;
    EXPECT_FALSE(unbound.Open(&big, 0, TRUE));
    EXPECT_EQ(unbound.ReadAt(sector, 0, 1), 0u);
}

TEST_F(EntryReaderTest, WritesFollowTheChainInBatches)
{
    CFileRecord three = Record("THREE      ");
    CFileRecord eight = Record("EIGHT      ");
    DWORD t = (DWORD)three.m_location, c = (DWORD)eight.m_location;
    volume->SetFatEntry(0, t, c + 5); // THREE: t, c + 5, t + 2
    volume->SetFatEntry(0, c + 5, t + 2);
    CEntryReader reader(volume.get());
    ASSERT_TRUE(reader.Open(&three, 0, TRUE));
    // 11 sectors written from sector 1 on: 3 at the end of cluster t, 4 in c + 5 and 4 in t + 2.
    // No two of these clusters are neighbours on disk in chain order, so each takes a write of its
    // own.
    std::string data(3 * 2048 - 512, 'w');
    EXPECT_EQ(reader.WriteSectors((const BYTE*)data.data(), 1, 3 * SPC - 1), 3 * SPC - 1);
    // Gives the raw volume bytes of one sector in a disk cluster, so the checks do not depend on
    // the reader's own mapping.
    auto at = [&](DWORD cluster, int sector) { return volume->SectorData(volume->ClusterToSector(cluster) + sector); };
    EXPECT_EQ(memcmp(at(t, 0), Original("THREE").data(), 512), 0); // the first sector is not written
    EXPECT_EQ(at(t, 1)[0], 'w');
    EXPECT_EQ(at(c + 5, 0)[0], 'w');
    EXPECT_EQ(at(t + 1, 0)[0], (BYTE)Original("THREE")[2048]); // skipped by the chain
    // The very last byte of the chain is checked, which shows that the write covered its full
    // length.
    EXPECT_EQ(at(t + 2, 3)[511], 'w');
}

} // namespace
