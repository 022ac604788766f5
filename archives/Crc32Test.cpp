// CRC-32: the check value, and long runs (folded where the CPU can) equal to
// the same bytes taken a few at a time, at every alignment and length tail.
#include "archives/Crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(Crc32, CheckValueAndLongRunsEqualShortSteps)
{
    EXPECT_EQ(UpdateCrc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(UpdateCrc32(0, "", 0), 0u);
    std::mt19937 rng(9);
    std::vector<unsigned char> data(70000);
    for (auto& c : data)
        c = (unsigned char)rng();
    for (size_t offset : {0, 1, 3, 8, 15}) {
        for (size_t length : {255, 256, 257, 271, 320, 1023, 4096 + 13, 65536 + 7}) {
            uint32_t whole = UpdateCrc32(0x12345678u, data.data() + offset, length);
            uint32_t steps = 0x12345678u;
            for (size_t at = 0; at < length; at += 100)
                steps = UpdateCrc32(steps, data.data() + offset + at, std::min<size_t>(100, length - at));
            EXPECT_EQ(whole, steps) << "offset " << offset << " length " << length;
        }
    }
}
