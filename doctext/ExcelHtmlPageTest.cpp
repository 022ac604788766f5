// The HTML page of a workbook: pages of xlwt and LibreOffice workbooks read
// by Python's html.parser give xlrd's cell values, with markup in cells and
// links made inert; records written here show headings, alignment, spans,
// the character set and the notes.
#include "doctext/ExcelHtmlPage.h"
#include "doctext/ExcelTestSupport.h"
#include "doctext/ExcelWorkbookModel.h"
#include "engine/StreamTestSupport.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

using namespace exceltest;

namespace {

std::string Script(const std::string& name)
{
    return "/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/doctext/" + name + "'";
}

// The model of a workbook stream.
void Read(CExcelWorkbookModel& model, const Bytes& stream)
{
    VectorStream s(stream);
    CString out;
    model.ReadWorkbookRecords(s, stream.size(), out);
}

// The workbook stream of a compound file, as olefile reads it.
Bytes WorkbookStream(const TempDir& dir, const std::string& path)
{
    std::string out = dir.File("stream.bin");
    RunTool("/usr/bin/python3 -c \"import olefile, sys; o = olefile.OleFileIO(sys.argv[1]); "
                        "open(sys.argv[2], 'wb').write(o.openstream('Workbook' if o.exists('Workbook') else "
                        "'Book').read())\" '" +
                        path + "' '" + out + "'");
    std::string bytes = ReadHostFile(out);
    return Bytes(bytes.begin(), bytes.end());
}

std::string PageOf(const TempDir& dir, const std::string& path)
{
    CExcelWorkbookModel model;
    Read(model, WorkbookStream(dir, path));
    CExcelHtmlPage page(model);
    return page.Write();
}

TEST(ExcelHtmlPage, PagesOfXlwtAndLibreOfficeWorkbooksHoldXlrdsValues)
{
    if (RunTool("/usr/bin/python3 -c 'import xlwt, xlrd, olefile' 2>/dev/null") != 0 ||
        !streamtest::HaveTools("soffice"))
        GTEST_SKIP() << "xlwt, xlrd, olefile or soffice missing";
    TempDir dir;
    // xlwt: markup, an ampersand, Japanese text, a merged range, two sheets.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && /usr/bin/python3 -c \"\n"
                                  "import xlwt\n"
                                  "b = xlwt.Workbook()\n"
                                  "s = b.add_sheet('Data')\n"
                                  "s.write(0, 0, '<script>alert(1)</script>')\n"
                                  "s.write(0, 1, 'a & b \\\"q\\\"')\n"
                                  "s.write(1, 0, u'\\u65e5\\u672c\\u8a9e')\n"
                                  "s.write(1, 1, 3.5)\n"
                                  "s.write(2, 0, 42)\n"
                                  "s.write_merge(3, 3, 0, 1, 'merged')\n"
                                  "t = b.add_sheet('Second')\n"
                                  "t.write(0, 0, 'x')\n"
                                  "b.save('xlwt.xls')\n\""),
              0);
    // LibreOffice from a CSV.
    ASSERT_TRUE(WriteHostFile(dir.File("lo.csv"), "name,value\nalpha,1.25\n<b>bold</b>,7\n"));
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && HOME='" + dir.File("home") +
                                  "' soffice --headless -env:UserInstallation=file://" + dir.File("profile") +
                                  " --convert-to 'xls:MS Excel 97' lo.csv >/dev/null 2>&1"),
              0);
    for (const char* name : {"xlwt.xls", "lo.xls"}) {
        SCOPED_TRACE(name);
        std::string page = PageOf(dir, dir.File(name));
        ASSERT_TRUE(WriteHostFile(dir.File("page.html"), page));
        int status = 0;
        std::string report = streamtest::Output(Script("check-html-page.py") + " '" + dir.File("page.html") + "' '" +
                                                    dir.File(name) + "' 2>&1",
                                                &status);
        EXPECT_EQ(status, 0) << report << page;
        EXPECT_EQ(report.rfind("cells ", 0), 0u) << report;
        EXPECT_EQ(page.find("<script>"), std::string::npos);
    }
    std::string page = PageOf(dir, dir.File("xlwt.xls"));
    EXPECT_NE(page.find("charset=utf-8"), std::string::npos) << "the Japanese text is UTF-16";
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("<H1><CENTER>Data</CENTER></H1><br>"), std::string::npos);
    EXPECT_NE(page.find("COLSPAN=\"2\""), std::string::npos);
    EXPECT_NE(page.find("with Excel 97"), std::string::npos);
}

// An XF of the general format without a pattern (colour 64, the window's).
Bytes PlainXf()
{
    Bytes xf = Xf(0);
    xf[4 + 18] = 64;
    return xf;
}

// A BIFF8 sheet of the given records, with XF 0 and XF 1 (both general) in
// the globals.
Bytes Sheet(const std::vector<Bytes>& globals, const std::vector<Bytes>& cells)
{
    std::vector<Bytes> parts = {Bof(0x0600, 5), PlainXf(), PlainXf()};
    parts.insert(parts.end(), globals.begin(), globals.end());
    parts.push_back(Eof());
    parts.push_back(Bof(0x0600, 0x10));
    parts.insert(parts.end(), cells.begin(), cells.end());
    parts.push_back(Eof());
    return Join(parts);
}

Bytes CodePage(unsigned page)
{
    Bytes data;
    Append16(data, page);
    return Record(0x42, data);
}

Bytes BoundSheet(const std::string& name)
{
    Bytes data;
    Append32(data, 0);
    Append16(data, 0);
    data.push_back((BYTE)name.size());
    data.push_back(0);
    data.insert(data.end(), name.begin(), name.end());
    return Record(0x85, data);
}

TEST(ExcelHtmlPage, HeadingsCharacterSetsAlignmentAndNotes)
{
    struct Case {
        const char* what;
        std::vector<Bytes> globals;
        std::vector<Bytes> cells;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"no sheet names: no headings", {}, {Label(0, 0, 0, "a")}, {"<TABLE BORDER=\"1\" CELLSPACING=\"2\">"},
         {"<H1>"}},
        {"a name read, an unnamed second sheet",
         {BoundSheet("First")},
         {Label(0, 0, 0, "a"), Eof(), Bof(0x0600, 0x10), Label(0, 0, 0, "b")},
         {"<H1><CENTER>First</CENTER></H1><br>", "<H1><CENTER>(Unknown Page)</CENTER></H1><br>"},
         {}},
        {"BIFF8 8-bit texts with code page 932", {CodePage(932)}, {Label(0, 0, 0, "plain")}, {"charset=windows-932\">"},
         {}},
        {"ASCII without a code page", {}, {Label(0, 0, 0, "plain")}, {"charset=iso-8859-1\">"}, {}},
        {"code page 932 with 8-bit texts it lacks letters of: UTF-8",
         {CodePage(932), BoundSheet("Stra\xDF" "e")},
         {Label(0, 0, 0, "caf\xE9 Z\xFCrich \xD7 2")},
         {"charset=utf-8\">", "<TD>caf\xC3\xA9 Z\xC3\xBCrich \xC3\x97 2", "Stra\xC3\x9F" "e</CENTER>"},
         {"windows-932", "\xF0"}},
        {"a number in a right-aligned row gets no ALIGN",
         {},
         {Number(0, 0, 1, 5), Number(0, 1, 1, 6)},
         {"<TR ALIGN=\"right\" VALIGN=\"bottom\">", "<TD VALIGN=\"top\">5"},
         {"<TD ALIGN"}},
        {"no overflow, no red notes", {}, {Label(0, 0, 0, "a")}, {"&nbsp;<br>\n</BODY></HTML>\n"}, {"<FONT COLOR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CExcelWorkbookModel model;
        Read(model, Sheet(c.globals, c.cells));
        std::string page = CExcelHtmlPage(model).Write();
        for (const std::string& p : c.present)
            EXPECT_NE(page.find(p), std::string::npos) << p << "\n" << page;
        for (const std::string& a : c.absent)
            EXPECT_EQ(page.find(a), std::string::npos) << a << "\n" << page;
    }
    // The row overflow flag alone gives the red block with only its sentence.
    CExcelWorkbookModel model;
    Read(model, Sheet({}, {Label(0, 0, 0, "a")}));
    model.SetOverflowForTest(1, true);
    std::string page = CExcelHtmlPage(model).Write();
    EXPECT_NE(page.find("<FONT COLOR=\"red\">The Maximum Number of Rows was exceeded, you might want to increase "
                        "it.<br>\n</FONT>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("Worksheets was"), std::string::npos);
}

TEST(ExcelHtmlPage, MergedRangesFontsAndLinks)
{
    // A merged range writes its top-left cell with the spans and nothing for
    // the covered cells.
    Bytes merged;
    Append16(merged, 1);
    Append16(merged, 0);
    Append16(merged, 1);
    Append16(merged, 0);
    Append16(merged, 2);
    CExcelWorkbookModel model;
    Read(model, Sheet({}, {Label(0, 0, 1, "top"), Label(0, 1, 1, "hidden"), Label(1, 2, 1, "next"),
                           Record(0xE5, merged)}));
    CExcelHtmlPage page(model);
    // Fonts: 0 to 3 plain Arial; 5 underlined, bold, italic, red.
    const char arial[] = "Arial";
    for (int i = 0; i < 4; ++i)
        page.AddFont(200, 0, 0x7FFF, 400, 0, 0, 0, (const BYTE*)arial, 5);
    page.AddFont(200, 0x02, 10, 700, 0, 1, 0, (const BYTE*)arial, 5);
    std::string html = page.Write();
    EXPECT_NE(html.find("<TD COLSPAN=\"3\" ROWSPAN=\"2\""), std::string::npos) << html;
    EXPECT_EQ(html.find("hidden"), std::string::npos) << html;

    // A link cell under an underlined font: an http link is a link, a
    // javascript: one stays text; "<" in a link is escaped.
    struct LinkCase {
        const char* link;
        const char* present;
        const char* absent;
    } links[] = {
        {"http://example.org/?a=1&b=<2>", "<A href=\"http://example.org/?a=1&amp;b=&lt;2&gt;\">", "<U>"},
        {"javascript:alert(1)", "<U>", "<A href"},
        {"someone@example.org", "<A href=\"mailto:someone@example.org\">", "<U>"},
    };
    for (const LinkCase& c : links) {
        SCOPED_TRACE(c.link);
        // XF 2 uses font 5.
        Bytes xf = PlainXf();
        xf[4] = 5;
        CExcelWorkbookModel m;
        Read(m, Sheet({xf}, {Label(0, 0, 2, "click")}));
        std::string text = std::string(c.link) + '\0';
        m.SetCellHyperlink(0, 0, (const BYTE*)text.data(), (DWORD)text.size(), XLS_TEXT_8BIT);
        CExcelHtmlPage p(m);
        for (int i = 0; i < 4; ++i)
            p.AddFont(200, 0, 0x7FFF, 400, 0, 0, 0, (const BYTE*)arial, 5);
        p.AddFont(200, 0x02, 10, 700, 0, 1, 0, (const BYTE*)arial, 5);
        std::string out = p.Write();
        EXPECT_NE(out.find(c.present), std::string::npos) << out;
        EXPECT_EQ(out.find(c.absent), std::string::npos) << out;
        EXPECT_NE(out.find("<B><I>click</I></B>"), std::string::npos) << out;
        EXPECT_NE(out.find("<FONT COLOR=\"red\">"), std::string::npos) << out;
    }
}

} // namespace
