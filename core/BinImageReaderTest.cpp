/*
 * Checks the sector image reader against images that the writer builds in memory. A test picks
 * source sectors and ranges, has WriteImage store them block by block, opens the result with a new
 * CBinImageReader and compares what comes back with ExpectedImage, which joins the ranges straight
 * from the source without the image code. Damage tests patch a good image before the reader opens
 * it, then check the failure code and the zeroed buffer. ReadBinHeader has to run before the
 * reads, since it loads the block size and ranges they rely on.
 */
#include "core/BinImageReader.h"

#include "core/BinImageMemoryFile.h"
#include "core/BinImageWriter.h"
#include "core/BlockCoder.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace BinImage;

namespace {

using Bytes = std::vector<BYTE>;
// The image does not store its sector size. The readers here are built without one and take the
// constructor's default of 512, so this value has to stay equal to that default.
const DWORD kSector = 512;

// A 4 MiB FAT image made by mkfs.fat with text, random data and a few host
// files copied in by mcopy; empty when the tools are missing.
Bytes MakeFatImage()
{
    // Each failed step returns an empty vector, which the round trip test turns into a skip
    // instead of a failure. The redirections and the command builtin mean that RunTool needs a
    // shell.
    if (RunTool("command -v mkfs.fat >/dev/null 2>&1 && command -v mcopy >/dev/null 2>&1") != 0)
        return {};
    TempDir dir;
    const std::string img = dir.File("fat.img");
    if (RunTool("mkfs.fat -C '" + img + "' 4096 >/dev/null 2>&1") != 0)
        return {};
    std::string text;
    while (text.size() < 150000)
        text += "2024/05/01  12:00  REPORT~1.DOC  1,234 bytes  \x93\xfa\x96\x7b\x8c\xea\r\n";
    WriteHostFile(dir.File("LIST.TXT"), text);
    // The fixed seed gives the same noise on each run. The host files added below can differ
    // between machines, so tests compare with the image itself and not with stored results.
    std::mt19937 rng(11);
    std::string noise(60000, '\0');
    for (char& c : noise)
        c = (char)rng();
    WriteHostFile(dir.File("NOISE.BIN"), noise);
    std::string files = "'" + dir.File("LIST.TXT") + "' '" + dir.File("NOISE.BIN") + "'";
    for (const char* host : {"/bin/dash", "/etc/services"}) {
        if (HostFileExists(host))
            files += std::string(" ") + host;
    }
    if (RunTool("mcopy -i '" + img + "' " + files + " :: >/dev/null 2>&1") != 0)
        return {};
    const std::string data = ReadHostFile(img);
    return Bytes(data.begin(), data.end());
}

const Bytes& FatImage()
{
    // The local static runs the tools on the first call and keeps the result, an empty one too,
    // for the later parameter cases.
    static const Bytes image = MakeFatImage();
    return image;
}

// Sectors of the source behind sector numbers that may lie far above its
// end: sector s reads as source sector s modulo the source's sector count.
Bytes SourceSectors(const Bytes& source, ULONGLONG first, DWORD count)
{
    // The source must hold at least one whole sector, or the modulo below divides by zero. With a
    // source of 64 sectors, sector 100 reads as sector 36, and 2^32 + 2 reads as sector 2.
    const ULONGLONG sectors = source.size() / kSector;
    Bytes out;
    for (DWORD i = 0; i < count; ++i) {
        const size_t at = (size_t)((first + i) % sectors) * kSector;
        out.insert(out.end(), source.begin() + at, source.begin() + at + kSector);
    }
    return out;
}

// Writes every block of every range through the writer.
Bytes WriteImage(const Bytes& source, DWORD sectorsPerBlock, const std::vector<CBinRange>& ranges,
                 int version, ULONGLONG* coded = nullptr, ULONGLONG* plain = nullptr)
{
    // The blocks are cut from each range's own first sector, as the reader expects. The EXPECT
    // checks record a failed write but let the loop go on, so an image is returned in either case.
    CBinImageMemoryFile file;
    CBinImageWriter writer(file, kSector, sectorsPerBlock, ranges);
    EXPECT_TRUE(writer.WriteBinHeader(version));
    for (const CBinRange& range : ranges) {
        for (ULONGLONG s = range.first; s <= range.last;) {
            // The last block of a range takes what is left. For range 100 to 109 with a block size
            // of 8, the first pass writes 8 sectors and the second min(8, 109 - 108 + 1) = 2.
            const DWORD count = (DWORD)std::min<ULONGLONG>(sectorsPerBlock, range.last - s + 1);
            const Bytes data = SourceSectors(source, s, count);
            ULONGLONG done = 0;
            EXPECT_TRUE(writer.WriteBinBlock(data.data(), done, s, count)) << s;
            s += count;
            // A range that ends at sector 2^64 - 1 makes s wrap to 0, which would still be <=
            // range.last and keep the loop from ending.
            if (s == 0)
                break;
        }
    }
    if (coded)
        *coded = writer.GetCodedBlocks();
    if (plain)
        *plain = writer.GetPlainBlocks();
    return file.Bytes();
}

// The image's sectors as the concatenated ranges of the source.
Bytes ExpectedImage(const Bytes& source, const std::vector<CBinRange>& ranges)
{
    // Sectors that lie in two overlapping ranges appear twice, once for each range, just as the
    // image stores them. The cast limits a range to fewer than 2^32 sectors.
    Bytes out;
    for (const CBinRange& range : ranges) {
        const Bytes part = SourceSectors(source, range.first, (DWORD)range.Length());
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// A small image of made-up sectors: two ranges, B = 4, five blocks, version 2.
Bytes SyntheticSource()
{
    Bytes source(64 * kSector);
    std::mt19937 rng(5);
    // Every third sector is filled with its own number, and the others draw from 16 letters. The
    // low variety lets the coder shrink the small blocks, which the damage tests need because they
    // patch fields of coded records. The fixed seed keeps the bytes the same between runs.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = (i / kSector) % 3 == 0 ? (BYTE)(i / kSector) : (BYTE)(rng() % 16 + 'A');
    return source;
}

// The ranges hold 10 + 6 = 16 sectors. With a block size of 4 the blocks cover source sectors 3-6,
// 7-10, 11-12, 40-43 and 44-45, and start at image sectors 0, 4, 8, 10 and 14. Several tests below
// count on these numbers.
const std::vector<CBinRange> kSmallRanges = {{3, 12}, {40, 45}};

} // namespace

struct RoundTripCase {
    int version;
    DWORD sectorsPerBlock;
};

class BinImageRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(BinImageRoundTrip, FatSectorsReadBackBitExactAcrossRanges)
{
    const Bytes& fat = FatImage();
    if (fat.empty())
        GTEST_SKIP() << "mkfs.fat or mcopy missing";
    // With 8 sectors per block the ranges hold 301, 41, 24 and 21 sectors, 387 in all. Three of
    // them end in a short block, while the third is an exact multiple of the block size, so both
    // kinds of range end are covered.
    const RoundTripCase c = GetParam();
    const DWORD b = c.sectorsPerBlock;
    // Range 0 from the boot sector; later ranges start off any block boundary
    // of range 0 and one overlaps another.
    const std::vector<CBinRange> ranges = {{0, 300}, {1003, 1003 + 5 * b}, {7001, 7001 + 3 * b - 1}, {150, 170}};
    ULONGLONG coded = 0, plain = 0;
    CBinImageMemoryFile file(WriteImage(fat, b, ranges, c.version, &coded, &plain));
    // Full 64 KiB blocks cannot be coded and are stored plain; the shorter
    // last blocks of the ranges and all smaller blocks are coded.
    EXPECT_GT(coded, 0u);
    // 128 sectors of 512 bytes make exactly 65,536 bytes and take this branch; 64 sectors make
    // 32,768 and must leave no plain block at all.
    if ((ULONGLONG)b * kSector >= 65536)
        EXPECT_GT(plain, 0u);
    else
        EXPECT_EQ(plain, 0u);

    CBinImageReader reader(file);
    const Bytes expected = ExpectedImage(fat, ranges);
    const ULONGLONG total = expected.size() / kSector;
    // ASSERT stops the test here, because the buffers and loops below are sized by this total.
    ASSERT_EQ(reader.ReadBinHeader(), total);
    EXPECT_TRUE(reader.IsBinImage());
    EXPECT_EQ(reader.GetVersion(), c.version);
    EXPECT_EQ(reader.GetRanges(), ranges);
    EXPECT_EQ(reader.GuessSectorSize(), kSector);

    Bytes all(expected.size());
    ULONGLONG bytes = 0;
    ASSERT_TRUE(reader.ReadBinSectors(all.data(), 0, (DWORD)total, bytes));
    EXPECT_EQ(bytes, expected.size());
    EXPECT_TRUE(all == expected);

    // Sector by sector, and spans of 7 that cross blocks and ranges.
    Bytes one(kSector);
    // Neighbouring reads mostly fall into the same block, so this pass also covers the reader's
    // kept block and the change to the next one.
    for (ULONGLONG x = 0; x < total; ++x) {
        ASSERT_TRUE(reader.ReadBinSectors(one.data(), x, 1, bytes)) << x;
        ASSERT_TRUE(std::equal(one.begin(), one.end(), expected.begin() + x * kSector)) << x;
    }
    Bytes span(7 * kSector);
    // The step of 5 shares no factor with the block sizes, so the spans begin at shifting
    // positions inside the blocks. Each span repeats the last two sectors of the one before it.
    for (ULONGLONG x = 0; x + 7 <= total; x += 5) {
        ASSERT_TRUE(reader.ReadBinSectors(span.data(), x, 7, bytes)) << x;
        ASSERT_TRUE(std::equal(span.begin(), span.end(), expected.begin() + x * kSector)) << x;
    }
}

INSTANTIATE_TEST_SUITE_P(VersionsAndBlockSizes, BinImageRoundTrip,
                         ::testing::Values(RoundTripCase{2, 8}, RoundTripCase{1, 8}, RoundTripCase{2, 64},
                                           RoundTripCase{1, 64}, RoundTripCase{2, 128}, RoundTripCase{1, 128}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ from each other, so version 2 with 8 sectors per block
                             // becomes V2B8.
                             return "V" + std::to_string(info.param.version) + "B" +
                                    std::to_string(info.param.sectorsPerBlock);
                         });

TEST(BinImageReader, RangesAreConcatenatedAndReadsPastTheTotalFail)
{
    // Two ranges 100-109 and 200-209 with B = 8: 20 image sectors; image
    // sector 10 is source sector 200.
    const Bytes source = SyntheticSource();
    const std::vector<CBinRange> ranges = {{100, 109}, {200, 209}};
    CBinImageMemoryFile file(WriteImage(source, 8, ranges, 2));
    CBinImageReader reader(file);
    ASSERT_EQ(reader.ReadBinHeader(), 20u);

    ULONGLONG s = 0;
    // Starts as a number that is no range here, so the later check for range 0 shows that the call
    // really set it.
    DWORD r = 9;
    ASSERT_TRUE(reader.ImageToSource(9, s, &r));
    EXPECT_EQ(s, 109u);
    EXPECT_EQ(r, 0u);
    ASSERT_TRUE(reader.ImageToSource(10, s, &r));
    EXPECT_EQ(s, 200u);
    EXPECT_EQ(r, 1u);
    EXPECT_FALSE(reader.ImageToSource(20, s));
    // The blocks hold 8, 2, 8 and 2 sectors. Image sectors 8 and 9 are therefore in slot 1, and
    // sector 10 opens slot 2 although 10 is no multiple of 8.
    EXPECT_EQ(reader.FindBinBlockSlot(9), 1);
    EXPECT_EQ(reader.FindBinBlockSlot(10), 2);
    EXPECT_EQ(reader.FindBinBlockSlot(18), 3);
    EXPECT_EQ(reader.FindBinBlockSlot(20), -1);

    // Sectors 5 to 12 need blocks 0, 1 (two sectors) and 2.
    Bytes got(8 * kSector);
    ULONGLONG bytes = 0;
    ASSERT_TRUE(reader.ReadBinSectors(got.data(), 5, 8, bytes));
    const Bytes expected = ExpectedImage(source, ranges);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + 5 * kSector));

    Bytes last(kSector);
    EXPECT_TRUE(reader.ReadBinSectors(last.data(), 19, 1, bytes));
    // Filled with a value other than zero, so that the zeros expected after the failed read must
    // come from the reader.
    Bytes past(2 * kSector, 0xEE);
    EXPECT_FALSE(reader.ReadBinSectors(past.data(), 19, 2, bytes));
    EXPECT_EQ(reader.GetFailure(), BinReadFailure::OutsideImage);
    EXPECT_EQ(past, Bytes(past.size(), 0));
    EXPECT_EQ(bytes, 0u);
    // The sum of start and count wraps to 1 in 64 bits, so a plain test of x + n against the total
    // of 20 would let this request through.
    EXPECT_FALSE(reader.ReadBinSectors(past.data(), ~0ull, 2, bytes));
}

TEST(BinImageReader, SectorNumbersAbove32BitsAreKept)
{
    const Bytes source = SyntheticSource();
    const ULONGLONG high = 0x1'0000'0000ull;
    // One range straddles 2^32, one lies far above it.
    const std::vector<CBinRange> ranges = {{high - 6, high + 9}, {0x7'0000'0000'0011ull, 0x7'0000'0000'0020ull}};
    const Bytes image = WriteImage(source, 8, ranges, 2);
    // The record of the block at 2^32 + 2 keeps its 64-bit numbers.
    const ULONGLONG slot1 = GetLe64(&image[IndexOffset(2) + 8]);
    // The first block covers 2^32 - 6 to 2^32 + 1, so the second begins at 2^32 + 2. The second
    // number of the record is the sector after the block's last, 2^32 + 10 for 8 sectors.
    EXPECT_EQ(GetLe64(&image[slot1]), high + 2);
    EXPECT_EQ(GetLe64(&image[slot1 + 8]), high + 10);

    CBinImageMemoryFile file(image);
    CBinImageReader reader(file);
    ASSERT_EQ(reader.ReadBinHeader(), 32u);
    ULONGLONG s = 0;
    ASSERT_TRUE(reader.ImageToSource(17, s));
    EXPECT_EQ(s, 0x7'0000'0000'0012ull);
    const Bytes expected = ExpectedImage(source, ranges);
    Bytes got(expected.size());
    ULONGLONG bytes = 0;
    ASSERT_TRUE(reader.ReadBinSectors(got.data(), 0, 32, bytes));
    EXPECT_TRUE(got == expected);
}

TEST(BinImageReader, BlockReadsMustStartABlockAndAskForB)
{
    const Bytes source = SyntheticSource();
    CBinImageMemoryFile file(WriteImage(source, 4, kSmallRanges, 2));
    CBinImageReader reader(file);
    ASSERT_EQ(reader.ReadBinHeader(), 16u);
    // The buffer needs room for a whole block even when a short one is read, because the reader
    // zeroes the remainder.
    Bytes block(4 * kSector, 0xEE);
    DWORD sectors = 0;
    ASSERT_TRUE(reader.ReadBinBlock(block.data(), 0, 4, &sectors));
    EXPECT_EQ(sectors, 4u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), source.begin() + 3 * kSector));
    // Sector 3 lies inside block 0. The next call has a valid start but asks for 3 sectors instead
    // of 4; both are refused with the same failure.
    EXPECT_FALSE(reader.ReadBinBlock(block.data(), 3, 4));
    EXPECT_EQ(reader.GetFailure(), BinReadFailure::NotBlockStart);
    EXPECT_FALSE(reader.ReadBinBlock(block.data(), 0, 3));
    EXPECT_EQ(reader.GetFailure(), BinReadFailure::NotBlockStart);
    // The last block of range 0 (sectors 11 and 12) is short: the rest is zeroed.
    ASSERT_TRUE(reader.ReadBinBlock(block.data(), 8, 4, &sectors));
    EXPECT_EQ(sectors, 2u);
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + 2 * kSector, source.begin() + 11 * kSector));
    EXPECT_EQ(Bytes(block.begin() + 2 * kSector, block.end()), Bytes(2 * kSector, 0));
    // Range 1 starts its own blocks at image sector 10.
    ASSERT_TRUE(reader.ReadBinBlock(block.data(), 10, 4, &sectors));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), source.begin() + 40 * kSector));
}

TEST(BinImageReader, VersionByteNotMagicSelectsTheBlockCode)
{
    const Bytes source = SyntheticSource();
    Bytes image = WriteImage(source, 4, kSmallRanges, 2);
    // The blocks were coded by the writer as version 2, so the comparison below holds only if the
    // reader decodes by the version byte and ignores which magic it found.
    memcpy(image.data(), kMagicV1, kMagicLength);  // magic of version 1, version byte 2
    CBinImageMemoryFile file(image);
    CBinImageReader reader(file);
    ASSERT_EQ(reader.ReadBinHeader(), 16u);
    Bytes got(16 * kSector);
    ULONGLONG bytes = 0;
    ASSERT_TRUE(reader.ReadBinSectors(got.data(), 0, 16, bytes));
    EXPECT_TRUE(got == ExpectedImage(source, kSmallRanges));
}

TEST(BinImageReader, OtherFilesAreNoImage)
{
    const Bytes source = SyntheticSource();
    Bytes image = WriteImage(source, 4, kSmallRanges, 2);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The two patched copies change a single byte each, which shows that a near match of the magic
    // is refused as firmly as an unrelated file.
    Bytes otherMagic = image;
    otherMagic[25] = '3';
    Bytes longerText = image;
    longerText[26] = 'X';
    const Case cases[] = {
        {"empty", {}},
        {"shorter than the magic", Bytes(image.begin(), image.begin() + 31)},
        {"version 3 magic", otherMagic},
        {"text goes on", longerText},
        {"plain disk copy", SourceSectors(source, 0, 8)},
    };
    for (const Case& c : cases) {
        CBinImageMemoryFile file(c.bytes);
        CBinImageReader reader(file);
        EXPECT_EQ(reader.ReadBinHeader(), 0u) << c.name;
        EXPECT_FALSE(reader.IsBinImage()) << c.name;
        EXPECT_EQ(reader.GetFailure(), BinReadFailure::NotImage) << c.name;
    }
}

// Header damage: the file is an image whose header cannot be loaded.
TEST(BinImageReader, DamagedHeadersFailTheLoad)
{
    const Bytes source = SyntheticSource();
    const Bytes good = WriteImage(source, 4, kSmallRanges, 2);
    // A range entry holds its first sector in 8 bytes and its last sector in the 8 bytes after
    // that, so r0 + 8 below addresses the end of range 0.
    const size_t r0 = kRangesOffset;
    const size_t r1 = kRangesOffset + kRangeSize;
    struct Case {
        const char* name;
        size_t offset;      // patched field
        int width;          // 4 or 8 bytes; 0 truncates the file at offset
        ULONGLONG value;
        BinReadFailure failure;
    };
    // The patches work against ranges 3-12 and 40-45. An end of 2 puts range 0 before its start at
    // 3. An end of 1,000,000 gives range 1 999,961 sectors, or 249,991 slots of 8 bytes, far more
    // than the file holds.
    const Case cases[] = {
        {"cut in the fixed fields", 35, 0, 0, BinReadFailure::ShortHeader},
        {"cut in the ranges", r1 + 3, 0, 0, BinReadFailure::ShortHeader},
        {"cut in the index", IndexOffset(2) + 12, 0, 0, BinReadFailure::ShortHeader},
        {"B of 0", kSectorsPerBlockOffset, 4, 0, BinReadFailure::BadBlockSize},
        {"B of 2^32 - 1", kSectorsPerBlockOffset, 4, 0xFFFFFFFF, BinReadFailure::BadBlockSize},
        {"no range", kRangeCountOffset, 4, 0, BinReadFailure::NoRanges},
        {"2^32 - 1 ranges", kRangeCountOffset, 4, 0xFFFFFFFF, BinReadFailure::NoRanges},
        {"more ranges than the file holds", kRangeCountOffset, 4, 1000, BinReadFailure::ShortHeader},
        {"range ends before it starts", r0 + 8, 8, 2, BinReadFailure::BadRange},
        {"range of 2^64 sectors", r0, 8, 0, BinReadFailure::TooManySectors},
        {"index larger than the file", r1 + 8, 8, 1000000, BinReadFailure::ShortHeader},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        if (c.width == 0) {
            bytes.resize(c.offset);
        } else if (c.width == 4) {
            PutLe32(&bytes[c.offset], (DWORD)c.value);
        } else {
            PutLe64(&bytes[c.offset], c.value);
            // This case needs both ends changed. From 0 to 2^64 - 1 the range has 2^64 sectors, a
            // length that wraps to 0 in 64 bits.
            if (std::string(c.name) == "range of 2^64 sectors")
                PutLe64(&bytes[c.offset + 8], ~0ull);
        }
        CBinImageMemoryFile file(bytes);
        CBinImageReader reader(file);
        EXPECT_EQ(reader.ReadBinHeader(), 0u) << c.name;
        EXPECT_TRUE(reader.IsBinImage()) << c.name;
        EXPECT_EQ(reader.GetRangeCount(), -1) << c.name;
        EXPECT_EQ(reader.GetFailure(), c.failure) << c.name;
        Bytes buffer(kSector, 0xEE);
        ULONGLONG done = 1;
        EXPECT_FALSE(reader.ReadBinSectors(buffer.data(), 0, 1, done)) << c.name;
        // Reads after a failed load report NotLoaded in place of the load's own failure, so the
        // cause has to be fetched before the next read.
        EXPECT_EQ(reader.GetFailure(), BinReadFailure::NotLoaded) << c.name;
        EXPECT_EQ(buffer, Bytes(kSector, 0)) << c.name;
    }

    // Two ranges whose lengths add up beyond 2^64.
    Bytes bytes = good;
    // Each length fits on its own: 2^64 - 1 and 11. Their sum wraps to 10, which would pass for a
    // small valid image if the addition went unchecked.
    PutLe64(&bytes[r0], 0);
    PutLe64(&bytes[r0 + 8], ~0ull - 1);
    PutLe64(&bytes[r1], 0);
    PutLe64(&bytes[r1 + 8], 10);
    CBinImageMemoryFile file(bytes);
    CBinImageReader reader(file);
    EXPECT_EQ(reader.ReadBinHeader(), 0u);
    EXPECT_EQ(reader.GetFailure(), BinReadFailure::TooManySectors);
}

// Block damage: the header loads, the damaged block fails, the others read.
TEST(BinImageReader, DamagedBlocksFailOnlyTheirOwnSectors)
{
    const Bytes source = SyntheticSource();
    const Bytes good = WriteImage(source, 4, kSmallRanges, 2);
    const Bytes expected = ExpectedImage(source, kSmallRanges);
    const size_t index = IndexOffset(2);
    // Block 1 (image sectors 4 to 7) is damaged; slot 1 points at its record.
    const size_t slot1 = index + kSlotSize;
    // The offsets come from the undamaged image, since some cases overwrite the very slot they are
    // read from.
    const size_t record1 = (size_t)GetLe64(&good[slot1]);
    const size_t record2 = (size_t)GetLe64(&good[slot1 + kSlotSize]);
    struct Case {
        const char* name;
        size_t offset;
        int width;          // 1, 2, 4 or 8 bytes; 0 truncates the file at offset
        ULONGLONG value;
        BinReadFailure failure;
    };
    // Block 1 covers source sectors 7 to 10, so its record opens with 7 and the end 11; the values
    // 9, 10 and 1 contradict that. The coded flag follows at 16, the data length at 20 and the
    // data at 24, where coded data begins with its 2-byte plain length. A whole block is 4 x 512 =
    // 2,048 bytes, so 1,024 is wrong there. Clearing the flag makes the coded length count as a
    // plain one, which does not match 2,048.
    const Case cases[] = {
        {"slot never written", slot1, 8, 0, BinReadFailure::EmptySlot},
        {"slot into the header", slot1, 8, 40, BinReadFailure::BadSlot},
        {"slot past the end", slot1, 8, good.size() + 1, BinReadFailure::BadSlot},
        {"slot of 2^64 - 1", slot1, 8, ~0ull, BinReadFailure::BadSlot},
        {"slot at another block's record", slot1, 8, record2, BinReadFailure::WrongSectors},
        {"record of other sectors", record1, 8, 9, BinReadFailure::WrongSectors},
        {"record end short", record1 + 8, 8, 10, BinReadFailure::WrongSectors},
        {"record end below its start", record1 + 8, 8, 1, BinReadFailure::WrongSectors},
        {"coded flag 7", record1 + 16, 4, 7, BinReadFailure::BadCodedFlag},
        {"data length past the end", record1 + 20, 4, 0xFFFFFFF0, BinReadFailure::ShortRecord},
        {"coded data too long for the block", record1 + 20, 4, 1026 + 2 * 2048 + 2, BinReadFailure::BadLength},
        {"coded data cut short", record1 + 20, 4, 1030, BinReadFailure::DecodeFailed},
        {"coded plain length wrong", record1 + 24, 2, 1024, BinReadFailure::BadLength},
        {"stored plain, wrong length", record1 + 16, 4, 0, BinReadFailure::BadLength},
        {"coded with version byte 3", kVersionOffset, 1, 3, BinReadFailure::UnknownVersion},
        {"file cut in the record", record1 + 30, 0, 0, BinReadFailure::ShortRecord},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        if (c.width == 0)
            bytes.resize(c.offset);
        else if (c.width == 1)
            bytes[c.offset] = (BYTE)c.value;
        else if (c.width == 2)
            bytes[c.offset] = (BYTE)c.value, bytes[c.offset + 1] = (BYTE)(c.value >> 8);
        else if (c.width == 4)
            PutLe32(&bytes[c.offset], (DWORD)c.value);
        else
            PutLe64(&bytes[c.offset], c.value);
        CBinImageMemoryFile file(bytes);
        CBinImageReader reader(file);
        ASSERT_EQ(reader.ReadBinHeader(), 16u) << c.name;
        Bytes buffer(6 * kSector, 0xEE);
        ULONGLONG done = 1;
        // Sectors 2 to 7 take the end of the intact block 0 and all of block 1. The part already
        // read from block 0 must be zeroed as well when block 1 fails.
        EXPECT_FALSE(reader.ReadBinSectors(buffer.data(), 2, 6, done)) << c.name;
        EXPECT_EQ(reader.GetFailure(), c.failure) << c.name;
        EXPECT_EQ(buffer, Bytes(buffer.size(), 0)) << c.name;
        EXPECT_EQ(done, 0u) << c.name;
        // Block 0 still reads (a version byte of 3 only hurts coded blocks,
        // and every block here is coded).
        if (c.failure != BinReadFailure::UnknownVersion && c.width != 0) {
            Bytes first(4 * kSector);
            EXPECT_TRUE(reader.ReadBinSectors(first.data(), 0, 4, done)) << c.name;
            EXPECT_TRUE(std::equal(first.begin(), first.end(), expected.begin())) << c.name;
        }
    }
}

TEST(BinImageReader, PlainBlocksOfAnUnknownVersionStillRead)
{
    const Bytes source = SyntheticSource();
    // Both blocks of the range are full ones of 128 x 512 = 65,536 bytes. A single short block
    // would be coded, and the read would then fail on the version byte.
    Bytes image = WriteImage(source, 128, {{0, 255}}, 2);  // 64 KiB blocks: plain
    image[kVersionOffset] = 9;
    CBinImageMemoryFile file(image);
    CBinImageReader reader(file);
    ASSERT_EQ(reader.ReadBinHeader(), 256u);
    EXPECT_EQ(reader.GetVersion(), 9);
    Bytes got(256 * kSector);
    ULONGLONG bytes = 0;
    ASSERT_TRUE(reader.ReadBinSectors(got.data(), 0, 256, bytes));
    EXPECT_TRUE(got == ExpectedImage(source, {{0, 255}}));
}

TEST(BinImageReader, UnsavedBlocksFailAndTheSavedOnesRead)
{
    // A save that stopped after the first block of two.
    const Bytes source = SyntheticSource();
    CBinImageMemoryFile file;
    CBinImageWriter writer(file, kSector, 4, {{0, 7}});
    ASSERT_TRUE(writer.WriteBinHeader(2));
    ULONGLONG done = 0;
    ASSERT_TRUE(writer.WriteBinBlock(source.data(), done, 0, 4));
    CBinImageReader reader(file);
    ASSERT_EQ(reader.ReadBinHeader(), 8u);
    Bytes got(4 * kSector);
    ULONGLONG bytes = 0;
    EXPECT_TRUE(reader.ReadBinSectors(got.data(), 0, 4, bytes));
    // Sector 3 is in the saved block and sector 4 in the unsaved one, so one bad block fails the
    // whole request.
    EXPECT_FALSE(reader.ReadBinSectors(got.data(), 3, 2, bytes));
    EXPECT_EQ(reader.GetFailure(), BinReadFailure::EmptySlot);
    // Slot 1 exists but is empty. The index has just slots 0 and 1, so 2 and -1 are out of range,
    // and all three give the same 0.
    EXPECT_EQ(reader.ReadBinSlotOffset(1), 0u);
    EXPECT_EQ(reader.ReadBinSlotOffset(2), 0u);
    EXPECT_EQ(reader.ReadBinSlotOffset(-1), 0u);
}

TEST(BinImageReader, FixedSeedDamageNeverCrashes)
{
    const Bytes source = SyntheticSource();
    const std::vector<CBinRange> ranges = {{3, 12}, {40, 45}, {20, 20}};
    const Bytes v2 = WriteImage(source, 4, ranges, 2);
    const Bytes v1 = WriteImage(source, 4, ranges, 1);
    // The range is shorter than the block size, so this image consists of one block of 64 sectors.
    const Bytes plain = WriteImage(source, 128, {{0, 63}}, 2);
    const Bytes* goods[] = {&v2, &v1, &plain};
    std::mt19937 rng(20240501);
    int readable = 0;
    for (int round = 0; round < 1500; ++round) {
        // The edits go to a copy, so damage does not pile up from round to round. Each of the
        // three images gets 500 rounds.
        Bytes bytes = *goods[round % 3];
        const int edits = 1 + (int)(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // Most damage goes to the header, index and record heads.
            const size_t span = rng() % 2 ? std::min<size_t>(bytes.size(), 640) : bytes.size();
            const size_t at = rng() % span;
            switch (rng() % 4) {
            case 0: bytes[at] ^= (BYTE)(1u << (rng() % 8)); break;
            case 1: bytes[at] = (BYTE)rng(); break;
            case 2: bytes[at] = rng() % 2 ? 0xFF : 0x00; break;
            default: if (rng() % 8 == 0) bytes.resize(at); break;
            }
            // A cut at position 0 leaves nothing to edit, and the next pass would take a modulo by
            // a span of 0.
            if (bytes.empty())
                break;
        }
        CBinImageMemoryFile file(bytes);
        CBinImageReader reader(file);
        const ULONGLONG total = reader.ReadBinHeader();
        if (total == 0)
            continue;
        // A damaged range can claim a huge number of sectors while the header still loads. The cap
        // keeps the buffer at 64 x 512 = 32 KiB or less.
        const DWORD n = (DWORD)std::min<ULONGLONG>(total, 64);
        Bytes buffer((size_t)n * kSector);
        ULONGLONG done = 0;
        if (reader.ReadBinSectors(buffer.data(), 0, n, done)) {
            EXPECT_EQ(done, buffer.size());
            ++readable;
        }
        // The results are ignored on purpose: damaged blocks may fail or read, and the calls only
        // have to return.
        for (ULONGLONG x = 0; x < n; x += 3)
            reader.ReadBinSectors(buffer.data(), x, 1, done);
        reader.GuessSectorSize();
    }
    // The loop reaches the reads, not only the header checks.
    EXPECT_GT(readable, 0);
}

TEST(BinImageReader, BytesReadInAnySectorSize)
{
    const Bytes source = SyntheticSource();
    CBinImageMemoryFile file(WriteImage(source, 4, kSmallRanges, 2));
    CBinImageReader reader(file);
    ASSERT_EQ(reader.ReadBinHeader(), 16u);
    const Bytes expected = ExpectedImage(source, kSmallRanges);
    struct Case {
        ULONGLONG offset;
        size_t length;
        bool ok;
    };
    // The image is 16 x 512 = 8,192 bytes long. Offset 2,567 with 5,000 bytes runs from sector 5
    // to sector 14 and so passes the range border at sector 10. In the last case the end of the
    // request wraps to 89, which must not count as inside the image.
    const Case cases[] = {
        {0, 2048, true},          // two 1,024-byte sectors
        {1024, 4096, true},
        {100, 1000, true},        // inside one sector
        {511, 2, true},           // across a sector
        {5 * 512 + 7, 5000, true}, // across blocks and ranges
        {16 * 512 - 1, 1, true},
        {16 * 512 - 1, 2, false}, // one byte past the end
        {~0ull - 10, 100, false},
    };
    for (const Case& c : cases) {
        Bytes got(c.length, 0xEE);
        EXPECT_EQ(reader.ReadBinBytes(got.data(), c.offset, c.length), c.ok ? TRUE : FALSE) << c.offset;
        // The expected bytes are addressed only for requests that should succeed, as the offsets
        // of the failing ones can lie far outside the vector.
        if (c.ok)
            EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + c.offset)) << c.offset;
        else
            EXPECT_EQ(got, Bytes(c.length, 0)) << c.offset;
    }
}
