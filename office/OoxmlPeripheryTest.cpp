// The small pieces beside the package reader: W3C date-times, the UTF-16
// text file, the spreadsheet value types and the folder zip writer, whose
// output unzip and Python's zipfile read back.
#include "office/OfficeTestSupport.h"
#include "office/OoxmlPackage.h"
#include "office/Utf16TextFile.h"
#include "office/W3cDateTime.h"
#include "office/ZipFolderWriter.h"
#include "platform/win32/TestDrives.h"

#include <gtest/gtest.h>

using namespace officetest;

namespace {

TEST(OoxmlPeriphery, W3cDateTimeTable)
{
    struct Case {
        const char* text;
        bool ok;
        int year, month, day, hour, minute, second, fraction, utc, zoneHours, zoneMinutes;
    };
    const Case cases[] = {
        {"2006", true, 2006, 1, 1, 0, 0, 0, 0, 1, 0, 0},
        {"2006-03", true, 2006, 3, 1, 0, 0, 0, 0, 1, 0, 0},
        {"2006-03-14T09:30:15.250Z", true, 2006, 3, 14, 9, 30, 15, 250, 1, 0, 0},
        {"2006-03-14T09:30:15+09:00", true, 2006, 3, 14, 9, 30, 15, 0, 0, 9, 0},
        {"2006-03-14T09:30-05:30", true, 2006, 3, 14, 9, 30, 0, 0, 0, -5, -30},
        {"2006-03-14T09+01", true, 2006, 3, 14, 9, 0, 0, 0, 0, 1, 0},
        // Out of range: read, not stored.
        {"2006-13-32T24:60:60.1000", true, 2006, 1, 1, 0, 0, 0, 0, 1, 0, 0},
        {"2006-02-30T23:59:59", true, 2006, 2, 30, 23, 59, 59, 0, 1, 0, 0},
        // A zone ends the text.
        {"2006-03-14T09Z:30", true, 2006, 3, 14, 9, 0, 0, 0, 1, 0, 0},
        {"2006-3-14", true, 2006, 1, 1, 0, 0, 0, 0, 1, 0, 0},
        {"06-03-14", false, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0},
        {"", false, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CW3cDateTime t;
        EXPECT_EQ(t.Parse(c.text), c.ok);
        EXPECT_EQ(std::vector<int>({t.m_year, t.m_month, t.m_day, t.m_hour, t.m_minute, t.m_second, t.m_fraction,
                                    t.m_utc, t.m_zoneHours, t.m_zoneMinutes}),
                  std::vector<int>({c.year, c.month, c.day, c.hour, c.minute, c.second, c.fraction, c.utc,
                                    c.zoneHours, c.zoneMinutes}));
    }
    EXPECT_FALSE(CW3cDateTime().Parse(nullptr));
}

TEST(OoxmlPeriphery, ValueTypeIndexes)
{
    struct Case {
        const char* text;
        int cell, formula;
    };
    for (const Case& c : {Case{"b", 0, 2}, Case{"e", 1, 2}, Case{"inlineStr", 2, 2}, Case{"n", 3, 2}, Case{"s", 4, 2},
                          Case{"str", 5, 2}, Case{"array", 3, 0}, Case{"dataTable", 3, 1}, Case{"normal", 3, 2},
                          Case{"shared", 3, 3}, Case{"S", 3, 2}, Case{"", 3, 2}, Case{nullptr, 3, 2}}) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(CellTypeIndex(c.text), c.cell);
        EXPECT_EQ(FormulaTypeIndex(c.text), c.formula);
    }
}

TEST(OoxmlPeriphery, Utf16TextFileBytes)
{
    TempDir dir;
    ScopedDriveTable drives(dir.File("drives.txt"), "drive W type=3 folder=\"" + dir.Path() + "\"");
    struct Case {
        const char16_t* text;
        std::string bytes;
    };
    const Case cases[] = {
        {u"", std::string("\xFF\xFE", 2)},
        {u"Ab", std::string("\xFF\xFE" "A\0b\0", 6)},
        {u"\u4fee\u5fa9\r\n", std::string("\xFF\xFE\xEE\x4F\xA9\x5F\r\0\n\0", 10)},
    };
    for (const Case& c : cases) {
        CUtf16TextFile file;
        ASSERT_TRUE(file.Open("W:\\text.txt", "wb"));
        EXPECT_TRUE(file.PutText(c.text));
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(ReadHostFile(dir.File("text.txt")), c.bytes);
    }
    CUtf16TextFile file;
    EXPECT_FALSE(file.Open("W:\\missing\\text.txt", "wb"));
    EXPECT_FALSE(file.PutChar(u'x'));
}

TEST(OoxmlPeriphery, FolderZipPassesUnzipTest)
{
    TempDir dir;
    ScopedDriveTable drives(dir.File("drives.txt"), "drive W type=3 folder=\"" + dir.Path() + "\"");
    ASSERT_EQ(RunTool("mkdir -p '" + dir.File("tree/word/media") + "' && printf '<w:document/>' > '" +
                      dir.File("tree/word/document.xml") + "' && head -c 70000 /dev/urandom > '" +
                      dir.File("tree/word/media/image1.bin") + "' && printf types > '" +
                      dir.File("tree/[Content_Types].xml") + "' && : > '" + dir.File("tree/empty.txt") + "'"),
              0);
    CZipFolderWriter writer;
    ASSERT_TRUE(writer.WriteFolder("W:\\tree", "W:\\out.zip"));
    EXPECT_EQ(writer.GetEntryCount(), 3);
    EXPECT_EQ(RunTool("unzip -tq '" + dir.File("out.zip") + "' >/dev/null"), 0);
    EXPECT_EQ(Output("unzip -Z1 '" + dir.File("out.zip") + "' | sort"),
              "[Content_Types].xml\nword/document.xml\nword/media/image1.bin\n");
    EXPECT_EQ(Output("unzip -p '" + dir.File("out.zip") + "' word/media/image1.bin | cmp - '" +
                     dir.File("tree/word/media/image1.bin") + "' && echo same"),
              "same\n");
    // The package reader takes it back, every record agreeing.
    COoxmlPackage package;
    ASSERT_TRUE(package.OpenFile("W:\\out.zip"));
    ASSERT_EQ(package.GetEntryCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(package.GetEntry(i)->m_consistent) << package.GetEntry(i)->m_name;
    EXPECT_FALSE(CZipFolderWriter().WriteFolder("W:\\tree", "W:\\missing\\out.zip"));
}

} // namespace
