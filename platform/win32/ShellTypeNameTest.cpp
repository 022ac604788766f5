/*
 * Runs file names through the type lookup and compares the result with the expected text after
 * conversion from UTF-8. The cases cover known and unknown extensions, folders, names without an
 * extension and double-byte characters.
 */
#include "platform/win32/ShellTypeName.h"

#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(ShellTypeName, JapaneseNamesAndTheExtensionFallback)
{
    struct Case {
        const char* name;
        DWORD attributes;
        bool known;
        const char* expectedUtf8;
    } cases[] = {
        {"a.txt", 0x80, true, "テキスト ドキュメント"},
        {"C:\\dir.x\\PHOTO.JPEG", 0x80, true, "JPEG イメージ"},
        {"report.doc", 0x20, true, "DOC ファイル"},
        {"archive.Lzh", 0x80, true, "LZH ファイル"},
        {"sub", 0x10, true, "ファイル フォルダー"},
        {"README", 0x80, false, ""},
        {"x.gif.", 0x80, false, ""},
        {".profile", 0x80, false, ""},
        {"dir.d\\noext", 0x80, false, ""},
        // 0x95 0x5C is one character whose trail byte is a backslash.
        {"\x95\x5c.abc", 0x80, true, "ABC ファイル"},
        {"\x95\x5c", 0x80, false, ""},
    };
    for (const Case& c : cases) {
        // Starts with leftover text so that the cases expecting false also prove the output is
        // cleared.
        std::string type = "stale";
        EXPECT_EQ(GetShellFileTypeName(c.name, c.attributes, type), c.known) << c.name;
        EXPECT_EQ(type, Utf8ToAnsi(c.expectedUtf8)) << c.name;
    }
    // A trail byte in the a-z range is not upper-cased.
    std::string type;
    // 0x83 0x61 is one character and must survive, while the single-byte z after it becomes Z.
    ASSERT_TRUE(GetShellFileTypeName("x.\x83\x61z", 0x80, type));
    EXPECT_EQ(type, "\x83\x61Z " + ShellPlainFileTypeName());
    EXPECT_FALSE(GetShellFileTypeName(nullptr, 0, type));
}

} // namespace
