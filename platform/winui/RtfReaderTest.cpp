#include "platform/winui/RtfReader.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/MbcsLead.h"
#include "platform/win32/Resources.h"
#include "platform/winui/RtfReaderTestSupport.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"

#include <gtest/gtest.h>

#include <QTextDocument>

#include <string>
#include <vector>

using rtftest::FindRun;
using rtftest::TextRun;
using rtftest::Runs;

namespace {

class RtfReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { winui::test::EnsureApplication(); }
};

std::string PlainOf(std::string_view rtf, const winui::RtfLimits& limits = winui::RtfLimits())
{
    QTextDocument doc;
    winui::ReadRtf(rtf, doc, limits);
    return doc.toPlainText().toStdString();
}

// The program's page texts: RTF resources by id.
std::vector<std::pair<WORD, std::string>> PageTexts()
{
    RegisterProgramResources();
    std::vector<std::pair<WORD, std::string>> texts;
    ForEachResource(
        "RTF",
        [](const ResourceEntry& e, void* p) {
            if (IS_INTRESOURCE(e.name))
                static_cast<std::vector<std::pair<WORD, std::string>>*>(p)->push_back(
                    {(WORD)(ULONG_PTR)e.name, std::string((const char*)e.data, e.size)});
        },
        &texts);
    return texts;
}

// A Writer document with one run of each kind, in Japanese.
const char kRunsFodt[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold" style:font-weight-asian="bold"/></style:style>
  <style:style style:name="I" style:family="text"><style:text-properties fo:font-style="italic" style:font-style-asian="italic"/></style:style>
  <style:style style:name="U" style:family="text"><style:text-properties style:text-underline-style="solid" style:text-underline-width="auto" style:text-underline-color="font-color"/></style:style>
  <style:style style:name="C" style:family="text"><style:text-properties fo:color="#c00000"/></style:style>
  <style:style style:name="L" style:family="text"><style:text-properties fo:font-weight="bold" fo:font-style="italic"/></style:style>
 </office:automatic-styles>
 <office:body><office:text>
  <text:p>普通の文字と<text:span text:style-name="B">太字</text:span>と<text:span text:style-name="I">斜体</text:span>。</text:p>
  <text:p><text:span text:style-name="U">下線付き</text:span>の後に<text:span text:style-name="C">赤い字</text:span>、ﾊﾝｶｸとＺＥＮＫＡＫＵ<text:tab/>tab<text:line-break/>and <text:span text:style-name="L">Latin bold italic</text:span>.</text:p>
 </office:text></office:body>
</office:document>
)";

const char kJapaneseTxt[] = "ファイルの復元ウィザードへようこそ。\n"
                            "削除されたファイル（写真・文書・メール）を探します。\n"
                            "半角ｶﾀｶﾅ、全角ＡＢＣ１２３、記号「〒」と“引用”。\n"
                            "\n"
                            "Mixed text: ドライブ C: を選んでください。\n";

// The page texts write a trail byte that is '{', '}' or '\\' as an escape
// after the \'hh lead byte ("\'83\{" for the katakana "bo"), which
// LibreOffice does not join into one character. The same RTF with such trail
// bytes as \'hh is what LibreOffice is shown; the reader must read both alike.
std::string HexTrailBytes(const std::string& rtf)
{
    std::string out;
    for (size_t i = 0; i < rtf.size(); ++i) {
        out += rtf[i];
        bool lead = rtf[i] == '\\' && i + 5 < rtf.size() && rtf[i + 1] == '\'' &&
                    IsCp932LeadByte((BYTE)std::stoi(rtf.substr(i + 2, 2), nullptr, 16));
        if (lead && rtf[i + 4] == '\\' && (rtf[i + 5] == '{' || rtf[i + 5] == '}' || rtf[i + 5] == '\\')) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\'%02x", (unsigned char)rtf[i + 5]);
            out += rtf.substr(i + 1, 3) + hex;
            i += 5;
        }
    }
    return out;
}

// The outputs of LibreOffice for the inputs above and the page texts:
// RTF made from the Writer and text documents, and the text export of
// every RTF.
struct LibreOfficeOutputs {
    std::map<std::string, std::string> rtf; // runs.rtf, japanese.rtf, page-NNN.rtf
    std::map<std::string, std::string> txt; // by RTF name
};

const LibreOfficeOutputs& Outputs()
{
    static const LibreOfficeOutputs outputs = [] {
        LibreOfficeOutputs o;
        auto made = rtftest::ConvertWithLibreOffice({{"runs.fodt", kRunsFodt}, {"japanese.txt", kJapaneseTxt}},
                                                    "rtf", "rtf");
        if (made.size() == 2) {
            o.rtf["runs.rtf"] = made["runs.fodt"];
            o.rtf["japanese.rtf"] = made["japanese.txt"];
        }
        for (const auto& [id, text] : PageTexts())
            o.rtf["page-" + std::to_string(id) + ".rtf"] = HexTrailBytes(text);
        auto txt = rtftest::ConvertWithLibreOffice(o.rtf, "txt:Text (encoded):UTF8", "txt");
        for (const auto& [name, text] : txt)
            o.txt[name] = rtftest::NormaliseExport(text);
        return o;
    }();
    return outputs;
}

TEST_F(RtfReaderTest, ShowsTheTextLibreOfficeExportsForItsOwnRtfAndThePageTexts)
{
    const LibreOfficeOutputs& o = Outputs();
    ASSERT_EQ(o.rtf.count("runs.rtf"), 1u) << "LibreOffice (soffice) did not convert; see build/test-cache";
    ASSERT_GE(o.rtf.size(), 2u + 20u);
    ASSERT_EQ(o.txt.size(), o.rtf.size());
    for (const auto& [name, rtf] : o.rtf) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(rtf.empty());
        QTextDocument doc;
        EXPECT_TRUE(winui::ReadRtf(rtf, doc));
        std::string shown = rtftest::NormaliseExport(doc.toPlainText().toStdString());
        EXPECT_EQ(shown, o.txt.at(name));
        EXPECT_FALSE(shown.empty());
    }
    // The Japanese text survived LibreOffice's \u escapes, the page text its \'hh bytes.
    QTextDocument doc;
    winui::ReadRtf(o.rtf.at("japanese.rtf"), doc);
    EXPECT_EQ(doc.toPlainText().toStdString(), rtftest::NormaliseExport(kJapaneseTxt));
}

TEST_F(RtfReaderTest, RunsOfAWriterDocumentKeepTheirFormat)
{
    const LibreOfficeOutputs& o = Outputs();
    ASSERT_EQ(o.rtf.count("runs.rtf"), 1u);
    QTextDocument doc;
    winui::ReadRtf(o.rtf.at("runs.rtf"), doc);
    std::vector<TextRun> runs = Runs(doc);
    struct Case {
        const char* text;
        bool bold, italic, underline;
        const char* color;
    } cases[] = {
        {"普通の文字と", false, false, false, ""}, {"太字", true, false, false, ""},
        {"斜体", false, true, false, ""},           {"下線付き", false, false, true, ""},
        {"赤い字", false, false, false, "#c00000"}, {"Latin bold italic", true, true, false, ""},
        {"ﾊﾝｶｸとＺＥＮＫＡＫＵ", false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextRun* r = FindRun(runs, c.text);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->bold, c.bold);
        EXPECT_EQ(r->italic, c.italic);
        EXPECT_EQ(r->underline, c.underline);
        EXPECT_EQ(r->color, c.color);
        EXPECT_EQ(r->points, 12.0);
    }
    EXPECT_EQ(doc.blockCount(), 2);
}

TEST_F(RtfReaderTest, PageTextTitleIsBoldAndColoured)
{
    int escapedTrails = 0;
    for (const auto& [id, rtf] : PageTexts()) {
        SCOPED_TRACE(id);
        QTextDocument doc;
        ASSERT_TRUE(winui::ReadRtf(rtf, doc));
        // Trail bytes written as control symbols would read as their \'hh form does.
        std::string hex = HexTrailBytes(rtf);
        escapedTrails += hex != rtf;
        QTextDocument hexDoc;
        winui::ReadRtf(hex, hexDoc);
        EXPECT_EQ(Runs(doc), Runs(hexDoc));
        EXPECT_EQ(doc.toPlainText().toStdString().find("\xEF\xBF\xBD"), std::string::npos);
        std::vector<TextRun> runs = Runs(doc);
        ASSERT_GE(runs.size(), 2u);
        EXPECT_EQ(runs[0].block, 0);
        EXPECT_TRUE(runs[0].bold);
        EXPECT_EQ(runs[0].color, "#2e5a84");
        EXPECT_EQ(runs[0].points, 10.0);
        EXPECT_EQ(runs[0].family, "IPAPGothic");
        EXPECT_FALSE(runs.back().bold);
        EXPECT_EQ(runs.back().color, "#000000");
    }
    // The page texts write every double-byte character as two \'hh escapes.
    EXPECT_EQ(escapedTrails, 0);
}

TEST_F(RtfReaderTest, CharactersAndEscapes)
{
    const char* head = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 MS UI Gothic;}"
                       "{\\f1\\fswiss\\fcharset0 Arial;}}";
    struct Case {
        const char* body;
        const char* shown;
    } cases[] = {
        // Double-byte pairs from two \'hh, one of them with a trail byte of 0x5C.
        {"\\f0 \\'82\\'a0\\'83\\'5c\\'8a\\'bf}", "あソ漢"},
        // A raw Shift-JIS pair whose trail byte is a backslash.
        {"\\f0 \x83\x5c\x95\x5c}", "ソ表"},
        // \'hh in a Western font is code page 1252.
        {"\\f1 caf\\'e9}", "café"},
        // \u with the default one fallback character, then \uc2 scoped to its group.
        {"\\u12354?{\\uc2\\u12356\\'82\\'a2}\\u12358?}", "あいう"},
        // \uc0: nothing to skip.
        {"\\uc0\\u26085\\u26412 x}", "日本x"},
        // Negative values and a surrogate pair.
        {"\\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},
        // The fallback is cut by the end of a group.
        {"{\\uc3\\u26085}ab}", "日ab"},
        // \upr: the \ud twin wins over the ANSI text.
        {"{\\upr{ANSI}{\\*\\ud{\\u26085?}}}}", "日"},
        // Skipped destinations and unknown \* ones.
        {"a{\\*\\unknownthing hidden}{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}"
         "{\\pict\\pngblip 89504e47}{\\header head}{\\*\\generator gen;}b}",
         "ab"},
        // Data of \bin is skipped even when it holds braces and backslashes.
        {"a{\\pict\\bin3 }{\\}b}", "ab"},
        // Symbols and escapes.
        {"\\{x\\}\\\\\\~\\emdash\\lquote q\\rquote\\-}", "{x}\\ \xE2\x80\x94\xE2\x80\x98q\xE2\x80\x99"},
        // Paragraphs, line breaks and tabs; the last \par ends the document.
        {"one\\tab two\\line three\\par four\\par}", "one\ttwo\nthree\nfour"},
        {"\\par\\par x\\par\\par}", "\n\nx\n"},
        // Text after the outermost group is not read.
        {"in} out", "in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(PlainOf(std::string(head) + c.body), c.shown);
    }
}

TEST_F(RtfReaderTest, FormatsOfHandWrittenRuns)
{
    const char* rtf = "{\\rtf1\\ansi\\ansicpg932\\deff0"
                      "{\\fonttbl{\\f0\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 \\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}"
                      "{\\f1\\fswiss Arial;}}"
                      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                      "\\f0\\fs20 plain {\\b bold {\\i both}}{\\ul under\\ulnone no}"
                      "\\cf1 red\\cf2 blue\\cf0 auto\\cf9 none\\plain\\f1\\fs30 arial\\b0 x}";
    QTextDocument doc;
    ASSERT_TRUE(winui::ReadRtf(rtf, doc));
    std::vector<TextRun> runs = Runs(doc);
    // The fonts as the layer substitutes them.
    const std::string gothic = winui::SubstituteFontFamily(WideToAnsiString(u"ＭＳ ゴシック"));
    const std::string arial = winui::SubstituteFontFamily("Arial");
    std::vector<TextRun> expected = {
        {0, "plain ", false, false, false, "", 10, gothic},
        {0, "bold ", true, false, false, "", 10, gothic},
        {0, "both", true, true, false, "", 10, gothic},
        {0, "under", false, false, true, "", 10, gothic},
        {0, "no", false, false, false, "", 10, gothic},
        {0, "red", false, false, false, "#ff0000", 10, gothic},
        {0, "blue", false, false, false, "#0000ff", 10, gothic},
        {0, "autonone", false, false, false, "", 10, gothic},
        {0, "arialx", false, false, false, "", 15, arial},
    };
    EXPECT_EQ(runs, expected);
}

TEST_F(RtfReaderTest, PiecesOfAnySizeGiveTheSameDocument)
{
    std::vector<std::string> inputs;
    for (const auto& [id, rtf] : PageTexts())
        inputs.push_back(rtf);
    inputs.push_back("{\\rtf1\\ansicpg932{\\fonttbl{\\f0\\fcharset128 x;}}\\f0\\u12354\\'82\\'a0\\'83\\'5c"
                     "{\\b\\cf1 b}\\bin2 {}\\par z}");
    for (const std::string& rtf : inputs) {
        QTextDocument whole;
        winui::ReadRtf(rtf, whole);
        for (size_t piece : {1u, 2u, 3u, 7u, 4096u}) {
            SCOPED_TRACE(piece);
            QTextDocument doc;
            winui::RtfReader reader(&doc);
            for (size_t at = 0; at < rtf.size(); at += piece)
                reader.Feed(rtf.data() + at, std::min(piece, rtf.size() - at));
            reader.Finish();
            EXPECT_EQ(Runs(doc), Runs(whole));
        }
    }
}

TEST_F(RtfReaderTest, PlainTextWhenNotRtf)
{
    struct Case {
        const char* input;
        const char* shown;
    } cases[] = {
        {"line one\r\nline two\rthree\nfour\r\n", "line one\nline two\nthree\nfour"},
        {"\x82\xa0\x83\x5c", "あソ"},
        {"{\\rt", "{\\rt"},
        {"{\\b not rtf}", "{\\b not rtf}"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        QTextDocument doc;
        EXPECT_FALSE(winui::ReadRtf(c.input, doc));
        EXPECT_EQ(doc.toPlainText().toStdString(), c.shown);
    }
}

TEST_F(RtfReaderTest, HostileInputStaysBounded)
{
    // Deep nesting: groups past the limit are skipped, the text around them stays.
    std::string deep = "{\\rtf1 a";
    deep += std::string(200000, '{') + "lost" + std::string(200000, '}') + "b}";
    {
        QTextDocument doc;
        winui::RtfReader reader(&doc);
        reader.Feed(deep);
        reader.Finish();
        EXPECT_TRUE(reader.Truncated());
        EXPECT_EQ(doc.toPlainText().toStdString(), "ab");
    }
    // Text past the character limit is dropped.
    winui::RtfLimits limits;
    limits.maxChars = 100;
    std::string big = "{\\rtf1 ";
    for (int i = 0; i < 5000; ++i)
        big += "\\u26085?abc\\par ";
    big += "}";
    {
        QTextDocument doc;
        winui::RtfReader reader(&doc, limits);
        reader.Feed(big);
        reader.Finish();
        EXPECT_TRUE(reader.Truncated());
        EXPECT_LE(reader.CharCount(), 100u);
        EXPECT_LE(doc.characterCount(), 102);
    }
    // Unending control words, parameters and tables.
    std::string words = "{\\rtf1 \\" + std::string(100000, 'x') + "1234567890123456789012 \\fs99999999999 "
                        "{\\fonttbl" + std::string(0, ' ');
    for (int i = 0; i < 5000; ++i)
        words += "{\\f" + std::to_string(i) + " " + std::string(300, 'n') + ";}";
    words += "}{\\colortbl";
    for (int i = 0; i < 5000; ++i)
        words += "\\red1;";
    words += "}ok\\'8";
    EXPECT_EQ(PlainOf(words), "ok");
    // Unbalanced and truncated input.
    EXPECT_EQ(PlainOf("{\\rtf1 open {\\b group"), "open group");
    EXPECT_EQ(PlainOf("{\\rtf1 x}}}}}}"), "x");
    EXPECT_EQ(PlainOf("{\\rtf1 \\u"), "");
    EXPECT_EQ(PlainOf("{\\rtf1 a\\bin99999999 "), "a");
}

} // namespace
