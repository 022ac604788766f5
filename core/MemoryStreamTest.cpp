// The edit operations of the memory stream (the dump views' edit buffer):
// capacity limits, insertion, overwriting and deletion, and reading the
// edited content back through the stream.
#include "core/MemoryStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::string Content(const CHexEditBuffer& b)
{
    std::string s;
    for (ULONGLONG i = 0; i < b.GetSize(); ++i)
        s += (char)b.GetByte(i);
    return s;
}

const BYTE* Bytes(const char* s)
{
    return (const BYTE*)s;
}

} // namespace

TEST(HexEditBuffer, EditOperationsTable)
{
    struct Case {
        const char* name;
        ULONGLONG capacity;
        const char* start;
        std::function<int(CHexEditBuffer&)> edit;
        int result;
        std::string content;
    };
    const Case cases[] = {
        {"full buffer refuses InsertByte", 4, "abcd", [](CHexEditBuffer& b) { return b.InsertByte(1, 'x'); }, 0, "abcd"},
        {"full buffer refuses InsertAt", 4, "abcd", [](CHexEditBuffer& b) { return b.InsertAt(0, Bytes("xy"), 2); }, 0,
         "abcd"},
        {"full buffer: SetByte at 3 replaces the last byte", 4, "abcd",
         [](CHexEditBuffer& b) { return b.SetByte(3, 'Z'); }, 1, "abcZ"},
        {"full buffer: SetByte at the capacity is refused", 4, "abcd",
         [](CHexEditBuffer& b) { return b.SetByte(4, 'Z'); }, 0, "abcd"},
        {"full buffer refuses AppendByte", 4, "abcd", [](CHexEditBuffer& b) { return b.AppendByte('e'); }, 0, "abcd"},
        {"InsertAt of 10 with room for 3 inserts the first 3", 8, "abcde",
         [](CHexEditBuffer& b) { return b.InsertAt(1, Bytes("0123456789"), 10); }, 1, "a012bcde"},
        {"InsertAt past the size overwrites", 8, "ab", [](CHexEditBuffer& b) { return b.InsertAt(2, Bytes("XY"), 2); }, 1,
         "abXY"},
        {"InsertAt with a null source", 8, "ab", [](CHexEditBuffer& b) { return b.InsertAt(0, nullptr, 2); }, 0, "ab"},
        {"InsertAt of nothing", 8, "ab", [](CHexEditBuffer& b) { return b.InsertAt(0, Bytes("x"), 0); }, 0, "ab"},
        {"OverwriteAt of 10 at 2 of capacity 8 writes 6", 8, "abc",
         [](CHexEditBuffer& b) { return b.OverwriteAt(2, Bytes("0123456789"), 10); }, 1, "ab012345"},
        {"OverwriteAt inside keeps the size", 8, "abcdef",
         [](CHexEditBuffer& b) { return b.OverwriteAt(1, Bytes("XY"), 2); }, 1, "aXYdef"},
        {"OverwriteAt at the capacity", 8, "abc", [](CHexEditBuffer& b) { return b.OverwriteAt(8, Bytes("X"), 1); }, 0,
         "abc"},
        {"InsertByte in the middle", 8, "abc", [](CHexEditBuffer& b) { return b.InsertByte(1, 'X'); }, 1, "aXbc"},
        {"InsertByte at the size appends", 8, "abc", [](CHexEditBuffer& b) { return b.InsertByte(3, 'X'); }, 1, "abcX"},
        {"AppendByte", 8, "abc", [](CHexEditBuffer& b) { return b.AppendByte('d'); }, 1, "abcd"},
        {"DeleteRange(5, 2) removes bytes 2 to 5", 16, "0123456789",
         [](CHexEditBuffer& b) { return b.DeleteRange(5, 2), 1; }, 1, "016789"},
        {"DeleteRange over the last bytes truncates", 16, "0123456789",
         [](CHexEditBuffer& b) { return b.DeleteRange(7, 9), 1; }, 1, "0123456"},
        {"DeleteRange past the end truncates, the front stays", 16, "0123456789",
         [](CHexEditBuffer& b) { return b.DeleteRange(3, 40), 1; }, 1, "012"},
        {"DeleteRange(0, size - 1) empties", 16, "0123456789",
         [](CHexEditBuffer& b) { return b.DeleteRange(0, 9), 1; }, 1, ""},
        {"DeleteRange that starts past the size removes nothing", 16, "01234",
         [](CHexEditBuffer& b) { return b.DeleteRange(8, 9), 1; }, 1, "01234"},
        {"DeleteByte at the last position shortens", 16, "abc", [](CHexEditBuffer& b) { return b.DeleteByte(2), 1; }, 1,
         "ab"},
        {"DeleteByte in the middle", 16, "abc", [](CHexEditBuffer& b) { return b.DeleteByte(0), 1; }, 1, "bc"},
        {"DeleteByte past the size", 16, "abc", [](CHexEditBuffer& b) { return b.DeleteByte(3), 1; }, 1, "abc"},
    };
    for (const Case& c : cases) {
        CHexEditBuffer b(c.capacity);
        ASSERT_TRUE(b.Open());
        b.Fill(c.start, strlen(c.start));
        EXPECT_EQ(c.edit(b), c.result) << c.name;
        EXPECT_EQ(Content(b), c.content) << c.name;
        // The content reads back through the stream, and ends there.
        std::string read;
        try {
            for (int i = 0; i < 40; ++i)
                read += (char)b.ReadByte();
        } catch (int e) {
            EXPECT_EQ(e, BYTESTREAM_END_OF_DATA) << c.name;
        }
        EXPECT_EQ(read, c.content) << c.name;
    }
}

TEST(HexEditBuffer, AssignCutsToTheCapacityAndAccessorsStopAtTheSize)
{
    CHexEditBuffer b(4);
    // Before Open there is no buffer: everything is refused.
    EXPECT_EQ(b.SetByte(0, 1), 0);
    EXPECT_EQ(b.GetPointer(0), nullptr);
    ASSERT_TRUE(b.Open());
    EXPECT_EQ(b.Fill("abcdefgh", 8), 4u);
    EXPECT_EQ(Content(b), "abcd");
    EXPECT_EQ(b.GetByte(4), 0);
    EXPECT_EQ(b.GetPointer(4), nullptr);
    ASSERT_NE(b.GetPointer(3), nullptr);
    EXPECT_EQ(*b.GetPointer(3), 'd');
    // A byte set past the size makes the size cover it; the gap keeps what
    // the buffer held (here the bytes Assign put there before).
    b.Fill("wxyz", 4);
    b.DeleteRange(1, 3);
    EXPECT_EQ(b.SetByte(3, 'Q'), 1);
    EXPECT_EQ(b.GetSize(), 4u);
    EXPECT_EQ(Content(b), "wxyQ");
    // The allocation bounds the capacity.
    CHexEditBuffer big(1ULL << 40);
    EXPECT_LE(big.GetCapacity(), 32798u);
}
