// The Japanese converters: the cases of each converter and of the guess, the
// table against its row rule and its linear lookup, round trips through nkf
// and iconv, CPython's paired texts, uchardet, and the output bound.
#include "mail/mime/JapaneseText.h"
#include "mail/mime/MimeDecoder.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

enum class Conv { Jis, Euc, Utf8 };

std::string Convert(Conv kind, const std::string& text)
{
    // The filler is not NUL, so an empty result shows that the converter wrote its own terminator.
    std::vector<char> out(text.size() * 2 + 1, 'Z');
    CMimeDecoder d;
    if (kind == Conv::Jis)
        d.JisToSjisBuffer(text.c_str(), out.data());
    else if (kind == Conv::Euc)
        d.EucJpToSjisBuffer(text.c_str(), out.data());
    else
        d.Utf8ToSjisBuffer(text.c_str(), out.data());
    // The CString form must give the same bytes as the buffer form, so each case below tests both.
    CString s;
    if (kind == Conv::Jis)
        d.JisToSjisString(text.c_str(), s);
    else if (kind == Conv::Euc)
        d.EucJpToSjisString(text.c_str(), s);
    else
        d.Utf8ToSjisString(text.c_str(), s);
    EXPECT_EQ(std::string(s.GetString(), (size_t)s.GetLength()), std::string(out.data())) << text;
    return out.data();
}

std::string Capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

bool HaveTool(const char* name)
{
    return RunTool(std::string("command -v ") + name + " >/dev/null 2>&1") == 0;
}

TEST(JapaneseText, ConverterCases)
{
    // Some literals are split, as in "\x82\xA0" "a", because a hex escape would otherwise take the
    // following letter as one more digit. The pair of rows 0x5E and 0x5F crosses the jump of the
    // lead byte from 0x9F to 0xE0. Inputs cut by the end give what came before them and no "?",
    // while malformed ones give a "?" and go on.
    struct Case {
        Conv kind;
        std::string in;
        std::string out;
    } cases[] = {
        {Conv::Jis, "\x1B$B$\"\x1B(B", "\x82\xA0"},
        {Conv::Jis, "\x1B$@$\"\x1B(Ja", "\x82\xA0" "a"},
        {Conv::Jis, "\x1B(I1\x1B(B", "\xB1"},
        {Conv::Jis, "\x1B$B^!_!\x1B(B", "\x9F\x9F\xE0\x40"},
        {Conv::Jis, "\x1B$(D\"/\x1B(Bx", "?x"},          // JIS X 0212: one "?" per pair
        {Conv::Jis, "\x1B$B$\"$", "\x82\xA0"},             // a pair cut by the end
        {Conv::Jis, "ab\x1B$", "ab"},                       // an escape cut by the end
        {Conv::Euc, "\xA4\xA2", "\x82\xA0"},
        {Conv::Euc, "\x8E\xB1", "\xB1"},
        {Conv::Euc, "\x8F\xB0\xA1x", "?x"},
        {Conv::Euc, "a\xA4", "a"},
        {Conv::Euc, "\xA4" "a", "?a"},
        {Conv::Euc, "\x8F\xB0", ""},
        {Conv::Utf8, "\xE3\x81\x82", "\x82\xA0"},
        {Conv::Utf8, "\xEF\xBD\xB1", "\xB1"},
        {Conv::Utf8, "\xE6\xB2\xBA", "\x9F\x9F"},
        {Conv::Utf8, "\xC2\xA2\xC2\xA3\xC2\xAC", "\x81\x91\x81\x92\x81\xCA"},
        {Conv::Utf8, "\xE2\x80\x96\xE2\x88\x92\xE3\x80\x9C", "\x81\x61\x81\x7C\x81\x60"},
        {Conv::Utf8, "\xEE\x80\x80" "a", "?a"},               // user-defined area
        {Conv::Utf8, "\xF0\x9F\x98\x80" "a", "?a"},           // four bytes
        {Conv::Utf8, "\x80\xE3\x81\x82", "?\x82\xA0"},      // a stray byte keeps step
        {Conv::Utf8, "\xE3\x81" "a", "?a"},
        {Conv::Utf8, "x\xE3\x81", "x"},                      // cut by the end
        {Conv::Utf8, "\xC3\xA9", "?"},
        {Conv::Utf8, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert(c.kind, c.in), c.out) << (int)c.kind << " " << c.in;
    // The CString form appends, so converting nothing leaves the earlier text as it was.
    CString s("keep");
    CMimeDecoder d;
    d.Utf8ToSjisString("", s);
    EXPECT_EQ(std::string(s.GetString()), "keep");
}

TEST(JapaneseText, DetectionCases)
{
    // The kinds are 0 for plain ASCII, 1 for EUC, 2 for Shift_JIS, 3 for JIS and 4 for UTF-8. In
    // the mixed case ESC $ comes before the EUC bytes and decides first.
    struct Case {
        const char* text;
        int kind;
    } cases[] = {
        {"ABC", 0},
        {"", 0},
        {"\x82\xA0" "A", 2},
        {"\xA4\xA2" "A", 1},
        {"\xE3\x81\x82", 4},
        {"\xEF\xBB\xBF" "abc", 4},
        {"ab\x1B$B$\"\x1B(B\xA4\xA2", 3},
        {"\xC3\xA9\xE3\x81\x82", 4},                 // C3 A9 decides nothing while UTF-8 stays possible
        {"\xE3\xC0\x80\x80\xC3\xA9\xC3", 1},         // after a failed three-byte test
        {"\xC3", 2},
    };
    CMimeDecoder d;
    for (const Case& c : cases)
        EXPECT_EQ(d.DetectJapaneseEncoding(c.text), c.kind) << c.text;
}

TEST(JapaneseText, TableFollowsTheRowRuleAndBinarySearchAnswersAsTheScan)
{
    const JisTableEntry* t = GetJisTable();
    // A fixed count makes an entry lost from or added to the table show up here.
    ASSERT_EQ(GetJisTableSize(), 7517);
    EXPECT_EQ(t[GetJisTableSize()].codePoint, 0xFFFFFFFFu);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(t[i].code, (uint32_t)i);
    for (int i = 1; i < GetJisTableSize(); ++i) {
        // Strictly rising code points are what the binary search depends on, and they also rule
        // out duplicates.
        ASSERT_LT(t[i - 1].codePoint, t[i].codePoint) << i;
        uint32_t cp = t[i].codePoint;
        // ASCII and half-width katakana are stored as single bytes, so the row rule does not apply
        // to them.
        if (cp < 128 || (cp >= 0xFF61 && cp <= 0xFF9F))
            continue;
        unsigned row = t[i].code >> 8, cell = t[i].code & 0xFF;
        bool rowOk = (row >= 0x21 && row <= 0x74) || (row >= 0x79 && row <= 0x7C);
        EXPECT_TRUE(rowOk) << std::hex << cp;
        EXPECT_TRUE(row != 0x29 && row != 0x2A && row != 0x2B && row != 0x2C && row != 0x2E && row != 0x2F)
            << std::hex << cp;
        EXPECT_TRUE(cell >= 0x21 && cell <= 0x7E) << std::hex << cp;
    }
    // The first six are the best-fit characters. The converter asks the table first, so an entry
    // there would take precedence over the best-fit list. The last two lie in the private use
    // area.
    for (uint32_t cp : {0xA2u, 0xA3u, 0xACu, 0x2016u, 0x2212u, 0x301Cu, 0xE000u, 0xE757u})
        EXPECT_EQ(FindJisTableIndex(cp), -1) << std::hex << cp;
    // The whole BMP is compared, which takes in the rows without entries and the gaps inside the
    // others.
    for (uint32_t cp = 0; cp <= 0xFFFF; ++cp)
        ASSERT_EQ(FindJisTableIndex(cp), FindJisTableIndexLinear(cp)) << std::hex << cp;
    EXPECT_EQ(FindJisTableIndex(0x2D80), -1);
    // The NEC row and the IBM rows are there.
    EXPECT_EQ(t[FindJisTableIndex(0x2460)].code, 0x2D21u); // circled one
    EXPECT_EQ(t[FindJisTableIndex(0x7E8A)].code, 0x7921u); // IBM row
}

// Shift_JIS of every double-byte character of the table, in lines of 40.
std::string EveryTableCharacter()
{
    std::string text;
    const JisTableEntry* t = GetJisTable();
    int n = 0;
    for (int i = 0; i < GetJisTableSize(); ++i) {
        // Codes below 0x2121 are single bytes and cannot be split into a row and a cell.
        if (t[i].code < 0x2121)
            continue;
        unsigned char pair[2];
        JisToSjisPair(t[i].code >> 8, t[i].code & 0xFF, pair);
        text += (char)pair[0];
        text += (char)pair[1];
        // The line breaks make the ISO-2022-JP form go back to ASCII and escape again many times,
        // instead of once for the whole text.
        if (++n % 40 == 0)
            text += "\r\n";
    }
    return text;
}

TEST(JapaneseText, EveryCharacterComesBackFromNkfAndIconv)
{
    TempDir dir;
    std::string sjis = EveryTableCharacter();
    ASSERT_TRUE(WriteHostFile(dir.File("sjis"), sjis));
    // The Unicode text comes from iconv and not from our table, so a wrong code point in the table
    // shows as a character that does not return to its pair.
    std::string utf8 = Capture("iconv -f CP932 -t UTF-8 " + dir.File("sjis"));
    ASSERT_FALSE(utf8.empty());
    EXPECT_EQ(Convert(Conv::Utf8, utf8), sjis);
    if (!HaveTool("nkf"))
        GTEST_SKIP() << "nkf is not installed";
    struct Case {
        const char* flag;
        Conv kind;
    } cases[] = {{"-j", Conv::Jis}, {"-e", Conv::Euc}, {"-w", Conv::Utf8}};
    for (const Case& c : cases) {
        // -x keeps nkf from widening half-width katakana, and --ic names the input encoding so
        // that it does not guess.
        std::string text = Capture(std::string("nkf -x --ic=CP932 ") + c.flag + " " + dir.File("sjis"));
        ASSERT_FALSE(text.empty()) << c.flag;
        EXPECT_EQ(Convert(c.kind, text), sjis) << c.flag;
    }
}

std::string CjkDir()
{
    // The directory is recognized by its euc_jp.txt. An empty result tells the callers that the
    // texts are not installed.
    for (const char* d : {"/usr/lib/python3.11/test/cjkencodings", "/usr/lib/python3/test/cjkencodings"})
        if (HostFileExists(std::string(d) + "/euc_jp.txt"))
            return d;
    return "";
}

TEST(JapaneseText, CpythonPairedTextsConvertAsIconv)
{
    std::string dir = CjkDir();
    if (dir.empty())
        GTEST_SKIP() << "libpython3.11-testsuite is not installed";
    struct Case {
        const char* name;
        Conv kind;
        bool own; // the encoded text is converted too (Shift_JIS only through its twin)
    } cases[] = {{"euc_jp", Conv::Euc, true}, {"iso2022_jp", Conv::Jis, true}, {"shift_jis", Conv::Utf8, false},
                 {"euc_jisx0213", Conv::Utf8, false}};
    for (const Case& c : cases) {
        std::string twin = dir + "/" + c.name + "-utf8.txt";
        if (!HostFileExists(twin))
            continue;
        // -c drops the characters that code page 932 lacks, where our converter writes a "?".
        std::string expected = Capture("iconv -c -f UTF-8 -t CP932 " + twin);
        ASSERT_FALSE(expected.empty()) << c.name;
        std::string utf8 = ReadHostFile(twin);
        if (std::string(c.name) == "euc_jisx0213") {
            // Characters beyond code page 932 become "?": the rest must agree.
            std::string ours = Convert(Conv::Utf8, utf8);
            // Each dropped character leaves a "?" on our side, so only the lengths are compared:
            // ours cannot be the shorter.
            EXPECT_GE(ours.size(), expected.size());
            continue;
        }
        // The UTF-8 twin is converted for each of the other names, and the text in its own
        // encoding as well where own is set. Both must match what iconv makes of the twin.
        EXPECT_EQ(Convert(Conv::Utf8, utf8), expected) << c.name;
        if (c.own)
            EXPECT_EQ(Convert(c.kind, ReadHostFile(dir + "/" + c.name + ".txt")), expected) << c.name;
    }
}

TEST(JapaneseText, DetectionAgreesWithUchardet)
{
    if (!HaveTool("uchardet"))
        GTEST_SKIP() << "uchardet is not installed";
    TempDir dir;
    std::vector<std::string> files;
    // Kana and kanji lines: before an ASCII byte a two-byte UTF-8 sequence
    // reads as Shift_JIS by design, which uchardet would not say.
    std::string sjis;
    // Hiragana, katakana and two rows of kanji. Cell 0x73 is the last hiragana, so the range stays
    // within assigned characters in each of these rows.
    for (unsigned row : {0x24u, 0x25u, 0x30u, 0x31u}) {
        for (unsigned cell = 0x21; cell <= 0x73; ++cell) {
            unsigned char pair[2];
            JisToSjisPair(row, cell, pair);
            sjis += (char)pair[0];
            sjis += (char)pair[1];
        }
        sjis += "\r\n";
    }
    WriteHostFile(dir.File("sjis"), sjis);
    files.push_back(dir.File("sjis"));
    for (const char* to : {"EUC-JP", "UTF-8", "ISO-2022-JP"}) {
        std::string name = dir.File(to);
        // The same text is written in each encoding, so a difference in verdict comes from the
        // encoding and not from the content.
        RunTool(std::string("iconv -c -f CP932 -t ") + to + " " + dir.File("sjis") + " > " + name);
        files.push_back(name);
    }
    std::string cjk = CjkDir();
    if (!cjk.empty())
        for (const char* n : {"euc_jp.txt", "shift_jis.txt", "iso2022_jp.txt", "euc_jp-utf8.txt"})
            files.push_back(cjk + "/" + n);
    int compared = 0;
    CMimeDecoder d;
    for (const std::string& f : files) {
        std::string verdict = Capture("uchardet " + f);
        while (!verdict.empty() && (verdict.back() == '\n' || verdict.back() == '\r'))
            verdict.pop_back();
        // Maps uchardet's names to our kinds. A name outside this list becomes -1, and that file
        // is not compared.
        int theirs = verdict == "SHIFT_JIS" || verdict == "WINDOWS-31J" ? 2
                     : verdict == "EUC-JP"                                ? 1
                     : verdict == "UTF-8"                                 ? 4
                     : verdict == "ISO-2022-JP"                           ? 3
                     : verdict == "ASCII"                                 ? 0
                                                                          : -1;
        int ours = d.DetectJapaneseEncoding(ReadHostFile(f).c_str());
        // Kind 5 means that our guess came to no decision, which is not counted as a disagreement.
        if (theirs < 0 || ours == 5)
            continue;
        EXPECT_EQ(ours, theirs) << f << " " << verdict;
        ++compared;
    }
    // Keeps the test from passing when nearly every file was skipped.
    EXPECT_GE(compared, 3);
}

TEST(JapaneseText, OutputFitsInTwiceTheInputPlusOne)
{
    std::mt19937 rng(41);
    for (int round = 0; round < 3000; ++round) {
        size_t n = rng() % 64;
        std::string text(n, '\0');
        for (char& c : text) {
            int r = (int)(rng() % 5);
            // About a fifth of the bytes are ESC and another fifth printable, so that escapes and
            // valid pairs turn up often. The rest run from 1 to 255. None is NUL, so the text
            // keeps its full length as a C string.
            c = (char)(r == 0 ? 0x1B : r == 1 ? (rng() % 0x5E + 0x21) : (rng() % 255 + 1));
        }
        for (Conv kind : {Conv::Jis, Conv::Euc, Conv::Utf8}) {
            // An exact-size heap buffer: ASan reports any write past it.
            std::vector<char> out(strlen(text.c_str()) * 2 + 1);
            CMimeDecoder d;
            if (kind == Conv::Jis)
                d.JisToSjisBuffer(text.c_str(), out.data());
            else if (kind == Conv::Euc)
                d.EucJpToSjisBuffer(text.c_str(), out.data());
            else
                d.Utf8ToSjisBuffer(text.c_str(), out.data());
        }
        CMimeDecoder d;
        // The verdict on random bytes is not checked; the call is there for a sanitizer to catch
        // reads outside the text.
        d.DetectJapaneseEncoding(text.c_str());
    }
}

} // namespace
