// Content checks over every stream olefile extracts from made and real
// documents, the damaged and edge cases of each check, the record tables'
// rows and the code-page conversions.
#include "office/Ole2Reader.h"
#include "office/Ole2RecordTables.h"
#include "office/OfficeTestSupport.h"

using namespace officetest;

namespace {

int KindOfStream(const std::string& name)
{
    static const std::map<std::string, int> kinds = {
        {"\005SummaryInformation", OLE2_STREAM_SUMMARY}, {"\005DocumentSummaryInformation", OLE2_STREAM_DOC_SUMMARY},
        {"Workbook", OLE2_STREAM_WORKBOOK},              {"Book", OLE2_STREAM_WORKBOOK},
        {"PowerPoint Document", OLE2_STREAM_POWERPOINT}, {"WordDocument", OLE2_STREAM_WORD},
        {"Current User", OLE2_STREAM_CURRENT_USER},      {"Pictures", OLE2_STREAM_PICTURES}};
    auto it = kinds.find(name);
    return it == kinds.end() ? OLE2_STREAM_ANY : it->second;
}

BOOL Check(const std::string& bytes, int kind, int extra = 0)
{
    return COle2Reader::CheckStreamContent((const BYTE*)bytes.data(), (int)bytes.size(), kind, extra);
}

void Put16(std::string& s, size_t at, WORD v)
{
    s[at] = (char)(v & 0xFF);
    s[at + 1] = (char)(v >> 8);
}

void Put32(std::string& s, size_t at, DWORD v)
{
    Put16(s, at, (WORD)v);
    Put16(s, at + 2, (WORD)(v >> 16));
}

std::string Record(WORD verInst, WORD type, const std::string& body)
{
    std::string r(8, '\0');
    Put16(r, 0, verInst);
    Put16(r, 2, type);
    Put32(r, 4, (DWORD)body.size());
    return r + body;
}

std::string Biff(WORD type, size_t length)
{
    std::string r(4, '\0');
    Put16(r, 0, type);
    Put16(r, 2, (WORD)length);
    return r + std::string(length, 'x');
}

TEST(Ole2Content, EveryStreamOfMadeAndRealDocumentsPasses)
{
    if (!HaveTools("soffice") || !HaveOlefile())
        GTEST_SKIP() << "soffice or python3-olefile missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    std::vector<std::string> files;
    for (const char* name : {"letter.doc", "note.doc", "large.doc", "sheet.xls", "biff8.xls", "biff5.xls", "slides.ppt"})
        files.push_back(fixtures + "/" + name);
    for (const char* name : {"exiftool_FlashPix.ppt", "hachoir_radpoor.doc"})
        if (!RealSample(name).empty())
            files.push_back(RealSample(name));
    TempDir dir;
    std::map<int, int> seen;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        OleReading ole = ReadWithOlefile(dir, path);
        ASSERT_TRUE(ole.ok);
        for (const OleStream& s : ole.streams) {
            SCOPED_TRACE(s.path);
            int kind = KindOfStream(s.path);
            ++seen[kind];
            EXPECT_TRUE(Check(s.bytes, kind));
            if (kind == OLE2_STREAM_WORD) {
                EXPECT_TRUE(Check(s.bytes, kind, 1));
            }
        }
    }
    for (int kind = 1; kind <= 8; ++kind)
        EXPECT_GT(seen[kind], 0) << "no stream of kind " << kind;
    EXPECT_FALSE(Check("abc", 0));
    EXPECT_FALSE(Check("abc", 9));
    EXPECT_FALSE(COle2Reader::CheckStreamContent(nullptr, 10, OLE2_STREAM_WORKBOOK, 0));
}

TEST(Ole2Content, WorkbookAndPowerPointWalks)
{
    // A workbook is trusted once more than 4,000 bytes walked.
    std::string early = Biff(0x0809, 16) + Biff(0x0200, 8300 - 4);
    std::string late;
    while (late.size() <= 4000)
        late += Biff(0x0204, 100);
    std::string lateBad = late + Biff(0x0200, 9000 - 4);
    std::string officeArt = Biff(0x0809, 16) + Record(0x200F, 0xF002, std::string(40, 'a')) + Biff(0x000A, 0);
    std::string notOfficeArt = Biff(0x0809, 16) + Record(0x200F, 0xF11B, std::string(40, 'a'));
    std::string padded = std::string(4, '\0') + Biff(0x0809, 16);
    struct Case {
        const char* name;
        std::string bytes;
        int kind;
        BOOL result;
    } cases[] = {
        {"record of 8,224 bytes", Biff(0x00FC, 8224), OLE2_STREAM_WORKBOOK, TRUE},
        {"record of 8,225 bytes", Biff(0x00FC, 8225), OLE2_STREAM_WORKBOOK, FALSE},
        {"damaged in its first 4,000 bytes", early, OLE2_STREAM_WORKBOOK, FALSE},
        {"damaged after 4,000 bytes", lateBad, OLE2_STREAM_WORKBOOK, TRUE},
        {"an OfficeArt record", officeArt, OLE2_STREAM_WORKBOOK, TRUE},
        {"a type in no OfficeArt range", notOfficeArt, OLE2_STREAM_WORKBOOK, FALSE},
        {"zero padding", padded, OLE2_STREAM_WORKBOOK, TRUE},
        {"empty workbook", "", OLE2_STREAM_WORKBOOK, FALSE},
        // PowerPoint: containers are entered, atoms and known types skipped.
        {"slide container", Record(0x000F, 1006, Record(0, 1007, std::string(24, 'a'))), OLE2_STREAM_POWERPOINT,
         TRUE},
        {"atom 10001", Record(0, 10001, "abcd") + Record(0, 1000, ""), OLE2_STREAM_POWERPOINT, TRUE},
        {"OfficeArt in a deck", Record(0x000F, 0xF000, Record(0, 0xF006, "12345678")), OLE2_STREAM_POWERPOINT, TRUE},
        {"unknown type 500", Record(0, 1000, "") + Record(0, 500, "ab"), OLE2_STREAM_POWERPOINT, FALSE},
        {"unknown type 9000", Record(0, 9000, "ab"), OLE2_STREAM_POWERPOINT, FALSE},
        {"zero padding at the end", Record(0, 1000, "") + std::string(8, '\0'), OLE2_STREAM_POWERPOINT, TRUE},
        // Pictures: PNG, WMF, EMF and JPEG records, ending exactly.
        {"pictures", Record(0x6E00, 0xF01E, "png") + Record(0x46A0, 0xF01D, "jpeg"), OLE2_STREAM_PICTURES, TRUE},
        {"picture past the end", Record(0x2160, 0xF01B, "wmf").substr(0, 10), OLE2_STREAM_PICTURES, FALSE},
        {"other picture record", Record(0x3D41, 0xF01A, "emf"), OLE2_STREAM_PICTURES, FALSE},
        {"any stream", "whatever", OLE2_STREAM_ANY, TRUE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.bytes, c.kind), c.result) << c.name;
}

std::string CurrentUser(const std::string& ansi, const std::string& wide, DWORD token = 0xE391C05F,
                        DWORD release = 8, WORD version = 0x03F4, BYTE major = 3)
{
    std::string body(20, '\0');
    Put32(body, 0, 20);
    Put32(body, 4, token);
    Put16(body, 12, (WORD)ansi.size());
    Put16(body, 14, version);
    body[16] = (char)major;
    body[17] = 0;
    body += ansi;
    std::string r(4, '\0');
    Put32(r, 0, release);
    body += r + wide;
    return Record(0, 4086, body);
}

TEST(Ole2Content, CurrentUserAtom)
{
    std::string good = CurrentUser("Ken", Utf16("Ken"));
    std::string longName = CurrentUser(std::string(256, 'a'), Utf16(std::string(256, 'a')));
    std::string wrongType = good;
    Put16(wrongType, 2, 4087);
    std::string cut = good.substr(0, good.size() - 1);
    struct Case {
        const char* name;
        std::string bytes;
        BOOL result;
    } cases[] = {
        {"sound atom", good, TRUE},
        {"wide name stops at its zero", CurrentUser("Ken", Utf16("Ken") + std::string(2, '\0') + "zz"), TRUE},
        {"encrypted document token", CurrentUser("Ken", Utf16("Ken"), 0xF3D1C4DF), FALSE},
        {"release 7", CurrentUser("Ken", Utf16("Ken"), 0xE391C05F, 7), FALSE},
        {"release 10", CurrentUser("Ken", Utf16("Ken"), 0xE391C05F, 10), TRUE},
        {"document version 999", CurrentUser("Ken", Utf16("Ken"), 0xE391C05F, 8, 999), FALSE},
        {"major version 2", CurrentUser("Ken", Utf16("Ken"), 0xE391C05F, 8, 0x03F4, 2), FALSE},
        {"names differ", CurrentUser("Ken", Utf16("Kim")), FALSE},
        {"name of 256 bytes", longName, FALSE},
        {"wide name cut", cut, FALSE},
        {"no wide name", CurrentUser("Ken", ""), TRUE},
        {"wrong wide name", CurrentUser("Ken", Utf16("Kem")), FALSE},
        {"not the current-user type", wrongType, FALSE},
        {"25 bytes", good.substr(0, 25), FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.bytes, OLE2_STREAM_CURRENT_USER), c.result) << c.name;
}

TEST(Ole2Content, WordFileInformationBlock)
{
    std::string fib(898, '\0');
    Put16(fib, 0, 0xA5EC);
    Put16(fib, 2, 0xC1);
    Put16(fib, 6, 0x411);
    Put32(fib, 24, 0x800);
    Put32(fib, 28, 0x900);
    Put32(fib, 76, 0x100);
    auto with = [&](size_t at, DWORD v, int bytes) {
        std::string s = fib;
        if (bytes == 1)
            s[at] = (char)v;
        else if (bytes == 2)
            Put16(s, at, (WORD)v);
        else
            Put32(s, at, v);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int extra;
        BOOL result;
    } cases[] = {
        {"plausible", fib, 1, TRUE},
        {"language 0x402", with(6, 0x402, 2), 0, FALSE},
        {"language 0x403", with(6, 0x403, 2), 0, TRUE},
        {"language 999", with(6, 999, 2), 0, TRUE},
        {"language 1000", with(6, 1000, 2), 0, FALSE},
        {"language 0", with(6, 0, 2), 0, FALSE},
        {"language 0xC0C", with(6, 0xC0C, 2), 0, TRUE},
        {"magic 0xA59A", with(0, 0xA59A, 2), 0, FALSE},
        {"magic 0x8099", with(0, 0x8099, 2), 0, TRUE},
        {"version 0x112", with(2, 0x112, 2), 0, TRUE},
        {"version 0x113", with(2, 0x113, 2), 0, FALSE},
        {"version 0x65", with(2, 0x65, 2), 0, TRUE},
        {"text past its end", with(76, 0x101, 4), 0, FALSE},
        {"complex file, text past its end", with(10, 0x0004, 2).replace(76, 4, std::string("\x01\x01\0\0", 4)), 0,
         TRUE},
        {"encrypted without a key", with(10, 0x0100, 2), 0, FALSE},
        {"environment 2 with the extra test", with(18, 2, 1), 1, FALSE},
        {"environment 2 without it", with(18, 2, 1), 0, TRUE},
        {"897 bytes", fib.substr(0, 897), 0, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.bytes, OLE2_STREAM_WORD, c.extra), c.result) << c.name;
    BYTE copy[898];
    EXPECT_TRUE(COle2Reader::CopyFib((const BYTE*)fib.data(), 898, copy));
    EXPECT_EQ(memcmp(copy, fib.data(), 898), 0);
    EXPECT_FALSE(COle2Reader::CopyFib((const BYTE*)fib.data(), 897, copy));
}

TEST(Ole2Content, RecordTablesHoldTheirRows)
{
    int biff = 0, also = 0, ppt = 0, ranges = 0, none = 0;
    const OLE2_RECORD_ROW* b = GetOle2RecordTable(1, &biff);
    EXPECT_EQ(GetOle2RecordTable(2, &also), b);
    const OLE2_RECORD_ROW* p = GetOle2RecordTable(3, &ppt);
    EXPECT_EQ(GetOle2RecordTable(6, &none), nullptr);
    EXPECT_EQ(biff, 247);
    EXPECT_EQ(also, 247);
    EXPECT_EQ(ppt, 170);
    EXPECT_EQ(none, 0);
    for (int i = 0; i < biff; ++i)
        EXPECT_LE(b[i].type, 0x2000) << i;
    for (int i = 0; i < ppt; ++i) {
        bool inner = p[i].type >= 1000 && p[i].type <= 7000;
        EXPECT_TRUE(inner || (p[i].type >= 10000 && p[i].type <= 10004)) << p[i].type;
        EXPECT_EQ(p[i].column1 == 1, p[i].column1 == 1 && p[i].type >= 1000 && p[i].type <= 5003) << p[i].type;
        EXPECT_TRUE(p[i].column1 == 1 || p[i].column1 == 2);
    }
    struct Lookup {
        WORD type;
        int table;
        WORD row;
    } lookups[] = {
        {0x0022, 1, 0},   {0x0809, 1, 8},     {0x0042, 1, 17},  {0x0042, 2, 17},  {0x1C00, 1, 246},
        {0x00DC, 1, 86}, {0x2001, 1, 0xFFFF}, {1034, 3, 0},     {1035, 3, 1},     {4086, 3, 92},
        {4014, 3, 169},   {10004, 3, 137},    {999, 3, 0xFFFF}, {0x0809, 0, 0xFFFF}, {0x0809, 6, 0xFFFF},
    };
    for (const Lookup& l : lookups)
        EXPECT_EQ(COle2Reader::FindRecordType(l.type, l.table), l.row) << l.type << " in " << l.table;
    EXPECT_STREQ(p[92].name, "CurrentUserAtom");
    EXPECT_EQ(p[92].column1, 2);
    EXPECT_STREQ(p[0].name, "ExObjListAtom");
    EXPECT_STREQ(p[1].name, "PPDrawingGroup");

    GetOfficeArtRanges(&ranges);
    EXPECT_EQ(ranges, 34);
    struct Range {
        WORD type;
        WORD row;
    } types[] = {{0xEFFF, 0xFFFF}, {0xF000, 0},  {0xF017, 23}, {0xF018, 24},     {0xF117, 24},     {0xF118, 25},
                 {0xF11A, 27},     {0xF11B, 0xFFFF}, {0xF11C, 0xFFFF}, {0xF11D, 28}, {0xF122, 33}, {0xF123, 0xFFFF}};
    for (const Range& r : types) {
        std::string header = Record(0x000F, r.type, "");
        EXPECT_EQ(COle2Reader::FindRecordRange((const BYTE*)header.data()), r.row) << std::hex << r.type;
    }
}

TEST(Ole2Content, ToWideAndToNarrowInTheAnsiCodePage)
{
    const char sjis[] = "\x93\xfa\x96\x7b\x8c\xea.doc";  // three kanji and ".doc"
    WCHAR wide[16];
    EXPECT_EQ(COle2Reader::ToWide(sjis, (int)strlen(sjis), wide, 16), 7);
    EXPECT_EQ(std::u16string(wide), u"\u65e5\u672c\u8a9e.doc");
    EXPECT_EQ(COle2Reader::ToWide(sjis, (int)strlen(sjis), wide, 3), 2);
    EXPECT_EQ(std::u16string(wide), u"\u65e5\u672c");
    char narrow[16];
    EXPECT_EQ(COle2Reader::ToNarrow(u"\u65e5\u672c\u8a9e.doc", 7, narrow, 16), 7);
    EXPECT_STREQ(narrow, sjis);
    // A double-byte character is never cut in half.
    EXPECT_EQ(COle2Reader::ToNarrow(u"\u65e5\u672c\u8a9e", 3, narrow, 4), 1);
    EXPECT_STREQ(narrow, "\x93\xfa");
    EXPECT_EQ(COle2Reader::ToNarrow(u"abc", 0, narrow, 4), 0);
    EXPECT_STREQ(narrow, "");
    EXPECT_EQ(COle2Reader::ToWide("abc", 3, wide, 0), 0);
}
}

namespace {

// A property set of one section at 48 holding count (id, offset) pairs, each
// value a 4-byte integer.
std::string PropertySet(DWORD count, DWORD sectionSizeExtra = 0, DWORD badOffset = 0)
{
    std::string s(48, '\0');
    Put16(s, 0, 0xFFFE);
    Put32(s, 24, 1);
    Put32(s, 44, 48);
    std::string section(8 + 8 * count, '\0');
    for (DWORD i = 0; i < count; ++i) {
        Put32(section, 8 + 8 * i, 4);
        Put32(section, 12 + 8 * i, badOffset ? badOffset : (DWORD)(8 + 8 * count + 8 * i));
        section += std::string("\x03\0\0\0\x10\0\0\0", 8);
    }
    Put32(section, 0, (DWORD)section.size() + sectionSizeExtra);
    Put32(section, 4, count);
    return s + section;
}

TEST(Ole2Content, DocumentSummarySets)
{
    std::string shortTable = PropertySet(2);
    Put32(shortTable, 52, 40);
    struct Case {
        const char* name;
        std::string bytes;
        BOOL result;
    } cases[] = {
        {"byte counts and sizes", PropertySet(3), TRUE},
        {"section larger than the stream", PropertySet(3, 1), FALSE},
        {"a value outside the stream", PropertySet(3, 0, 4000), FALSE},
        {"more pairs than bytes", shortTable, FALSE},
        {"55 bytes", PropertySet(3).substr(0, 55), FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.bytes, OLE2_STREAM_DOC_SUMMARY), c.result) << c.name;
    // The summary's own check wants its own types: id 4 is the author's text there.
    EXPECT_FALSE(Check(PropertySet(3), OLE2_STREAM_SUMMARY));
}
}
