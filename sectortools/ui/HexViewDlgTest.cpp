#include "sectortools/ui/HexViewDlg.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HexViewTitle, OnlyTheMarkAtANameStartIsRemoved)
{
    struct Case {
        const char* what;
        std::string path;
        size_t max;
        std::string want;
    } cases[] = {
        {"root", "\\", 1023, "\\"},
        {"plain", "\\DIR\\SUB\\", 1023, "\\DIR\\SUB\\"},
        {"deleted folder", "\\\xE5LD\\SUB\\", 1023, "\\LD\\SUB\\"},
        {"deleted first name", "\xE5OLD", 1023, "OLD"},
        {"0xE5 as trail and as lead", "\\\x8E\xE5\xE5\x4A\\", 1023, "\\\x8E\xE5\xE5\x4A\\"},
        // 0x5C as a trail byte is no separator: the 0xE5 after it stays.
        {"trail 0x5C", "\\\x95\x5C\xE5\x4A\\", 1023, "\\\x95\x5C\xE5\x4A\\"},
        {"two deleted names", "\\\xE5" "A\\\xE5" "B\\", 1023, "\\A\\B\\"},
        {"cut", "\\ABCDEF", 4, "\\ABC"},
        {"cut before a character", "\\A\x93\xFA", 3, "\\A"},
        {"empty", "", 1023, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(TitlePathText(c.path.c_str(), c.max)), c.want) << c.what;
    EXPECT_EQ(std::string(TitlePathText(nullptr, 10)), "");
}

} // namespace
