// The volume's window of MFT records: what it serves is what a plain read of
// each record gives (The Sleuth Kit's copy of $MFT, fixed up here), an
// unreadable record stays unreadable beside cached neighbours without a
// question for sectors nobody asked for, and no window outlives a reopen or
// a write.
#include "engine/EntryReader.h"
#include "engine/NtfsFolderReader.h"
#include "engine/NtfsTestSupport.h"

#include "platform/win32/FaultHooks.h"
#include "testsupport/ScriptedPrompt.h"

#include <algorithm>
#include <cstring>
#include <random>

using namespace ntfstest;

namespace {

const DWORD RECORD_BYTES = 1024;

bool ToolsPresent()
{
    return !FixtureDir().empty() && system("command -v icat >/dev/null") == 0;
}

// Every record of an image as a plain read gives it: the raw $MFT stream of
// icat, fixed up record by record; ok false where the fix-up refuses it.
struct TruthRecord {
    bool ok = false;
    std::vector<BYTE> bytes;
};

std::vector<TruthRecord> ReadTruth(CDiskVolume& volume, const std::string& image)
{
    std::string mft = Output("icat '" + image + "' 0");
    std::vector<TruthRecord> truth(mft.size() / RECORD_BYTES);
    for (size_t k = 0; k < truth.size(); ++k) {
        truth[k].bytes.assign(mft.begin() + (std::ptrdiff_t)(k * RECORD_BYTES),
                              mft.begin() + (std::ptrdiff_t)((k + 1) * RECORD_BYTES));
        truth[k].ok = volume.ApplyMftUpdateSequence(truth[k].bytes.data()) != FALSE;
    }
    return truth;
}

// Loads record k and compares it with the truth; the failure text names it.
::testing::AssertionResult LoadsAsTruth(CDiskVolume& volume, const std::vector<TruthRecord>& truth, ULONGLONG k)
{
    std::vector<BYTE> buffer(RECORD_BYTES + 1024, 0xCC);
    bool ok = volume.LoadMftRecord(k, buffer.data()) != FALSE;
    if (ok != truth[k].ok)
        return ::testing::AssertionFailure() << "record " << k << " loads " << ok << ", truth " << truth[k].ok;
    if (ok && memcmp(buffer.data(), truth[k].bytes.data(), RECORD_BYTES) != 0)
        return ::testing::AssertionFailure() << "record " << k << " differs";
    return ::testing::AssertionSuccess();
}

// Record number of a file of an fls listing.
ULONGLONG RecordOf(const std::string& fls, const std::string& path)
{
    for (const FlsLine& line : ReadFls(fls))
        if (!line.deleted && line.path == path)
            return line.record;
    return 0;
}

} // namespace

TEST(NtfsRecordCache, ServesWhatPlainReadsGiveInEveryOrder)
{
    if (!ToolsPresent())
        GTEST_SKIP() << "shared NTFS fixtures or icat not found";
    for (const char* file : {"ntfs-basic.img", "ntfs-many.img"}) {
        SCOPED_TRACE(file);
        NtfsImage image(file);
        ASSERT_TRUE(image.Opened());
        CDiskVolume& v = image.Volume();
        const std::vector<TruthRecord> truth = ReadTruth(v, image.Path());
        ASSERT_EQ(truth.size(), v.GetMftRecordCount());
        ASSERT_GT(truth.size(), 100u);
        const size_t count = truth.size();
        size_t valid = (size_t)std::count_if(truth.begin(), truth.end(), [](const TruthRecord& r) { return r.ok; });
        ASSERT_GT(valid, count / 2);

        // Ascending (windows; ntfs-many's MFT has four runs), every third
        // record ascending, descending (plain reads) and shuffled.
        std::vector<ULONGLONG> ascending, strided, descending, shuffled;
        for (ULONGLONG k = 1; k < count; ++k) {
            ascending.push_back(k);
            if (k % 3 == 0)
                strided.push_back(k);
        }
        descending.assign(ascending.rbegin(), ascending.rend());
        descending.resize(std::min<size_t>(descending.size(), 3000));
        shuffled = ascending;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
        shuffled.resize(std::min<size_t>(shuffled.size(), 3000));
        struct Order {
            const char* what;
            const std::vector<ULONGLONG>* numbers;
            bool windows;
        } orders[] = {
            {"ascending", &ascending, true},
            {"every third", &strided, true},
            {"descending", &descending, false},
            {"shuffled", &shuffled, false},
        };
        for (const Order& order : orders) {
            SCOPED_TRACE(order.what);
            v.InvalidateMftRecordCache();
            ULONGLONG hits = v.GetMftCacheHits();
            size_t wrong = 0;
            for (ULONGLONG k : *order.numbers) {
                ::testing::AssertionResult same = LoadsAsTruth(v, truth, k);
                if (!same && ++wrong <= 5)
                    ADD_FAILURE() << same.message();
            }
            EXPECT_EQ(wrong, 0u);
            ULONGLONG served = v.GetMftCacheHits() - hits;
            if (order.windows) {
                EXPECT_GT(served, order.numbers->size() / 2);
            }
            EXPECT_EQ(v.m_status, VOLUME_OK);
        }
        EXPECT_EQ(v.GetZeroFilledSectors(), 0u);
    }
}

TEST(NtfsRecordCache, UnreadableRecordStaysUnreadableBesideCachedNeighbours)
{
    if (!ToolsPresent())
        GTEST_SKIP() << "shared NTFS fixtures or icat not found";
    ScriptedPrompt prompt;
    NtfsImage image("ntfs-many.img");
    ASSERT_TRUE(image.Opened());
    CDiskVolume& v = image.Volume();
    const std::vector<TruthRecord> truth = ReadTruth(v, image.Path());
    const ULONGLONG bad = RecordOf(FixtureDir() + "/ntfs-many.fls.txt", "big/entry-00501.txt");
    ASSERT_GT(bad, 200u);
    ASSERT_LT(bad + 200, truth.size());
    ASSERT_TRUE(truth[bad].ok);

    // The record as the listing found it, before the sectors went bad.
    CNtfsInode inode;
    CFileRecord record;
    ASSERT_TRUE(FillRecordFromMft(inode, &v, bad, record));
    ASSERT_EQ(record.m_kind, RECORD_KIND_FILE);
    v.InvalidateMftRecordCache();
    v.GetSectorCache().Invalidate();

    const ULONGLONG sector = (ULONGLONG)v.GetMftRecordLocation(bad) + v.GetPartitionStart();
    FaultSpec fault;
    fault.begin = sector * v.m_sectorSize;
    fault.end = fault.begin + RECORD_BYTES;
    ASSERT_TRUE(InjectFault(v.m_handle, fault));
    v.m_skipAllBadSectors = 0;

    // Neighbours before it: some windows would hold the bad sectors.
    ULONGLONG hits = v.GetMftCacheHits();
    for (ULONGLONG k = bad - 150; k < bad; ++k)
        ASSERT_TRUE(LoadsAsTruth(v, truth, k));
    EXPECT_GT(v.GetMftCacheHits(), hits);
    EXPECT_TRUE(prompt.BadSectorsAsked().empty());
    EXPECT_EQ(v.GetZeroFilledSectors(), 0u);
    EXPECT_EQ(v.m_status, VOLUME_OK);

    // The record itself: its own sectors are asked about, and skipped sectors
    // make it unreadable, also for the entry reader.
    prompt.AnswerBadSector(BADSECTOR_SKIP);
    prompt.AnswerBadSector(BADSECTOR_SKIP);
    std::vector<BYTE> buffer(RECORD_BYTES + 1024);
    EXPECT_FALSE(v.LoadMftRecord(bad, buffer.data()));
    EXPECT_EQ(prompt.BadSectorsAsked(), (std::vector<ULONGLONG>{sector, sector + 1}));
    EXPECT_EQ(v.GetZeroFilledSectors(), 2u);
    CEntryReader reader(&v);
    EXPECT_FALSE(reader.Open(&record, 0, TRUE));
    EXPECT_EQ(reader.GetOpenFailure(), CEntryReader::OPEN_UNREADABLE);

    // Neighbours after it, again through windows.
    hits = v.GetMftCacheHits();
    for (ULONGLONG k = bad + 1; k < bad + 150; ++k)
        ASSERT_TRUE(LoadsAsTruth(v, truth, k));
    EXPECT_GT(v.GetMftCacheHits(), hits);
    EXPECT_EQ(prompt.BadSectorsAsked().size(), 2u);
    EXPECT_EQ(v.GetZeroFilledSectors(), 2u);

    // A window starting right before it, and then the record once more.
    v.InvalidateMftRecordCache();
    for (ULONGLONG k = bad - 2; k < bad; ++k)
        ASSERT_TRUE(LoadsAsTruth(v, truth, k));
    EXPECT_FALSE(v.LoadMftRecord(bad, buffer.data()));
    EXPECT_EQ(prompt.BadSectorsAsked().size(), 2u);
    ClearFaults();
}

TEST(NtfsRecordCache, NoRecordOutlivesReopenCloseOrWrite)
{
    if (!ToolsPresent())
        GTEST_SKIP() << "shared NTFS fixtures or icat not found";
    NtfsImage basic("ntfs-basic.img");
    ASSERT_TRUE(basic.Opened());
    CDiskVolume& v = basic.Volume();
    const std::string many = FixtureDir() + "/ntfs-many.img";
    const std::vector<TruthRecord> basicTruth = ReadTruth(v, basic.Path());
    const std::vector<TruthRecord> manyTruth = ReadTruth(v, many);
    const ULONGLONG first = 16, last = 300;
    ASSERT_LT(last, basicTruth.size());
    // The images differ at the same record numbers (their MFTs start at the
    // same cluster), so a stale window would show.
    ASSERT_EQ(v.GetMftRecordLocation(first), (LONGLONG)(v.m_mftCluster * v.m_sectorsPerCluster + first * 2));
    size_t differing = 0;
    for (ULONGLONG k = first; k < last; ++k)
        differing += basicTruth[k].bytes != manyTruth[k].bytes;
    ASSERT_GT(differing, (last - first) / 2);

    struct Step {
        const char* what;
        const char* open; // file to open, null: Close only
        const std::vector<TruthRecord>* truth;
    } steps[] = {
        {"ntfs-basic", "X:\\ntfs-basic.img", &basicTruth},
        {"reopened as ntfs-many", "X:\\ntfs-many.img", &manyTruth},
        {"closed and reopened as ntfs-basic", nullptr, &basicTruth},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.open) {
            ASSERT_TRUE(v.Close());
            std::vector<BYTE> buffer(RECORD_BYTES + 1024);
            EXPECT_FALSE(v.LoadMftRecord(first + 1, buffer.data()));
            ASSERT_TRUE(v.OpenSource("X:\\ntfs-basic.img", SOURCE_DISK_IMAGE));
        } else if (&step != &steps[0]) {
            ASSERT_TRUE(v.OpenSource(step.open, SOURCE_DISK_IMAGE));
        }
        ASSERT_EQ(v.m_fsCode, FS_NTFS);
        ULONGLONG hits = v.GetMftCacheHits();
        for (ULONGLONG k = first; k < last; ++k)
            ASSERT_TRUE(LoadsAsTruth(v, *step.truth, k));
        EXPECT_GT(v.GetMftCacheHits() - hits, (last - first) / 2);
    }

    // A write through the volume: an in-memory copy of ntfs-basic.
    TestEngine engine;
    std::string bytes = Output("cat '" + basic.Path() + "'");
    CMemoryVolume memory(&engine, bytes.size() / 512);
    memcpy(memory.m_data.data(), bytes.data(), bytes.size());
    memory.ResetSourceState(FALSE);
    ASSERT_TRUE(memory.ReadAndParseBootSector(TRUE));
    ASSERT_EQ(memory.m_fsCode, FS_NTFS);
    // Record 64 comes from the window opened at 51.
    const ULONGLONG changed = 64;
    for (ULONGLONG k = 50; k < 60; ++k)
        ASSERT_TRUE(LoadsAsTruth(memory, basicTruth, k));
    ULONGLONG hits = memory.GetMftCacheHits();
    ASSERT_TRUE(LoadsAsTruth(memory, basicTruth, changed));
    ASSERT_EQ(memory.GetMftCacheHits(), hits + 1);
    ASSERT_TRUE(basicTruth[changed].ok);
    const ULONGLONG sector = (ULONGLONG)memory.GetMftRecordLocation(changed) + memory.GetPartitionStart();
    std::vector<BYTE> raw(RECORD_BYTES);
    ASSERT_EQ(memory.ReadSectors(raw.data(), sector, 2), 2);
    raw[0x100] ^= 0x5A; // inside the first sector, away from the update sequence
    ASSERT_EQ(memory.WriteSectors(raw.data(), sector, 2), 2);
    std::vector<BYTE> buffer(RECORD_BYTES + 1024);
    ASSERT_TRUE(memory.LoadMftRecord(changed, buffer.data()));
    EXPECT_EQ(buffer[0x100], basicTruth[changed].bytes[0x100] ^ 0x5A);
    buffer[0x100] ^= 0x5A;
    EXPECT_EQ(memcmp(buffer.data(), basicTruth[changed].bytes.data(), RECORD_BYTES), 0);
}
