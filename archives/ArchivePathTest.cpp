// Member paths split into parts: both separators, dropped parts, and code
// page 932 names whose second byte is 0x5C staying whole.
#include "archives/ArchivePath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ArchivePath, SplitsOnSeparatorsOutsideDoubleByteCharacters)
{
    struct Case {
        const char* name;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"a/b\\c.txt", {"a", "b", "c.txt"}},
        {"/../x//./y\\..\\z", {"x", "y", "z"}},
        {"", {}},
        {"..", {}},
        // "表" (0x95 0x5C) as a folder, "ソフト.txt" (0x83 0x5C first) as the file.
        {"\x95\x5C/\x83\x5C\x83\x74\x83\x67.txt", {"\x95\x5C", "\x83\x5C\x83\x74\x83\x67.txt"}},
        {"\x95\x5C\\\x95\x5C", {"\x95\x5C", "\x95\x5C"}},
        // A half-width katakana byte is single; the backslash after it separates.
        {"\xB1\\b", {"\xB1", "b"}},
        // A lead byte without a second byte takes no separator with it.
        {"ab\x81", {"ab\x81"}},
        {"ab\x81/c", {"ab\x81", "c"}},
        // 0x81 0x5C is one character ("―"): the ".." after it is part of the name.
        {"ab\x81\\..\\c", {"ab\x81\\..", "c"}},
    };
    for (const Case& c : cases) {
        std::vector<CString> got = SplitArchivePath(c.name);
        std::vector<std::string> parts;
        for (const CString& part : got)
            parts.emplace_back(part.GetString());
        EXPECT_EQ(parts, c.parts) << c.name;
    }
    EXPECT_TRUE(SplitArchivePath(nullptr).empty());
}
