// Whole pages in each character set, with and without a declaration: the
// page decodes once, before its markup is read, to the code page 932 form of
// the text iconv made it from.
#include "html/HtmlPageCharset.h"

#include "html/HtmlDocument.h"
#include "html/HtmlDump.h"
#include "html/HtmlTestSupport.h"

#include "platform/win32/CodePage.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// UTF-8 text recoded by iconv (empty when iconv refuses it).
std::string Recoded(const std::string& utf8, const char* charset, const TempDir& dir)
{
    const std::string source = dir.File("source.html");
    WriteHostFile(source, utf8);
    return htmltest::CommandOutput(std::string("iconv -f UTF-8 -t ") + charset + " '" + source + "'");
}

std::string Page(const std::string& meta, const std::string& body)
{
    return "<html><head>" + meta + "<title>t</title></head><body><p>" + body + "</p></body></html>";
}

TEST(HtmlPageCharsetTest, EveryCharsetDecodesToTheTextOfThePage)
{
    TempDir dir;
    const std::string western = "caf\u00e9 na\u00efve\u00a0Z\u00fcrich \u20ac100";
    const std::string jis = "\u8868\u793a\u306e\u30bd\u30d5\u30c8\u30a6\u30a7\u30a2";
    const std::string japanese = jis + " \uff76\uff85"; // half-width kana: not in ISO-2022-JP
    struct Case {
        const char* name;
        const char* iconvCharset;
        std::string meta, body;
        HtmlPageCharset charset;
    } cases[] = {
        {"UTF-8 declared", "UTF-8", "<meta charset=\"utf-8\">", western + japanese, HtmlPageCharset::Utf8},
        {"UTF-8 http-equiv", "UTF-8", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">",
         western, HtmlPageCharset::Utf8},
        {"UTF-8 undeclared", "UTF-8", "", western + japanese, HtmlPageCharset::Utf8},
        {"windows-1252 as ISO-8859-1", "WINDOWS-1252", "<meta charset=iso-8859-1>", western, HtmlPageCharset::Western},
        {"EUC-JP declared", "EUC-JP", "<meta charset='EUC-JP'>", japanese, HtmlPageCharset::EucJp},
        {"EUC-JP undeclared", "EUC-JP", "", japanese, HtmlPageCharset::EucJp},
        {"ISO-2022-JP declared", "ISO-2022-JP", "<meta charset=iso-2022-jp>", jis, HtmlPageCharset::Iso2022Jp},
        {"ISO-2022-JP undeclared", "ISO-2022-JP", "", jis, HtmlPageCharset::Iso2022Jp},
        {"Shift_JIS declared", "CP932", "<meta charset=Shift_JIS>", japanese, HtmlPageCharset::ShiftJis},
        // Saved in Shift_JIS without its UTF-8 declaration changed.
        {"Shift_JIS declared UTF-8", "CP932", "<meta charset=utf-8>", japanese, HtmlPageCharset::ShiftJis},
        {"XML declaration", "EUC-JP", "", japanese, HtmlPageCharset::EucJp},
    };
    for (const Case& c : cases) {
        std::string page = Page(c.meta, c.body);
        if (std::string(c.name) == "XML declaration")
            page = "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n" + page;
        const std::string bytes = Recoded(page, c.iconvCharset, dir);
        ASSERT_FALSE(bytes.empty()) << c.name;
        EXPECT_EQ(FindHtmlPageCharset(bytes), c.charset) << c.name;
        EXPECT_EQ(AnsiToUtf8(DecodeHtmlPage(bytes)), page) << c.name;
    }
    // A byte-order mark decides and is dropped.
    const std::string marked = "\xEF\xBB\xBF" + Page("<meta charset=Shift_JIS>", western);
    EXPECT_EQ(FindHtmlPageCharset(marked), HtmlPageCharset::Utf8);
    EXPECT_EQ(AnsiToUtf8(DecodeHtmlPage(marked)), marked.substr(3));
    // Plain ASCII stays as it is.
    EXPECT_EQ(DecodeHtmlPage(Page("", "plain")), Page("", "plain"));
    EXPECT_EQ(DeclaredHtmlCharset("<meta content=\"text/html;charset = 'x-sjis'\" http-equiv=content-type>"), "x-sjis");
    EXPECT_EQ(DeclaredHtmlCharset("<p>charset=utf-8</p>"), "");
}

TEST(HtmlPageCharsetTest, LaidOutTextOfAPageKeepsEveryCharacterAcrossMarkup)
{
    TempDir dir;
    winui::test::EnsureApplication();
    struct Case {
        const char* iconvCharset;
        std::string meta, body, text;
    } cases[] = {
        // Runs between tags are too short to tell a charset by themselves.
        {"UTF-8", "<meta charset=utf-8>", "caf\u00e9 <b>\u00a0</b><i>\u00e9</i> end",
         "caf\u00e9 \u00a0\u00e9 end"},
        {"ISO-2022-JP", "", "\u8868\u793a\u306e<b>\u30bd\u30d5\u30c8</b>\u30a6\u30a7\u30a2",
         "\u8868\u793a\u306e\u30bd\u30d5\u30c8\u30a6\u30a7\u30a2"},
        {"EUC-JP", "<meta charset=euc-jp>", "<i>\u65e5</i>\u672c<b>\u8a9e</b>", "\u65e5\u672c\u8a9e"},
    };
    for (const Case& c : cases) {
        const std::string bytes = Recoded(Page(c.meta, c.body), c.iconvCharset, dir);
        CHtmlDocument document(nullptr, 0);
        document.LoadHtml(bytes.c_str(), "MS UI Gothic", 15, 0, "");
        RECT rect{0, 0, 2000, 600};
        document.Layout(&rect);
        std::string text = AnsiToUtf8(LaidOutText(document));
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        EXPECT_EQ(text, c.text) << c.iconvCharset;
    }
}

} // namespace
