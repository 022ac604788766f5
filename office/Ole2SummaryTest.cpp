// The summary stream: fields of made and real documents against olefile's
// get_metadata(), thumbnails measured by their clipboard format, and the
// failures of malformed property sets.
#include "office/DocSummary.h"
#include "office/Ole2Reader.h"
#include "office/Ole2Summary.h"
#include "office/OfficeTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace officetest;

namespace {

// A cleared time has year 0 and becomes an empty string, so a missing date compares as empty text
// and not as a row of zeros.
std::string TimeText(const SYSTEMTIME& t)
{
    if (!t.wYear)
        return "";
    char b[40];
    snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return b;
}

// olefile prints datetimes with microseconds when it has them.
std::string Seconds(const std::string& text)
{
    // "2021-03-04 05:06:07" is 19 characters long. An empty string passes through unchanged.
    return text.substr(0, 19);
}

TEST(Ole2Summary, FieldsOfMadeAndRealDocumentsEqualOlefile)
{
    if (!HaveTools("soffice mkfs.fat mcopy") || !HaveOlefile())
        GTEST_SKIP() << "soffice, python3-olefile or mtools missing";
    // The parser converts file times to local time, so the zone is fixed to UTC to make the
    // results comparable with the expected ones on any machine.
    setenv("TZ", "UTC", 1);
    tzset();
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    std::vector<std::string> paths = {fixtures + "/letter.doc", fixtures + "/sheet.xls", fixtures + "/slides.ppt"};
    // The real samples are optional: one that is not available is left out and the test runs on
    // the made documents.
    for (const char* name : {"exiftool_FlashPix.ppt", "hachoir_radpoor.doc"})
        if (std::string real = RealSample(name); !real.empty())
            paths.push_back(real);
    TempDir dir;
    FilesOnImage image(dir, paths);
    ASSERT_TRUE(image.Ok());
    int withTitle = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        if (!FileExists(path))
            continue;
        OleReading ole = ReadWithOlefile(dir, path);
        ASSERT_TRUE(ole.ok);
        // Files are opened on the image by their bare name, so the directory part is cut off.
        auto file = image.Open(path.substr(path.rfind('/') + 1));
        ASSERT_TRUE(file);
        CDocSummary summary;
        int width = -5, height = -5, has = 0;
        int kind = COle2Reader::GetThumbnailSize(&summary, file->GetReader(), &width, &height, &has);
        // Zero would mean that the header was refused or the stream not found, and the field
        // comparisons below would say little.
        EXPECT_GE(kind, 1);
        EXPECT_EQ(std::string(summary.m_title.GetString()), ole.meta["title"]);
        EXPECT_EQ(std::string(summary.m_author.GetString()), ole.meta["author"]);
        EXPECT_EQ(std::string(summary.m_application.GetString()), ole.meta["creating_application"]);
        EXPECT_EQ(TimeText(summary.m_created), Seconds(ole.meta["create_time"]));
        EXPECT_EQ(TimeText(summary.m_lastSaved), Seconds(ole.meta["last_saved_time"]));
        withTitle += !ole.meta["title"].empty();
    }
    // Keeps the test from passing on empty titles alone, where both sides would agree without
    // anything having been decoded.
    EXPECT_GE(withTitle, 3);
    // A bare BIFF4 stream is no compound file.
    if (std::string biff4 = RealSample("biff4_no_format_no_window2.xls"); !biff4.empty()) {
        TempDir d2;
        FilesOnImage biff(d2, {biff4}, 20000);
        ASSERT_TRUE(biff.Ok());
        auto file = biff.Open("biff4_no_format_no_window2.xls");
        ASSERT_TRUE(file);
        CDocSummary summary;
        int w = 7, h = 7;
        // The header check refuses the file before any output is written, which is why the width
        // keeps its 7.
        EXPECT_EQ(COle2Reader::GetThumbnailSize(&summary, file->GetReader(), &w, &h, nullptr), 0);
        EXPECT_EQ(w, 7);
    }
}

// A property set of one section written here: pairs of id and value.
struct Property {
    DWORD id;
    std::string value;  // type and bytes
};

// Copies the bytes as they lie in memory, so the result is little-endian only on a little-endian
// host.
std::string Le32(DWORD v)
{
    return std::string((const char*)&v, 4);
}

// The default count is the real length of s. Another value makes the property claim more or fewer
// bytes than it has, as the case with "abc" and 500 does.
std::string Text(const std::string& s, DWORD count = ~0u)
{
    return Le32(30) + Le32(count == ~0u ? (DWORD)s.size() : count) + s;
}

// The low half of the time goes first, the order in which ToLocalSystemTime reads it.
std::string Time(ULONGLONG filetime)
{
    return Le32(64) + Le32((DWORD)filetime) + Le32((DWORD)(filetime >> 32));
}

// The stated size of 16 + bits covers tag, format, the four header words and the filler, so the
// parser should see exactly bits bytes of metafile.
std::string Metafile(int mode, int w, int h, int bits)
{
    std::string v = Le32(71) + Le32(16 + bits) + Le32(0xFFFFFFFF) + Le32(OLE2_CF_METAFILEPICT);
    WORD header[4] = {(WORD)mode, (WORD)w, (WORD)h, 0};
    v += std::string((const char*)header, 8) + std::string(bits, '\x01');
    return v;
}

// The header adds up to 40 bytes: three fields of four and 28 zeros. With 8 bytes of tag and
// format and 16 of pixels the stated size is 64.
std::string Dib(int w, int h)
{
    std::string info = Le32(40) + Le32(w) + Le32(h) + std::string(28, '\0');
    return Le32(71) + Le32(8 + 40 + 16) + Le32(0xFFFFFFFF) + Le32(OLE2_CF_DIB) + info + std::string(16, '\0');
}

// Builds the 48-byte front, the size and count, the id table and the values in the order given.
// The two extras falsify only the stated section size and count, not the bytes that follow.
std::string PropertySet(const std::vector<Property>& properties, DWORD sectionSizeExtra = 0, DWORD countExtra = 0)
{
    std::string values;
    std::string table;
    // Offsets count from the section start, past 8 bytes of size and count and 8 per pair. A
    // single property therefore has its value at 16, byte 64 of the stream.
    DWORD offset = 8 + 8 * (DWORD)properties.size();
    for (const Property& p : properties) {
        table += Le32(p.id) + Le32(offset + (DWORD)values.size());
        values += p.value;
    }
    std::string section = table + values;
    std::string out(48, '\0');
    out += Le32((DWORD)section.size() + 8 + sectionSizeExtra) + Le32((DWORD)properties.size() + countExtra) + section;
    return out;
}

TEST(Ole2Summary, PropertySetCases)
{
    setenv("TZ", "UTC", 1);
    tzset();
    // 2021-03-04 05:06:07 UTC as a FILETIME.
    const ULONGLONG when = (1614834367ULL + 11644473600ULL) * 10000000ULL;
    // These sit on either side of the text limit: 1,023 bytes are accepted, 1,024 refused. The
    // strings must outlive cases, which keeps a pointer into t1023.
    std::string t1023(1023, 'a'), t1024(1024, 'a');
    // Holds a stream and what parsing it should give; -1 for width or height means the parser must
    // leave it alone. For the title "T" the stream has 73 bytes and states a section of 25, so 100
    // more exceed it. Among the skipped ids, 19 has only four bytes at the very end, which passes
    // because the id is dismissed before its value is measured.
    struct Case {
        const char* name;
        std::string stream;
        BOOL result;
        const char* title;
        int width, height, has;
    } cases[] = {
        {"fields", PropertySet({{2, Text("Title")}, {4, Text("Me")}, {18, Text("App")}, {12, Time(when)}, {13, Time(when)}}),
         TRUE, "Title", -1, -1, 0},
        {"title of 1,023 bytes", PropertySet({{2, Text(t1023)}}), TRUE, t1023.c_str(), -1, -1, 0},
        {"title of 1,024 bytes", PropertySet({{2, Text(t1024)}}), FALSE, "", -1, -1, 0},
        {"zero inside the text", PropertySet({{2, Text(std::string("ab\0cd", 5))}}), TRUE, "ab", -1, -1, 0},
        {"other ids skipped", PropertySet({{7, Le32(3) + Le32(5)}, {2, Text("T")}, {19, Le32(99)}}), TRUE, "T", -1, -1, 0},
        {"title of the wrong type", PropertySet({{2, Time(when)}}), FALSE, "", -1, -1, 0},
        {"time of the wrong type", PropertySet({{12, Text("x")}}), FALSE, "", -1, -1, 0},
        {"text count past the stream", PropertySet({{2, Text("abc", 500)}}), FALSE, "", -1, -1, 0},
        {"section larger than the stream", PropertySet({{2, Text("T")}}, 100), FALSE, "", -1, -1, 0},
        {"count past the table", PropertySet({{2, Text("T")}}, 0, 1000), FALSE, "", -1, -1, 0},
        {"metafile measured", PropertySet({{17, Metafile(8, 2540, 1270, 1023)}}), TRUE, "", 2540, 1270, 1},
        {"DIB measured", PropertySet({{17, Dib(96, -48)}}), TRUE, "", 96, 48, 1},
        {"thumbnail of another type", PropertySet({{17, Text("x")}}), FALSE, "", -1, -1, 0},
        {"thumbnail of an unknown format", PropertySet({{17, Le32(71) + Le32(12) + Le32(0xFFFFFFFE) + Le32(2)}}), TRUE,
         "", -1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDocSummary summary;
        // A year set beforehand shows whether the parser really clears the time, even in the cases
        // it rejects.
        summary.m_created.wYear = 1999;
        int w = -1, h = -1, mode = -1, has = 0;
        BOOL r = COle2Reader::ParseSummaryInformation(&summary, (const BYTE*)c.stream.data(), (int)c.stream.size(),
                                                      nullptr, &w, &h, &mode, 0, &has);
        EXPECT_EQ(r, c.result);
        // Both times are cleared before any property is read.
        if (std::string(c.name) != "fields") {
            EXPECT_EQ(summary.m_created.wYear, 0);
        }
        // After a rejection the title and sizes are not compared; the thumbnail flag below is
        // checked in either case.
        if (c.result) {
            EXPECT_EQ(std::string(summary.m_title.GetString()), c.title);
            EXPECT_EQ(w, c.width);
            // The extents come back as stored, 2540 by 1270 for the metafile; the conversion to
            // pixels belongs to GetThumbnailSize.
            EXPECT_EQ(h, c.height);
        }
        EXPECT_EQ(has, c.has);
    }
    CDocSummary summary;
    std::string fields = cases[0].stream;
    // Every optional output may be null when the caller wants only the fields.
    ASSERT_TRUE(COle2Reader::ParseSummaryInformation(&summary, (const BYTE*)fields.data(), (int)fields.size(), nullptr,
                                                     nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(TimeText(summary.m_created), "2021-03-04 05:06:07");
    EXPECT_EQ(std::string(summary.m_application.GetString()), "App");
    // A missing summary and a length of zero are both refused, even though the data pointer is
    // valid.
    EXPECT_FALSE(COle2Reader::ParseSummaryInformation(nullptr, (const BYTE*)fields.data(), (int)fields.size(), nullptr,
                                                      nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_FALSE(COle2Reader::ParseSummaryInformation(&summary, (const BYTE*)fields.data(), 0, nullptr, nullptr,
                                                      nullptr, nullptr, 0, nullptr));
}
}
