// Summary values of the Word reader: Word date-times, file times, DOS date
// texts, language names, and the summary of a document LibreOffice writes.
#include "doctext/WordDocument.h"
#include "doctext/WordSummary.h"
#include "doctext/WordTestSupport.h"
#include "engine/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

using namespace streamtest;

namespace {
// Checks the summary functions against fixed values, a property set built by hand, and a document
// made by an outside tool. Local computes expected times with mktime as the reader does, so the
// date checks hold in whatever time zone the tests run. Dttm packs dates for DttmToTime to unpack,
// and the Put16 and Put32 helpers lay out the property set byte by byte. The last test needs
// soffice, Python and the built docprobe program, and compares printed lines instead of calling
// the functions.
int64_t Local(int y, int mo, int d, int h = 0, int mi = 0)
{
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_isdst = -1;
    return (int64_t)mktime(&t);
}
// Fields are not masked, so a value must fit its bits; month 13 still fits in four and so reaches
// the month check in DttmToTime.
DWORD Dttm(int y, int mo, int d, int h, int mi)
{
    return (DWORD)mi | ((DWORD)h << 6) | ((DWORD)d << 11) | ((DWORD)mo << 16) | ((DWORD)(y - 1900) << 20);
}
}

TEST(WordSummary, TimesAndDates)
{
    EXPECT_EQ(DttmToTime(0), -1);
    EXPECT_EQ(DttmToTime(Dttm(1999, 12, 31, 23, 59)), Local(1999, 12, 31, 23, 59));
    EXPECT_EQ(DttmToTime(Dttm(2003, 1, 2, 4, 5)), Local(2003, 1, 2, 4, 5));
    EXPECT_EQ(DttmToTime(Dttm(2003, 13, 2, 4, 5)), -1);
    // 116444736000000000 ticks of 100 nanoseconds lie between 1601 and 1970, so each case is an
    // offset from second 0. The cases on both sides of the signed 32-bit limits show the last
    // value accepted and the first one refused.
    struct FileTime { ULONGLONG ticks; int64_t seconds; } times[] = {
        {116444736000000000ull, 0},
        {116444736000000000ull + 10000000ull, 1},
        {116444736000000000ull + 5000000ull, 1}, // halves away from zero
        {116444736000000000ull - 5000000ull, -1},
        {116444736000000000ull + 2147483647ull * 10000000ull, 2147483647},
        {116444736000000000ull + 2147483648ull * 10000000ull, -1},
        {116444736000000000ull - 2147483648ull * 10000000ull, -2147483648ll},
        {116444736000000000ull - 2147483649ull * 10000000ull, -1}, // before 1901-12-13
    };
    for (const FileTime& t : times)
        EXPECT_EQ(FileTimeToTime((DWORD)t.ticks, (DWORD)(t.ticks >> 32)), t.seconds) << t.ticks;
    // The failing dates cover month 0, days 32 and 0, a letter as separator, a missing year and
    // empty text.
    struct DateCase { const char* text; int64_t time; } dates[] = {
        {"12/31/99", Local(1999, 12, 31)}, {"01/02/03", Local(2003, 1, 2)}, {"1-2-80", Local(1980, 1, 2)},
        {"0/02/03", -1}, {"01/32/03", -1}, {"01/00/03", -1}, {"01a02/03", -1}, {"01/02", -1}, {"", -1}};
    for (const DateCase& d : dates)
        EXPECT_EQ(ParseDateText(d.text), d.time) << d.text;
    EXPECT_EQ(DateText(Local(2022, 8, 9, 10, 11)), "2022-08-09");
    EXPECT_EQ(DateText(-1), "");
}

TEST(WordSummary, LanguageNames)
{
    // 1087 reaches the last entry of the language table (0x43F, entry 63) and 1064 one of its gaps
    // (0x428, entry 40). 17 is refused for being at most 998, although 1041 with the same low byte
    // gives "ja".
    struct Case { int id; const char* name; } cases[] = {
        {1041, "ja"}, {1033, "en_US"}, {2057, "en_GB"}, {1031, "de"}, {2074, "sr"}, {3098, "sr"},
        {4108, "fr_CH"}, {1087, "kk"}, {1064, ""}, {998, ""}, {17, ""}, {-1, ""}, {1042, "ko"}, {2052, "zh_CN"}};
    for (const Case& c : cases)
        EXPECT_EQ(LanguageLocale(c.id), c.name) << c.id;
}

TEST(WordSummary, PropertySetCases)
{
    // A set with one section holding a title, a bad text and a time.
    std::vector<BYTE> s(48, 0);
    wordtest::Put16(s, 0, 0xFFFE);
    wordtest::Put32(s, 0x18, 1);
    // 48 is the 28-byte header plus one 20-byte section entry, so the section appended later
    // starts right there.
    wordtest::Put32(s, 0x1C + 16, 48);
    std::vector<BYTE> sec(8 + 3 * 8, 0);
    // The offset is taken before the bytes are appended, so it points at the value's type. With 32
    // bytes of head and table, the three values land at 32, 48 and 60.
    auto value = [&](unsigned id, const std::vector<BYTE>& v, int slot) {
        wordtest::Put32(sec, 8 + 8 * slot, id);
        wordtest::Put32(sec, 12 + 8 * slot, (unsigned)sec.size());
        sec.insert(sec.end(), v.begin(), v.end());
    };
    std::vector<BYTE> title = {30, 0, 0, 0, 8, 0, 0, 0, ' ', 'T', 'i', 't', 'l', 'e', ' ', 0};
    // The length of 3 leaves the closing zero outside the text, so the author must stay empty.
    std::vector<BYTE> unterminated = {30, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // One day after the start of 1970, hence 86400; file times involve no time zone.
    ULONGLONG ticks = 116444736000000000ull + 86400ull * 10000000ull;
    std::vector<BYTE> time(12, 0);
    wordtest::Put32(time, 0, 64);
    wordtest::Put32(time, 4, (unsigned)ticks);
    wordtest::Put32(time, 8, (unsigned)(ticks >> 32));
    value(2, title, 0);
    value(4, unterminated, 1);
    value(13, time, 2);
    // The size can be written only now that all values are in: 72 bytes.
    wordtest::Put32(sec, 0, (unsigned)sec.size());
    wordtest::Put32(sec, 4, 3);
    s.insert(s.end(), sec.begin(), sec.end());
    WordSummary w;
    ASSERT_TRUE(ParseSummaryStream(s, false, w));
    EXPECT_EQ(w.title, "Title");
    EXPECT_EQ(w.author, "");
    EXPECT_EQ(w.lastSaved, 86400);
    // Three sections, a bad byte order, a first section elsewhere: none.
    for (auto damage : {std::make_pair(0x18, 3u), std::make_pair(0, 0xFEFFu), std::make_pair(0x1C + 16, 52u)}) {
        // A fresh copy for each damage, so each refusal has a single cause. Three section entries
        // would still fit in the 120 bytes, so there it is the count itself that is refused.
        std::vector<BYTE> bad = s;
        wordtest::Put32(bad, (size_t)damage.first, damage.second);
        if (damage.first == 0)
            wordtest::Put16(bad, 2, 0);
        WordSummary none;
        EXPECT_FALSE(ParseSummaryStream(bad, false, none)) << damage.first;
        EXPECT_EQ(none.title, "");
    }
}

TEST(WordSummary, MadeDocumentSummaryAndTabWidth)
{
    if (!HaveTools("soffice"))
        GTEST_SKIP() << "soffice missing";
    std::string corpus = std::string(CORVESSA_BINARY_DIR) + "/word-fixtures";
    // An assertion, because the checks below mean nothing without the fixture files.
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/doctext/make-word-fixtures.py' '" +
                      corpus + "' >/dev/null 2>&1"),
              0);
    std::string info = Output(std::string(CORVESSA_BINARY_DIR) + "/tools/docprobe/docprobe wordinfo '" + corpus +
                              "/plain.doc'");
    // Each line is searched for with its line end, so a longer value does not match; the order of
    // the lines does not matter. The tab width expected is 709 times 50.
    for (const char* line : {"version 8 Word 97-2003\n", "title Plain title\n", "subject Plain subject\n",
                             "author Plain Author\n", "created 2021-03-04\n", "lastsaved 2022-08-09\n",
                             "footnotes 0\n", "language 1033 en_US\n",
                             // LibreOffice's default tab stop of 1.25 cm: 709 twips.
                             "tabwidth 35450\n"})
        EXPECT_NE(info.find(line), std::string::npos) << line << info;
}
