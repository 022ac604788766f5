/*
 * Runs the writer on an in-memory file and compares the resulting bytes with the layout of header,
 * index and records. Most offsets are spelt out as numbers instead of taken from the format's
 * constants, so a changed constant makes these tests fail. Later tests cover the slot search,
 * plain storage, overlapping ranges, refused settings and a destination that runs full.
 */
#include "core/BinImageWriter.h"

#include "core/BinImageMemoryFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace BinImage;

namespace {

using Bytes = std::vector<BYTE>;

ULONGLONG Le64At(const Bytes& b, size_t at)
{
    return GetLe64(&b[at]);
}

DWORD Le32At(const Bytes& b, size_t at)
{
    return GetLe32(&b[at]);
}

// Sector data whose every byte tells its sector and position.
Bytes SectorData(ULONGLONG first, DWORD count, DWORD sectorSize)
{
    Bytes out((size_t)count * sectorSize);
    // The sector number moves the value by 7 and each 64 bytes within the sector by 1, cut to
    // eight bits. Sector 42 of 512 bytes starts with 42 * 7 = 294, stored as 38, and ends with 45.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (BYTE)((first + i / sectorSize) * 7 + (i % sectorSize) / 64);
    return out;
}

} // namespace

TEST(BinImageWriter, HeaderFieldsIndexAndFirstRecordOffset)
{
    CBinImageMemoryFile file;
    CBinImageWriter writer(file, 512, 8, {{100, 119}});  // 20 sectors: 3 blocks
    ASSERT_TRUE(writer.WriteBinHeader(2));
    const Bytes& b = file.Bytes();
    // No block has been written yet, so the file ends exactly where the first record will go.
    ASSERT_EQ(b.size(), 512u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 26), "VELMORANT BIN FORMAT V0002");
    EXPECT_EQ(b[26], 0);
    EXPECT_EQ(b[27], 0);
    EXPECT_EQ(Le32At(b, 28), 8u);
    EXPECT_EQ(b[32], 2);
    EXPECT_EQ(Le32At(b, 33), 1u);
    EXPECT_EQ(Le64At(b, 37), 100u);
    EXPECT_EQ(Le64At(b, 45), 119u);
    // Index of three slots ends at 37 + 16 + 24 = 77; zeros up to 512.
    EXPECT_EQ(Bytes(b.begin() + 53, b.end()), Bytes(512 - 53, 0));
    EXPECT_EQ(writer.GetRangeCountOffset(), 33u);
    EXPECT_EQ(writer.GetFirstRecordOffset(), 512u);
    EXPECT_EQ(writer.GetPosition(), 512u);

    CBinImageMemoryFile v1File;
    // The smallest possible range, a single sector. Version 1 differs from version 2 here in the
    // last digit of the text and in the version byte.
    CBinImageWriter v1(v1File, 512, 8, {{0, 0}});
    ASSERT_TRUE(v1.WriteBinHeader(1));
    EXPECT_EQ(std::string(v1File.Bytes().begin(), v1File.Bytes().begin() + 26), "VELMORANT BIN FORMAT V0001");
    EXPECT_EQ(v1File.Bytes()[32], 1);
}

// The four ranges take 1, 2, 1 and 3 slots, so they start at slots 0, 1, 3 and 4. The last one has
// 21 sectors, in blocks of 8, 8 and 5, which puts its short block at high + 16 in slot 6.
TEST(BinImageWriter, SlotsOfRangesAndBlocks)
{
    // B = 8: a one-sector range, B + 1 sectors, exactly B, then a range far
    // above 2^32 whose numbers must stay 64-bit.
    const ULONGLONG high = 0x1'0000'0003ull;
    CBinImageMemoryFile file;
    CBinImageWriter writer(file, 512, 8, {{5, 5}, {10, 18}, {30, 37}, {high, high + 20}});
    ASSERT_TRUE(writer.WriteBinHeader(2));
    EXPECT_EQ(Le64At(file.Bytes(), 37 + 16 * 3), high);
    EXPECT_EQ(Le64At(file.Bytes(), 37 + 16 * 3 + 8), high + 20);

    struct Case {
        ULONGLONG sector;
        DWORD count;
        LONGLONG slot;
    };
    // The last entry asks for sector 3, which lies in no range. It would be found in slot 4 if the
    // start of the high range lost its upper 32 bits.
    const Case cases[] = {
        {5, 1, 0},          // one-sector range: one slot
        {10, 8, 1},
        {18, 1, 2},         // B + 1: the second block has one sector
        {30, 8, 3},         // exactly B: one slot
        {high, 8, 4},       // the next range's first block follows at once
        {high + 16, 5, 6},
        {high + 16, 4, -1}, // not the whole block
        {11, 7, -1},        // not a block start
        {10, 9, -1},        // more than B
        {10, 0, -1},
        {4, 1, -1},         // in no range
        {high - 0x1'0000'0000ull, 8, -1}, // the high range cut to 32 bits
    };
    for (const Case& c : cases) {
        DWORD rangeCount = 0;
        EXPECT_EQ(writer.FindBinBlockIndex(33, c.sector, c.count, rangeCount), c.slot) << c.sector << " " << c.count;
        // The count is delivered even when no slot fits, because it is read before the block is
        // judged.
        EXPECT_EQ(rangeCount, 4u);
    }
}

// Three sectors in blocks of two give a full block at 40 and a short one at 42, each with its own
// record and slot.
TEST(BinImageWriter, RecordsAreAppendedAndTheirSlotsFilled)
{
    CBinImageMemoryFile file;
    CBinImageWriter writer(file, 512, 2, {{40, 42}});
    ASSERT_TRUE(writer.WriteBinHeader(2));
    // With a single byte value each byte takes one bit, so 1,024 bytes need 128 behind the fixed
    // 1,026.
    const Bytes same(1024, 0x41);       // codes to 1,026 + 128 bytes
    ULONGLONG done = 0;
    ASSERT_TRUE(writer.WriteBinBlock(same.data(), done, 40, 2));
    EXPECT_EQ(done, 1024u);
    const Bytes last = SectorData(42, 1, 512);
    ASSERT_TRUE(writer.WriteBinBlock(last.data(), done, 42, 1));
    EXPECT_EQ(done, 512u);

    const Bytes& b = file.Bytes();
    // Index at 53: slot 0 holds 512, slot 1 the record right behind the first.
    EXPECT_EQ(Le64At(b, 53), 512u);
    // Only the first record is aligned to a sector. The next follows directly behind the 24-byte
    // record header and the 1,154 bytes of body, at 1,690.
    const ULONGLONG second = 512 + 24 + 1154;
    EXPECT_EQ(Le64At(b, 61), second);
    EXPECT_EQ(Le64At(b, 512), 40u);
    // The second field is the sector behind the block, not its last one: sectors 40 and 41 end at
    // 42.
    EXPECT_EQ(Le64At(b, 520), 42u);
    EXPECT_EQ(Le32At(b, 528), 1u);
    EXPECT_EQ(Le32At(b, 532), 1154u);
    EXPECT_EQ(Le64At(b, second), 42u);
    EXPECT_EQ(Le64At(b, second + 8), 43u);
    EXPECT_EQ(b.size(), writer.GetPosition());
    EXPECT_EQ(writer.GetCodedBlocks(), 2u);
}

TEST(BinImageWriter, BlocksTheCoderCannotTakeAreStoredPlain)
{
    // 128 x 512 = 65,536 bytes does not fit the coded block's 16-bit length.
    CBinImageMemoryFile file;
    CBinImageWriter writer(file, 512, 128, {{0, 127}});
    ASSERT_TRUE(writer.WriteBinHeader(2));
    const Bytes data = SectorData(0, 128, 512);
    ULONGLONG done = 0;
    ASSERT_TRUE(writer.WriteBinBlock(data.data(), done, 0, 128));
    const Bytes& b = file.Bytes();
    const size_t record = (size_t)writer.GetFirstRecordOffset();
    EXPECT_EQ(Le32At(b, record + 16), 0u);
    // A plain body has the full length of the sectors, one more than the 65,535 that 16 bits can
    // hold.
    EXPECT_EQ(Le32At(b, record + 20), 65536u);
    EXPECT_EQ(Bytes(b.begin() + record + 24, b.end()), data);
    EXPECT_EQ(writer.GetPlainBlocks(), 1u);
}

// The slots stand for sectors 0 to 3, 4 to 7, again 4 to 7, and 8 to 11. Sector 4 is written twice
// and must land in slot 1 first and in slot 2 the second time; this depends on writing the ranges
// in table order.
TEST(BinImageWriter, OverlappingRangesWrittenInOrderKeepTheirOwnSlots)
{
    CBinImageMemoryFile file;
    CBinImageWriter writer(file, 512, 4, {{0, 7}, {4, 11}});
    ASSERT_TRUE(writer.WriteBinHeader(2));
    ULONGLONG done = 0;
    for (ULONGLONG s : {0ull, 4ull}) {
        const Bytes d = SectorData(s, 4, 512);
        ASSERT_TRUE(writer.WriteBinBlock(d.data(), done, s, 4));
    }
    for (ULONGLONG s : {4ull, 8ull}) {
        const Bytes d = SectorData(s, 4, 512);
        ASSERT_TRUE(writer.WriteBinBlock(d.data(), done, s, 4));
    }
    const Bytes& b = file.Bytes();
    const size_t index = 37 + 32;
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_NE(Le64At(b, index + 8 * slot), 0u) << slot;
    // Two different offsets show that the shared sectors were stored as two records, one for each
    // range.
    EXPECT_NE(Le64At(b, index + 8), Le64At(b, index + 16));
}

// The refused headers can share one file, because version and settings are checked before anything
// is written.
TEST(BinImageWriter, RefusesWhatItCannotWrite)
{
    CBinImageMemoryFile file;
    for (int version : {0, 3, -1}) {
        CBinImageWriter writer(file, 512, 8, {{0, 9}});
        EXPECT_FALSE(writer.WriteBinHeader(version));
        EXPECT_EQ(writer.GetFailure(), BinWriteFailure::BadVersion);
    }
    struct Settings {
        DWORD sectorSize;
        DWORD sectorsPerBlock;
        std::vector<CBinRange> ranges;
    };
    const Settings bad[] = {
        {0, 8, {{0, 9}}},
        {512, 0, {{0, 9}}},
        {512, 1u << 20, {{0, 9}}},  // 512 MiB blocks
        {512, 8, {}},
        {512, 8, {{9, 0}}},
    };
    for (const Settings& s : bad) {
        CBinImageWriter writer(file, s.sectorSize, s.sectorsPerBlock, s.ranges);
        EXPECT_FALSE(writer.WriteBinHeader(2));
        EXPECT_EQ(writer.GetFailure(), BinWriteFailure::BadSettings);
    }

    CBinImageWriter early(file, 512, 8, {{0, 9}});
    // Starts at 1 so that the zero expected after the failure must come from the call.
    ULONGLONG done = 1;
    const Bytes data = SectorData(0, 8, 512);
    EXPECT_FALSE(early.WriteBinBlock(data.data(), done, 0, 8));
    EXPECT_EQ(early.GetFailure(), BinWriteFailure::NoHeader);
    EXPECT_EQ(done, 0u);
    ASSERT_TRUE(early.WriteBinHeader(2));
    // Sector 1 lies in the range, but the blocks of 0 to 9 start at 0 and 8 only.
    EXPECT_FALSE(early.WriteBinBlock(data.data(), done, 1, 8));
    EXPECT_EQ(early.GetFailure(), BinWriteFailure::NoSlot);
}

TEST(BinImageWriter, FullDestinationFailsTheBlockAndLeavesItsSlotEmpty)
{
    CBinImageMemoryFile file;
    CBinImageWriter writer(file, 512, 8, {{0, 15}});
    ASSERT_TRUE(writer.WriteBinHeader(2));
    ULONGLONG done = 0;
    Bytes noise(4096);
    // Scatters the byte values so that the block does not consist of one repeated value.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = (BYTE)(i * 2654435761u >> 13);
    ASSERT_TRUE(writer.WriteBinBlock(noise.data(), done, 0, 8));
    // Leaves room for the record header and 76 bytes of body, so the second record cannot fit. The
    // limit is set only now because the first block has to succeed.
    file.SetSizeLimit(file.GetLength() + 100);
    const ULONGLONG position = writer.GetPosition();
    EXPECT_FALSE(writer.WriteBinBlock(noise.data(), done, 8, 8));
    EXPECT_EQ(writer.GetFailure(), BinWriteFailure::WriteFailed);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(writer.GetPosition(), position);
    // The record is written before its slot, so the failed append leaves slot 1, at 53 + 8, at
    // zero.
    EXPECT_EQ(Le64At(file.Bytes(), 53 + 8), 0u);

    CBinImageMemoryFile tiny;
    // The header with one range takes 53 bytes up to the index, so 40 already stop its first
    // write.
    tiny.SetSizeLimit(40);
    CBinImageWriter header(tiny, 512, 8, {{0, 15}});
    EXPECT_FALSE(header.WriteBinHeader(2));
    EXPECT_EQ(header.GetFailure(), BinWriteFailure::WriteFailed);
}
