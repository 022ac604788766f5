// Flow and table layout of small pages under the pinned fonts: wide words,
// floats and clear, alignment, justification, table widths, row spans,
// shrinking fixed columns and the empty page. Each case is also painted
// into the build folder.
#include "html/HtmlDocument.h"

#include "html/HtmlDump.h"
#include "html/HtmlTestHost.h"

#include "platform/winui/Gdi.h"
#include "platform/winui/test/TestHooks.h"

#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The element pointers that the helpers below return are reached through doc, so keep the Page
// alive for as long as they are used. content goes into the layout as the window and comes back as
// the extent of the page; width keeps the window width that was asked for.
struct Page {
    std::unique_ptr<CHtmlDocument> doc;
    RECT content{};
    int width = 0;
};

// Visits each element before its children and siblings in list order, so a callback sees the
// elements in document order. Word counts its matches by that order, and the justification test
// groups runs into lines by it.
void Walk(CHtmlElement* const* list, int count, const std::function<void(CHtmlElement&)>& f)
{
    for (int i = 0; i < count; ++i) {
        f(*list[i]);
        Walk(list[i]->m_children, list[i]->m_childCount, f);
    }
}

class HtmlLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { winui::test::EnsureApplication(); }

    static Page Lay(const std::string& html, int width, const char* shot = nullptr, CHtmlRendererBase* host = nullptr)
    {
        Page p;
        p.width = width;
        p.doc = std::make_unique<CHtmlDocument>(host, 0);
        p.doc->LoadHtml(html.c_str(), "MS UI Gothic", 15, 0, "");
        // In and out: Layout receives the window here and leaves the extent of the content in its
        // place. An empty page goes in as 640 by 400 and comes back with right and bottom 0.
        p.content = RECT{0, 0, width, 400};
        p.doc->Layout(&p.content);
        // Shoot sizes its bitmap from content, so it can run only after Layout has filled that in.
        if (shot)
            Shoot(p, shot);
        return p;
    }
    static void Shoot(Page& p, const char* name)
    {
        // The picture gets a 10 pixel margin, but at least 20 and at most 2000 rows: an empty page
        // gives 0 + 10, raised to 20. The width is capped the same way, so a table 32767 wide in a
        // 400 pixel window is painted 2000 wide, which keeps the bitmap small.
        const int h = std::max<int>(20, std::min<int>(p.content.bottom + 10, 2000));
        const int w = std::max<int>(p.width, std::min<int>(p.content.right + 10, 2000));
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        // Made from the screen DC, because a new memory DC holds a monochrome bitmap and a bitmap
        // compatible with it would have no colours.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        HBRUSH white = CreateSolidBrush(0xFFFFFF);
        // A new bitmap has no defined content, so the background is filled before the page is
        // painted over it.
        FillRect(dc, &all, white);
        DeleteObject(white);
        // The window's right edge in light gray.
        HPEN pen = CreatePen(PS_SOLID, 1, 0xC0C0C0);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        // Two pixels in from the window edge, the same limit the tests expect lines and full-width
        // tables to keep to (298 for a window of 300).
        MoveToEx(dc, p.width - 2, 0, nullptr);
        LineTo(dc, p.width - 2, h);
        // A pen or bitmap must be out of the DC before it is deleted, so the old one is put back
        // first.
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        p.doc->Paint(dc, &all, 0, 0);
        // The bitmap leaves the DC before it is saved, since GDI does not let other calls read its
        // bits reliably while it is still selected.
        SelectObject(dc, old);
        DeleteDC(dc);
        winui::test::SaveBitmap(bitmap, winui::test::GrabPath(std::string("HtmlLayout_") + name));
        DeleteObject(bitmap);
    }
    // Finds the nth run, counted from 0, whose whole text equals text, so "word1" does not match
    // "word10". Returns null if there are too few matches.
    static CHtmlElement* Word(const Page& p, const char* text, int nth = 0)
    {
        CHtmlElement* found = nullptr;
        Walk(p.doc->GetElements(), p.doc->GetElementCount(), [&](CHtmlElement& e) {
            // The order of the conditions matters: nth drops only on a run whose text matches.
            // With nth = 1 the first match compares 1 with 0 and lowers it, and the second match
            // is taken. Once found is set, nth is no longer touched.
            if (!found && e.m_kind == HTML_ELEMENT_TEXT && e.m_text && std::string(e.m_text) == text && nth-- == 0)
                found = &e;
        });
        return found;
    }
    static std::vector<CHtmlElement*> Kind(const Page& p, int kind)
    {
        std::vector<CHtmlElement*> out;
        Walk(p.doc->GetElements(), p.doc->GetElementCount(), [&](CHtmlElement& e) {
            if (e.m_kind == kind)
                out.push_back(&e);
        });
        return out;
    }
    // The frame element of the first table (the break before its first cell).
    static CHtmlElement* Frame(const Page& p)
    {
        CHtmlElement* const* list = p.doc->GetElements();
        // Looks at the top-level list only. The bound i + 1 keeps list[i + 1] inside it and also
        // covers lists of no or one element.
        for (int i = 0; i + 1 < p.doc->GetElementCount(); ++i)
            if (list[i]->m_kind == HTML_ELEMENT_BREAK && list[i + 1]->m_kind == HTML_ELEMENT_BOX)
                return list[i];
        return nullptr;
    }
    // Returns the top-level boxes in source order, row by row, which is what the fixed indexes in
    // the tests rely on. Boxes nested in a cell's children are left out.
    static std::vector<CHtmlElement*> Cells(const Page& p)
    {
        std::vector<CHtmlElement*> out;
        CHtmlElement* const* list = p.doc->GetElements();
        for (int i = 0; i < p.doc->GetElementCount(); ++i)
            if (list[i]->m_kind == HTML_ELEMENT_BOX)
                out.push_back(list[i]);
        return out;
    }
};

} // namespace

TEST_F(HtmlLayoutTest, WideWordsStayWholeOnALineOfTheirOwn)
{
    Page p = Lay("<p>aa " + std::string(60, 'W') + " bb cc</p>", 200, "WideWord");
    CHtmlElement* wide = Word(p, std::string(60, 'W').c_str());
    CHtmlElement* aa = Word(p, "aa");
    CHtmlElement* bb = Word(p, "bb");
    ASSERT_TRUE(wide && aa && bb);
    EXPECT_EQ(wide->m_x, 0);
    EXPECT_GT(wide->m_y, aa->m_y);
    EXPECT_GT(wide->m_width, 198) << "it overflows to the right";
    EXPECT_GT(bb->m_y, wide->m_y);
    EXPECT_EQ(bb->m_x, 0);
    // The reported extent has to include the part that overflows the window, not just the window's
    // own width.
    EXPECT_GE(p.content.right, wide->m_width);
}

TEST_F(HtmlLayoutTest, TextFlowsBesideALeftFloatAndClearMovesBelowIt)
{
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "word" + std::to_string(i) + " ";
    Page p = Lay("<img src=\"pic.gif\" align=left width=80 height=60>" + words + "<br clear=all>after", 300,
                 "FloatAndClear");
    std::vector<CHtmlElement*> images = Kind(p, HTML_ELEMENT_IMAGE);
    ASSERT_EQ(images.size(), 1u);
    const CHtmlElement* image = images[0];
    const int imageBottom = image->m_y + image->m_height;
    const CHtmlElement* first = Word(p, "word0");
    ASSERT_TRUE(first);
    EXPECT_GE(first->m_x, image->m_x + image->m_width) << "starts right of the picture";
    EXPECT_LT(first->m_y, imageBottom);
    // Below the picture the lines start at the left margin again.
    bool back = false;
    // Words level with the picture must start right of it; the first one at or below its bottom
    // must start at 0. The search stops there, because later words on that same line have larger x
    // values.
    for (int i = 1; i < 40; ++i) {
        const CHtmlElement* w = Word(p, ("word" + std::to_string(i)).c_str());
        if (w->m_y >= imageBottom) {
            EXPECT_EQ(w->m_x, 0) << w->m_text;
            back = true;
            break;
        }
        EXPECT_GE(w->m_x, image->m_x + image->m_width) << w->m_text;
    }
    // Fails if all the words fitted beside the picture, in which case the check of the left margin
    // would never have run.
    EXPECT_TRUE(back);

    // Two short words end well above the bottom of the picture, so here only the clear can bring
    // "after" below it. On the first page the text already runs past the picture by itself.
    Page q = Lay("<img src=\"pic.gif\" align=left width=80 height=60>one two<br clear=all>after", 300, "Clear");
    const CHtmlElement* img = Kind(q, HTML_ELEMENT_IMAGE)[0];
    const CHtmlElement* after = Word(q, "after");
    ASSERT_TRUE(after);
    EXPECT_GE(after->m_y, img->m_y + img->m_height);
    EXPECT_EQ(after->m_x, 0);
}

TEST_F(HtmlLayoutTest, CentredAndRightAlignedLines)
{
    struct Case {
        const char* html;
        const char* word;
        int width;
        // Expected x from the word's width w and the room r (window - 2).
        std::function<int(int w, int r)> x;
    } cases[] = {
        {"<p align=center>middle</p>", "middle", 300, [](int w, int r) { return (r - w) / 2; }},
        {"<p align=right>edge</p>", "edge", 300, [](int w, int r) { return r - w; }},
        // A single word wider than the box is never moved.
        {"<p align=right>WWWWWWWWWWWWWWWWWWWW</p>", "WWWWWWWWWWWWWWWWWWWW", 60, [](int, int) { return 0; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        Page p = Lay(c.html, c.width, ("Align" + std::to_string(n++)).c_str());
        CHtmlElement* w = Word(p, c.word);
        ASSERT_TRUE(w) << c.html;
        // For a word 40 wide in a window of 300 the room is 298, so centred gives x = 129 and
        // right-aligned gives 258.
        EXPECT_EQ(w->m_x, c.x(w->m_width, c.width - 2)) << c.html;
    }
    // A line of runs kept together, wider than the box: centred it stays at
    // the left edge, right-aligned it moves left of it.
    for (int align : {2, 1}) {
        // These elements are built by hand and passed straight to FlowLayout, so the test also
        // deletes them itself. The leading break carries the same alignment as the runs; the loops
        // below start at 1 to skip it.
        CHtmlDocument doc(nullptr, 0);
        std::vector<CHtmlElement*> list;
        list.push_back(doc.CreateBreakElement(0, 0, align, 0));
        for (const char* t : {"alpha", " ", "beta", " ", "gamma"})
            list.push_back(doc.CreateTextElement(t, 0, 0, 0, "MS UI Gothic", 15, 0, 0, 0, -1, align, 0, -1, 1));
        long long total = 0;
        for (size_t i = 1; i < list.size(); ++i)
            total += list[i]->m_width;
        // The case means something only if the runs together are wider than the box of 60.
        ASSERT_GT(total, 60);
        // The rectangle is used as it stands, without the two pixels taken off a window: a total
        // of 100 puts the right-aligned line at 60 - 100 = -40.
        doc.FlowLayout(RECT{0, 0, 60, 0}, list.data(), (int)list.size());
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_EQ(list[i]->m_y, list[1]->m_y) << "one line";
        if (align == 2)
            EXPECT_EQ(list[1]->m_x, 0);
        else
            EXPECT_EQ(list[1]->m_x, 60 - total);
        for (CHtmlElement* e : list)
            delete e;
    }
}

TEST_F(HtmlLayoutTest, JustifiedLinesFillTheBoxButNotTheLastOne)
{
    std::string text;
    // Mixing long and short words makes the natural line ends uneven, so lines reach the right
    // edge only if they are spread out.
    for (int i = 0; i < 30; ++i)
        text += (i % 3 ? "ab " : "wxyz ");
    Page p = Lay("<p align=justify>" + text + "end</p>", 250, "Justify");
    // Per line: the right edge of its last word.
    std::vector<std::pair<int, int>> lines; // y, right
    // Blanks are skipped so that a blank at the end of a line does not count as its right edge. A
    // change of y opens a new entry, and each further word on that line overwrites the right edge.
    Walk(p.doc->GetElements(), p.doc->GetElementCount(), [&](CHtmlElement& e) {
        if (e.m_kind != HTML_ELEMENT_TEXT || std::string(e.m_text) == " ")
            return;
        if (lines.empty() || lines.back().first != e.m_y)
            lines.emplace_back(e.m_y, 0);
        lines.back().second = e.m_x + e.m_width;
    });
    ASSERT_GE(lines.size(), 3u);
    // The bound leaves out the last line, which must not be spread. 248 is the window of 250 less
    // two pixels, and a line may end up to 15 pixels short of it.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_GE(lines[i].second, 248 - 15) << "line " << i << " is spread out";
    // The last line keeps its blanks: every run starts where the one before ends.
    const CHtmlElement* end = Word(p, "end");
    std::vector<CHtmlElement*> last;
    Walk(p.doc->GetElements(), p.doc->GetElementCount(), [&](CHtmlElement& e) {
        // Runs belong to the last line if their bottom edges agree with that of "end". Blanks are
        // kept this time, because the check that runs join without gaps needs them.
        if (e.m_kind == HTML_ELEMENT_TEXT && e.m_y + e.m_height == end->m_y + end->m_height)
            last.push_back(&e);
    });
    ASSERT_GE(last.size(), 3u);
    for (size_t i = 1; i < last.size(); ++i)
        EXPECT_EQ(last[i]->m_x, last[i - 1]->m_x + last[i - 1]->m_width) << i;
    // The first two elements of a line never move.
    const CHtmlElement* first = Word(p, "wxyz");
    EXPECT_EQ(first->m_x, 0);
}

TEST_F(HtmlLayoutTest, TableWidthFollowsContentOrThePercentage)
{
    const char* cells = "<tr><td>alpha</td><td width=40>b</td></tr>";
    Page narrow = Lay(std::string("<table border=1>") + cells + "</table>", 600, "TableContent");
    Page full = Lay(std::string("<table border=1 width=100%>") + cells + "</table>", 600, "TableFull");
    CHtmlElement* f1 = Frame(narrow);
    CHtmlElement* f2 = Frame(full);
    ASSERT_TRUE(f1 && f2);
    EXPECT_LT(f1->m_width, 200) << "only as wide as its content";
    EXPECT_EQ(f2->m_width, 598) << "fills the window";
    // The extra space goes to the column without a requested width.
    std::vector<CHtmlElement*> c1 = Cells(narrow), c2 = Cells(full);
    ASSERT_EQ(c1.size(), 2u);
    ASSERT_EQ(c2.size(), 2u);
    // The column with width=40 must be equally wide in both tables. The first table is under 200
    // and the second is 598, so at least 399 pixels are left for the other column, well over the
    // 300 asked for below.
    EXPECT_EQ(c1[1]->m_width, c2[1]->m_width);
    EXPECT_GT(c2[0]->m_width, c1[0]->m_width + 300);
}

TEST_F(HtmlLayoutTest, ARowSpanningCellPushesTheNextRowsCellToColumnOne)
{
    Page p = Lay("<table border=1><tr><td rowspan=2>tall<br>cell</td><td>top</td></tr>"
                 "<tr><td>below</td></tr></table>",
                 400, "RowSpan");
    std::vector<CHtmlElement*> cells = Cells(p);
    ASSERT_EQ(cells.size(), 3u);
    // The "below" cell comes first in its row's source, but column 0 is still taken by the
    // spanning cell, so it must line up with "top".
    EXPECT_EQ(cells[2]->m_x, cells[1]->m_x) << "second row's cell sits in column 1";
    EXPECT_GT(cells[2]->m_y, cells[1]->m_y);
    EXPECT_GE(cells[0]->m_y + cells[0]->m_height, cells[2]->m_y + cells[2]->m_height);
    EXPECT_LT(cells[0]->m_x, cells[1]->m_x);
}

TEST_F(HtmlLayoutTest, FixedColumnsShrinkWidestFirstButNotBelowElevenPixelsOrTheirWidestWord)
{
    struct Case {
        const char* html;
        int window;
    } cases[] = {
        {"<table cellpadding=0 cellspacing=0><tr><td width=300>a</td><td width=200>b</td></tr></table>", 100},
        {"<table cellpadding=0 cellspacing=0><tr><td width=300>a</td><td width=200>b</td></tr></table>", 10},
        {"<table cellpadding=0 cellspacing=0><tr><td width=300>WWWWWWWWWW</td><td width=200>b</td></tr></table>", 10},
    };
    int n = 0;
    for (const Case& c : cases) {
        Page p = Lay(c.html, c.window, ("FixedColumns" + std::to_string(n++)).c_str());
        std::vector<CHtmlElement*> cells = Cells(p);
        ASSERT_EQ(cells.size(), 2u);
        // Each cell holds one word, so its first child's width is the narrowest the column may
        // become.
        const int word0 = cells[0]->m_children[0]->m_width;
        for (CHtmlElement* cell : cells) {
            EXPECT_GE(cell->m_width, 11) << c.html << " at " << c.window;
            EXPECT_GE(cell->m_width, cell->m_children[0]->m_width) << c.html;
        }
        if (c.window == 100) {
            // 500 pixels down to 98: the wider loses until both are equal, then both go.
            EXPECT_EQ(cells[0]->m_width + cells[1]->m_width, 98);
            // 402 pixels have to go: the first 100 bring 300 down to 200, and the other 302 are
            // shared, leaving 49 each. One pixel of difference is allowed for an uneven split.
            EXPECT_LE(std::abs(cells[0]->m_width - cells[1]->m_width), 1);
        } else {
            // A window of 10 cannot hold two columns of 11, so both stop at their lower limit and
            // the table is wider than the window. In the last case the long word sets that limit
            // for the first column.
            EXPECT_EQ(cells[0]->m_width, std::max(11, word0));
            EXPECT_EQ(cells[1]->m_width, 11);
        }
    }
}

TEST_F(HtmlLayoutTest, HugeTableWidthsAreClampedAndCostNoMore)
{
    Page p = Lay("<table width=99999999 border=1><tr><td>a</td><td>b</td></tr></table>", 400, "HugeWidth");
    CHtmlElement* frame = Frame(p);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->m_width, 32767);
    EXPECT_EQ(p.content.right, 32767);
    Page q = Lay("<table><tr><td width=99999999>a</td><td height=99999999>b</td></tr></table>", 400);
    // The same limit applies to a width given on a cell, with 20 pixels of slack for what the
    // column adds around it. The huge height is only laid out, not measured.
    EXPECT_LE(Cells(q)[0]->m_width, 32767 + 20);
}

TEST_F(HtmlLayoutTest, AnEmptyDocumentHasNoSize)
{
    // No source, tags without content and a lone blank must all count as empty.
    for (const char* html : {"", "<html><body></body></html>", " "}) {
        Page p = Lay(html, 640);
        EXPECT_EQ(p.content.right, 0) << "'" << html << "'";
        EXPECT_EQ(p.content.bottom, 0) << "'" << html << "'";
    }
}

TEST_F(HtmlLayoutTest, ListsAndPreformattedTextKeepTheirLines)
{
    // The list items have no closing tags, so each new item must end the one before. In the
    // expected text the line break inside the preformatted part survives, while its two blanks are
    // reported as one.
    Page p = Lay("<ul><li>first item<li>second item</ul><pre>a  b\nc</pre>", 400, "ListPre");
    // The bullet reads as a bullet, not as the symbol face's letter.
    EXPECT_EQ(AnsiToUtf8(LaidOutText(*p.doc)), "\u2022 first item\n\u2022 second item\na b\nc\n");
}
