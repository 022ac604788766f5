// Painting into a memory DC, links under the mouse, frames, pen-drawn
// text lines, the dragged selection and its copy to the clipboard. The
// pictures go to the build folder.
#include "html/HtmlDocument.h"

#include "html/HtmlTestHost.h"
#include "html/HtmlTestSupport.h"

#include "platform/win32/GlobalMemory.h"
#include "platform/winui/Clipboard.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGray = 0x808080;

void Walk(CHtmlElement* const* list, int count, const std::function<void(CHtmlElement&)>& f)
{
    for (int i = 0; i < count; ++i) {
        f(*list[i]);
        Walk(list[i]->m_children, list[i]->m_childCount, f);
    }
}

// A memory DC on a white bitmap.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    int w, h;
    Canvas(int width, int height) : w(width), h(height)
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT r{0, 0, w, h};
        HBRUSH white = CreateSolidBrush(kWhite);
        FillRect(dc, &r, white);
        DeleteObject(white);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
    int Count(const RECT& r, COLORREF c) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += At(x, y) == c;
        return n;
    }
    void Save(const char* name) const
    {
        GdiFlush();
        winui::test::SaveBitmap(bitmap, winui::test::GrabPath(std::string("HtmlPaint_") + name));
    }
};

class HtmlPaintTest : public ::testing::Test {
protected:
    void SetUp() override { winui::test::EnsureApplication(); }

    void Load(const std::string& html, int width = 400, CHtmlRendererBase* host = nullptr)
    {
        m_doc = std::make_unique<CHtmlDocument>(host, 0);
        m_doc->LoadHtml(html.c_str(), "MS UI Gothic", 15, 0, "");
        RECT r{0, 0, width, 300};
        m_doc->Layout(&r);
    }
    void Paint(Canvas& c)
    {
        RECT all{0, 0, c.w, c.h};
        m_doc->Paint(c.dc, &all, 0, 0);
    }
    CHtmlElement* Word(const char* text)
    {
        CHtmlElement* found = nullptr;
        Walk(m_doc->GetElements(), m_doc->GetElementCount(), [&](CHtmlElement& e) {
            if (!found && e.m_kind == HTML_ELEMENT_TEXT && e.m_text && std::string(e.m_text) == text)
                found = &e;
        });
        return found;
    }
    static RECT Box(const CHtmlElement* e) { return RECT{e->m_x, e->m_y, e->m_x + e->m_width, e->m_y + e->m_height}; }
    std::string Selected()
    {
        std::string text;
        m_doc->CollectSelectedText(m_doc->GetElements(), m_doc->GetElementCount(), text);
        return text;
    }
    static std::string ClipboardText() { return htmltest::ClipboardText(); }
    static void SetClipboardText(const std::string& text)
    {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
    }

    std::unique_ptr<CHtmlDocument> m_doc;
};

} // namespace

TEST_F(HtmlPaintTest, AHoveredLinkTurnsRedWithItsUnderline)
{
    htmltest::RecordingHost host;
    Load("<p><a href=\"http://host/target\">link words</a> plain</p>", 400, &host);
    CHtmlElement* link = Word("link");
    CHtmlElement* words = Word("words");
    ASSERT_TRUE(link && words);
    {
        Canvas c(300, 60);
        Paint(c);
        c.Save("LinkPlain");
        EXPECT_EQ(c.Count(Box(link), kRed), 0);
        EXPECT_GT(c.Count(Box(link), 0xFF0000), 0) << "links are blue";
    }
    m_doc->TrackLink(words->m_x + 2, words->m_y + 2);
    ASSERT_EQ(host.linkStatus.size(), 1u);
    EXPECT_EQ(host.linkStatus[0], std::make_pair(true, std::string("http://host/target")));
    {
        Canvas c(300, 60);
        Paint(c);
        c.Save("LinkHovered");
        // Every run of the link is red, the underline (drawn by the font) too.
        EXPECT_GT(c.Count(Box(link), kRed), 10);
        RECT under = Box(words);
        under.top = under.bottom - 4;
        EXPECT_GT(c.Count(under, kRed), words->m_width / 2);
        EXPECT_EQ(c.Count(Box(Word("plain")), kRed), 0);
    }
    m_doc->TrackLink(Word("plain")->m_x + 2, Word("plain")->m_y + 2);
    ASSERT_EQ(host.linkStatus.size(), 2u);
    EXPECT_EQ(host.linkStatus[1], std::make_pair(false, std::string()));
    EXPECT_EQ(m_doc->m_hoveredLink, -1);
    m_doc->ClickLink(link->m_x + 1, link->m_y + 1);
    ASSERT_EQ(host.navigated.size(), 1u);
    EXPECT_EQ(host.navigated[0], "http://host/target");
    // The link's runs are repainted by their rectangles.
    host.invalidated.clear();
    m_doc->RepaintLink("http://host/target");
    ASSERT_GE(host.invalidated.size(), 2u);
    EXPECT_EQ(host.invalidated[0].left, link->m_x);
    EXPECT_EQ(host.invalidated[0].bottom, link->m_y + link->m_height);
    host.invalidated.clear();
    m_doc->RepaintLink("http://HOST/target");
    EXPECT_TRUE(host.invalidated.empty()) << "the target is compared with case";
}

TEST_F(HtmlPaintTest, ButtonsAreRaisedAndEditFieldsSunken)
{
    Load("<p><input type=submit value=Press> <input name=field value=x></p>");
    std::vector<CHtmlElement*> fields;
    Walk(m_doc->GetElements(), m_doc->GetElementCount(), [&](CHtmlElement& e) {
        if (e.m_kind == HTML_ELEMENT_TEXT && e.m_frameSides == HTML_FRAME_FULL)
            fields.push_back(&e);
    });
    ASSERT_EQ(fields.size(), 2u);
    Canvas c(300, 60);
    Paint(c);
    c.Save("Frames");
    struct Case {
        CHtmlElement* e;
        COLORREF topLeft, bottomRight;
    } cases[] = {{fields[0], kWhite, kGray}, {fields[1], kGray, kWhite}};
    for (const Case& k : cases) {
        const CHtmlElement* e = k.e;
        const int midY = e->m_y + e->m_height / 2, midX = e->m_x + e->m_width / 2;
        for (int line = 0; line < 2; ++line) {
            EXPECT_EQ(c.At(e->m_x + line, midY), k.topLeft) << e->m_text << " left " << line;
            EXPECT_EQ(c.At(midX, e->m_y + line), k.topLeft) << e->m_text << " top " << line;
            EXPECT_EQ(c.At(e->m_x + e->m_width - 1 - line, midY), k.bottomRight) << e->m_text << " right " << line;
            EXPECT_EQ(c.At(midX, e->m_y + e->m_height - 1 - line), k.bottomRight) << e->m_text << " bottom " << line;
        }
    }
    // The button face is filled.
    EXPECT_EQ(c.At(fields[0]->m_x + 3, fields[0]->m_y + 3), 0xC0C0C0u);
}

TEST_F(HtmlPaintTest, StruckUnderlinedTextHasBothLinesDrawnWithPens)
{
    Load("<p><u><strike>both</strike></u> <strike>struck</strike></p>");
    CHtmlElement* both = Word("both");
    CHtmlElement* struck = Word("struck");
    ASSERT_TRUE(both && struck);
    EXPECT_EQ(both->m_frameSides, HTML_FRAME_BOTTOM | HTML_FRAME_STRIKE);
    Canvas c(300, 60);
    Paint(c);
    c.Save("StruckUnderlined");
    const int bottom = both->m_y + both->m_height - 1;
    const int middle = both->m_y + both->m_height - both->m_height / 2 - 1;
    for (int x = both->m_x; x < both->m_x + both->m_width - 1; ++x) {
        EXPECT_EQ(c.At(x, bottom), 0u) << x;
        EXPECT_EQ(c.At(x, middle), 0u) << x;
    }
    // Struck alone is drawn by the font: no pen line at the bottom.
    EXPECT_LT(c.Count(RECT{struck->m_x, struck->m_y + struck->m_height - 1, struck->m_x + struck->m_width,
                           struck->m_y + struck->m_height},
                      0),
              struck->m_width / 2);
}

TEST_F(HtmlPaintTest, DraggedSelectionsGiveLineBreaksAndCellBlanks)
{
    Load("<p>first line words<br>second line words<br>third line words</p>", 400);
    CHtmlElement* line = Word("line");
    CHtmlElement* third = Word("third");
    ASSERT_TRUE(line && third);
    // From the middle of line one to the middle of line three.
    const RECT drag{line->m_x + 2, line->m_y + line->m_height / 2, third->m_x + third->m_width - 2,
                    third->m_y + third->m_height / 2};
    m_doc->MarkRect(&drag);
    EXPECT_EQ(Selected(), "line words \r\nsecond line words \r\nthird");
    {
        Canvas c(300, 80);
        Paint(c);
        c.Save("SelectionLines");
        EXPECT_GT(c.Count(Box(Word("second")), 0x800000), 0) << "selected runs are navy";
        EXPECT_EQ(c.Count(Box(Word("first")), 0x800000), 0);
    }
    m_doc->CopySelection();
    EXPECT_EQ(ClipboardText(), "line words \r\nsecond line words \r\nthird");

    // Two table cells: their texts with a blank after each.
    Load("<table><tr><td>left cell</td><td>right</td></tr></table>");
    CHtmlElement* left = Word("left");
    CHtmlElement* right = Word("right");
    const RECT cells{left->m_x, left->m_y + 2, right->m_x + right->m_width, right->m_y + right->m_height - 2};
    m_doc->MarkRect(&cells);
    m_doc->CopySelection();
    EXPECT_EQ(ClipboardText(), "left cell right ");

    // Japanese text goes on the clipboard in code page 932.
    Load("<html><head><meta charset=\"utf-8\"></head><body><p>\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E</p></body>");
    const RECT all{0, 0, 400, 300};
    m_doc->MarkRect(&all);
    m_doc->CopySelection();
    EXPECT_NE(ClipboardText().find("\x93\xfa\x96\x7b\x8c\xea"), std::string::npos);

    // Nothing selected: the clipboard keeps what it had.
    SetClipboardText("kept");
    const RECT nowhere{1000, 1000, 1001, 1001};
    m_doc->MarkRect(&nowhere);
    EXPECT_EQ(Selected(), "");
    m_doc->CopySelection();
    EXPECT_EQ(ClipboardText(), "kept");
}

TEST_F(HtmlPaintTest, BackgroundsAndPicturesArePainted)
{
    htmltest::RecordingHost host;
    Load("<body bgcolor=#00ff00><table bgcolor=#0000ff><tr><td>cell</td></tr></table>"
         "<img src=\"http://host/pic.gif\" width=30 height=20></body>",
         400, &host);
    Canvas c(200, 120);
    Paint(c);
    c.Save("Backgrounds");
    EXPECT_EQ(c.At(199, 119), 0x00FF00u) << "page colour";
    CHtmlElement* cell = Word("cell");
    EXPECT_EQ(c.At(cell->m_x - 2, cell->m_y - 2), 0xFF0000u) << "table colour (blue)";
    host.invalidated.clear();
    m_doc->RepaintImage(0);
    ASSERT_EQ(host.invalidated.size(), 1u);
    EXPECT_EQ(host.invalidated[0].right - host.invalidated[0].left, 30);
}

TEST_F(HtmlPaintTest, FramesAreDrawnOnlyWhereThePaintedAreaShowsThem)
{
    // Painted in small pieces, a raised frame of several lines looks as
    // painted whole.
    Load("<table border=7 cellspacing=3><tr><td width=60 height=30></td><td width=20></td></tr></table>");
    Canvas whole(160, 80), pieces(160, 80);
    Paint(whole);
    for (int y = 0; y < pieces.h; y += 11)
        for (int x = 0; x < pieces.w; x += 13) {
            RECT piece{x, y, x + 13, y + 11};
            m_doc->Paint(pieces.dc, &piece, 0, 0);
        }
    whole.Save("SevenLineFrame");
    EXPECT_GT(whole.Count(RECT{0, 0, 160, 80}, kWhite), 0);
    EXPECT_GT(whole.Count(RECT{0, 0, 160, 80}, kGray), 0);
    for (int y = 0; y < whole.h; ++y)
        for (int x = 0; x < whole.w; ++x)
            ASSERT_EQ(pieces.At(x, y), whole.At(x, y)) << x << "," << y;

    // A border of 99999999 covers the whole screen at once; the lines drawn
    // are bounded by the painted area, not by the border width.
    Load("<table border=\"99999999\" bordercolor=#00FF00><tr><td>x</td></tr></table>");
    Canvas screen(300, 200);
    m_doc->m_frameLinesPainted = 0;
    Paint(screen);
    EXPECT_EQ(screen.Count(RECT{0, 0, 300, 200}, 0x00FF00), 300 * 200);
    EXPECT_GT(m_doc->m_frameLinesPainted, 0);
    // Two frames (table and cell), each at most one line per column and row.
    EXPECT_LE(m_doc->m_frameLinesPainted, 2 * 2 * (300 + 200 + 2));
}
