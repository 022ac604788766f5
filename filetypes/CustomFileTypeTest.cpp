// The user-format recogniser: signature chains (AND binds tighter than OR),
// offsets, case folding, fixed sizes by their low 32 bits, the rule over
// formats loaded from .CFL files the test writes, and the length of
// Shift-JIS text made by iconv.
#include "filetypes/CustomFileType.h"

#include "filetypes/FileTypeTestSupport.h"
#include "testsupport/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {
struct Sig {
    std::string pattern;
    LONG connective;
    LONG offset = -1;
    LONG ignoreCase = 0;
};

void Fill(CCustomFileFormat& format, const std::vector<Sig>& sigs)
{
    format.RemoveAllSignatures();
    for (const Sig& g : sigs) {
        CCustomSignature s;
        memcpy(s.m_pattern, g.pattern.data(), g.pattern.size());
        s.m_length = (LONG)g.pattern.size();
        s.m_connective = g.connective;
        s.m_offset = g.offset;
        s.m_ignoreCase = g.ignoreCase;
        format.AddSignature(s);
    }
}

// 512 bytes with each text at its offset.
std::vector<BYTE> Header(const std::vector<std::pair<int, std::string>>& parts)
{
    std::vector<BYTE> h(512, '.');
    for (const auto& [at, text] : parts)
        memcpy(h.data() + at, text.data(), text.size());
    return h;
}

int MatchOf(CCustomFileType& type, const std::vector<BYTE>& header, DWORD* size = nullptr)
{
    DWORD scratch = 0;
    return type.Match(nullptr, nullptr, 0, 0, header.data(), size ? size : &scratch, 1, nullptr);
}
}

TEST(CustomFileType, AndBindsTighterThanOr)
{
    CCustomFileFormat format;
    CCustomFileType type(&format);
    struct Row {
        const char* what;
        std::vector<Sig> sigs;
        std::vector<std::pair<int, std::string>> header;
        int expected;
    };
    const std::vector<Sig> aAndBOrC = {{"AAA", CUSTOM_FIRST}, {"BBB", CUSTOM_AND}, {"CCC", CUSTOM_OR}};
    const std::vector<Sig> aOrB = {{"AAA", CUSTOM_FIRST}, {"BBB", CUSTOM_OR}};
    const std::vector<Sig> twoRuns = {{"AAA", CUSTOM_FIRST}, {"BBB", CUSTOM_AND}, {"CCC", CUSTOM_AND},
                                      {"DDD", CUSTOM_OR},    {"EEE", CUSTOM_AND}};
    const std::vector<Row> rows = {
        {"A and B, or C: C alone", aAndBOrC, {{100, "CCC"}}, 1},
        {"A and B, or C: A alone", aAndBOrC, {{0, "AAA"}}, 0},
        {"A and B, or C: A and B", aAndBOrC, {{0, "AAA"}, {50, "BBB"}}, 1},
        {"A and B, or C: B alone", aAndBOrC, {{50, "BBB"}}, 0},
        {"A and B, or C: A and C", aAndBOrC, {{0, "AAA"}, {50, "CCC"}}, 1},
        {"A or B: A", aOrB, {{0, "AAA"}}, 1},
        {"A or B: B", aOrB, {{300, "BBB"}}, 1},
        {"A or B: neither", aOrB, {}, 0},
        {"two runs: the second whole", twoRuns, {{10, "DDD"}, {20, "EEE"}}, 1},
        {"two runs: the first whole", twoRuns, {{10, "AAA"}, {20, "BBB"}, {30, "CCC"}}, 1},
        {"two runs: neither whole", twoRuns, {{10, "AAA"}, {20, "BBB"}, {30, "DDD"}}, 0},
        {"two runs: an AND after a failed start", twoRuns, {{20, "BBB"}, {30, "CCC"}, {40, "EEE"}}, 0},
        {"no signatures", {}, {{0, "AAA"}}, 0},
        // The first signature's connective is never consulted.
        {"a first OR", {{"AAA", CUSTOM_OR}}, {{0, "AAA"}}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Fill(format, r.sigs);
        EXPECT_EQ(MatchOf(type, Header(r.header)), r.expected);
    }
    CCustomFileType none(nullptr);
    EXPECT_EQ(MatchOf(none, Header({{0, "AAA"}})), 0);
    EXPECT_STREQ(none.GetExtension(), "");
}

TEST(CustomFileType, OffsetsLengthsAndCase)
{
    CCustomFileFormat format;
    CCustomFileType type(&format);
    struct Row {
        const char* what;
        Sig sig;
        std::vector<std::pair<int, std::string>> header;
        int expected;
    };
    const std::vector<Row> rows = {
        {"at 0", {"RIFX", CUSTOM_FIRST, 0}, {{0, "RIFX"}}, 1},
        {"at 0, elsewhere in the sector", {"RIFX", CUSTOM_FIRST, 0}, {{1, "RIFX"}}, 0},
        {"at 510: its last two bytes are zeros", {std::string("WX\0\0", 4), CUSTOM_FIRST, 510}, {{510, "WX"}}, 1},
        {"at 510: four letters never fit", {"WXYZ", CUSTOM_FIRST, 510}, {{508, "WXYZ"}, {510, "WX"}}, 0},
        {"anywhere, ending at the last byte", {"END!", CUSTOM_FIRST, -1}, {{508, "END!"}}, 1},
        {"anywhere, absent", {"END!", CUSTOM_FIRST, -1}, {{508, "END?"}}, 0},
        {"an offset past the sector means anywhere", {"MID", CUSTOM_FIRST, 600}, {{256, "MID"}}, 1},
        {"length 0 is in every header", {"", CUSTOM_FIRST, 0}, {}, 1},
        {"length 0 anywhere", {"", CUSTOM_FIRST, -1}, {}, 1},
        {"ignore case: lower matches upper", {"abc", CUSTOM_FIRST, 0, 1}, {{0, "ABC"}}, 1},
        {"ignore case: upper matches lower", {"ABC", CUSTOM_FIRST, 4, 1}, {{4, "abc"}}, 1},
        {"exact case", {"abc", CUSTOM_FIRST, 0, 0}, {{0, "ABC"}}, 0},
        {"ignore case: bytes from 0x80 must be equal", {"a\xe0", CUSTOM_FIRST, 0, 1}, {{0, "A\xc0"}}, 0},
        {"ignore case: equal high bytes", {"a\xe0", CUSTOM_FIRST, 0, 1}, {{0, "A\xe0"}}, 1},
        {"ignore case anywhere", {"tail", CUSTOM_FIRST, -1, 1}, {{400, "TAIL"}}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Fill(format, {r.sig});
        EXPECT_EQ(MatchOf(type, Header(r.header)), r.expected);
    }
    CCustomSignature tooLong;
    tooLong.m_length = 513;
    EXPECT_EQ(type.FindPattern(tooLong, Header({}).data(), 512), 0);
    CCustomSignature negative;
    negative.m_length = -1;
    EXPECT_EQ(type.FindPattern(negative, Header({}).data(), 512), 0);
}

TEST(CustomFileType, FixedSizesGiveTheirLow32Bits)
{
    CCustomFileFormat format;
    snprintf(format.m_name, sizeof format.m_name, "%s", "fifteen chars!!");
    CCustomFileType type(&format);
    EXPECT_STREQ(type.GetExtension(), ".fifteen chars!!");
    Fill(format, {{"SIG", CUSTOM_FIRST, 0}});
    struct Row {
        ULONGLONG size;
        DWORD reported;
    };
    for (const Row& r : std::vector<Row>{{1234, 1234},
                                         {0, 0},
                                         {0xFFFFFFFFull, 0xFFFFFFFFu},
                                         {0x100000000ull, 0},
                                         {0x100000000ull + 777, 777},
                                         {0x140000000ull, 0x40000000u},
                                         {0x200000000ull, 0},
                                         {(1ull << 33) + 5, 5},
                                         {1ull << 40, 0},
                                         {(1ull << 40) + 5, 5},
                                         {(1ull << 63) + 9, 9},
                                         {~0ull, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(r.size);
        format.m_size = r.size;
        DWORD size = 77;
        EXPECT_EQ(MatchOf(type, Header({{0, "SIG"}}), &size), 1);
        EXPECT_EQ(size, r.reported);
    }
    DWORD size = 77;
    EXPECT_EQ(MatchOf(type, Header({{0, "GIS"}}), &size), 0);
    EXPECT_EQ(size, 77u) << "a refusal leaves the size";
}

namespace {
std::string Le32(DWORD v)
{
    return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
}

// A signature record: the pattern's 512 bytes, length, connective, offset,
// encoding and ignore case, each an i32.
std::string CflSignature(const std::string& pattern, LONG length, LONG connective, LONG offset = 0,
                         LONG encoding = 1)
{
    std::string r = pattern;
    r.resize(512, '\0');
    return r + Le32((DWORD)length) + Le32((DWORD)connective) + Le32((DWORD)offset) + Le32((DWORD)encoding) + Le32(0);
}

std::string Cfl(const std::string& pattern, LONG connective, LONG offset = 0, LONG encoding = 1)
{
    return CflSignature(pattern, (LONG)pattern.size(), connective, offset, encoding);
}

// A format record: signature count, text flag, name, u64 size, signatures.
std::string CflFormat(const std::string& name, ULONGLONG size, const std::vector<std::string>& signatures)
{
    std::string n = name;
    n.resize(16, '\0');
    std::string r = Le32((DWORD)signatures.size()) + Le32(0) + n + Le32((DWORD)size) + Le32((DWORD)(size >> 32));
    for (const std::string& s : signatures)
        r += s;
    return r;
}
}

// Each format of one file written from the record layout, loaded and asked
// about headers: sizes by their low 32 bits, lengths outside 0..512 never
// found, connectives other than AND and OR read as the rule reads them, and
// encodings that the match never consults.
TEST(CustomFileType, FormatsLoadedFromAFileMatchAsTheirRuleSays)
{
    TempDir dir;
    ScopedDriveTable drives(dir.File("drives.txt"), "drive T type=3 folder=" + dir.Path());
    ScriptedPrompt prompt;
    const std::string sector(512, 'P');
    struct Row {
        const char* what;
        ULONGLONG size;
        std::vector<std::string> signatures;
        std::vector<std::pair<std::vector<std::pair<int, std::string>>, int>> headers; // header, match
    };
    const std::vector<std::pair<int, std::string>> none, a = {{0, "AAA"}}, b = {{100, "BBB"}},
                                                           ab = {{0, "AAA"}, {100, "BBB"}};
    auto sized = [&](const char* what, ULONGLONG size) {
        return Row{what, size, {Cfl("SIZ", CUSTOM_FIRST)}, {{{{0, "SIZ"}}, 1}}};
    };
    std::vector<Row> rows = {
        sized("2^32 - 1", 0xFFFFFFFFull),
        sized("2^32", 1ull << 32),
        sized("2^32 + 777", (1ull << 32) + 777),
        sized("2^33 + 5", (1ull << 33) + 5),
        sized("2^40 + 5", (1ull << 40) + 5),
        sized("2^63 + 9", (1ull << 63) + 9),
        sized("2^64 - 1", ~0ull),
        {"length -1", 1048576, {CflSignature("AAA", -1, CUSTOM_FIRST)}, {{none, 0}, {a, 0}}},
        {"length -1 anywhere", 1048576, {CflSignature("AAA", -1, CUSTOM_FIRST, -1)}, {{none, 0}, {a, 0}}},
        {"length 0", 1048576, {CflSignature("AAA", 0, CUSTOM_FIRST)}, {{none, 1}, {a, 1}}},
        {"length 512", 1048576, {CflSignature(sector, 512, CUSTOM_FIRST)},
         {{{{0, sector}}, 1}, {{{0, sector}, {511, "Q"}}, 0}, {none, 0}}},
        {"length 513", 1048576, {CflSignature(sector, 513, CUSTOM_FIRST)}, {{{{0, sector}}, 0}, {none, 0}}},
        {"length 513 anywhere, or AAA", 1048576,
         {CflSignature(sector, 513, CUSTOM_FIRST, -1), Cfl("AAA", CUSTOM_OR)},
         {{{{0, sector}}, 0}, {a, 1}}},
        {"length -1 and AAA", 1048576, {Cfl("AAA", CUSTOM_FIRST), CflSignature("AAA", -1, CUSTOM_AND)},
         {{a, 0}}},
    };
    // The first signature's connective is never consulted.
    for (LONG c : {7, 0, -7, 0x7FFFFFFF, (LONG)0x80000000})
        rows.push_back({"first connective", 1048576, {Cfl("AAA", c)}, {{a, 1}, {none, 0}}});
    // Later: neither an AND that a failure skips nor an OR that ends a run.
    for (LONG c : {7, 0, -1, -7, 0x7FFFFFFF, (LONG)0x80000000})
        rows.push_back({"later connective", 1048576, {Cfl("AAA", CUSTOM_FIRST), Cfl("BBB", c, 100)},
                        {{ab, 1}, {a, 0}, {b, 1}, {none, 0}}});
    for (LONG e : {99, 0, -1})
        rows.push_back({"encodings", 1048576, {Cfl("AAA", CUSTOM_FIRST, 0, e), Cfl("BBB", CUSTOM_AND, 100, e)},
                        {{ab, 1}, {a, 0}, {b, 0}}});

    std::string file = Le32((DWORD)rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        file += CflFormat("f" + std::to_string(i), rows[i].size, rows[i].signatures);
    ASSERT_TRUE(WriteHostFile(dir.File("rules.cfl"), file));
    CCustomFormatList list;
    ASSERT_EQ(LoadCflFile(list, "T:\\rules.cfl"), 1);
    EXPECT_TRUE(prompt.Shown().empty());
    ASSERT_EQ(list.GetCount(), (int)rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(std::string(r.what) + ", format " + std::to_string(i));
        CCustomFileType type(list.GetAt((int)i));
        EXPECT_EQ(list.GetAt((int)i)->m_size, r.size);
        for (size_t h = 0; h < r.headers.size(); ++h) {
            DWORD size = 77;
            EXPECT_EQ(MatchOf(type, Header(r.headers[h].first), &size), r.headers[h].second) << "header " << h;
            EXPECT_EQ(size, r.headers[h].second ? (DWORD)r.size : 77u) << "header " << h;
        }
    }
}

TEST(CustomFileType, DoubleByteCharacters)
{
    struct Row {
        const char* bytes;
        int length;
        int valid;
    };
    for (const Row& r : std::vector<Row>{{"\x82\xa0", 2, 1},   // hiragana a
                                         {"\x81\x40", 2, 1},   // ideographic space
                                         {"\x88\x9f", 2, 1},   // a kanji
                                         {"\x95\x5c", 2, 1},   // a kanji whose second byte is '\'
                                         {"\x82\x20", 2, 0},   // no second byte of a pair
                                         {"\xb1\xb2", 2, 0},   // two half-width katakana
                                         {"ab", 2, 0},
                                         {"\x82\xa0", 1, 0}}) {
        SCOPED_TRACE(testing::PrintToString(std::string(r.bytes, 2)));
        EXPECT_EQ(IsValidDoubleByteChar((const BYTE*)r.bytes, r.length), r.valid);
        EXPECT_EQ(IsValidDoubleByteChar((const BYTE*)r.bytes, r.length), r.valid) << "asked again";
    }
    EXPECT_EQ(IsValidDoubleByteChar(nullptr, 2), 0);
}

TEST(CustomFileType, TextFormatsAreMeasured)
{
    if (RunTool("command -v iconv >/dev/null") != 0)
        GTEST_SKIP() << "iconv missing";
    TempDir dir;
    // One ASCII byte, then double-byte characters, so that one straddles
    // every sector end; then a NUL ends the text.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && { printf '<'; for i in $(seq 1 1500); do printf 'あ'; done; } | "
                      "iconv -f UTF-8 -t SHIFT_JIS > sjis.txt"),
              0);
    std::string sjis = ReadHostFile(dir.File("sjis.txt"));
    ASSERT_EQ(sjis.size(), 3001u);
    ASSERT_EQ((BYTE)sjis[511], 0x82) << "a lead byte ends the first sector";

    // Everything is in place before the first read: the volume reads ahead.
    MemoryMedium m(64);
    m.Put(0, sjis);
    m.Put(16 * 512, std::string("<") + std::string(99, 'a') + std::string(1, '\0'));
    std::string broken = sjis.substr(0, 701) + "\x82\x01";
    m.Put(32 * 512, broken);
    std::string tail(1024, 'z');
    tail[0] = '<';
    m.Put(62 * 512, tail);
    CCustomFileFormat& format = *new CCustomFileFormat;
    snprintf(format.m_name, sizeof format.m_name, "%s", "jtext");
    format.m_textFlag = 1;
    Fill(format, {{"<", CUSTOM_FIRST, 0}});
    m.formats.Add(&format);
    DWORD size = 0;
    EXPECT_EQ(m.registry.DetectFileType(&m.doc, nullptr, 0, 0, m.Sector(0), &size, 1, nullptr), 127);
    EXPECT_EQ(size, 3001u);

    CCustomFileType type(&format);
    // A short text is at least a sector long.
    EXPECT_EQ(type.MeasureTextLength(&m.doc, nullptr, 16, 0, m.Sector(16)), 512u);
    // A text beyond the found-file size reports that size.
    m.doc.m_foundFileSize = 2048;
    EXPECT_EQ(type.MeasureTextLength(&m.doc, nullptr, 0, 0, m.Sector(0)), 2048u);
    m.doc.m_foundFileSize = 1048576;
    // Without the measure flag nothing is read.
    size = 77;
    EXPECT_EQ(type.Match(&m.doc, nullptr, 0, 0, m.Sector(0), &size, 0, nullptr), 1);
    EXPECT_EQ(size, 0u);
    // A lone lead byte before a control byte ends the text there.
    EXPECT_EQ(type.MeasureTextLength(&m.doc, nullptr, 32, 0, m.Sector(32)), 701u);
    // Text that runs into the end of the volume cannot be measured.
    EXPECT_EQ(type.MeasureTextLength(&m.doc, nullptr, 62, 0, m.Sector(62)), 0u);
}
