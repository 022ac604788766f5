#include "core/ByteSwap.h"

#include <gtest/gtest.h>

TEST(ByteSwap, ReversesBytes)
{
    EXPECT_EQ(ByteSwap16(0xABCD1234u), 0x3412);
    EXPECT_EQ(ByteSwap32(0x01020304u), 0x04030201u);
    EXPECT_EQ(ByteSwap64(0x0807060504030201ull), 0x0102030405060708ull);
}
