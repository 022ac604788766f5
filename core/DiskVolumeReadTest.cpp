/*
 * Exercises sector reads and writes on a volume held in memory: the slot cache, prefetch, the
 * read-ahead window, the end of the volume and the question asked about a bad sector. The tests
 * steer the source through m_bad and m_shortBy, and read back m_calls, the list of raw transfers
 * as first sector and count. They clear m_calls just before the step they measure.
 * ResetSourceState copies the engine's skipAll into the volume, so a test that wants questions
 * sets skipAll to 0 before that call.
 */
#include "core/MemoryVolumeForTest.h"

#include "platform/win32/StringTable.h"
#include "testsupport/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// %s, not a number format, takes the sector number, which is turned into text first.
// BadSectorQuestionTextNamesTheSector compares the whole text, so a change here must be made there
// too.
const StringTableEntry kStrings[] = {
    {51248, "ｾｸﾀ %sを読めません。\n続けますか？"},
};

class ReadPath : public ::testing::Test {
protected:
    // The 1 is the number of entries in kStrings and has to grow with the table.
    void SetUp() override { RegisterStringTable(kStrings, 1); }
    void TearDown() override { UnregisterStringTable(kStrings); }

    TestEngine engine;
    ScriptedPrompt prompt;
};

// Compares n sectors from the start of buf with the source from sector s on; the caller keeps n
// within buf.
bool SameAsSource(CMemoryVolume& v, const std::vector<BYTE>& buf, ULONGLONG s, int n)
{
    return memcmp(buf.data(), v.SectorData(s), (size_t)n * v.m_sectorSize) == 0;
}

bool IsZero(const BYTE* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

// 2047 sectors is one less than the 2048 slots, so the second read is served from the cache. 2048
// sectors go to the source both times.
TEST_F(ReadPath, RequestsOfSlotCountOrMoreBypassTheCache)
{
    CMemoryVolume v(&engine, 10000);
    std::vector<BYTE> buf(2048 * 512);
    struct Case {
        int count;
        size_t rawCallsOnSecondRead;
    } cases[] = {{2047, 0}, {2048, 1}};
    for (const Case& c : cases) {
        // Each case starts with an empty cache, so what the second read finds was left by the
        // first.
        v.InvalidateSectorCache();
        EXPECT_EQ(v.ReadSectors(buf.data(), 0, c.count), c.count);
        v.m_calls.clear();
        EXPECT_EQ(v.ReadSectors(buf.data(), 0, c.count), c.count);
        EXPECT_EQ(v.m_calls.size(), c.rawCallsOnSecondRead) << c.count;
        EXPECT_TRUE(SameAsSource(v, buf, 0, c.count));
    }
}

TEST_F(ReadPath, CachedHeadThenOneTransferForTheRest)
{
    CMemoryVolume v(&engine, 1000);
    std::vector<BYTE> buf(16 * 512);
    ASSERT_EQ(v.ReadSectors(buf.data(), 10, 1), 1);
    v.ReadSectors(buf.data(), 14, 1); // cached further on, still read again
    v.m_calls.clear();
    ASSERT_EQ(v.ReadSectors(buf.data(), 10, 8), 8);
    // Sector 10 comes from its slot and 11 to 17 come in one transfer of 7. Sector 14 is held but
    // does not split that transfer.
    ASSERT_EQ(v.m_calls.size(), 1u);
    EXPECT_EQ(v.m_calls[0].first, 11u);
    EXPECT_EQ(v.m_calls[0].second, 7);
    EXPECT_TRUE(SameAsSource(v, buf, 10, 8));
}

// A prefetch brings the uncached leading sectors in with one transfer; one
// that meets a bad sector stores nothing, asks nothing and leaves the status.
TEST_F(ReadPath, PrefetchFillsTheCacheInOneTransferOrNotAtAll)
{
    CMemoryVolume v(&engine, 1000);
    std::vector<BYTE> buf(16 * 512);
    ASSERT_EQ(v.ReadSectors(buf.data(), 108, 1), 1); // held: the prefetch stops before it
    v.m_calls.clear();
    ASSERT_TRUE(v.PrefetchSectors(100, 16));
    ASSERT_EQ(v.m_calls.size(), 1u);
    EXPECT_EQ(v.m_calls[0].first, 100u);
    // 100 to 115 were asked for and 108 is held, so the transfer covers 100 to 107, which is 8
    // sectors.
    EXPECT_EQ(v.m_calls[0].second, 8);
    v.m_calls.clear();
    ASSERT_EQ(v.ReadSectors(buf.data(), 100, 9), 9);
    EXPECT_TRUE(v.m_calls.empty());
    EXPECT_TRUE(SameAsSource(v, buf, 100, 9));
    EXPECT_TRUE(v.PrefetchSectors(100, 4)); // all held: nothing to read
    EXPECT_TRUE(v.m_calls.empty());

    // A value of -1 keeps the sector bad for good; a positive value is the number of reads that
    // fail before it can be read.
    v.m_bad[305] = -1;
    v.m_status = VOLUME_FAILED;
    EXPECT_FALSE(v.PrefetchSectors(300, 16));
    EXPECT_EQ(v.m_status, VOLUME_FAILED);
    for (ULONGLONG s = 300; s < 316; ++s)
        EXPECT_FALSE(v.GetSectorCache().IsHeld(s)) << s;
    // 300 to 303 end before the bad sector 305, so the read succeeds although the prefetch over
    // the same start failed.
    ASSERT_EQ(v.ReadSectors(buf.data(), 300, 4), 4);
    EXPECT_TRUE(SameAsSource(v, buf, 300, 4));
    EXPECT_FALSE(v.PrefetchSectors(0, 0));
}

// After a hit the lookup cursor stands one behind the slot found. A step of exactly one for each
// read therefore shows that the sector was in the slot the cursor pointed at, with no search.
TEST_F(ReadPath, SequentialReadsHitAtTheFirstProbe)
{
    CMemoryVolume v(&engine, 1000);
    std::vector<BYTE> buf(64 * 512);
    v.ReadSectors(buf.data(), 0, 64);
    CSectorCache& cache = v.GetSectorCache();
    v.m_calls.clear();
    for (int i = 0; i < 64; ++i) {
        int before = cache.GetLookupCursor();
        ASSERT_EQ(v.ReadSectors(buf.data(), (ULONGLONG)i, 1), 1);
        EXPECT_EQ(cache.GetLookupCursor(), (before + 1) % cache.GetSlotCount());
        EXPECT_EQ(memcmp(buf.data(), v.SectorData((ULONGLONG)i), 512), 0);
    }
    EXPECT_TRUE(v.m_calls.empty());
}

// The 20 sectors are stored as two runs. 3000 to 3007 fill slots 2040 to 2047, and 3008 to 3019 go
// to slots 1 to 12, so slot 0 still holds sector 0 and the victim cursor ends at 13.
TEST_F(ReadPath, VictimRunStopsAtTheEndOfTheSlotArrayAndLookupRunsDoNotWrap)
{
    CMemoryVolume v(&engine, 5000);
    std::vector<BYTE> buf(2047 * 512);
    CSectorCache& cache = v.GetSectorCache();
    ASSERT_EQ(v.ReadSectors(buf.data(), 0, 2040), 2040); // slots 0..2039
    ASSERT_EQ(v.ReadSectors(buf.data(), 3000, 20), 20);  // 8 at 2040.., then 12 from slot 1
    EXPECT_EQ(cache.GetSlot(2047).sector, 3007u);
    EXPECT_EQ(cache.GetSlot(0).sector, 0u);
    EXPECT_EQ(cache.GetSlot(1).sector, 3008u);
    EXPECT_EQ(cache.GetSlot(12).sector, 3019u);
    EXPECT_EQ(cache.GetVictimCursor(), 13);
    v.m_calls.clear();
    // The same 20 sectors now have to be gathered from both runs. The last hit is in slot 12,
    // which leaves the lookup cursor at 13.
    ASSERT_EQ(v.ReadSectors(buf.data(), 3000, 20), 20);
    EXPECT_TRUE(v.m_calls.empty());
    EXPECT_TRUE(SameAsSource(v, buf, 3000, 20));
    EXPECT_EQ(cache.GetLookupCursor(), 13);
}

TEST_F(ReadPath, WriteEmptiesTheSlotsItCovers)
{
    CMemoryVolume v(&engine, 1000);
    std::vector<BYTE> buf(8 * 512);
    ASSERT_EQ(v.ReadSectors(buf.data(), 98, 8), 8);
    std::vector<BYTE> fresh(4 * 512, 0xA5);
    ASSERT_EQ(v.WriteSectors(fresh.data(), 100, 4), 4);
    // A write drops the slots of the sectors it covers and does not update them; the neighbours
    // 98, 99, 104 and 105 were not written.
    for (ULONGLONG s = 100; s <= 103; ++s)
        EXPECT_FALSE(v.GetSectorCache().IsHeld(s)) << s;
    EXPECT_TRUE(v.GetSectorCache().IsHeld(99));
    // This read joins held sectors with the rewritten ones, which must come from the source again.
    // Byte 2 * 512 is the first of sector 100.
    ASSERT_EQ(v.ReadSectors(buf.data(), 98, 8), 8);
    EXPECT_TRUE(SameAsSource(v, buf, 98, 8));
    EXPECT_EQ(buf[2 * 512], 0xA5);
}

// The slot count is 1 MiB divided by the sector size, but at most 2048: 4096-byte sectors give 256
// slots, while 128-byte sectors would give 8192 and stay at 2048. The cache starts with 2048 slots
// and gets its final size at the first read.
TEST_F(ReadPath, CacheSizeFollowsTheSectorSize)
{
    struct Case {
        WORD sectorSize;
        int slots;
    } cases[] = {{2048, 512}, {4096, 256}, {1024, 1024}, {512, 2048}, {128, 2048}};
    for (const Case& c : cases) {
        CMemoryVolume v(&engine, 100, c.sectorSize);
        EXPECT_EQ(v.GetSectorCache().GetSlotCount(), 2048);
        std::vector<BYTE> buf(c.sectorSize);
        ASSERT_EQ(v.ReadSectors(buf.data(), 3, 1), 1);
        EXPECT_EQ(v.GetSectorCache().GetSlotCount(), c.slots) << c.sectorSize;
        EXPECT_EQ(v.GetSectorCache().GetSectorSize(), c.sectorSize);
        EXPECT_TRUE(SameAsSource(v, buf, 3, 1));
    }
}

TEST_F(ReadPath, SpansOverTheEndComeBackShortWithoutQuestions)
{
    engine.skipAll = 0;
    CMemoryVolume v(&engine, 100);
    v.ResetSourceState(FALSE);
    std::vector<BYTE> buf(10 * 512, 0x55);
    // Sectors 95 to 99 exist, so 5 of 10 are delivered, and the short count comes with
    // VOLUME_FAILED.
    EXPECT_EQ(v.ReadSectors(buf.data(), 95, 10), 5);
    EXPECT_EQ(v.m_status, VOLUME_FAILED);
    EXPECT_TRUE(SameAsSource(v, buf, 95, 5));
    EXPECT_EQ(v.ReadSectors(buf.data(), 100, 1), 0);
    // With a sector number this close to 2^64 the byte position no longer fits in 64 bits, so the
    // end has to be checked without wrapping.
    EXPECT_EQ(v.ReadSectors(buf.data(), ~0ULL - 3, 2), 0);
    EXPECT_TRUE(prompt.BadSectorsAsked().empty());
    EXPECT_EQ(v.GetZeroFilledSectors(), 0u);
    // 90 to 99 end exactly at the last sector: this is a full read, and it sets the status back to
    // VOLUME_OK.
    EXPECT_EQ(v.ReadSectors(buf.data(), 90, 10), 10);
    EXPECT_EQ(v.m_status, VOLUME_OK);
}

TEST_F(ReadPath, SkipAllDefaultZeroFillsWithoutAskingAndCounts)
{
    CMemoryVolume v(&engine, 100);
    EXPECT_EQ(v.m_skipAllBadSectors, 0); // as constructed
    v.ResetSourceState(FALSE);
    EXPECT_EQ(v.m_skipAllBadSectors, 1);
    v.m_bad[12] = -1;
    v.m_bad[15] = -1;
    // The 0x55 filling makes sure that zeros found later were written by the read.
    std::vector<BYTE> buf(10 * 512, 0x55);
    v.ResetOperationZeroFill();
    EXPECT_EQ(v.ReadSectors(buf.data(), 10, 10), 10);
    EXPECT_EQ(v.m_status, VOLUME_OK);
    EXPECT_TRUE(prompt.BadSectorsAsked().empty());
    // The read starts at sector 10, so the bad sectors 12 and 15 land at buffer sectors 2 and 5.
    // 13 and 14 between them must keep their real data.
    EXPECT_TRUE(IsZero(&buf[2 * 512], 512));
    EXPECT_TRUE(IsZero(&buf[5 * 512], 512));
    EXPECT_EQ(memcmp(&buf[3 * 512], v.SectorData(13), 2 * 512), 0);
    EXPECT_EQ(v.GetZeroFilledSectors(), 2u);
    EXPECT_EQ(v.GetOperationZeroFilled(), 2u);
    // ResetSourceState clears the source's count; the count for the operation has its own reset,
    // ResetOperationZeroFill.
    v.ResetSourceState(FALSE);
    EXPECT_EQ(v.GetZeroFilledSectors(), 0u);
}

TEST_F(ReadPath, EachAnswerOfTheBadSectorQuestion)
{
    engine.skipAll = 0;
    std::vector<BYTE> buf(10 * 512, 0x55);
    {
        SCOPED_TRACE("retry reads the sector once it can be read");
        CMemoryVolume v(&engine, 100);
        v.ResetSourceState(FALSE);
        v.m_bad[12] = 2; // the whole request and the first single read fail
        prompt.AnswerBadSector(BADSECTOR_RETRY);
        EXPECT_EQ(v.ReadSectors(buf.data(), 10, 5), 5);
        EXPECT_EQ(prompt.BadSectorsAsked(), std::vector<ULONGLONG>{12});
        EXPECT_TRUE(SameAsSource(v, buf, 10, 5));
        EXPECT_EQ(v.GetZeroFilledSectors(), 0u);
    }
    prompt.Clear();
    {
        SCOPED_TRACE("skip zero-fills this sector and asks again next time");
        CMemoryVolume v(&engine, 100);
        v.ResetSourceState(FALSE);
        v.m_bad[12] = -1;
        v.m_bad[13] = -1;
        prompt.AnswerBadSector(BADSECTOR_SKIP);
        prompt.AnswerBadSector(BADSECTOR_SKIP);
        EXPECT_EQ(v.ReadSectors(buf.data(), 10, 5), 5);
        EXPECT_EQ(prompt.BadSectorsAsked(), (std::vector<ULONGLONG>{12, 13}));
        EXPECT_TRUE(IsZero(&buf[2 * 512], 1024));
        EXPECT_EQ(v.m_skipAllBadSectors, 0);
        EXPECT_EQ(v.GetZeroFilledSectors(), 2u);
    }
    prompt.Clear();
    {
        SCOPED_TRACE("skip all lasts until the next reset");
        CMemoryVolume v(&engine, 100);
        v.ResetSourceState(FALSE);
        v.m_bad[12] = -1;
        v.m_bad[13] = -1;
        v.m_bad[40] = -1;
        prompt.AnswerBadSector(BADSECTOR_SKIP_ALL);
        EXPECT_EQ(v.ReadSectors(buf.data(), 10, 5), 5);
        // 38 to 42 include the bad sector 40, which is zero-filled without a question. With 12 and
        // 13 that makes 3.
        EXPECT_EQ(v.ReadSectors(buf.data(), 38, 5), 5);
        EXPECT_EQ(prompt.BadSectorsAsked(), std::vector<ULONGLONG>{12});
        EXPECT_EQ(v.GetZeroFilledSectors(), 3u);
        v.ResetSourceState(FALSE);
        // Sector 40 was already read above, so the cache is emptied to make the next read reach
        // the source and meet the bad sector again.
        v.InvalidateSectorCache();
        prompt.AnswerBadSector(BADSECTOR_SKIP);
        EXPECT_EQ(v.ReadSectors(buf.data(), 40, 1), 1);
        EXPECT_EQ(prompt.BadSectorsAsked(), (std::vector<ULONGLONG>{12, 40}));
    }
    prompt.Clear();
    {
        SCOPED_TRACE("stop ends the request with the sectors done before");
        CMemoryVolume v(&engine, 100);
        v.ResetSourceState(FALSE);
        v.m_bad[13] = -1;
        prompt.AnswerBadSector(BADSECTOR_STOP);
        // 10, 11 and 12 are done before the question about 13, so the count is 3.
        EXPECT_EQ(v.ReadSectors(buf.data(), 10, 5), 3);
        EXPECT_EQ(v.m_status, VOLUME_FAILED);
        EXPECT_TRUE(SameAsSource(v, buf, 10, 3));
    }
}

TEST_F(ReadPath, ShortPhysicalReadIsRetriedNotTakenAsWhole)
{
    engine.skipAll = 0;
    CMemoryVolume v(&engine, 100, 512, SOURCE_PHYSICAL);
    v.ResetSourceState(FALSE);
    v.m_shortBy = 3;
    std::vector<BYTE> buf(10 * 512, 0x55);
    EXPECT_EQ(v.ReadSectors(buf.data(), 20, 10), 10);
    // The transfer of 20 to 29 delivers only 7 sectors, up to 26. Single reads of 27, 28 and 29
    // follow, which gives 4 calls.
    EXPECT_TRUE(SameAsSource(v, buf, 20, 10));
    // The three missing sectors were read one by one.
    ASSERT_EQ(v.m_calls.size(), 4u);
    EXPECT_EQ(v.m_calls[1], (std::pair<ULONGLONG, int>{27, 1}));

    v.InvalidateSectorCache();
    v.m_calls.clear();
    v.m_bad[25] = -1;
    prompt.AnswerBadSector(BADSECTOR_STOP);
    EXPECT_EQ(v.ReadSectors(buf.data(), 20, 10), 5);
    EXPECT_EQ(v.m_status, VOLUME_FAILED);
}

TEST_F(ReadPath, WithoutARegisteredPromptTheAnswerIsStop)
{
    engine.skipAll = 0;
    CMemoryVolume v(&engine, 100);
    v.ResetSourceState(FALSE);
    v.m_bad[5] = -1;
    SetBadSectorPrompt(nullptr);
    std::vector<BYTE> buf(512 * 4);
    // Sectors 3 and 4 are read before the bad sector 5 ends the request.
    EXPECT_EQ(v.ReadSectors(buf.data(), 3, 4), 2);
    EXPECT_EQ(v.m_status, VOLUME_FAILED);
    // The prompt is registered outside the volume, so it is put back before the test ends.
    SetBadSectorPrompt(&prompt);
}

TEST_F(ReadPath, BadSectorQuestionTextNamesTheSector)
{
    CMemoryVolume v(&engine, 10);
    prompt.AnswerBadSector(BADSECTOR_STOP);
    struct Capture : IBadSectorPrompt {
        std::string text;
        int AskBadSector(ULONGLONG, const std::string& t) override
        {
            text = t;
            return BADSECTOR_STOP;
        }
    } capture;
    SetBadSectorPrompt(&capture);
    // The number is above 2^32; cut to 32 bits it would appear as 705032704. PromptBadSector is
    // called directly, so the volume's 10 sectors do not matter.
    EXPECT_EQ(v.PromptBadSector(5000000000ULL), BADSECTOR_STOP);
    EXPECT_EQ(capture.text, "ｾｸﾀ 5000000000を読めません。\n続けますか？");
    SetBadSectorPrompt(&prompt);
}

TEST_F(ReadPath, KindsWithoutARouteAndWritesToMemberSets)
{
    CMemoryVolume v(&engine, 100, 512, 9);
    std::vector<BYTE> buf(512);
    EXPECT_EQ(v.ReadSectors(buf.data(), 0, 1), 0);
    // A source kind without a route gets its own status, which tells it apart from a failed
    // transfer.
    EXPECT_EQ(v.m_status, VOLUME_NO_ROUTE);
    CMemoryVolume cd(&engine, 100, 2048, SOURCE_CD_DRIVE);
    std::vector<BYTE> big(2048);
    EXPECT_EQ(cd.WriteSectors(big.data(), 0, 1), 0);
    EXPECT_EQ(cd.m_status, VOLUME_NO_ROUTE);
    CMemoryVolume spanned(&engine, 100);
    spanned.m_setType = 3;
    EXPECT_EQ(spanned.WriteSectors(buf.data(), 0, 1), 0);
    EXPECT_EQ(spanned.m_status, VOLUME_NO_ROUTE);
}

TEST_F(ReadPath, ReadAheadWindow)
{
    CMemoryVolume v(&engine, 1000);
    int got = -1;
    // 128 sectors is the most that can be asked for, so 129 is refused.
    EXPECT_EQ(v.GetReadAheadSectors(0, got, 129), nullptr);
    const BYTE* p = v.GetReadAheadSectors(10, got, 128);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(got, 128);
    EXPECT_EQ(memcmp(p, v.SectorData(10), 128 * 512), 0);
    v.m_calls.clear();
    // The window filled from sector 10 holds 128 sectors, up to 137, so 100 to 119 are handed out
    // with no raw call.
    p = v.GetReadAheadSectors(100, got, 20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memcmp(p, v.SectorData(100), 20 * 512), 0);
    EXPECT_TRUE(v.m_calls.empty());
    // Near the end the window holds fewer sectors, and only those are handed out.
    p = v.GetReadAheadSectors(990, got, 20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(got, 10);
    v.FreeReadAhead();
}

} // namespace
