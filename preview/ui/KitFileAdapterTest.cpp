// The imaging kit's file interface over an entry reader and over a stream,
// and the MPEG module's stream callbacks, on entries in memory.
#include "preview/ui/KitFileAdapter.h"

#include "core/MemoryBuffer.h"
#include "engine/StreamIO.h"
#include "preview/ui/PreviewWndTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace previewtest;

TEST(KitFileAdapter, ReadsBytesNotElementsOverBothSources)
{
    MemoryItem item("0123456789");
    CEntryReader reader;
    ASSERT_TRUE(item.Open(reader));
    reader.Seek(7);
    CKitFileAdapter overReader(&reader); // rewinds
    char buffer[16] = {};
    EXPECT_EQ(overReader.Read(buffer, 4, 3), 10u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_TRUE(overReader.Eof());
    EXPECT_EQ(overReader.Tell(), 10);
    EXPECT_EQ(overReader.Size(), 10);

    CMemoryBuffer memory;
    CStreamIO stream;
    stream.OverMemory(&memory);
    ASSERT_EQ(stream.Write("abcdefghij", 10), 10u);
    CKitFileAdapter overStream(&stream); // rewinds
    EXPECT_EQ(overStream.Read(buffer, 4, 3), 10u);
    EXPECT_EQ(std::string(buffer, 10), "abcdefghij");
    EXPECT_EQ(overStream.Size(), 10);

    CKitFileAdapter none(static_cast<CEntryReader*>(nullptr));
    EXPECT_EQ(none.Read(buffer, 1, 4), 0u);
    EXPECT_EQ(none.Tell(), 0);
    EXPECT_EQ(none.Size(), 0);
    EXPECT_FALSE(none.Seek(3, 0));
    EXPECT_EQ(none.GetC(), -1);
    EXPECT_FALSE(none.PutC('x'));
    EXPECT_EQ(none.Write("x", 1, 1), 0u);
}

TEST(KitFileAdapter, SeekTellGetCAndGetS)
{
    MemoryItem item(std::string("ab\ncd", 5) + std::string("\xFF", 1));
    CEntryReader reader;
    ASSERT_TRUE(item.Open(reader));
    CKitFileAdapter file(&reader);
    // Seeking to the very start reads as a failure.
    EXPECT_FALSE(file.Seek(0, 0));
    EXPECT_TRUE(file.Seek(5, 0));
    EXPECT_EQ(file.GetC(), 255);
    EXPECT_EQ(file.GetC(), -1);
    EXPECT_TRUE(file.Seek(-2, 1));
    EXPECT_EQ(file.Tell(), 4);
    EXPECT_TRUE(file.Seek(0, 2));
    EXPECT_EQ(file.Tell(), 6);

    // The line feed stays in the text; the rest ends before a line feed: null.
    MemoryItem text("ab\ncd");
    CEntryReader textReader;
    ASSERT_TRUE(text.Open(textReader));
    CKitFileAdapter lines(&textReader);
    char line[10];
    ASSERT_EQ(lines.GetS(line, 10), line);
    EXPECT_STREQ(line, "ab\n");
    EXPECT_EQ(lines.GetS(line, 10), nullptr);
    // n - 1 bytes at most.
    lines.Seek(0, 0);
    ASSERT_EQ(lines.GetS(line, 3), line);
    EXPECT_STREQ(line, "ab");
}

TEST(MpegStreamCallbacks, SeekSizeReadAndClose)
{
    MemoryItem hundred(std::string(100, 'x'));
    CEntryReader reader;
    ASSERT_TRUE(hundred.Open(reader));
    struct Case {
        LONG offset;
        int origin;
        DWORD position;
    } seeks[] = {
        {16, 2, 84},   // back from the end
        {30, 0, 30},   // from the start
        {-10, 1, 20},  // from the position, widened with its sign
        {-50, 1, 0},   // before the start is the start
        {5, 7, 0},     // an unknown origin leaves the position
    };
    for (const Case& c : seeks) {
        SCOPED_TRACE(c.origin);
        EXPECT_EQ(MpegStreamSeek(&reader, c.offset, 0xDEADBEEF, c.origin), c.position);
        EXPECT_EQ(reader.GetPosition(), c.position);
    }
    EXPECT_EQ(MpegStreamReset(&reader), &reader);
    EXPECT_EQ(reader.GetPosition(), 0u);
    char buffer[128];
    DWORD got = 7;
    EXPECT_EQ(MpegStreamRead(&reader, buffer, 128, &got), 1);
    EXPECT_EQ(got, 100u); // never past the record
    EXPECT_EQ(MpegStreamRead(&reader, buffer, 128, &got), 1);
    EXPECT_EQ(got, 0u);

    MemoryItem big(std::string(70000, 'y'));
    CEntryReader bigReader;
    ASSERT_TRUE(big.Open(bigReader));
    DWORD shifted = 0;
    EXPECT_EQ(MpegStreamSize(&bigReader, &shifted), 70000u);
    EXPECT_EQ(shifted, (DWORD)(70000ull * 65536ull));
    EXPECT_EQ(MpegStreamClose(&bigReader), 1);
    EXPECT_FALSE(bigReader.IsOpen());
}
