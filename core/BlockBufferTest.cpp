// The block buffer: block boundaries, NUL bytes through GetString, empty
// flattening, and the block table growing past 1,024 blocks.
#include "core/BlockBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(BlockBuffer, BlockBoundariesAndFlattening)
{
    // The sizes lie around block edges: 1024 leaves no partial block to flatten, 1025 puts one
    // byte in a second block, and 5000 makes four full blocks plus 904 bytes.
    for (int n : {1, 1023, 1024, 1025, 2048, 5000}) {
        CBlockBuffer b;
        std::string expected;
        for (int i = 0; i < n; ++i) {
            BYTE c = (BYTE)('A' + i % 26);
            EXPECT_EQ(b.AppendByte(c), i);
            expected += (char)c;
        }
        EXPECT_EQ(b.GetLength(), n);
        char* flat = b.Flatten();
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(std::string(flat, (size_t)n), expected) << n;
        EXPECT_EQ(flat[n], 0);
    }
}

TEST(BlockBuffer, NulBytesStringsAndEmptyFlatten)
{
    CBlockBuffer b;
    EXPECT_EQ(b.Flatten(), nullptr);
    EXPECT_EQ(&b.AppendString("key"), &b);
    EXPECT_TRUE(b.AppendBytes("\0\0x", 3));
    EXPECT_EQ(b.AppendString("").GetLength(), 6);
    CString s;
    b.GetString(s);
    EXPECT_EQ(s.GetLength(), 6);
    EXPECT_EQ(std::string(s.GetString(), 6), std::string("key\0\0x", 6));
    // The flattened copy looks shorter as a NUL-terminated text.
    EXPECT_EQ(strlen(b.Flatten()), 3u);
    CBlockBuffer empty;
    // The old text shows that GetString clears its target when there is nothing to flatten.
    CString none("old");
    empty.GetString(none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(BlockBuffer, BlockTableGrowsPastOneThousandBlocks)
{
    CBlockBuffer b;
    // The table gains 1024 entries at a time, so block index 1024 forces a second enlargement, to
    // 2048.
    const int blocks = 1030;
    // Each chunk fills exactly one block: AppendByte stores its first byte and one memcpy the
    // other 1023.
    std::string chunk(1024, '\0');
    for (int i = 0; i < blocks; ++i) {
        memset(chunk.data(), 'a' + i % 26, chunk.size());
        ASSERT_TRUE(b.AppendBytes(chunk.data(), (LONG)chunk.size()));
    }
    EXPECT_EQ(b.GetLength(), blocks * 1024);
    EXPECT_EQ(b.GetTableCapacity(), 2048);
    const char* flat = b.Flatten();
    ASSERT_NE(flat, nullptr);
    // Neighbouring blocks hold different letters, so a block pointer lost or shifted as the table
    // grew would show.
    for (int i = 0; i < blocks; ++i)
        ASSERT_EQ(flat[(size_t)i * 1024 + 1023], 'a' + i % 26) << i;
}
}
