#include "core/KoreanText.h"

#include "testsupport/GuardedBytes.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every KS pair of a row range, each followed by a line feed.
std::string KsPairLines(int firstRow, int lastRow)
{
    std::string s;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int col = 0xA1; col <= 0xFE; ++col) {
            s += char(row);
            s += char(col);
            s += '\n';
        }
    return s;
}

// The lines of a filter's output; a line a converter could not convert is
// empty (iconv -c drops it, the Python script writes nothing).
std::vector<std::string> Filter(const TempDir& dir, const std::string& input, const std::string& command)
{
    const std::string in = dir.File("in"), out = dir.File("out");
    EXPECT_TRUE(WriteHostFile(in, input));
    RunTool(command + " < '" + in + "' > '" + out + "'");
    const std::string text = ReadHostFile(out);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return lines;
}

const char* kPythonKsToJohab =
    "python3 -c \"import sys\n"
    "for l in sys.stdin.buffer.read().split(b'\\\\n')[:-1]:\n"
    "    try: sys.stdout.buffer.write(l.decode('euc_kr').encode('johab'))\n"
    "    except Exception: pass\n"
    "    sys.stdout.buffer.write(b'\\\\n')\"";

std::string Pair(int a, int b)
{
    return std::string{char(a), char(b)};
}

std::string JohabToKsPair(const std::string& johab)
{
    BYTE out[2] = {};
    JohabCharToKs(BYTE(johab[0]), BYTE(johab[1]), out);
    return Pair(out[0], out[1]);
}

std::string KsToJohabPair(int row, int col)
{
    BYTE out[2] = {};
    KsCharToJohab(BYTE(row), BYTE(col), out);
    return Pair(out[0], out[1]);
}

struct Range {
    const char* what;
    int firstRow;
    int lastRow;
};
const Range kWitnessRanges[] = {
    {"symbols", 0xA1, 0xAC},
    {"syllables", 0xB0, 0xC8},
    {"hanja", 0xCA, 0xFD},
};

void CompareWithWitness(const char* witness, const std::string& command)
{
    TempDir dir;
    for (const Range& r : kWitnessRanges) {
        const std::vector<std::string> lines = Filter(dir, KsPairLines(r.firstRow, r.lastRow), command);
        ASSERT_EQ(lines.size(), size_t((r.lastRow - r.firstRow + 1) * 94)) << witness << " " << r.what;
        int compared = 0;
        for (size_t k = 0; k < lines.size(); ++k) {
            const int row = r.firstRow + int(k / 94), col = 0xA1 + int(k % 94);
            if (lines[k].empty()) {
                continue; // a position the standard leaves unassigned
            }
            ASSERT_EQ(lines[k].size(), 2u) << witness << std::hex << " " << row << " " << col;
            EXPECT_EQ(KsToJohabPair(row, col), lines[k]) << witness << std::hex << " KS " << row << " " << col;
            EXPECT_EQ(JohabToKsPair(lines[k]), Pair(row, col)) << witness << std::hex << " KS " << row << " " << col;
            ++compared;
        }
        if (std::strcmp(r.what, "syllables") == 0) {
            EXPECT_EQ(compared, 2350) << witness;
        }
        if (std::strcmp(r.what, "hanja") == 0) {
            EXPECT_EQ(compared, 4888) << witness;
        }
        EXPECT_GT(compared, 0) << witness << " " << r.what;
    }
}

} // namespace

TEST(KoreanText, EveryPairAgreesWithIconvBothWays)
{
    CompareWithWitness("iconv", "iconv -c -f EUC-KR -t JOHAB");
}

TEST(KoreanText, EveryPairAgreesWithPythonsCodecs)
{
    CompareWithWitness("python3", kPythonKsToJohab);
}

TEST(KoreanText, JohabToKsOfIconvsWholeJohabRange)
{
    // From the Johab side: every lead 0x84 to 0xF9 with every trail, where
    // iconv gives a KS syllable, Hanja or symbol outside row 0xA4.
    std::string input;
    for (int lead = 0x84; lead <= 0xF9; ++lead)
        for (int trail = 0x31; trail <= 0xFE; ++trail) {
            input += Pair(lead, trail);
            input += '\n';
        }
    TempDir dir;
    const std::vector<std::string> lines = Filter(dir, input, "iconv -c -f JOHAB -t EUC-KR");
    ASSERT_EQ(lines.size(), size_t((0xF9 - 0x84 + 1) * (0xFE - 0x31 + 1)));
    int compared = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::string& ks = lines[k];
        const std::string johab = input.substr(k * 3, 2);
        // iconv -c drops an invalid lead, and converts a trail of 0x5C alone
        // to the won sign.
        if (ks.size() != 2 || (johab[1] == 0x5C && ks == Pair(0xA3, 0xDC)))
            continue;
        EXPECT_EQ(JohabToKsPair(johab), ks) << std::hex << BYTE(johab[0]) + 0 << " " << BYTE(johab[1]) + 0;
        ++compared;
    }
    EXPECT_GT(compared, 2350 + 4888);
}

// The 51 letters of KS row 0xA4 (ㄱ to ㅣ) both ways against Python's johab
// codec, one per line, and as a run of text with syllables around them; the
// places 0xDAA1 to 0xDAD3, which Johab leaves empty, give blanks.
TEST(KoreanText, TheFiftyOneLettersRoundTripWithPythonsJohab)
{
    TempDir dir;
    const std::string letters = KsPairLines(0xA4, 0xA4).substr(0, 51 * 3);
    const std::vector<std::string> johab = Filter(dir, letters, kPythonKsToJohab);
    ASSERT_EQ(johab.size(), 51u);
    for (int n = 0; n < 51; ++n) {
        SCOPED_TRACE(testing::Message() << std::hex << 0xA1 + n);
        ASSERT_EQ(johab[size_t(n)].size(), 2u);
        EXPECT_EQ(KsToJohabPair(0xA4, 0xA1 + n), johab[size_t(n)]);
        EXPECT_EQ(JohabToKsPair(johab[size_t(n)]), Pair(0xA4, 0xA1 + n));
        EXPECT_EQ(JohabToKsPair(Pair(0xDA, 0xA1 + n)), Pair(' ', ' '));
    }
    EXPECT_EQ(johab[0], Pair(0x88, 0x41)); // ㄱ
    EXPECT_EQ(johab[26], Pair(0xC4, 0x41)); // ㅋ

    // "ㅋㅋㅋ 안녕하세요 ㄱㄴㄷ" from Python's johab, to KS and back.
    const std::vector<std::string> text =
        Filter(dir, "\xe3\x85\x8b\xe3\x85\x8b\xe3\x85\x8b \xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94 "
                    "\xe3\x84\xb1\xe3\x84\xb4\xe3\x84\xb7\n",
               "python3 -c \"import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode().encode('johab'))\"");
    ASSERT_EQ(text.size(), 1u);
    std::vector<char> ks(text[0].size() + 1), back(text[0].size() + 1);
    JohabToKsString(text[0].c_str(), ks.data());
    const std::vector<std::string> shown = Filter(dir, std::string(ks.data()) + "\n", "iconv -f CP949 -t UTF-8");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "\xe3\x85\x8b\xe3\x85\x8b\xe3\x85\x8b \xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94 "
                        "\xe3\x84\xb1\xe3\x84\xb4\xe3\x84\xb7");
    KsToJohabString(ks.data(), back.data());
    EXPECT_EQ(std::string(back.data()), text[0]);
}

TEST(KoreanText, EdgeCases)
{
    struct {
        int johabLead, johabTrail, ksRow, ksCol;
    } const both[] = {
        {0x88, 0x61, 0xB0, 0xA1}, // the first syllable
        {0xE0, 0x31, 0xCA, 0xA1}, // Hanja, first half of the lead
        {0xE0, 0x7E, 0xCA, 0xEE},
        {0xE0, 0x91, 0xCA, 0xEF},
        {0xE0, 0xA1, 0xCB, 0xA1}, // Hanja, second byte above 0x90
        {0xF9, 0xFE, 0xFD, 0xFE}, // the last Hanja
        {0xD9, 0x31, 0xA1, 0xA1}, // symbols
        {0xDA, 0x31, 0xA3, 0xA1},
        {0xDD, 0xA1, 0xAA, 0xA1},
        {0xDE, 0x31, 0xAB, 0xA1},
    };
    for (const auto& c : both) {
        EXPECT_EQ(JohabToKsPair(Pair(c.johabLead, c.johabTrail)), Pair(c.ksRow, c.ksCol)) << std::hex << c.johabLead;
        EXPECT_EQ(KsToJohabPair(c.ksRow, c.ksCol), Pair(c.johabLead, c.johabTrail)) << std::hex << c.ksRow;
    }
    // A well-formed syllable that KS X 1001 does not hold (U+B620).
    BYTE out[2] = {};
    const WORD code = 0x99B1;
    ASSERT_EQ(ClassifyJohabCode(BYTE(code >> 8), BYTE(code)), KOREAN_SYLLABLE);
    EXPECT_EQ(JohabCharToKs(BYTE(code >> 8), BYTE(code), out), 2);
    EXPECT_EQ(Pair(out[0], out[1]), Pair(' ', ' '));
    // KS class-0 leads outside the syllable rows have no table entry.
    for (int lead : {0x80, 0xA0, 0xAD, 0xAF, 0xC9, 0xFE}) {
        EXPECT_EQ(ClassifyKsCode(BYTE(lead), 0xA1), KOREAN_SYLLABLE) << lead;
        EXPECT_EQ(KsToJohabPair(lead, 0xA1), Pair(' ', ' ')) << lead;
    }
    // Leads from 0xD4 that are no symbol lead class as symbols and have no
    // KS counterpart.
    EXPECT_EQ(ClassifyJohabCode(0xD4, 0x91), KOREAN_SYMBOL);
    EXPECT_EQ(JohabToKsPair(Pair(0xD4, 0x91)), Pair(' ', ' '));
    EXPECT_EQ(JohabToKsPair(Pair(0xFA, 0xA1)), Pair(' ', ' '));
}

TEST(KoreanText, Classes)
{
    struct {
        int lead, trail, johab, ks;
    } const cases[] = {
        {0x41, 0x88, KOREAN_SINGLE, KOREAN_SINGLE},
        {0x88, 0x61, KOREAN_SYLLABLE, KOREAN_SINGLE},
        {0xB0, 0xA1, KOREAN_SYLLABLE, KOREAN_SYLLABLE},
        {0xE0, 0x30, KOREAN_SINGLE, KOREAN_SINGLE},
        {0xE0, 0x31, KOREAN_HANJA, KOREAN_SINGLE},
        {0xE0, 0x7F, KOREAN_SINGLE, KOREAN_SINGLE},
        {0xE0, 0x90, KOREAN_SINGLE, KOREAN_SINGLE},
        {0xE0, 0x91, KOREAN_HANJA, KOREAN_SINGLE},
        {0xE0, 0xFF, KOREAN_SINGLE, KOREAN_SINGLE},
        {0xF9, 0xFE, KOREAN_HANJA, KOREAN_HANJA},
        {0xCA, 0xA1, KOREAN_SYLLABLE, KOREAN_HANJA},
        {0xD9, 0x31, KOREAN_SYMBOL, KOREAN_SINGLE},
        {0xDD, 0xA0, KOREAN_SYMBOL, KOREAN_SINGLE},
        {0xDD, 0xA1, KOREAN_KANA_SYMBOL, KOREAN_HANJA},
        {0xDE, 0x9F, KOREAN_KANA_SYMBOL, KOREAN_SINGLE},
        {0xDE, 0xA1, KOREAN_SYMBOL, KOREAN_HANJA},
        {0xDE, 0x30, KOREAN_SINGLE, KOREAN_SINGLE},
        {0xAA, 0xA1, KOREAN_SYLLABLE, KOREAN_KANA_SYMBOL},
        {0xAB, 0xFE, KOREAN_SINGLE, KOREAN_KANA_SYMBOL},
        {0xA1, 0xA1, KOREAN_SYLLABLE, KOREAN_SYMBOL},
        {0xAC, 0xFE, KOREAN_SINGLE, KOREAN_SYMBOL},
        {0xB0, 0xA0, KOREAN_SINGLE, KOREAN_SINGLE},
        {0xB0, 0xFF, KOREAN_SINGLE, KOREAN_SINGLE},
        {0xD5, 0x80, KOREAN_SYMBOL, KOREAN_SINGLE},
        {0xD5, 0xA1, KOREAN_SYMBOL, KOREAN_HANJA},
        {0xC9, 0xA1, KOREAN_SYLLABLE, KOREAN_SYLLABLE},
        {0x84, 0x41, KOREAN_SYLLABLE, KOREAN_SINGLE}, // fill codes only
        {0x80, 0x41, KOREAN_SINGLE, KOREAN_SINGLE},   // initial 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyJohabCode(BYTE(c.lead), BYTE(c.trail)), c.johab) << std::hex << c.lead << " " << c.trail;
        EXPECT_EQ(ClassifyKsCode(BYTE(c.lead), BYTE(c.trail)), c.ks) << std::hex << c.lead << " " << c.trail;
    }

    struct {
        WORD code;
        bool hangul, hanja, jamo, kanji, hiragana, katakana;
    } const codes[] = {
        {0xB0A0, false, false, false, true, false, false},
        {0xB0A1, true, false, false, true, false, false},
        {0xC8FE, true, false, false, true, false, false},
        {0xC8FF, false, false, false, true, false, false},
        {0xCAA1, false, true, false, true, false, false},
        {0xFDFE, false, true, false, true, false, false},
        {0xA4A1, false, false, true, true, false, false},
        {0xA4FE, false, false, true, true, false, false},
        {0x889E, false, false, false, false, false, false},
        {0x889F, false, false, false, true, false, false},
        {0x8158, false, false, false, true, false, false},
        {0x815A, false, false, false, true, false, false},
        {0x8159, false, false, false, false, false, false},
        {0x829F, false, false, false, false, true, false},
        {0x82F1, false, false, false, false, true, false},
        {0x82F2, false, false, false, false, false, false},
        {0x8154, false, false, false, false, true, false},
        {0x8340, false, false, false, false, false, true},
        {0x8396, false, false, false, false, false, true},
        {0x8397, false, false, false, false, false, false},
        {0x8152, false, false, false, false, false, true},
    };
    for (const auto& c : codes) {
        EXPECT_EQ(IsKsHangulCode(c.code), c.hangul) << std::hex << c.code;
        EXPECT_EQ(IsKsHanjaCode(c.code), c.hanja) << std::hex << c.code;
        EXPECT_EQ(IsKsJamoCode(c.code), c.jamo) << std::hex << c.code;
        EXPECT_EQ(IsSjisKanjiCode(c.code), c.kanji) << std::hex << c.code;
        EXPECT_EQ(IsSjisHiraganaCode(c.code), c.hiragana) << std::hex << c.code;
        EXPECT_EQ(IsSjisKatakanaCode(c.code), c.katakana) << std::hex << c.code;
    }

    struct {
        int c;
        bool printable, control;
    } const bytes[] = {
        {0x00, false, true}, {0x09, true, false}, {0x0A, false, true}, {0x1F, false, true},
        {0x20, true, false}, {0x7E, true, false}, {0x7F, false, false}, {0x80, false, false},
        {0xFF, false, true},
    };
    for (const auto& b : bytes) {
        EXPECT_EQ(IsPrintableAscii(BYTE(b.c)), b.printable) << b.c;
        EXPECT_EQ(IsControlByte(BYTE(b.c)), b.control) << b.c;
    }
}

namespace {

std::string Convert(const std::string& johab, bool controls)
{
    GuardedBytes source(johab);
    std::vector<BYTE> out(johab.size() + 1, 0xEE);
    EXPECT_EQ(ConvertKoreanText(int(johab.size()), source.Data(), out.data(), controls), int(johab.size()));
    EXPECT_EQ(out[johab.size()], 0);
    return std::string(out.begin(), out.end() - 1);
}

} // namespace

TEST(KoreanText, ConvertKoreanTextWithAndWithoutControls)
{
    const std::string johab = "A\t" + Pair(0x88, 0x61) + std::string(1, '\0') + Pair(0xE0, 0x31) + "z";
    EXPECT_EQ(Convert(johab, true), "A." + Pair(0xB0, 0xA1) + "." + Pair(0xCA, 0xA1) + "z");
    EXPECT_EQ(Convert(johab, false), "A\t" + Pair(0xB0, 0xA1) + std::string(1, '\0') + Pair(0xCA, 0xA1) + "z");
    // A lead byte at the very end (before an unreadable page) stays a byte.
    EXPECT_EQ(Convert("a" + std::string(1, char(0x88)), false), "a" + std::string(1, char(0x88)));
    EXPECT_EQ(Convert(Pair(0x88, 0x61), false), Pair(0xB0, 0xA1));

    // In place.
    std::string text = "x" + Pair(0xD9, 0x31);
    ConvertKoreanText(3, reinterpret_cast<BYTE*>(text.data()), reinterpret_cast<BYTE*>(text.data()), false);
    EXPECT_EQ(text, "x" + Pair(0xA1, 0xA1));

    char ks[16];
    JohabToKsString(("k" + Pair(0x88, 0x61)).c_str(), ks);
    EXPECT_EQ(std::string(ks), "k" + Pair(0xB0, 0xA1));
    char back[16];
    KsToJohabString(ks, back);
    EXPECT_EQ(std::string(back), "k" + Pair(0x88, 0x61));
    // A KS lead before the terminator stays a byte.
    KsToJohabString("\xB0", back);
    EXPECT_EQ(std::string(back), "\xB0");
}

TEST(KoreanText, HwpCharsWithAndWithoutTheFilter)
{
    const WORD codes[] = {0x8861, 'a', ' ', '-', '.', ':', '|', 'b', 0xE031};
    BYTE out[2 * 9 + 1];
    const int n = HwpCharsToKsText(codes, out, 9, true);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), Pair(0xB0, 0xA1) + "ab" + Pair(0xCA, 0xA1));
    EXPECT_EQ(out[n], 0);

    const int m = HwpCharsToKsText(codes, out, 9, false);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(m)), Pair(0xB0, 0xA1) + "a -.:|b" + Pair(0xCA, 0xA1));

    // A zero ends the run.
    const WORD stop[] = {'x', 0, 'y'};
    EXPECT_EQ(HwpCharsToKsText(stop, out, 3, false), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "x");
}

TEST(KoreanText, TruncateAndPositionKinds)
{
    struct {
        const char* text;
        size_t length;
        const char* result;
    } const cuts[] = {
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"ab", 5, "ab"},
        {"a\xB0\xA1z", 2, "a"},            // the byte before the cut leads a pair
        {"a\xB0\xA1z", 3, "a\xB0\xA1"},     // the pair is whole
        {"\xB0\xA1\xB0\xA1", 2, "\xB0\xA1"}, // a second byte of 0x80 or more before the cut
        {"\xB0\xA1\xB0\xA1", 3, "\xB0\xA1"},
        {"\xB0", 0, ""},
    };
    for (const auto& c : cuts) {
        char buffer[16];
        std::strcpy(buffer, c.text);
        TruncateDbcsText(buffer, c.length);
        EXPECT_STREQ(buffer, c.result) << c.text << " " << c.length;
    }

    const char* text = "a\x88\x61" "b\xB0";
    const int kinds[] = {0, 1, 2, 0, 0, 0, 0};
    for (size_t p = 0; p < sizeof kinds / sizeof kinds[0]; ++p)
        EXPECT_EQ(DbcsPositionKind(text, p), kinds[p]) << p;
}
