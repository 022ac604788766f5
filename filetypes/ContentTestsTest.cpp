// The content tests' thresholds as tables: buffers of two alternating byte
// values m - d and m + d have the integer mean m and the deviation d.
#include "filetypes/ContentTests.h"

#include "engine/CorvessaDoc.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/PngFileType.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// With an even length the mean is exact and every byte lies exactly the deviation away from it.
// Both mean - deviation and mean + deviation must stay within 0..255, or the cast to BYTE would
// change them.
std::vector<BYTE> Alternating(int length, int mean, int deviation)
{
    std::vector<BYTE> b((size_t)length);
    for (int i = 0; i < length; ++i)
        b[(size_t)i] = (BYTE)(i % 2 ? mean + deviation : mean - deviation);
    return b;
}

struct Case {
    const char* what;
    int length, mean, deviation;
    int expected;
};

// Runs one content test over a table of buffers, naming the row in any failure.
void ExpectCases(ContentTest test, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> b = Alternating(c.length, c.mean, c.deviation);
        // Checks first that the buffer has the deviation its row promises, so that a later failure
        // points at the test's limits and not at the data.
        ASSERT_EQ(ByteStdDeviation(b.data(), c.length), (DWORD)c.deviation);
        EXPECT_EQ(test(b.data(), c.length), c.expected);
    }
}

} // namespace

TEST(ContentTests, ByteStdDeviationTruncatesTheMeanAndTheRoot)
{
    struct Row {
        std::vector<BYTE> bytes;
        DWORD deviation;
        // Equals the sum minus length times the truncated mean, in other words the remainder of
        // the division: for {0, 0, 0, 10} it is 10 - 4 * 2 = 2.
        LONGLONG deviationSum;
    };
    const std::vector<Row> rows = {
        {{}, 0, 0},
        {{7, 7, 7, 7}, 0, 0},
        {{0, 10}, 5, 0},
        // Mean 10 / 4 = 2; squares 4 + 4 + 4 + 64 = 76; sqrt(19) = 4.36.
        {{0, 0, 0, 10}, 4, 2},
        // Mean 0; sqrt(1 / 2) = 0.7.
        {{0, 1}, 0, 1},
        {{0, 255}, 127, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.bytes));
        EXPECT_EQ(ByteStdDeviation(r.bytes.data(), (int)r.bytes.size()), r.deviation);
        EXPECT_EQ(ByteDeviationSum(r.bytes.data(), (int)r.bytes.size()), r.deviationSum);
    }
    ULONGLONG sum = 0;
    DWORD mean = 0, deviation = 0;
    // Starts at a value other than the expected one, so an output left unwritten would show.
    LONGLONG deviationSum = -1;
    const BYTE bytes[] = {0, 0, 0, 10};
    ByteStatistics(bytes, 4, &sum, &mean, &deviationSum, &deviation);
    EXPECT_EQ(sum, 10u);
    EXPECT_EQ(mean, 2u);
    EXPECT_EQ(deviationSum, 2);
    EXPECT_EQ(deviation, 4u);
    // Without any output there is nothing to compare; the call must just not write through a null
    // pointer.
    ByteStatistics(bytes, 4, nullptr, nullptr, nullptr, nullptr);
}

TEST(ContentTests, CharacterClasses)
{
    struct Row {
        BYTE c;
        BYTE klass;
    };
    // The rows sit mostly at the edges where the class changes, such as 0x08 and 0x09 or 'Z' and
    // '['.
    for (const Row& r : std::vector<Row>{{0x00, 0}, {0x08, 0}, {0x09, 4}, {0x0A, 5}, {0x0B, 2}, {0x0D, 5}, {0x1A, 5},
                                         {0x1B, 2}, {' ', 5}, {'!', 4}, {'#', 2}, {'$', 2}, {'%', 4}, {'0', 3},
                                         {'9', 3}, {':', 4}, {'@', 4}, {'A', 1}, {'Z', 1}, {'[', 2}, {'`', 2},
                                         {'a', 1}, {'z', 1}, {'{', 2}, {'|', 4}, {'}', 2}, {0x7F, 2}, {0x82, 2},
                                         {0xFF, 2}}) {
        SCOPED_TRACE(r.c);
        EXPECT_EQ(CharClassTable[r.c], r.klass);
        // Ties the table to IsTextChar from another header: class 0 must be exactly the bytes
        // which that function refuses.
        EXPECT_EQ(IsTextChar(r.c), r.klass != 0);
    }
    EXPECT_TRUE(IsLetterOrSpace(' '));
    EXPECT_TRUE(IsLetterOrSpace('q'));
    // The tab is a text character but neither a letter nor the space.
    EXPECT_FALSE(IsLetterOrSpace('\t'));
    EXPECT_FALSE(IsLetterOrSpace('7'));
}

// The means are picked for the bytes they produce. 117 - 85 = 32 is a space, so half of that block
// counts towards the quarter; 150 - 25 = 125 and 175 are neither letters nor spaces, so the
// narrower range applies.
TEST(ContentTests, PlainTextBlockRanges)
{
    // 600 bytes. Pairs with a letter or a space: more than a quarter are
    // letters, so 10..85 applies; pairs above 'z' have none: 25..55.
    ExpectCases(IsPlainTextBlock, {
                                      {"letters, deviation 9", 600, 100, 9, 0},
                                      {"letters, deviation 10", 600, 100, 10, 1},
                                      {"spaces, deviation 85", 600, 117, 85, 1},
                                      {"spaces, deviation 86", 600, 118, 86, 0},
                                      {"no letters, deviation 24", 600, 150, 24, 0},
                                      {"no letters, deviation 25", 600, 150, 25, 1},
                                      {"no letters, deviation 55", 600, 180, 55, 1},
                                      {"no letters, deviation 56", 600, 181, 56, 0},
                                  });
    // One binary byte fails the block whatever its statistics.
    std::vector<BYTE> b = Alternating(600, 100, 30);
    // Passing first shows that the changed byte alone causes the failure that follows.
    ASSERT_EQ(IsPlainTextBlock(b.data(), 600), 1);
    b[300] = 0x05;
    EXPECT_EQ(IsPlainTextBlock(b.data(), 600), 0);
    // An empty block is no plain text, whereas the compressed tests let short buffers pass.
    EXPECT_EQ(IsPlainTextBlock(b.data(), 0), 0);
}

TEST(ContentTests, CompressedLookingRanges)
{
    // The low value 5 is binary, so the first 512 bytes are no text.
    const std::vector<Case> cases = {
        {"1,024 bytes, deviation 59", 1024, 64, 59, 0},  {"1,024 bytes, deviation 60", 1024, 65, 60, 1},
        {"1,024 bytes, deviation 90", 1024, 95, 90, 1},  {"1,024 bytes, deviation 91", 1024, 96, 91, 0},
        {"1,023 bytes, deviation 10", 1023, 15, 10, 1},  {"4,096 bytes, deviation 75", 4096, 80, 75, 1},
    };
    ExpectCases(IsCompressedLooking, cases);
    // Same results as above, since the first 1,024 bytes of an evenly alternating buffer deviate
    // just like the whole.
    ExpectCases(IsCompressedLookingStrict, cases);

    // A text head in a buffer longer than 512 bytes is not compressed; 512
    // bytes of text alone are short enough to pass.
    std::vector<BYTE> text = Alternating(1023, 100, 30);
    for (ContentTest test : {IsCompressedLooking, IsCompressedLookingStrict}) {
        EXPECT_EQ(test(text.data(), 1023), 0);
        EXPECT_EQ(test(text.data(), 600), 0);
        EXPECT_EQ(test(text.data(), 512), 1);
        EXPECT_EQ(test(text.data(), 100), 1);
    }

    // 2,048 bytes whose first half has deviation 30 and the whole 73: only
    // the strict test looks at the first 1,024 bytes.
    std::vector<BYTE> mixed = Alternating(1024, 35, 30);
    std::vector<BYTE> tail = Alternating(1024, 95, 90);
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    // The halves hold 5 and 65, then 5 and 185, so the mean is 65. The squares 3600, 0, 3600 and
    // 14400 average 5400, whose root is 73.48. That lies within 60..90, while the 30 of the first
    // half does not.
    ASSERT_EQ(ByteStdDeviation(mixed.data(), 2048), 73u);
    EXPECT_EQ(IsCompressedLooking(mixed.data(), 2048), 1);
    EXPECT_EQ(IsCompressedLookingStrict(mixed.data(), 2048), 0);
}

TEST(ContentTests, UniformTextBlockRanges)
{
    // The low bytes, from 20 to 81, are all text, so the rows of 1,024 bytes turn on the deviation
    // alone. The row of 1,000 bytes passes at 80 because the range is applied only from 1,024
    // bytes on.
    ExpectCases(IsUniformTextBlock, {
                                        {"deviation 19", 1024, 100, 19, 0},
                                        {"deviation 20", 1024, 100, 20, 1},
                                        {"deviation 40", 1024, 100, 40, 1},
                                        {"deviation 41", 1024, 100, 41, 0},
                                        {"short, deviation 80", 1000, 100, 80, 1},
                                    });
    std::vector<BYTE> b = Alternating(1024, 100, 30);
    // The statistics hardly move with one changed byte; it is the check of the text head that
    // fails.
    b[10] = 0x01;
    EXPECT_EQ(IsUniformTextBlock(b.data(), 1024), 0) << "binary in the first 512 bytes";
    EXPECT_EQ(IsUniformTextBlock(b.data(), 512), 1) << "512 bytes are short whatever they hold";
}

TEST(ContentTests, ClusterCountOfSizes)
{
    CCorvessaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    // The document uses its own engine's volume here; the pointer is set back to null at the end
    // of the test.
    doc.m_volume = doc.m_engine.GetVolume();
    doc.m_volume->m_clusterSize = 4096;
    CPngFileType type; // the base behaviour
    struct Row {
        ULONGLONG size;
        int clusters;
    };
    // Sizes round up to whole clusters: 3 * 4096 + 5 = 12293 bytes need a fourth cluster for the
    // last 5, and an empty file needs none.
    for (const Row& r : std::vector<Row>{{0, 0}, {1, 1}, {4095, 1}, {4096, 1}, {4097, 2}, {3 * 4096ull + 5, 4}}) {
        SCOPED_TRACE(r.size);
        CFileRecord record;
        record.m_size = r.size;
        // No valid count, so a call that left it unset would fail the comparison.
        int count = -1;
        EXPECT_EQ(type.GetClusterCount(&doc, nullptr, &record, &count), 1);
        EXPECT_EQ(count, r.clusters);
    }
    // The other base answers.
    CFileRecord record;
    // Starting at 0 with 9 clusters, the last index is 0 + 9 - 1 = 8; the base answers without a
    // reader or a cluster list.
    EXPECT_EQ(type.FindLastCluster(&doc, 0, nullptr, &record, 0, 9, nullptr, 0), 8);
    EXPECT_EQ(type.AcceptsClusterData(nullptr, 0), 1);
    EXPECT_EQ(type.IsApplicable(&doc), 1);
    EXPECT_EQ(type.IsApplicable(nullptr), 0);
    EXPECT_EQ(type.GetDate(nullptr), 0);
    doc.m_volume = nullptr;
}
