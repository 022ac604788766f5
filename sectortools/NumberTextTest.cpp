#include "sectortools/NumberText.h"

#include <gtest/gtest.h>

TEST(NumberText, FormatsInTheRadixLowerCaseWithoutPrefix)
{
    CString text;
    FormatNumberText(text, 255, 16);
    EXPECT_STREQ(text.GetString(), "ff");
    FormatNumberText(text, 255, 10);
    EXPECT_STREQ(text.GetString(), "255");
    FormatNumberText(text, 0xFFFFFFFFu, 16);
    EXPECT_STREQ(text.GetString(), "ffffffff");
    FormatNumberText64(text, 0x100000000ull, 16);
    EXPECT_STREQ(text.GetString(), "100000000");
    FormatNumberText64(text, 0xFFFFFFFFFFFFFFFFull, 10);
    EXPECT_STREQ(text.GetString(), "18446744073709551615");
}

TEST(NumberText, ParsesThePrefixWhateverTheRadix)
{
    struct Case { const char* text; int radix; ULONGLONG value; };
    const Case cases[] = {
        {"0x10", 10, 16}, {"0x10", 16, 16}, {"10", 16, 16}, {"10", 10, 10},
        {"ff", 16, 255}, {"100000000", 16, 0x100000000ull}, {"", 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseNumberInRadix(c.text, c.radix), c.value) << c.text << " radix " << c.radix;
}

TEST(NumberText, DigitStringsAreDecimalDigitsOnly)
{
    EXPECT_EQ(IsDigitString("0123"), 1);
    EXPECT_EQ(IsDigitString(""), 1);
    EXPECT_EQ(IsDigitString("12a"), 0);
    EXPECT_EQ(IsDigitString("-1"), 0);
    EXPECT_EQ(IsDigitString(" 1"), 0);
}
