/*
 * Loads small pieces of markup into a document and checks the element tree that comes out: its
 * order, fonts, colours, links, boxes, images and lists. Tests about structure compare the outline
 * text from the dump code, while the others walk the tree and read element fields directly. Many
 * tests run a table of cases and print the markup of a failing one. Nearly the same font, height
 * 15, is used throughout, so the expected sizes in the tables are relative to that base. Further
 * tests cover nesting, clamping and list limits with input far beyond a normal page.
 */
#include "html/HtmlDocument.h"

#include "html/HtmlDump.h"
#include "html/HtmlImage.h"
#include "html/HtmlTestHost.h"

#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Holds no state between tests; each test builds its own documents. The pointers that Texts and
// Word return lead into the tree of the document passed in, so that document has to outlive them.
class HtmlDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { winui::test::EnsureApplication(); }

    // The document has no host here. The default address ends in .htm, which matters because a
    // .txt address switches the parser to plain text handling.
    std::string Outline(const char* html, const char* url = "http://host/dir/page.htm")
    {
        CHtmlDocument doc(nullptr, 0);
        doc.LoadHtml(html, "MS UI Gothic", 15, 0, url);
        return OutlineElements(doc);
    }

    // Every element in tree order.
    static void Walk(CHtmlElement* const* list, int count, const std::function<void(const CHtmlElement&)>& f)
    {
        // An element is passed to f before its children, so vectors filled by a callback are in
        // document order and can be checked by index.
        for (int i = 0; i < count; ++i) {
            f(*list[i]);
            Walk(list[i]->m_children, list[i]->m_childCount, f);
        }
    }
    // Runs that are empty or hold nothing but blanks are left out, so indexes into the result
    // count words and not the gaps between them.
    static std::vector<const CHtmlElement*> Texts(const CHtmlDocument& doc)
    {
        std::vector<const CHtmlElement*> out;
        Walk(doc.GetElements(), doc.GetElementCount(), [&](const CHtmlElement& e) {
            if (e.m_kind == HTML_ELEMENT_TEXT && e.m_text && std::string(e.m_text).find_first_not_of(' ') != std::string::npos)
                out.push_back(&e);
        });
        return out;
    }
    // Compares the whole run and returns the first match, or null if there is none. A test that
    // looks up a word should therefore use a text that occurs once in its markup.
    static const CHtmlElement* Word(const CHtmlDocument& doc, const char* text)
    {
        for (const CHtmlElement* e : Texts(doc))
            if (std::string(e->m_text) == text)
                return e;
        return nullptr;
    }
};

} // namespace

// Pins the exact sequence of breaks, blanks, boxes and words that each tag produces. A change in
// how a tag opens or closes a line shows up here first.
TEST_F(HtmlDocumentTest, OutlinesOfTheTagParser)
{
    struct Case {
        const char* html;
        const char* outline;
    };
    // In an outline "/" is a break, "-" a break with a width, "_" one blank and braces enclose the
    // content of a box. So x, a rule and y read "x _ - _ / y": the rule has a blank on either
    // side, then a line break comes before y.
    const Case cases[] = {
        // "</p" has no effect; a paragraph after a word makes an empty line.
        {"<p>one</p>two", "/ one two"},
        {"one<p>two", "one _ / _ / two"},
        {"one<br>two", "one _ / two"},
        {"one<br clear=all>two", "one _ / two"},
        // Unknown tags vanish in the text pass; headings 4 to 6 among them.
        {"a<h4>b</h4><blink>c", "abc"},
        {"a <h5>b</h5> <h6>c</h6>", "a _ b _ c"},
        {"a <!-- x --> b<script>no</script> c<style>p{}</style> d", "a _ b _ c _ d"},
        {"<title>T</title>x", "x"},
        {"x<hr>y", "x _ - _ / y"},
        {"a<center>b</center>c", "a _ / b _ / c"},
        {"<h1>Big</h1>x", "_ / _ / Big _ / x"},
        {"x<div>y</div>z", "x _ / y _ / z"},
        // A div with a blank but no align outside a centre tag acts as a line break.
        {"x<div class=c>y</div>z", "x _ / y _ / z"},
        {"x<div align=right>y</div>z", "x / y / z"},
        {"x<p align=center>y<p>z", "x / / y / _ / _ / z"},
        {"<pre>a\tb\n c</pre>d", "/ {a ____ b _ / _ c} / d"},
        {"<blockquote>q</blockquote>z", "/ {q} / z"},
        {"<ul><li>a<li>b</ul>", "/ {_ l _} {a} / {_ l _} {b} /"},
        {"<ul><li>a<ul><li>b</ul></ul>", "/ {_ l _} {a / {_ m _} {b} /} /"},
        {"<ol><li>a<li>b</ol>", "/ {_ _ _ 1. _ _ _ _} {a} / {_ _ _ 2. _ _ _ _} {b} /"},
        {"<ol><li>a<ol><li>b<li>c</ol></ol>", "/ {_ _ _ 1. _ _ _ _} {a / {_ _ _ a. _ _ _ _} {b} / {_ _ _ b. _ _ _ _} {c} /} /"},
        {"<table><tr><td>a<td>b<tr><td>c</table>z", "/ {a} {b} / {c} / / z"},
        {"<table><td>a</td><td>b</td></table>", "/ {a} {b} / /"},
        {"<img src=x.gif>", "[img]"},
        {"<img src=x.gif width=0>", ""},
        {"<img width=5>", ""},
        {"<img src=x.gif align=right>t", "/ {[img]} / / t"},
        {"unterminated <b bold", "unterminated _"},
        {"<", ""},
        {"a<zz", "a"},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(Outline(c.html), c.outline) << c.html;
}

// Checks the font height and weight that a word ends up with, and then how raised and lowered text
// is measured.
TEST_F(HtmlDocumentTest, FontSizesAndStyles)
{
    struct Case {
        const char* html;
        const char* word;
        int height;
        int bold;
    };
    // Signed sizes are added to the base of 15: +2 gives 17 and -3 gives 12. An unsigned 3 gives
    // 20, the same height as the big tag, 0 leaves the base, and 99999999 is held at 32767. A
    // level 4 heading changes neither height nor weight.
    const Case cases[] = {
        {"<font size=+2>w</font>", "w", 17, 0},
        {"<font size=-3>w</font>", "w", 12, 0},
        {"<font size=3>w</font>", "w", 20, 0},
        {"<font size=0>w</font>", "w", 15, 0},
        {"<font size=3>x</font>w", "w", 15, 0},
        // Small inside big: the closing small tag returns to the size given.
        {"<big>a<small>b</small>w</big>", "w", 15, 0},
        {"<big>w</big>", "w", 20, 0},
        {"<big>a<small>w</small></big>", "w", 14, 0},
        {"<h1>w</h1>", "w", 30, 1},
        {"<h2>w</h2>", "w", 22, 1},
        {"<h3>w</h3>", "w", 20, 1},
        {"<h3>x</h3>w", "w", 15, 0},
        {"<h4>w</h4>", "w", 15, 0},
        {"<b>w</b>", "w", 15, 1},
        {"<strong>w", "w", 15, 1},
        {"<sub>w</sub>", "w", 10, 0},
        {"<sup>w</sup>", "w", 10, 0},
        {"<font size=99999999>w", "w", 32767, 0},
    };
    for (const Case& c : cases) {
        CHtmlDocument doc(nullptr, 0);
        doc.LoadHtml(c.html, "MS UI Gothic", 15, 0, "http://host/p.htm");
        const CHtmlElement* w = Word(doc, c.word);
        // Must stop the test on failure, since the next lines read through the pointer.
        ASSERT_NE(w, nullptr) << c.html;
        EXPECT_EQ(w->m_fontHeight, c.height) << c.html;
        EXPECT_EQ(w->m_bold, c.bold) << c.html;
    }
    // Superscript keeps the full-size extent; subscript measures small.
    CHtmlDocument doc(nullptr, 0);
    // The same letters are used three times, so a difference in extent can come only from the
    // style. The raised word has a font height of 10 in the table above and still has to measure
    // like the plain one.
    doc.LoadHtml("<sup>Wg</sup> Wg <sub>Wg</sub>", "MS UI Gothic", 15, 0, "");
    auto words = Texts(doc);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0]->m_height, words[1]->m_height);
    EXPECT_EQ(words[0]->m_width, words[1]->m_width);
    EXPECT_LT(words[2]->m_height, words[1]->m_height);
}

// Guards against a measurement made with the font of a neighbouring run, which could slip in
// wherever a font is carried over from one run to the next.
TEST_F(HtmlDocumentTest, EachRunMeasuresAsItsOwnStyleAlone)
{
    // Styles change back and forth run by run: each run's extent is what
    // its face, height and weight measure on their own.
    CHtmlDocument doc(nullptr, 0);
    doc.LoadHtml("Wide <b>Wide</b> <i>Wide</i> Wide <big>Wide <b>Wide</b></big> <font face=\"Courier New\">Wide "
                 "<b>Wide</b></font> <sub>Wide</sub> Wide&amp;W <h1>Wide</h1> Wide <small>Wide</small> Wide",
                 "MS UI Gothic", 15, 0, "");
    // The 14 runs include "Wide&W" as a single one: the entity is decoded and does not split the
    // word. The preceding nine make it index 9.
    auto words = Texts(doc);
    ASSERT_EQ(words.size(), 14u);
    // Face, height, weight and slant joined into one key. The count at the end proves that the
    // markup really produced at least eight different styles; with fewer, the comparison would say
    // little.
    std::set<std::string> styles;
    for (const CHtmlElement* w : words) {
        SIZE alone = CHtmlDocument::MeasureText(w->m_faceName, w->m_fontHeight, w->m_bold, w->m_italic, w->m_text, -1);
        EXPECT_EQ(w->m_width, alone.cx) << w->m_text << " " << w->m_faceName << " " << w->m_fontHeight;
        EXPECT_EQ(w->m_height, alone.cy) << w->m_text << " " << w->m_faceName << " " << w->m_fontHeight;
        styles.insert(std::string(w->m_faceName) + std::to_string(w->m_fontHeight) + std::to_string(w->m_bold) +
                      std::to_string(w->m_italic));
    }
    EXPECT_GE(styles.size(), 8u);
    EXPECT_STREQ(words[9]->m_text, "Wide&W");
}

// Colours in the elements have blue in the high byte and red in the low one, so 0xFF0000 is the
// blue of a link and 0x0000FF the red of the font tag.
TEST_F(HtmlDocumentTest, LinksUnderlinesColoursAndFaces)
{
    CHtmlDocument doc(nullptr, 0);
    doc.LoadHtml("<a href=\"x.htm\">one</a> <a href = \"y.htm\">two</a> <a HREF='X.HTM'>three</a> "
                 "<font color=red face=\"Arial, Helvetica\">four</font> <u>five</u> <strike>six</strike>",
                 "MS UI Gothic", 15, 0, "http://host/dir/p.htm");
    // The link field is a column number in row 0 of the link table, and -1 means no link. The
    // stored address is already joined with the page address: x.htm on a page in /dir/ becomes
    // /dir/x.htm.
    const CHtmlElement* one = Word(doc, "one");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->m_link, 0);
    EXPECT_EQ(one->m_textColor, 0xFF0000);
    EXPECT_EQ(one->m_frameSides, HTML_FRAME_BOTTOM);
    EXPECT_STREQ(doc.GetLinkTable().GetCell(0, 0), "http://host/dir/x.htm");
    // Blanks around "=" detach the value: no link.
    EXPECT_EQ(Word(doc, "two")->m_link, -1);
    // Targets are looked up without case.
    EXPECT_EQ(Word(doc, "three")->m_link, 0);
    // Three anchors give a count of one: the second has no target, and the third differs from the
    // first only in case and shares its entry.
    int items, images, links, level;
    doc.GetStatistics(&items, &images, &links, &level);
    EXPECT_EQ(links, 1);
    EXPECT_EQ(images, 0);
    const CHtmlElement* four = Word(doc, "four");
    EXPECT_EQ(four->m_textColor, 0x0000FF);
    // A face list keeps its first face.
    EXPECT_STREQ(four->m_faceName, "Arial");
    EXPECT_EQ(Word(doc, "five")->m_frameSides, HTML_FRAME_BOTTOM);
    EXPECT_EQ(Word(doc, "six")->m_frameSides, HTML_FRAME_STRIKE);

    // A page without anchors has to report zero links and still count its items.
    CHtmlDocument plain(nullptr, 0);
    plain.LoadHtml("no links here", "MS UI Gothic", 15, 0, "");
    plain.GetStatistics(&items, &images, &links, &level);
    EXPECT_EQ(links, 0);
    EXPECT_GT(items, 0);
}

// A page address ending in .txt, in either case, keeps the two blanks as two elements and turns
// line ends into breaks. The carriage return and line feed pair gives one break, not two. Tags
// still work, as the bold c shows.
TEST_F(HtmlDocumentTest, PlainTextPagesKeepBlanksAndBreaksInCourierNew)
{
    CHtmlDocument doc(nullptr, 0);
    doc.LoadHtml("a  b\n<b>c</b>\r\nd", "MS UI Gothic", 15, 0, "http://host/readme.TXT");
    EXPECT_EQ(OutlineElements(doc), "a _ _ b _ / c _ / d");
    for (const CHtmlElement* w : Texts(doc)) {
        EXPECT_STREQ(w->m_faceName, "Courier New");
        EXPECT_EQ(w->m_keepTogether, 1);
    }
    EXPECT_EQ(Word(doc, "c")->m_bold, 1);
    // Only the end of the address decides: with .txt in the middle and .htm last, blanks collapse
    // and the line feed is just another blank.
    CHtmlDocument html(nullptr, 0);
    html.LoadHtml("a  b\nc", "MS UI Gothic", 15, 0, "http://host/readme.txt.htm");
    EXPECT_EQ(OutlineElements(html), "a _ b _ c");
}

// A tab fills up to the next multiple of five columns, counted from the start of the line, and
// arrives as one run of blanks.
TEST_F(HtmlDocumentTest, PreformattedTabsStopEveryFiveCharacters)
{
    struct Case {
        const char* html;
        int blanks;
    };
    // After "a" the column is 1, so 4 blanks lead to column 5. After "abcde" or "ab cd" it is
    // already 5, so a whole stop of 5 follows. The line feed in the last case sets the column back
    // to 0, which again gives 5.
    const Case cases[] = {
        {"<pre>a\tx</pre>", 4},
        {"<pre>abcde\tx</pre>", 5},
        {"<pre>ab cd\tx</pre>", 5},
        {"<pre>abc\n\tx</pre>", 5},
    };
    for (const Case& c : cases) {
        CHtmlDocument doc(nullptr, 0);
        doc.LoadHtml(c.html, "MS UI Gothic", 15, 0, "");
        std::string outline = OutlineElements(doc);
        // The blank in front of the underscores makes the count exact, because a longer run would
        // have another underscore there. The closing brace belongs to the box around preformatted
        // text.
        EXPECT_NE(outline.find(" " + std::string((size_t)c.blanks, '_') + " x}"), std::string::npos)
            << c.html << " => " << outline;
    }
    // An unmatched closing pre does not switch blank keeping on.
    CHtmlDocument doc(nullptr, 0);
    doc.LoadHtml("a</pre>  b\n\nc", "MS UI Gothic", 15, 0, "");
    EXPECT_EQ(OutlineElements(doc), "a _ b _ c");
    // Preformatted runs are set in Courier New and kept together.
    CHtmlDocument pre(nullptr, 0);
    pre.LoadHtml("<pre>word</pre>", "MS UI Gothic", 15, 0, "");
    EXPECT_STREQ(Word(pre, "word")->m_faceName, "Courier New");
    EXPECT_EQ(Word(pre, "word")->m_keepTogether, 1);
}

// Tests the box function with direct arguments first, and then the same rules through table
// markup.
TEST_F(HtmlDocumentTest, BoxesClampSpansAndAddBorderPadding)
{
    CHtmlDocument doc(nullptr, 0);
    struct Case {
        int colSpan, rowSpan, wantCol, wantRow;
    };
    // Spans are held between 1 and 1000, so 0 and -3 become 1 while 5000 and 1001 become 1000. The
    // values 1000 and 7 pass unchanged.
    const Case cases[] = {{0, 5000, 1, 1000}, {-3, 1, 1, 1}, {1000, 1001, 1000, 1000}, {7, 2, 7, 2}};
    for (const Case& c : cases) {
        CHtmlElement* box = doc.CreateBoxElement(0, 0, 0, 0, 0, -1, 0, c.colSpan, c.rowSpan, 4, 4, 0, -1, 0, 0, -1, -1);
        EXPECT_EQ(box->m_colSpan, c.wantCol);
        EXPECT_EQ(box->m_rowSpan, c.wantRow);
        EXPECT_EQ(box->m_padding, 4);
        EXPECT_EQ(box->m_frameSides, 0);
        // The boxes made here are not added to the document's tree, so the test deletes them
        // itself.
        delete box;
    }
    // With 3 as the seventh argument the padding of 4 grows to 5: one pixel is added, not three.
    // The frame is then full and one line thick.
    CHtmlElement* framed = doc.CreateBoxElement(1, 2, 0, 0, 0, -1, 3, 1, 1, 4, 4, 0, -1, 0, 0, -1, -1);
    EXPECT_EQ(framed->m_padding, 5);
    EXPECT_EQ(framed->m_frameSides, HTML_FRAME_FULL);
    EXPECT_EQ(framed->m_frameLines, 1);
    delete framed;

    CHtmlDocument page(nullptr, 0);
    page.LoadHtml("<table border=1 cellpadding=2><tr><td colspan=0 rowspan=99999>a<td colspan=3>b<td>c</table>",
                  "MS UI Gothic", 15, 0, "");
    std::vector<const CHtmlElement*> cells;
    Walk(page.GetElements(), page.GetElementCount(), [&](const CHtmlElement& e) {
        if (e.m_kind == HTML_ELEMENT_BOX)
            cells.push_back(&e);
    });
    // Columns add up the clamped spans before them. The first cell asks for 0 and takes 1, so the
    // second starts at column 1; that one spans 3, so the third starts at 4. Its padding is the 2
    // from the markup plus one for the border.
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0]->m_colSpan, 1);
    EXPECT_EQ(cells[0]->m_rowSpan, 1000);
    EXPECT_EQ(cells[1]->m_column, 1);
    EXPECT_EQ(cells[2]->m_column, 4);
    EXPECT_EQ(cells[2]->m_padding, 3);
    EXPECT_EQ(cells[2]->m_border, 1);
}

// Checks which image tags produce an element and what size is recorded before an image has been
// loaded.
TEST_F(HtmlDocumentTest, ImagesAndTheirRequestedSizes)
{
    struct Case {
        const char* html;
        int count;
        int width, height;
    };
    // A missing size leaves 0 in the element, and so does a percentage. A size written as 0 or
    // without a number drops the image altogether, as does a missing source. Large sizes are held
    // at 32767.
    const Case cases[] = {
        {"<img src=a.gif>", 1, 0, 0},
        {"<img src=a.gif width=0>", 0, 0, 0},
        {"<img src=a.gif height=x>", 0, 0, 0},
        {"<img src=a.gif width=50%>", 1, 0, 0},
        {"<img src=a.gif width=80 height=20%>", 1, 80, 0},
        {"<img src=a.gif width=99999 height=40000>", 1, 32767, 32767},
        {"<img width=10>", 0, 0, 0},
    };
    for (const Case& c : cases) {
        CHtmlDocument doc(nullptr, 0);
        doc.LoadHtml(c.html, "MS UI Gothic", 15, 0, "http://host/p.htm");
        std::vector<const CHtmlElement*> images;
        Walk(doc.GetElements(), doc.GetElementCount(), [&](const CHtmlElement& e) {
            if (e.m_kind == HTML_ELEMENT_IMAGE)
                images.push_back(&e);
        });
        ASSERT_EQ((int)images.size(), c.count) << c.html;
        // Cases that expect no image have no first entry to look at.
        if (c.count) {
            EXPECT_EQ(images[0]->m_width, c.width) << c.html;
            EXPECT_EQ(images[0]->m_height, c.height) << c.html;
        }
    }
}

// Follows the alignment of a word through nested and closed blocks: 0 is left, 1 right, 2 centre
// and 3 justified.
TEST_F(HtmlDocumentTest, BlocksAlignmentAndCentring)
{
    struct Case {
        const char* html;
        const char* word;
        int align;
    };
    // A div without an align leaves the alignment alone, while an explicit left inside a centre
    // tag wins over it. A closed centre tag or table gives back what was in force before, so the w
    // after the inner table is centred again by its div.
    const Case cases[] = {
        {"<div align=right>w</div>", "w", 1},
        {"<div align=justify>w</div>", "w", 3},
        {"<div class=x>w</div>", "w", 0},
        {"<center><p class=x>w</p></center>", "w", 2},
        {"<center><div align=left>w</div></center>", "w", 0},
        {"<center>w</center>", "w", 2},
        {"<center>x</center>w", "w", 0},
        {"<p align=center>w<p>after", "after", 0},
        {"<div align=center><table><tr><td>x</table>w</div>", "w", 2},
        {"<table align=center><tr><td>x</td></tr></table>w", "w", 0},
    };
    for (const Case& c : cases) {
        CHtmlDocument doc(nullptr, 0);
        doc.LoadHtml(c.html, "MS UI Gothic", 15, 0, "");
        const CHtmlElement* w = Word(doc, c.word);
        ASSERT_NE(w, nullptr) << c.html;
        EXPECT_EQ(w->m_align, c.align) << c.html;
    }
}

// One floating table with a header, row and cell attributes and text after it, checked field by
// field.
TEST_F(HtmlDocumentTest, TablesFloatHeadersAndRows)
{
    CHtmlDocument doc(nullptr, 0);
    doc.LoadHtml("<table align=right width=300 bgcolor=#00ff00 bordercolor=blue><tr bgcolor=red align=center>"
                 "<th>H</th><td width=50%>c</td></tr><tr><td align=left valign=bottom nowrap>d</td></table>next",
                 "MS UI Gothic", 15, 0, "");
    EXPECT_EQ(OutlineElements(doc), "/ {H} {c} / {d} / / next");
    // The break in front of the table carries the table's own background and alignment, so it has
    // to be the first element.
    const CHtmlElement* frame = doc.GetElements()[0];
    EXPECT_EQ(frame->m_kind, HTML_ELEMENT_BREAK);
    EXPECT_EQ(frame->m_backColor, 0x00FF00);
    std::vector<const CHtmlElement*> cells;
    Walk(doc.GetElements(), doc.GetElementCount(), [&](const CHtmlElement& e) {
        if (e.m_kind == HTML_ELEMENT_BOX)
            cells.push_back(&e);
    });
    ASSERT_EQ(cells.size(), 3u);
    // These values come from the table tag and are repeated in each cell. The alignment here is
    // that of the table, not of the text in the cell, which is checked on the words below.
    for (const CHtmlElement* c : cells) {
        EXPECT_EQ(c->m_float, 1);
        EXPECT_EQ(c->m_align, 1);
        EXPECT_EQ(c->m_tableWidth, 300);
        EXPECT_EQ(c->m_frameColor, 0xFF0000);
    }
    // The red of the first row reaches its header cell, but not the cell in the second row, which
    // has -1 for no colour. The width of 50% is taken from the table's 300 and gives 150. Rows and
    // columns count from 0.
    EXPECT_EQ(cells[0]->m_backColor, 0x0000FF);
    EXPECT_EQ(cells[1]->m_requestedWidth, 150);
    EXPECT_EQ(cells[1]->m_column, 1);
    EXPECT_EQ(cells[2]->m_row, 1);
    EXPECT_EQ(cells[2]->m_valign, 1);
    EXPECT_EQ(cells[2]->m_backColor, -1);
    // A header is centred and four pixels taller, not bold.
    const CHtmlElement* h = Word(doc, "H");
    EXPECT_EQ(h->m_align, 2);
    EXPECT_EQ(h->m_fontHeight, 19);
    EXPECT_EQ(h->m_bold, 0);
    EXPECT_EQ(Word(doc, "c")->m_align, 2);
    EXPECT_EQ(Word(doc, "d")->m_align, 2);
    EXPECT_EQ(Word(doc, "d")->m_keepTogether, 1);
    // The text after the table has the alignment from before it.
    EXPECT_EQ(Word(doc, "next")->m_align, 0);
    EXPECT_EQ(frame->m_align, 1);
}

// Bullets change with the depth of the list: filled, hollow and filled again. Numbered lists use
// digits outside and letters inside.
TEST_F(HtmlDocumentTest, ListMarkersAlternateAndLetter)
{
    CHtmlDocument doc(nullptr, 0);
    doc.LoadHtml("<ul>loose<li>a<ul><li>b<ul><li>c</ul></ul></ul><ol><li>x<ol><li>y<li>z</ol></ol>",
                 "MS UI Gothic", 15, 0, "");
    // Markers are found by being kept together, which the item words in this markup are not. That
    // is also why "loose" is looked up separately below.
    std::vector<std::pair<std::string, std::string>> markers;
    Walk(doc.GetElements(), doc.GetElementCount(), [&](const CHtmlElement& e) {
        if (e.m_kind == HTML_ELEMENT_TEXT && e.m_text && std::string(e.m_text).find_first_not_of(' ') != std::string::npos &&
            e.m_keepTogether)
            markers.emplace_back(e.m_text, e.m_faceName);
    });
    const std::vector<std::pair<std::string, std::string>> want = {
        {"l", "Wingdings"}, {"m", "Wingdings"}, {"l", "Wingdings"},
        {"1.", "MS UI Gothic"}, {"a.", "MS UI Gothic"}, {"b.", "MS UI Gothic"},
    };
    EXPECT_EQ(markers, want);
    // Text before the first item is kept.
    EXPECT_NE(Word(doc, "loose"), nullptr);
    // The level is the deepest nesting seen, here the three bullet lists inside one another.
    int items, images, links, level;
    doc.GetStatistics(&items, &images, &links, &level);
    EXPECT_EQ(level, 3);
    // The bullet measures as a circle in the fallback font, not as a letter.
    SIZE bullet = CHtmlDocument::MeasureText("Wingdings", 15, 0, 0, "l", 1);
    SIZE letter = CHtmlDocument::MeasureText("MS UI Gothic", 15, 0, 0, "l", 1);
    EXPECT_GT(bullet.cx, letter.cx);
    // Both bullets take the same width, so items line up alike at either depth.
    EXPECT_EQ(CHtmlDocument::MeasureText("Wingdings", 15, 0, 0, "m", 1).cx, bullet.cx);
}

// Thousands of open tags must neither exhaust the stack nor lose the text at the end.
TEST_F(HtmlDocumentTest, DeepUnterminatedAndOversizedMarkupEnds)
{
    struct Case {
        std::string html;
        const char* lastWord;
    };
    // Builds the long inputs, since written out they would be unreadable.
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // In the paragraph case the expected word is "xpara", because the x of the last repetition
    // touches the text that follows it.
    const Case cases[] = {
        {repeat("<table><tr><td>", 5000) + "deep", "deep"},
        {repeat("<ul><li>", 3000) + "item", "item"},
        {repeat("<ol><li><blockquote>", 2000) + "quote", "quote"},
        {repeat("<pre>", 3000) + "pre", "pre"},
        {repeat("<div align=right>", 3000) + "div", "div"},
        {repeat("<p align=center>x", 3000) + "para", "xpara"},
        {repeat("<center><table align=right><tr><td><img src=a.gif align=left>", 500) + "float", "float"},
        {repeat("<table><tr><td><div align=left><pre><ul><li>", 400) + "mixed", "mixed"},
        {"<table" + repeat(" x=\"y\"", 5000) + "><td>cell", "cell"},
        {repeat("word ", 20000) + "end", "end"},
    };
    for (const Case& c : cases) {
        CHtmlDocument doc(nullptr, 0);
        doc.LoadHtml(c.html.c_str(), "MS UI Gothic", 15, 0, "");
        int level = 0;
        // Null may be passed for the counts that are not wanted.
        doc.GetStatistics(nullptr, nullptr, nullptr, &level);
        // However deep the markup goes, the recorded nesting stays within the limit. The messages
        // show only the first 40 characters, since an input can run to many thousands.
        EXPECT_LE(level, kHtmlMaxDepth) << c.html.substr(0, 40);
        EXPECT_NE(Word(doc, c.lastWord), nullptr) << c.html.substr(0, 40);
        EXPECT_FALSE(doc.IsLoading());
    }
}

// Text of an open script or comment runs to the end of the page and stays out of the tree. An open
// title takes the rest as the title.
TEST_F(HtmlDocumentTest, UnterminatedScriptsCommentsAndTitlesHideTheRest)
{
    struct Case {
        const char* html;
        const char* outline;
        const char* title;
    };
    // A null title means that the host must not be told one. The open style tag differs from the
    // open script: its text stays on the page. A title is trimmed at the front and its entities
    // are decoded.
    const Case cases[] = {
        {"a<script>b c", "a", nullptr},
        {"a<!-- b c", "a", nullptr},
        {"a<!-- b --> c", "a _ c", nullptr},
        {"a<title> rest of page", "a", "rest of page"},
        {"a<style>b c", "ab _ c", nullptr},
        {"<TITLE>Up &amp; down</TITLE>x", "x", "Up & down"},
        {"a<SCRIPT type=x>b</SCRIPT >c", "ac", nullptr},
    };
    for (const Case& c : cases) {
        // Declared before the document so that it is destroyed after it, as the document holds its
        // address.
        htmltest::RecordingHost host;
        CHtmlDocument doc(&host, 0);
        doc.LoadHtml(c.html, "MS UI Gothic", 15, 0, "");
        EXPECT_EQ(OutlineElements(doc), c.outline) << c.html;
        if (c.title) {
            ASSERT_EQ(host.titles.size(), 1u) << c.html;
            EXPECT_EQ(host.titles[0], c.title);
        } else {
            EXPECT_TRUE(host.titles.empty()) << c.html;
        }
    }
}

// Tests the growth of a list from a null pointer, and then the refusal at the limit.
TEST_F(HtmlDocumentTest, AFullElementListKeepsItsElementsAndStopsAppending)
{
    CHtmlDocument doc(nullptr, 0);
    CHtmlElement** list = nullptr;
    int count = 0;
    for (int i = 0; i < 5; ++i) {
        // Both list and count are changed by the call, so the old list pointer must not be kept
        // across it. The slot is filled at once, because the loop at the end deletes each entry.
        CHtmlElement** slot = doc.AppendSlot(list, count);
        ASSERT_NE(slot, nullptr);
        *slot = doc.CreateBreakElement(0, 0, 0, 0);
    }
    EXPECT_EQ(count, 5);
    EXPECT_EQ(doc.m_items, 5);
    // Claims a full list although only five slots exist. The call therefore has to refuse from the
    // count alone, leaving list and count as they were.
    int full = kHtmlMaxListElements;
    CHtmlElement** before = list;
    EXPECT_EQ(doc.AppendSlot(list, full), nullptr);
    EXPECT_EQ(full, kHtmlMaxListElements);
    EXPECT_EQ(list, before);
    for (int i = 0; i < count; ++i)
        delete list[i];
    // The array itself is released with free, unlike the elements, which are deleted one by one.
    free(list);
}
