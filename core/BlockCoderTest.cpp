/*
 * Exercises the per-block Huffman coder in both table layouts, and the fixed-code coder, through
 * their public calls. Helpers build plain blocks of known shape (repeats, seeded noise,
 * directory-like text, Fibonacci counts, disk images); the tests encode them, compare stream bytes
 * or codes with values worked out by hand, decode them again and compare the result with the
 * input. A second group damages coded blocks and checks both the reported failure and that the
 * output vector ends up empty. Coder objects are often reused across calls and layouts, so codes
 * and lengths have to be read before the next call on the same object replaces them.
 */
#include "core/BlockCoder.h"
#include "testsupport/Fixtures.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Built during static initialisation, before any test runs; the file itself is only read inside
// the NTFS test, which skips when it is absent.
const std::string kNtfsFixture = SharedFixturePath("ntfs-basic.img");

Bytes Repeat(BYTE value, size_t count)
{
    return Bytes(count, value);
}

// The mt19937 sequence is fixed by the C++ standard, so a given seed yields the same block on
// every platform. Only the low 8 bits of each draw are kept.
Bytes RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes out(count);
    for (BYTE& b : out)
        b = (BYTE)rng();
    return out;
}

// Repeats one directory-style line and cuts the last copy at count, so the result may end
// mid-line. The line must keep containing a space and an 'e', because the damaged-table test
// rewrites the records of those two values.
Bytes TextBytes(size_t count)
{
    static const char kLine[] = "Directory of C:\\DATA  2024/05/01  12:00  <DIR>  REPORT~1.DOC 1,234 bytes\r\n";
    Bytes out;
    // The - 1 leaves out the literal's terminating zero, which would otherwise add a value 0 to
    // the counts and change the code.
    while (out.size() < count)
        out.insert(out.end(), kLine, kLine + sizeof kLine - 1);
    out.resize(count);
    return out;
}

// The length field is stored low byte first: 512 is the bytes 00 02. The block must hold at least
// two bytes, as nothing is checked here.
WORD StoredLength(const Bytes& coded)
{
    return (WORD)(coded[0] | (coded[1] << 8));
}

// Reads the lengths left by the coder's last call, including a call that failed with CodeTooLong,
// which is how the tests see the depth of a tree that did not fit.
int MaxCodeLength(const CBinBlockCoder& coder)
{
    int most = 0;
    for (int v = 0; v < 256; ++v)
        most = std::max(most, coder.GetCodeLength((BYTE)v));
    return most;
}

// A 4 MiB FAT image made by mkfs.fat with a few files copied in by mcopy;
// empty when the tools are missing.
Bytes MakeFatImage()
{
    if (RunTool("command -v mkfs.fat >/dev/null 2>&1 && command -v mcopy >/dev/null 2>&1") != 0)
        return {};
    TempDir dir;
    const std::string img = dir.File("fat.img");
    if (RunTool("mkfs.fat -C '" + img + "' 4096 >/dev/null 2>&1") != 0)
        return {};
    // Compressible text and noise give the image clusters with both skewed and nearly flat byte
    // counts, next to the file system's own structures and unused space.
    Bytes text = TextBytes(200000);
    WriteHostFile(dir.File("LIST.TXT"), std::string(text.begin(), text.end()));
    Bytes noise = RandomBytes(70000, 7);
    WriteHostFile(dir.File("NOISE.BIN"), std::string(noise.begin(), noise.end()));
    std::string files = "'" + dir.File("LIST.TXT") + "' '" + dir.File("NOISE.BIN") + "'";
    // These host files are optional, so the image content can differ between machines; tests using
    // it should not expect exact sizes or codes.
    for (const char* host : {"/bin/dash", "/etc/services", "/usr/share/common-licenses/GPL-2"}) {
        if (HostFileExists(host))
            files += std::string(" ") + host;
    }
    if (RunTool("mcopy -i '" + img + "' " + files + " :: >/dev/null 2>&1") != 0)
        return {};
    std::string data = ReadHostFile(img);
    return Bytes(data.begin(), data.end());
}

// The function-local static runs the external tools once per process, on first use, and later
// callers share the bytes. An empty result is kept too, so callers must check for it before
// indexing.
const Bytes& FatImage()
{
    static const Bytes image = MakeFatImage();
    return image;
}

// Byte value k (k = 0..count-1) occurs Fibonacci(k + 1) times, which makes the
// Huffman tree a chain count - 1 levels deep.
Bytes FibonacciBlock(int count)
{
    Bytes out;
    // Before each merge the joined weight is one less than the next but one count: 1+1+2 = 4
    // stands against 3 and 5, so 3 and 4 merge next. The chain is thus forced whatever the tie
    // rule. A count of 17 gives 4,180 bytes, well inside the 16-bit plain length.
    DWORD a = 1, b = 1;
    for (int k = 0; k < count; ++k) {
        out.insert(out.end(), a, (BYTE)(0x20 + k));
        DWORD next = a + b;
        a = b;
        b = next;
    }
    // Shuffling mixes long and short codes in the stream; the tree depends on the counts alone, so
    // the depth stays the same.
    std::mt19937 rng(3);
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}

} // namespace

TEST(BinBlockCoder, EqualBytesGetOneBitCodeAndTheStreamIsNeverRead)
{
    const Bytes plain = Repeat(0x41, 512);
    CBinBlockCoder coder;
    Bytes coded;
    ASSERT_TRUE(coder.Encode(plain.data(), plain.size(), coded));
    // 512 values at one bit each are 64 bytes, after the 1,026-byte header: 1,090.
    ASSERT_EQ(coded.size(), 1090u);
    EXPECT_EQ(StoredLength(coded), 512);
    EXPECT_EQ(coder.GetCodeLength(0x41), 1);
    EXPECT_EQ(coder.GetCode(0x41), 0);
    // Record of the pair 0x40/0x41: code 0, lengths 0 and 1, code 0.
    EXPECT_EQ(Bytes(coded.begin() + 2 + 6 * 32, coded.begin() + 2 + 6 * 33), (Bytes{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(Bytes(coded.begin() + 1026, coded.end()), Bytes(64, 0));

    Bytes back;
    ASSERT_TRUE(coder.Decode(coded.data(), coded.size(), back));
    EXPECT_EQ(back, plain);
    // Only the header is passed here. With a single value in the table, the stored length is
    // enough to rebuild the block, so a missing stream is no truncation in this one case.
    ASSERT_TRUE(coder.Decode(coded.data(), CBinBlockCoder::kHeaderSize, back));
    EXPECT_EQ(back, plain);

    ASSERT_TRUE(coder.EncodeV1(plain.data(), plain.size(), coded));
    ASSERT_EQ(coded.size(), 642u + 64u);
    // The pair 0x40/0x41 is record 32, and its third byte holds both lengths: high nibble 0 for
    // the absent 0x40, low nibble 1 for 0x41.
    EXPECT_EQ(coded[2 + 5 * 32 + 2], 0x01);
    ASSERT_TRUE(coder.DecodeV1(coded.data(), CBinBlockCoder::kHeaderSizeV1, back));
    EXPECT_EQ(back, plain);
}

// Pins the tie rule, because a different order of taking entries would still round-trip but write
// different bytes. The third case puts 'b' first in the data to show that position in the block
// does not matter, only count and then byte value.
TEST(BinBlockCoder, TwoValuesGetOneBitEachAndTheFirstTakenGetsCodeZero)
{
    struct Case {
        BYTE first;
        size_t firstCount;
        BYTE second;
        size_t secondCount;
        BYTE codeZero;
    };
    const Case cases[] = {
        {'a', 3, 'b', 5, 'a'}, // smaller count
        {'a', 5, 'b', 3, 'b'},
        {'b', 4, 'a', 4, 'a'}, // equal counts: lower byte value
    };
    for (const Case& c : cases) {
        Bytes plain = Repeat(c.first, c.firstCount);
        Bytes more = Repeat(c.second, c.secondCount);
        plain.insert(plain.end(), more.begin(), more.end());
        CBinBlockCoder coder;
        Bytes coded;
        ASSERT_TRUE(coder.Encode(plain.data(), plain.size(), coded));
        const BYTE other = c.codeZero == 'a' ? 'b' : 'a';
        EXPECT_EQ(coder.GetCodeLength('a'), 1);
        EXPECT_EQ(coder.GetCodeLength('b'), 1);
        EXPECT_EQ(coder.GetCode(c.codeZero), 0) << c.first << c.firstCount;
        EXPECT_EQ(coder.GetCode(other), 1) << c.first << c.firstCount;
    }
}

TEST(BinBlockCoder, FirstMergeTakesTheFrontEntriesAmongEqualWeights)
{
    // Counts are 5, 5 and 10. Values 1 and 2 merge into a node of weight 10, which then ties with
    // value 3; value 3 is taken first and gets "0", so the merged pair gets the "1" branch and the
    // codes "10" and "11".
    Bytes plain = Repeat(1, 5);
    for (BYTE v : {2, 3}) {
        Bytes more = Repeat(v, v == 2 ? 5 : 10);
        plain.insert(plain.end(), more.begin(), more.end());
    }
    CBinBlockCoder coder;
    Bytes coded;
    ASSERT_TRUE(coder.Encode(plain.data(), plain.size(), coded));
    EXPECT_EQ(coder.GetCode(3), 0b0);
    EXPECT_EQ(coder.GetCodeLength(3), 1);
    EXPECT_EQ(coder.GetCode(1), 0b10);
    EXPECT_EQ(coder.GetCodeLength(1), 2);
    EXPECT_EQ(coder.GetCode(2), 0b11);
    EXPECT_EQ(coder.GetCodeLength(2), 2);
    // 5 x "10", 5 x "11", 10 x "0": 30 bits in 4 bytes.
    EXPECT_EQ(Bytes(coded.begin() + 1026, coded.end()), (Bytes{0xAA, 0xBF, 0xF0, 0x00}));
}

// Guards against a spare trailing byte when the bits end on a byte boundary, and against a lost
// one when they do not. With 9 values there are five 'a' and four 'b', so 'b' is rarer and takes
// code 0: the bits are 10101010 1, padded to AA 80.
TEST(BinBlockCoder, StreamHasExactlyTheBytesItsBitsNeed)
{
    struct Case {
        size_t length;
        Bytes stream;
    };
    // "abab...": one bit each; 'a' is code 0 at equal counts, 'b' when rarer.
    const Case cases[] = {
        {8, {0x55}},
        {16, {0x55, 0x55}},
        {9, {0xAA, 0x80}},
        {11, {0xAA, 0xA0}},
    };
    for (const Case& c : cases) {
        Bytes plain;
        for (size_t i = 0; i < c.length; ++i)
            plain.push_back(i % 2 ? 'b' : 'a');
        CBinBlockCoder coder;
        Bytes coded;
        ASSERT_TRUE(coder.Encode(plain.data(), plain.size(), coded));
        EXPECT_EQ(Bytes(coded.begin() + 1026, coded.end()), c.stream) << c.length;
        Bytes back;
        ASSERT_TRUE(coder.Decode(coded.data(), coded.size(), back));
        EXPECT_EQ(back, plain);
    }
}

TEST(BinBlockCoder, VersionOneSplitsTheLengthByteIntoTwoNibbles)
{
    // Prefix code: 0x00 "000", 0x01 "00100", 0x02 "00101", 0x03 "0011", 0x04 "01", 0x05 "1".
    Bytes coded(CBinBlockCoder::kHeaderSizeV1, 0);
    coded[0] = 3;
    // Each record is code, length byte, code, with the codes low byte first. In the first one,
    // 0x35 gives value 0x00 the length 3 and value 0x01 the length 5, so its code 0x04 reads
    // "00100". Swapped nibbles would give wrong lengths for every pair here.
    const BYTE records[3][5] = {
        {0x00, 0x00, 0x35, 0x04, 0x00},
        {0x05, 0x00, 0x54, 0x03, 0x00},
        {0x01, 0x00, 0x21, 0x01, 0x00},
    };
    for (int i = 0; i < 3; ++i)
        std::copy(records[i], records[i] + 5, coded.begin() + 2 + 5 * i);
    // 0x00 0x01 0x05: "000" "00100" "1".
    coded.push_back(0x04);
    coded.push_back(0x80);

    CBinBlockCoder coder;
    Bytes plain;
    ASSERT_TRUE(coder.DecodeV1(coded.data(), coded.size(), plain));
    EXPECT_EQ(plain, (Bytes{0x00, 0x01, 0x05}));
    EXPECT_EQ(coder.GetCodeLength(0x00), 3);
    EXPECT_EQ(coder.GetCodeLength(0x01), 5);
    EXPECT_EQ(coder.GetCodeLength(0x03), 4);
}

// A null pointer counts as no data even with a nonzero length, and so does a zero length with a
// valid pointer. The output starts with three bytes to show that the first success clears it
// rather than leaving it untouched.
TEST(BinBlockCoder, NoDataIsAnEmptyBlockInVersionTwoAndAFailureInVersionOne)
{
    CBinBlockCoder coder;
    Bytes out{1, 2, 3};
    EXPECT_TRUE(coder.Encode(nullptr, 10, out));
    EXPECT_TRUE(out.empty());
    const BYTE one = 7;
    EXPECT_TRUE(coder.Encode(&one, 0, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(coder.Decode(&one, 0, out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(coder.EncodeV1(&one, 0, out));
    EXPECT_EQ(coder.GetFailure(), BlockCodeFailure::NoData);
    EXPECT_FALSE(coder.DecodeV1(nullptr, 700, out));
    EXPECT_EQ(coder.GetFailure(), BlockCodeFailure::NoData);
}

namespace {

// A named plain block; the name appears in assertion messages so that a failure inside a loop can
// be traced to its input.
struct Block {
    std::string name;
    Bytes data;
};

std::vector<Block> RoundTripBlocks()
{
    // The order matters: the synthetic round-trip test picks "each value once" by its index 5, so
    // new blocks belong at the end.
    std::vector<Block> blocks;
    Bytes allValues;
    for (int i = 0; i < 4096; ++i)
        allValues.push_back((BYTE)i);
    Bytes zeroRuns(32768, 0);
    // Puts the values 1 to 33 at every thousandth position of a zero block, a very skewed count
    // with many values that occur once.
    for (size_t i = 0; i < zeroRuns.size(); i += 1000)
        zeroRuns[i] = (BYTE)(i / 1000 + 1);
    blocks.push_back({"random 512", RandomBytes(512, 1)});
    blocks.push_back({"random 4096", RandomBytes(4096, 2)});
    blocks.push_back({"random 65535", RandomBytes(65535, 3)});
    blocks.push_back({"zeros 65535", Bytes(65535, 0)});
    blocks.push_back({"zero runs 32768", zeroRuns});
    blocks.push_back({"each value once", Bytes(allValues.begin(), allValues.begin() + 256)});
    blocks.push_back({"all values 4096", allValues});
    blocks.push_back({"text 32768", TextBytes(32768)});
    blocks.push_back({"one byte", Bytes{0xE5}});
    return blocks;
}

// Codes and decodes in both layouts with one coder object; a block that does
// not fit a layout's fields must fail with CodeTooLong and be reported so.
void ExpectRoundTrip(CBinBlockCoder& coder, const Bytes& plain, const std::string& name, int& plainBlocks)
{
    // Running both layouts on the caller's coder also checks that nothing from one call leaks into
    // the next. plainBlocks grows once per refused layout, so one block can add two. The ASSERT
    // macros leave only this function, which is why callers looping over many blocks test
    // HasFailure() afterwards.
    for (bool v1 : {false, true}) {
        Bytes coded;
        bool ok = v1 ? coder.EncodeV1(plain.data(), plain.size(), coded)
                     : coder.Encode(plain.data(), plain.size(), coded);
        if (!ok) {
            ASSERT_EQ(coder.GetFailure(), BlockCodeFailure::CodeTooLong) << name;
            // A refusal is accepted only if the tree really is too deep: more than 15 bits for
            // version 1, whose length is a nibble, or more than 16 for version 2, whose code field
            // is a WORD.
            EXPECT_GT(MaxCodeLength(coder), v1 ? 15 : 16) << name;
            EXPECT_TRUE(coded.empty());
            ++plainBlocks;
            continue;
        }
        Bytes back;
        ASSERT_TRUE(v1 ? coder.DecodeV1(coded.data(), coded.size(), back)
                       : coder.Decode(coded.data(), coded.size(), back))
            << name << (v1 ? " v1" : " v2");
        ASSERT_EQ(back, plain) << name << (v1 ? " v1" : " v2");
    }
}

} // namespace

TEST(BinBlockCoder, RoundTripsSyntheticBlocksBitExactly)
{
    CBinBlockCoder coder;
    int plainBlocks = 0;
    for (const Block& b : RoundTripBlocks())
        ExpectRoundTrip(coder, b.data, b.name, plainBlocks);
    EXPECT_EQ(plainBlocks, 0);

    // Each value once: every code has 8 bits, so the stream is the block's size.
    Bytes coded;
    // With 256 equal counts the tree is balanced and each code has 8 bits, so 256 values need
    // exactly 256 stream bytes and the header is pure overhead.
    const Bytes once = RoundTripBlocks()[5].data;
    ASSERT_TRUE(coder.Encode(once.data(), once.size(), coded));
    EXPECT_EQ(coded.size(), 1026u + 256u);
}

TEST(BinBlockCoder, RoundTripsSectorsOfARealFatImage)
{
    const Bytes& image = FatImage();
    if (image.empty())
        GTEST_SKIP() << "mkfs.fat or mcopy missing";
    CBinBlockCoder coder;
    int plainBlocks = 0;
    int blocks = 0;
    for (size_t blockSize : {512u, 4096u, 32768u}) {
        for (size_t off = 0; off + blockSize <= image.size(); off += blockSize) {
            Bytes plain(image.begin() + off, image.begin() + off + blockSize);
            ExpectRoundTrip(coder, plain, "offset " + std::to_string(off) + " size " + std::to_string(blockSize),
                            plainBlocks);
            // Stops at the first bad block; otherwise one coder fault would be reported for
            // thousands of offsets.
            if (HasFailure())
                return;
            ++blocks;
        }
    }
    EXPECT_LT(plainBlocks, blocks / 10);
    // The boot sector and an empty data block code smaller than they are.
    Bytes coded;
    // The header already takes 1,026 bytes, so the stream of this 4,096-byte block must stay under
    // 3,070 bytes, just below 6 bits per value on average.
    ASSERT_TRUE(coder.Encode(image.data(), 4096, coded));
    EXPECT_LT(coded.size(), 4096u);
}

TEST(BinBlockCoder, RoundTripsSectorsOfTheNtfsFixture)
{
    const std::string data = ReadHostFile(kNtfsFixture);
    // Anything under 1 MiB is treated as a missing fixture. This also keeps the later reads at the
    // start and the last 512 bytes within the image.
    if (data.size() < (1u << 20))
        GTEST_SKIP() << kNtfsFixture << " missing";
    const Bytes image(data.begin(), data.end());
    CBinBlockCoder coder;
    int plainBlocks = 0;
    int blocks = 0;
    // Every block of the first MiB (boot sector, the MFT from cluster 4 on),
    // then every eleventh across the volume (file data, free space).
    for (size_t blockSize : {512u, 4096u, 32768u}) {
        // The step changes from one block to eleven once off passes 1 MiB, which keeps the run
        // short. As 11 is odd, the samples do not settle on one position within larger
        // power-of-two units.
        for (size_t off = 0; off + blockSize <= image.size();
             off += off < (1u << 20) ? blockSize : 11 * blockSize) {
            Bytes plain(image.begin() + off, image.begin() + off + blockSize);
            ExpectRoundTrip(coder, plain, "offset " + std::to_string(off) + " size " + std::to_string(blockSize),
                            plainBlocks);
            if (HasFailure())
                return;
            ++blocks;
        }
    }
    // NTFS keeps a copy of its boot sector in the last sector of the volume, which the stride
    // above could step over.
    const Bytes last(image.end() - 512, image.end());
    ExpectRoundTrip(coder, last, "backup boot sector", plainBlocks);
    EXPECT_LT(plainBlocks, blocks / 10);
    // The boot sector names the file system and codes smaller than it is.
    ASSERT_EQ(std::string(image.begin() + 3, image.begin() + 11), "NTFS    ");
    Bytes coded;
    ASSERT_TRUE(coder.Encode(image.data(), 512, coded));
    Bytes back;
    ASSERT_TRUE(coder.Decode(coded.data(), coded.size(), back));
    EXPECT_EQ(back, Bytes(image.begin(), image.begin() + 512));
}

TEST(BinBlockCoder, BlocksTheTableCannotHoldFailSoThatTheyAreStoredPlain)
{
    struct Case {
        int values;       // Fibonacci block of this many values: codes values - 1 bits long
        bool v2Codes;
        bool v1Codes;
    };
    const Case cases[] = {
        {16, true, true},   // 15 bits: fits both
        {17, true, false},  // 16 bits: the version 1 length nibble ends at 15
        {18, false, false}, // 17 bits: no 16-bit code field holds it
    };
    for (const Case& c : cases) {
        const Bytes plain = FibonacciBlock(c.values);
        CBinBlockCoder coder;
        Bytes coded;
        EXPECT_EQ(coder.Encode(plain.data(), plain.size(), coded), c.v2Codes) << c.values;
        // Checked straight after Encode, also when it failed, because the Decode below replaces
        // the coder's lengths with those of the stored table.
        EXPECT_EQ(MaxCodeLength(coder), c.values - 1);
        if (c.v2Codes) {
            Bytes back;
            ASSERT_TRUE(coder.Decode(coded.data(), coded.size(), back));
            EXPECT_EQ(back, plain);
        } else {
            EXPECT_EQ(coder.GetFailure(), BlockCodeFailure::CodeTooLong);
            EXPECT_TRUE(coded.empty());
        }
        EXPECT_EQ(coder.EncodeV1(plain.data(), plain.size(), coded), c.v1Codes) << c.values;
        if (c.v1Codes) {
            Bytes back;
            ASSERT_TRUE(coder.DecodeV1(coded.data(), coded.size(), back));
            EXPECT_EQ(back, plain);
        } else {
            EXPECT_EQ(coder.GetFailure(), BlockCodeFailure::CodeTooLong);
        }
    }
}

// Cut to 16 bits, these lengths would be stored as 0, 1 and 0, and the decoder would return a
// nearly empty block with no error. The largest block that fits, 65,535 bytes, is tested at the
// end so that the limit is not set one too low.
TEST(BinBlockCoder, BlocksOf65536BytesOrMoreFailInsteadOfWrappingTheLength)
{
    CBinBlockCoder coder;
    CFixedTableCoder fixed;
    Bytes coded;
    for (size_t length : {65536u, 65537u, 131072u}) {
        const Bytes plain = RandomBytes(length, 9);
        EXPECT_FALSE(coder.Encode(plain.data(), plain.size(), coded)) << length;
        EXPECT_EQ(coder.GetFailure(), BlockCodeFailure::BlockTooLong);
        EXPECT_FALSE(coder.EncodeV1(plain.data(), plain.size(), coded)) << length;
        EXPECT_EQ(coder.GetFailure(), BlockCodeFailure::BlockTooLong);
        EXPECT_FALSE(fixed.Encode(plain.data(), plain.size(), coded)) << length;
        EXPECT_EQ(fixed.GetFailure(), BlockCodeFailure::BlockTooLong);
        EXPECT_TRUE(coded.empty());
    }
    const Bytes largest = Bytes(65535, 0xFF);
    ASSERT_TRUE(coder.Encode(largest.data(), largest.size(), coded));
    EXPECT_EQ(StoredLength(coded), 65535);
}

namespace {

// A coded block of text with several code lengths.
Bytes GoodTextBlock(CBinBlockCoder& coder, bool v1 = false)
{
    const Bytes plain = TextBytes(512);
    Bytes coded;
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. The caller's
    // coder is left holding the codes of this block, which the damaged-table test reads next.
    EXPECT_TRUE(v1 ? coder.EncodeV1(plain.data(), plain.size(), coded) : coder.Encode(plain.data(), plain.size(), coded));
    return coded;
}

// Overwrites one value's half of its pair record and leaves the partner alone. The halves are
// mirrored, with the two lengths side by side in the middle: ' ' (32) is the even half of record
// 16 at offset 98, 'e' (101) the odd half of record 50 at offset 302, so its length is at 305.
void SetRecordV2(Bytes& coded, int value, WORD code, BYTE length)
{
    BYTE* r = coded.data() + 2 + 6 * (value / 2);
    if (value % 2 == 0) {
        r[0] = (BYTE)code;
        r[1] = (BYTE)(code >> 8);
        r[2] = length;
    } else {
        r[3] = length;
        r[4] = (BYTE)code;
        r[5] = (BYTE)(code >> 8);
    }
}

} // namespace

TEST(BinBlockCoder, DamagedTablesAndLengthsAreRefused)
{
    CBinBlockCoder coder;
    const Bytes good = GoodTextBlock(coder);
    // Copied out now because each Decode in the loop replaces the coder's codes and lengths.
    const WORD codeSpace = coder.GetCode(' ');
    const int lenSpace = coder.GetCodeLength(' ');
    const WORD codeE = coder.GetCode('e');
    const int lenE = coder.GetCodeLength('e');
    ASSERT_GT(lenSpace, 0);
    ASSERT_GT(lenE, 0);

    struct Case {
        const char* name;
        // A plain function pointer accepts only lambdas without captures, so the codes and lengths
        // of ' ' and 'e' are passed in as arguments.
        void (*damage)(Bytes&, WORD, int, WORD, int);
        BlockCodeFailure failure;
    };
    // Contradictory tables are refused before decoding, but a removed value leaves a valid prefix
    // code with a gap, noticed only when the stream reaches it: BadStream. Setting byte 1 to 0x40
    // turns the length 512 into 16,384, far more than the stream holds. Shortening the code of 'e'
    // by one bit makes it the parent of its sibling branch, hence a prefix.
    const Case cases[] = {
        {"code on an absent value", [](Bytes& c, WORD, int, WORD, int) { SetRecordV2(c, 0x01, 5, 0); },
         BlockCodeFailure::BadTable},
        {"code bits above its length",
         [](Bytes& c, WORD cs, int ls, WORD, int) { SetRecordV2(c, ' ', (WORD)(cs | (1u << ls)), (BYTE)ls); },
         BlockCodeFailure::BadTable},
        {"two values with one code",
         [](Bytes& c, WORD cs, int ls, WORD, int) { SetRecordV2(c, 'e', cs, (BYTE)ls); }, BlockCodeFailure::BadTable},
        {"a code that is the prefix of another",
         [](Bytes& c, WORD, int, WORD ce, int le) { SetRecordV2(c, 'e', (WORD)(ce >> 1), (BYTE)(le - 1)); },
         BlockCodeFailure::BadTable},
        {"no codes at all", [](Bytes& c, WORD, int, WORD, int) { std::fill(c.begin() + 2, c.begin() + 770, 0); },
         BlockCodeFailure::BadTable},
        {"a value missing from the table", [](Bytes& c, WORD, int, WORD, int) { SetRecordV2(c, ' ', 0, 0); },
         BlockCodeFailure::BadStream},
        {"plain length beyond the stream", [](Bytes& c, WORD, int, WORD, int) { c[1] = 0x40; },
         BlockCodeFailure::Truncated},
        {"header cut short", [](Bytes& c, WORD, int, WORD, int) { c.resize(1025); }, BlockCodeFailure::Truncated},
    };
    for (const Case& c : cases) {
        Bytes coded = good;
        c.damage(coded, codeSpace, lenSpace, codeE, lenE);
        // Starts with one byte so that the emptiness check below proves the failing call cleared
        // it.
        Bytes plain{1};
        EXPECT_FALSE(coder.Decode(coded.data(), coded.size(), plain)) << c.name;
        EXPECT_EQ(coder.GetFailure(), c.failure) << c.name;
        EXPECT_TRUE(plain.empty()) << c.name;
    }

    // A one-value table must hold the one-bit code 0.
    const Bytes same = Repeat(9, 100);
    Bytes coded;
    ASSERT_TRUE(coder.Encode(same.data(), same.size(), coded));
    SetRecordV2(coded, 9, 0, 2);
    Bytes plain;
    EXPECT_FALSE(coder.Decode(coded.data(), coded.size(), plain));
    EXPECT_EQ(coder.GetFailure(), BlockCodeFailure::BadTable);

    Bytes v1 = GoodTextBlock(coder, true);
    v1.resize(CBinBlockCoder::kHeaderSizeV1 - 1);
    EXPECT_FALSE(coder.DecodeV1(v1.data(), v1.size(), plain));
    EXPECT_EQ(coder.GetFailure(), BlockCodeFailure::Truncated);
}

TEST(BinBlockCoder, EveryTruncationOfACodedBlockFails)
{
    CBinBlockCoder coder;
    // Text has short codes only; the Fibonacci block ends in its 16-bit codes.
    const Bytes chain = FibonacciBlock(17);
    Bytes chainCoded;
    ASSERT_TRUE(coder.Encode(chain.data(), chain.size(), chainCoded));
    ASSERT_EQ(MaxCodeLength(coder), 16);
    Bytes rare = chain;
    // Value 0x20 occurs once, so moving it to the end keeps the counts and therefore the codes.
    // The final value now needs 16 bits, which makes cuts fall inside a long code spanning more
    // than one byte.
    rare.erase(std::remove(rare.begin(), rare.end(), (BYTE)0x20), rare.end());
    rare.push_back(0x20); // the longest code last
    ASSERT_TRUE(coder.Encode(rare.data(), rare.size(), chainCoded));
    struct Source {
        Bytes coded;
        bool v1;
    };
    const Source sources[] = {{GoodTextBlock(coder, false), false}, {GoodTextBlock(coder, true), true},
                              {chainCoded, false}};
    for (const Source& src : sources) {
        const Bytes& coded = src.coded;
        const bool v1 = src.v1;
        Bytes plain;
        ASSERT_TRUE(v1 ? coder.DecodeV1(coded.data(), coded.size(), plain)
                       : coder.Decode(coded.data(), coded.size(), plain));
        // Starts at 1 because zero bytes count as no data, which version 2 accepts. Even the
        // longest cut must fail: the last stream byte holds at least one code bit, so losing it
        // leaves the final value incomplete.
        for (size_t n = 1; n < coded.size(); ++n) {
            bool ok = v1 ? coder.DecodeV1(coded.data(), n, plain) : coder.Decode(coded.data(), n, plain);
            ASSERT_FALSE(ok) << (v1 ? "v1 " : "v2 ") << n;
            ASSERT_EQ(coder.GetFailure(), BlockCodeFailure::Truncated) << n;
        }
    }
}

TEST(BinBlockCoder, DamagedCopiesDecodeToErrorsNotCrashes)
{
    std::vector<Bytes> sources;
    CBinBlockCoder coder;
    std::vector<Bytes> plains = {TextBytes(4096), RandomBytes(2048, 11), FibonacciBlock(16)};
    const Bytes& image = FatImage();
    if (!image.empty()) {
        plains.emplace_back(image.begin(), image.begin() + 32768);
        plains.emplace_back(image.begin() + 65536, image.begin() + 65536 + 32768);
    }
    // Each plain block is coded in both layouts, so every one must fit version 1 as well; the
    // Fibonacci block therefore stops at 16 values, whose longest code is 15 bits.
    for (const Bytes& p : plains) {
        for (bool v1 : {false, true}) {
            Bytes coded;
            ASSERT_TRUE(v1 ? coder.EncodeV1(p.data(), p.size(), coded) : coder.Encode(p.data(), p.size(), coded));
            sources.push_back(coded);
        }
    }
    CFixedTableCoder fixed;
    {
        Bytes coded;
        ASSERT_TRUE(fixed.Encode(plains[0].data(), plains[0].size(), coded));
        sources.push_back(coded);
    }

    std::mt19937 rng(20240501);
    int failures = 0;
    const int kCopies = 600;
    for (int i = 0; i < kCopies; ++i) {
        Bytes copy = sources[rng() % sources.size()];
        switch (rng() % 4) {
        case 0: // flip a few bits anywhere
            for (int k = 1 + rng() % 8; k > 0; --k)
                copy[rng() % copy.size()] ^= (BYTE)(1u << (rng() % 8));
            break;
        case 1: // flip bits in the length and table
            // 770 is where the version 2 records end (2 + 128 x 6). For a version 1 block the same
            // range runs past its 642-byte header into the stream.
            for (int k = 1 + rng() % 4; k > 0; --k)
                copy[rng() % std::min<size_t>(copy.size(), 770)] ^= (BYTE)(1u << (rng() % 8));
            break;
        case 2: // cut short
            // The new size may be 0, which is then passed on as a null pointer; version 2 reports
            // success with an empty block for it, hence the 0 expected below.
            copy.resize(rng() % copy.size());
            break;
        default: // overwrite a run with random bytes
            for (size_t at = rng() % copy.size(), k = 1 + rng() % 32; k > 0 && at < copy.size(); --k, ++at)
                copy[at] = (BYTE)rng();
            break;
        }
        Bytes plain;
        const BYTE* data = copy.empty() ? nullptr : copy.data();
        // Each copy goes through all three decoders, whichever coder wrote it, so two of them also
        // face a foreign layout. A success need not restore the original, but it must yield
        // exactly the stored number of values.
        bool results[3] = {coder.Decode(data, copy.size(), plain), false, false};
        if (results[0]) {
            ASSERT_EQ(plain.size(), copy.size() >= 2 ? StoredLength(copy) : 0u);
        } else {
            ASSERT_TRUE(plain.empty());
        }
        results[1] = coder.DecodeV1(data, copy.size(), plain);
        if (!results[1]) {
            ASSERT_TRUE(plain.empty());
        }
        results[2] = fixed.Decode(data, copy.size(), plain);
        if (!results[2]) {
            ASSERT_TRUE(plain.empty());
        }
        failures += !results[0] + !results[1] + !results[2];
    }
    // Most damage is caught (a flipped stream bit can still decode).
    EXPECT_GT(failures, kCopies);
}

TEST(FixedTableCoder, CodeIsCompleteWithTheStatedLengths)
{
    int perLength[10] = {};
    DWORD kraft = 0; // in units of 2^-9
    for (int v = 0; v < 256; ++v) {
        int length = 0;
        WORD code = CFixedTableCoder::GetFixedCode((BYTE)v, length);
        // The range checks come before perLength is indexed, since its last slot is 9.
        ASSERT_GE(length, 3);
        ASSERT_LE(length, 9);
        ASSERT_EQ(code >> length, 0);
        ++perLength[length];
        kraft += 1u << (9 - length);
    }
    // A code of n bits takes 2^(9-n) units: 64 + 16 + 8 + 9 x 4 + 144 x 2 + 100 = 512, the whole
    // code space. For a prefix code this means that no bit sequence leads outside the tree.
    EXPECT_EQ(kraft, 512u);
    EXPECT_EQ(perLength[3], 1);
    EXPECT_EQ(perLength[5], 1);
    EXPECT_EQ(perLength[6], 1);
    EXPECT_EQ(perLength[7], 9);
    EXPECT_EQ(perLength[8], 144);
    EXPECT_EQ(perLength[9], 100);
}

TEST(FixedTableCoder, CodesWithTheBuiltInTableAndRoundTrips)
{
    CFixedTableCoder coder;
    Bytes coded;
    const Bytes zeroAndFf = {0x00, 0xFF, 0x0F};
    ASSERT_TRUE(coder.Encode(zeroAndFf.data(), zeroAndFf.size(), coded));
    // "011" "00000" "101010" padded: 01100000 10101000.
    EXPECT_EQ(coded, (Bytes{3, 0, 0x60, 0xA8}));

    for (const Block& b : RoundTripBlocks()) {
        ASSERT_TRUE(coder.Encode(b.data.data(), b.data.size(), coded)) << b.name;
        Bytes back;
        ASSERT_TRUE(coder.Decode(coded.data(), coded.size(), back)) << b.name;
        EXPECT_EQ(back, b.data) << b.name;
        // Unlike the table coder, this one needs its stream even for a block of equal bytes, so
        // dropping the last byte fails for each of these blocks.
        ASSERT_FALSE(coder.Decode(coded.data(), coded.size() - 1, back)) << b.name;
        EXPECT_EQ(coder.GetFailure(), BlockCodeFailure::Truncated);
    }

    const BYTE one = 1;
    EXPECT_FALSE(coder.Encode(&one, 0, coded));
    EXPECT_EQ(coder.GetFailure(), BlockCodeFailure::NoData);
    EXPECT_FALSE(coder.Decode(nullptr, 4, coded));
    EXPECT_FALSE(coder.Decode(&one, 1, coded));
    EXPECT_EQ(coder.GetFailure(), BlockCodeFailure::Truncated);
}

TEST(BinBlockCoder, StoredLengthsAbove16ReadTheMissingCodeBitsAsOne)
{
    // Older writers stored such tables: bits above the 16-bit code field are 1
    // on both sides, so the block decodes when the codes stay distinct.
    auto pack = [](const std::string& bits) {
        // Packs a string of '0' and '1' from the top bit of each byte down, leaving the unused low
        // bits of the last byte zero as the encoder does.
        Bytes out((bits.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i] == '1')
                out[i / 8] |= (BYTE)(0x80 >> (i % 8));
        return out;
    };
    Bytes coded(CBinBlockCoder::kHeaderSize, 0);
    coded[0] = 4;
    SetRecordV2(coded, 'A', 0, 1);       // "0"
    SetRecordV2(coded, 'B', 0x0000, 17); // "1" + 16 x "0"
    SetRecordV2(coded, 'C', 0x0001, 17); // "1" + 15 x "0" + "1"
    // The two adjacent literals join before the first +, giving "01" and then sixteen zeros: 'A'
    // followed by 'B'. In all, 1 + 17 + 17 + 1 = 36 bits fill five bytes.
    const Bytes stream = pack("0" "1" + std::string(16, '0') + "1" + std::string(15, '0') + "1" "0");
    coded.insert(coded.end(), stream.begin(), stream.end());

    CBinBlockCoder coder;
    Bytes plain;
    ASSERT_TRUE(coder.Decode(coded.data(), coded.size(), plain));
    EXPECT_EQ(plain, (Bytes{'A', 'B', 'C', 'A'}));

    // Two codes that differ only above bit 15 would decode alike.
    SetRecordV2(coded, 'C', 0x0000, 17);
    EXPECT_FALSE(coder.Decode(coded.data(), coded.size(), plain));
    EXPECT_EQ(coder.GetFailure(), BlockCodeFailure::BadTable);
}
