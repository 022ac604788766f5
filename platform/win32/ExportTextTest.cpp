// Text for other programs: run-local codes leave as their real characters,
// code page 932 text leaves unchanged.
#include "platform/win32/ExportText.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/UserDefinedCodes.h"

#include <gtest/gtest.h>

TEST(ExportText, RunLocalCodesLeaveAsUtf8AndCp932TextStays)
{
    ResetUserDefinedCodesForTest();
    // Before any code is assigned: 0xF0 0x40 is the code page's own
    // private-use character, and one that took its own code stays so.
    EXPECT_FALSE(HasRunLocalCodes("\xF0\x40"));
    const std::string privateUse = WideToAnsiString(u"\uE001");
    EXPECT_EQ(privateUse, "\xF0\x41");
    EXPECT_FALSE(HasRunLocalCodes(privateUse));
    const std::string japanese = Utf8ToAnsi("東京都港区");
    // A trail byte 0xF0 after a lead byte is no code of the area.
    const std::string trailF0 = Utf8ToAnsi("\xE7\x9F\xA2") + "A"; // 矢 = 0x96 0xEE; then plain text
    struct Case {
        std::string text;
        bool needs;
        std::string out;
    } cases[] = {
        {"", false, ""},
        {"Plain, \"quoted\"\r\n", false, "Plain, \"quoted\"\r\n"},
        {japanese, false, japanese},
        {privateUse, false, privateUse},
        {trailF0, false, trailF0},
        {Utf8ToAnsi("Constitución 2222 東京"), true, "Constituci\xC3\xB3n 2222 \xE6\x9D\xB1\xE4\xBA\xAC"},
        {Utf8ToAnsi("Berguvsvägen 8"), true, "Berguvsv\xC3\xA4gen 8"},
        {Utf8ToAnsi("€100 \xF0\x9F\x8E\x89"), true, "\xE2\x82\xAC" "100 \xF0\x9F\x8E\x89"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AnsiToUtf8(c.text));
        EXPECT_EQ(HasRunLocalCodes(c.text), c.needs);
        bool utf8 = !c.needs;
        EXPECT_EQ(ExportText(c.text, &utf8), c.out);
        EXPECT_EQ(utf8, c.needs);
    }
}

TEST(ExportText, WholeCharacterLengthKeepsALastLeadByteForTheNextPiece)
{
    const std::string accented = Utf8ToAnsi("aé");
    ASSERT_EQ(accented.size(), 3u);
    EXPECT_EQ(WholeCharacterLength(accented), 3u);
    EXPECT_EQ(WholeCharacterLength(std::string_view(accented).substr(0, 2)), 1u);
    EXPECT_EQ(WholeCharacterLength("abc"), 3u);
    EXPECT_EQ(WholeCharacterLength(""), 0u);
    const std::string kanji = Utf8ToAnsi("表"); // 0x95 0x5C: a trail byte that is '\\'
    EXPECT_EQ(WholeCharacterLength(kanji), 2u);
    EXPECT_EQ(WholeCharacterLength(kanji + "\x95"), 2u);
    // Lead-byte values as trail bytes: 0x88 0x9F and 0x88 0xE0 are whole.
    const std::string leadTrails = "a\x88\x9F\x88\xE0";
    EXPECT_EQ(WholeCharacterLength(leadTrails), 5u);
    EXPECT_EQ(WholeCharacterLength(leadTrails + "\x81"), 5u);
    EXPECT_EQ(WholeCharacterLength(leadTrails.substr(0, 4)), 3u);
}
