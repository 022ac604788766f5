// The memory buffer: growth steps, reads past the end, writes past the end
// (zero-filled), seeks by origin.
#include "core/MemoryBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MemoryBuffer, GrowthReadsWritesAndSeeks)
{
    CMemoryBuffer m;
    EXPECT_EQ(m.Write("a", 1), 1u);
    EXPECT_EQ(m.GetCapacity(), 8u);
    EXPECT_EQ(m.Write("bcdefg", 6), 6u);
    EXPECT_EQ(m.GetCapacity(), 8u);
    EXPECT_EQ(m.Write("h", 1), 1u);
    EXPECT_EQ(m.GetCapacity(), 16u) << "need 8 is not below capacity 8";
    char b[16];
    EXPECT_EQ(m.Read(b, 1), 0u) << "at the end";
    EXPECT_TRUE(m.Seek(2, 0));
    EXPECT_TRUE(m.Seek(1, 20));
    EXPECT_EQ(m.GetPosition(), 28u);
    EXPECT_EQ(m.Read(b, 4), 0u) << "beyond the end";
    // A write past the end zero-fills the gap.
    EXPECT_EQ(m.Write("Z", 1), 1u);
    EXPECT_EQ(m.GetLength(), 29u);
    ASSERT_TRUE(m.Seek(0, 6));
    char all[32];
    EXPECT_EQ(m.Read(all, sizeof all), 23u);
    EXPECT_EQ(std::string(all, 23), "gh" + std::string(20, '\0') + "Z");
    // Seeks before 0 and unknown origins fail and leave the position.
    EXPECT_FALSE(m.Seek(1, -100));
    EXPECT_FALSE(m.Seek(3, 0));
    EXPECT_EQ(m.GetPosition(), 29u);
    EXPECT_TRUE(m.Seek(2, -29));
    EXPECT_EQ(m.GetPosition(), 0u);
}
}
