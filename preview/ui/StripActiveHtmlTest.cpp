// Active-content stripping: the edge cases on pages written here, then real
// pages of the Debian reference (UTF-8, EUC-JP and Shift_JIS made with
// iconv) and of the Python documentation.
#include "preview/ui/StripActiveHtml.h"

#include "html/HtmlTestSupport.h"
#include "mail/mime/MimeDecoder.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <glob.h>
#include <string>
#include <vector>

namespace {

std::string Stripped(const std::string& page)
{
    CString text(page.data(), (int)page.size());
    StripActiveHtml(text, nullptr);
    return std::string(text.GetString(), (size_t)text.GetLength());
}

std::vector<std::string> Glob(const std::string& pattern)
{
    glob_t g{};
    std::vector<std::string> paths;
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0)
        paths.assign(g.gl_pathv, g.gl_pathv + g.gl_pathc);
    globfree(&g);
    return paths;
}

std::string ToolOutput(const std::string& command, const std::string& file)
{
    TempDir dir;
    std::string out = dir.File("out");
    if (RunTool(command + " > " + out) != 0)
        return std::string();
    (void)file;
    return ReadHostFile(out);
}

// What no stripped page may still hold.
void ExpectPassive(const std::string& text, const std::string& page)
{
    for (const char* left : {"<script", "<img", "<link", "<iframe", "<object", "<form", "<input", "<!--", "href=",
                             "HREF=", "src=", "SRC=", "onload=", "onclick=", "<applet"})
        EXPECT_EQ(text.find(left), std::string::npos) << left << " left in " << page;
}

} // namespace

TEST(StripActiveHtmlTest, EdgeCasesOfWrittenPages)
{
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"upper-case anchor keeps its lowered name, a blank and the closing bracket",
         "<A HREF=\"http://x/\" TARGET=_top>link</A>", "<a >link</a>"},
        {"mixed-case event stays; all upper or all lower become blanks",
         "<body onLoad=\"go()\"><p ONLOAD=\"a()\"><p onclick=\"b()\">",
         "<body onLoad=\"go()\"><p        \"a()\"><p         \"b()\">"},
        {"a script without its end loses the rest", "<p>kept</p><SCRIPT>alert(1); <b>never", "<p>kept</p>"},
        {"a closed script goes whole", "a<script type=x>if (a<b) c();</SCRIPT>b", "ab"},
        {"declaration and comment", "<!DOCTYPE html><!-- note --> <p>x", " <p>x"},
        {"an unterminated comment loses the rest", "x<!-- open", "x"},
        {"an inline frame loses only its opening tag", "<IFRAME SRC=\"a.html\">inner</IFRAME>",
         "inner</iframe>"},
        {"an applet keeps its bracket, six blanks, then its attributes", "<APPLET code=\"A.class\">",
         "<       code=\"A.class\">"},
        {"href= in page text cuts up to the next bracket", "see href= here <b>bold</b>", "see >bold</b>"},
        {"src= in page text becomes blanks", "the src=value", "the     value"},
        {"background blanked without its sign", "<td BACKGROUND=\"a.png\">", "<td           =\"a.png\">"},
        {"pictures, forms, objects, selections and frame sets go",
         "1<IMG SRC=a>2<form action=x><input name=q></form>3<OBJECT data=x>o</OBJECT>4<select><option>a</select>"
         "5<frameset rows=*><frame src=a></frameset>6<LINK rel=x>7<button>b",
         "1234567b"},
        {"xml, noscript and text areas go", "a<xml>d</xml>b<noscript>n</noscript>c<textarea>t</textarea>d",
         "abcd"},
        {"data binding attributes cut up to the bracket", "<span DATASRC=#x DATAFLD=y>v</span><a href =\"q\">",
         "<span >v</span><a >"},
        {"removals meeting again are tested from the first row", "<img a><img b><!--c-->d", "d"},
        {"attribute case kept, tag names lowered", "<P CLASS=\"Big\">Text</P>", "<p CLASS=\"Big\">Text</p>"},
        {"a tag name ends at a blank or bracket", "<DIV\tID=X>", "<div\tid=x>"},
        {"plain text untouched", "Plain TEXT <no tags", "Plain TEXT <no tags"},
        {"empty text", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stripped(c.in), c.out) << c.name;
}

TEST(StripActiveHtmlTest, TagNameTrailBytesAreLoweredAndOtherBytesKept)
{
    // 0x83 0x41 is a Shift_JIS letter whose trail byte is 'A'.
    std::string page = "<\x83\x41 X>\x83\x41</\x83\x41>";
    EXPECT_EQ(Stripped(page), "<\x83\x61 X>\x83\x41</\x83\x61>");
}

TEST(StripActiveHtmlTest, EncodingsComeOutInShiftJis)
{
    // "日本語" in each coding.
    const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea";
    const std::string euc = "\xc6\xfc\xcb\xdc\xb8\xec";
    const std::string utf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";
    const std::string jis = "\x1b$BF|K\\8l\x1b(B";
    for (const std::string& coded : {sjis, euc, utf8, jis})
        EXPECT_EQ(Stripped("<P>" + coded + "<IMG SRC=x></P>"), "<p>" + sjis + "</p>");
}

TEST(StripActiveHtmlTest, RealJapanesePagesInThreeCodings)
{
    ASSERT_GE(Glob("/usr/share/debian-reference/*.ja.html").size(), 10u) << "debian-reference-ja is needed";
    // Pages whose EUC-JP form is detected as such and two that are not.
    std::vector<std::string> pages;
    for (const char* name : {"apa", "index", "pr01", "ch01", "ch02"})
        pages.push_back(std::string("/usr/share/debian-reference/") + name + ".ja.html");
    TempDir dir;
    int eucCompared = 0;
    for (const std::string& page : pages) {
        // The characters every coding has: the page through ISO-2022-JP.
        const std::string common = dir.File("common.html");
        ASSERT_EQ(RunTool("iconv -c -f UTF-8 -t ISO-2022-JP '" + page + "' | iconv -f ISO-2022-JP -t UTF-8 > " + common),
                  0);
        const std::string sjis = ToolOutput("iconv -f UTF-8 -t CP932 " + common, common);
        const std::string euc = ToolOutput("iconv -f UTF-8 -t EUC-JP " + common, common);
        ASSERT_GT(sjis.size(), 1000u) << page;

        const std::string fromSjis = Stripped(sjis);
        ExpectPassive(fromSjis, page);
        EXPECT_EQ(htmltest::FoldedLookAlikes(Stripped(ReadHostFile(common))), htmltest::FoldedLookAlikes(fromSjis))
            << page << " from UTF-8";
        // The page's own text stays: its title in Shift_JIS.
        size_t title = sjis.find("<title>");
        ASSERT_NE(title, std::string::npos) << page;
        const std::string heading = sjis.substr(title, sjis.find("</title>", title) - title + 8);
        EXPECT_NE(fromSjis.find(heading), std::string::npos) << page;
        // EUC-JP text whose first double-byte pair reads as Shift_JIS is
        // left as it is by the detection; the others must match.
        CMimeDecoder decoder;
        const std::string fromEuc = Stripped(euc);
        if (fromEuc != fromSjis) {
            EXPECT_NE(decoder.DetectJapaneseEncoding(fromEuc.c_str()), JAPANESE_EUC) << page;
            continue;
        }
        ++eucCompared;
    }
    EXPECT_GE(eucCompared, 3);
}

TEST(StripActiveHtmlTest, RealEnglishPagesLoseTheirActiveParts)
{
    std::vector<std::string> pages = Glob("/usr/share/debian-reference/*.en.html");
    ASSERT_GE(pages.size(), 10u) << "debian-reference-en is needed";
    pages.resize(6);
    for (const char* name : {"library/stdtypes.html", "library/os.html", "index.html", "genindex-A.html"})
        pages.push_back(std::string("/usr/share/doc/python3.11/html/") + name);
    for (const std::string& page : pages) {
        const std::string html = ReadHostFile(page);
        ASSERT_FALSE(html.empty()) << page;
        const std::string text = Stripped(html);
        ExpectPassive(text, page);
        EXPECT_NE(text.find("</html>"), std::string::npos) << page << " was cut short";
        EXPECT_GT(text.size(), html.size() / 4) << page;
    }
    const std::string types = Stripped(ReadHostFile("/usr/share/doc/python3.11/html/library/stdtypes.html"));
    EXPECT_NE(types.find("Built-in Types"), std::string::npos);
}
