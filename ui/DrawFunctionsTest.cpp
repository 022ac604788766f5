/*
 * Tests the drawing helpers pixel by pixel on a memory bitmap, and then the reading of text out of
 * block files. The drawing tests share a fixture that starts each one with the same evenly filled
 * bitmap, so a changed pixel can be traced to the helper called. The block text tests need no
 * window: they build headers and records as byte strings with PutWord and PutRecord and pass them
 * to the reader.
 */
#include "ui/DrawFunctions.h"

#include "platform/afx/ui/GdiObject.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "ui/BlockText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Differs from both black and white, so an untouched pixel cannot be taken for a painted one.
const COLORREF kGrey = RGB(0x40, 0x80, 0xC0);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// A memory DC over a 40 x 30 bitmap filled with grey.
class DrawFunctions : public ::testing::Test {
protected:
    static void SetUpTestSuite() { winui::test::EnsureApplication(); }
    void SetUp() override
    {
        CDC* screen = CDC::FromHandle(::GetDC(nullptr));
        ASSERT_TRUE(m_dc.CreateCompatibleDC(screen));
        // Made compatible with the screen and not with m_dc: a new memory DC holds a monochrome
        // bitmap, and one compatible with it would lose the colours.
        ASSERT_TRUE(m_bitmap.CreateCompatibleBitmap(screen, kW, kH));
        m_old = m_dc.SelectObject(&m_bitmap);
        m_dc.FillSolidRect(0, 0, kW, kH, kGrey);
    }
    // The bitmap must leave the DC before the members are destroyed, because a selected bitmap
    // cannot be deleted.
    void TearDown() override { m_dc.SelectObject(m_old); }

    // Row by row, so the pixel (x, y) stands at index y * kW + x.
    std::vector<COLORREF> Pixels()
    {
        std::vector<COLORREF> p;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                p.push_back(m_dc.GetPixel(x, y));
        return p;
    }
    COLORREF At(int x, int y) { return m_dc.GetPixel(x, y); }

    static const int kW = 40;
    static const int kH = 30;
    CDC m_dc;
    CBitmap m_bitmap;
    CBitmap* m_old = nullptr;
};

} // namespace

TEST_F(DrawFunctions, XorTwiceRestoresEveryPixel)
{
    // A patch in a second colour makes the XOR run over two different backgrounds.
    m_dc.FillSolidRect(5, 5, 10, 10, RGB(200, 10, 10));
    const std::vector<COLORREF> before = Pixels();
    DrawXorRectXYWH(&m_dc, 3, 4, 20, 12, RGB(0x12, 0x34, 0x56));
    EXPECT_NE(Pixels(), before);
    // (10, 10) lies in the patch: 200 ^ 0x12 = 218, 10 ^ 0x34 = 62 and 10 ^ 0x56 = 92.
    EXPECT_EQ(At(10, 10), RGB(200 ^ 0x12, 10 ^ 0x34, 10 ^ 0x56));
    // The corners that the width-and-height form works out for (3, 4, 20, 12), so both forms must
    // hit the same pixels.
    RECT r{3, 4, 3 + 20 - 1, 4 + 12 - 1};
    DrawXorRect(&m_dc, r, RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(Pixels(), before);
    // The mix mode is restored.
    EXPECT_EQ(m_dc.SetROP2(R2_COPYPEN), R2_COPYPEN);
}

// The 2-pixel pen is centred on the rectangle's edges (x, y) to
// (x + w - 2, y + h - 2): the pixels painted are x - 1 to x + w - 2 and
// y - 1 to y + h - 2.
TEST_F(DrawFunctions, ColourRectanglesAndOneHighLines)
{
    // Paints columns 3 to 12 and rows 5 to 12. The first list holds the corners and an inner
    // point, the second points just outside and one far off.
    DrawColorRectXYWH(&m_dc, 4, 6, 10, 8, kBlack);
    for (auto [x, y] : {std::pair{3, 5}, {8, 10}, {12, 12}, {3, 12}, {12, 5}})
        EXPECT_EQ(At(x, y), kBlack) << x << "," << y;
    for (auto [x, y] : {std::pair{2, 5}, {13, 10}, {8, 13}, {8, 4}, {20, 10}})
        EXPECT_EQ(At(x, y), kGrey) << x << "," << y;

    // h = 1: the rectangle is empty, the pen still paints a line.
    DrawColorRectXYWH(&m_dc, 4, 20, 20, 1, kWhite);
    // The line asked for at y = 20 lands on row 19, from column 3 to 22, and is one pixel thick.
    EXPECT_EQ(At(3, 19), kWhite);
    EXPECT_EQ(At(12, 19), kWhite);
    EXPECT_EQ(At(22, 19), kWhite);
    EXPECT_EQ(At(12, 18), kGrey);
    EXPECT_EQ(At(12, 21), kGrey);
    EXPECT_EQ(At(24, 19), kGrey);
}

TEST_F(DrawFunctions, EdgesAndFrames)
{
    // Lines (2, 2, 20, 1), (2, 2, 1, 14) white; (2, 15, 20, 1), (21, 2, 1, 14) black.
    DrawRaisedEdges(&m_dc, 2, 2, 20, 14);
    // The white lines lie on row 1 and column 1, one pixel up and left of the given corner.
    EXPECT_EQ(At(10, 1), kWhite);
    EXPECT_EQ(At(1, 8), kWhite);
    EXPECT_EQ(At(10, 14), kBlack);
    EXPECT_EQ(At(20, 8), kBlack);
    EXPECT_EQ(At(20, 14), kBlack); // the black lines are drawn last
    EXPECT_EQ(At(10, 8), kGrey);
    EXPECT_EQ(At(10, 15), kGrey);
    EXPECT_EQ(At(21, 8), kGrey);

    // Black 1-pixel frame at (4, 4, 20, 12), white at (5, 5, 20, 12).
    m_dc.FillSolidRect(0, 0, kW, kH, kGrey);
    // The rectangle form must arrive at w = 20 and h = 12. Black then covers the edges of columns
    // 4 to 22 and rows 4 to 14, white those of 5 to 23 and 5 to 15.
    DrawEtchedFrame(&m_dc, RECT{4, 4, 24, 16});
    EXPECT_EQ(At(10, 4), kBlack);
    EXPECT_EQ(At(4, 9), kBlack);
    EXPECT_EQ(At(22, 9), kBlack);
    EXPECT_EQ(At(10, 14), kBlack);
    EXPECT_EQ(At(10, 5), kWhite);
    EXPECT_EQ(At(5, 9), kWhite);
    EXPECT_EQ(At(23, 9), kWhite);
    EXPECT_EQ(At(10, 15), kWhite);
    EXPECT_EQ(At(12, 10), kGrey);
    EXPECT_EQ(At(10, 3), kGrey);
    EXPECT_EQ(At(24, 9), kGrey);

    m_dc.FillSolidRect(0, 0, kW, kH, kGrey);
    // Same geometry as the raised edges above, but with the inside filled white.
    DrawRaisedBox(&m_dc, RECT{2, 2, 22, 16});
    EXPECT_EQ(At(10, 8), kWhite);
    EXPECT_EQ(At(1, 1), kWhite);
    EXPECT_EQ(At(10, 14), kBlack);
    EXPECT_EQ(At(20, 8), kBlack);
    EXPECT_EQ(At(10, 15), kGrey);

    // A frame leaves the inside as it was.
    m_dc.FillSolidRect(0, 0, kW, kH, kGrey);
    DrawFrameRectXYWH(&m_dc, 4, 4, 20, 12, kBlack, 1, PS_SOLID);
    EXPECT_EQ(At(10, 4), kBlack);
    EXPECT_EQ(At(10, 10), kGrey);
}

// The grid forms paint exactly what the pen forms paint, at every size
// down to one pixel, and follow a mix mode other than copy.
TEST_F(DrawFunctions, CellFramesAndEtchedOutlinesMatchTheirPenForms)
{
    struct Case {
        int x, y, w, h;
    };
    // 2 x 2 is the smallest size that DrawEtchedOutline fills with brushes; 1 x 1 and 3 x 1 send
    // it to the pens. The box at (30, 20) runs past the 40 x 30 bitmap, so clipping must agree
    // too, and the one at (0, 0) starts at column -1.
    const Case cases[] = {{4, 4, 20, 12}, {1, 1, 2, 2}, {10, 8, 1, 1}, {0, 0, 3, 1}, {30, 20, 12, 14}, {5, 6, 9, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        // Form 0 compares the cell frame with the raised box, form 1 the etched outline with the
        // etched frame, each from a newly filled bitmap.
        for (int form = 0; form < 2; ++form) {
            m_dc.FillSolidRect(0, 0, kW, kH, kGrey);
            if (form == 0)
                DrawRaisedBox(&m_dc, c.x, c.y, c.w, c.h);
            else
                DrawEtchedFrame(&m_dc, c.x, c.y, c.w, c.h);
            const std::vector<COLORREF> pen = Pixels();
            m_dc.FillSolidRect(0, 0, kW, kH, kGrey);
            if (form == 0)
                DrawCellFrame(&m_dc, c.x, c.y, c.w, c.h);
            else
                DrawEtchedOutline(&m_dc, c.x, c.y, c.w, c.h);
            EXPECT_EQ(Pixels(), pen) << (form == 0 ? "cell frame" : "etched outline");
        }
    }
    // XOR: drawing twice restores the pixels, as with the pen forms.
    m_dc.FillSolidRect(0, 0, kW, kH, kGrey);
    const std::vector<COLORREF> before = Pixels();
    // With this mode DrawCellFrame must hand over to DrawRaisedBox; plain fills would leave the
    // box standing after the second call.
    const int old = m_dc.SetROP2(R2_XORPEN);
    DrawCellFrame(&m_dc, 4, 4, 20, 12);
    EXPECT_NE(Pixels(), before);
    DrawCellFrame(&m_dc, 4, 4, 20, 12);
    m_dc.SetROP2(old);
    EXPECT_EQ(Pixels(), before);
}

TEST_F(DrawFunctions, TextCellsRestoreTheColours)
{
    m_dc.SetBkColor(kWhite);
    m_dc.SetTextColor(kBlack);
    // In TRANSPARENT mode the background colours checked below would not be painted.
    m_dc.SetBkMode(OPAQUE);
    DrawTextCell(&m_dc, TextCell{2, 2, "X", RGB(255, 0, 0), RGB(0, 0, 255)});
    EXPECT_EQ(m_dc.GetBkColor(), kWhite);
    EXPECT_EQ(m_dc.GetTextColor(), kBlack);
    // The cell's background shows behind the text.
    EXPECT_EQ(At(2, 2), RGB(0, 0, 255));
    TextOutWithBkColor(&m_dc, 20, 2, "Y", RGB(0, 255, 0));
    EXPECT_EQ(m_dc.GetBkColor(), kWhite);
    EXPECT_EQ(At(20, 2), RGB(0, 255, 0));
    // A null text must simply return.
    TextOutString(&m_dc, 2, 16, nullptr);
}

namespace {

// Writes the number with its highest byte first, whatever the host's byte order: 512 becomes 00 00
// 02 00. The string grows with zero bytes when it is too short.
void PutWord(std::string& s, size_t at, uint32_t v)
{
    if (s.size() < at + 4)
        s.resize(at + 4, '\0');
    s[at] = char(v >> 24);
    s[at + 1] = char(v >> 16);
    s[at + 2] = char(v >> 8);
    s[at + 3] = char(v);
}

// A record is a type word, a length word and then the bytes, which begin 8 bytes after its start.
void PutRecord(std::string& s, size_t at, uint32_t type, const std::string& bytes)
{
    PutWord(s, at, type);
    PutWord(s, at + 4, uint32_t(bytes.size()));
    if (s.size() < at + 8 + bytes.size())
        s.resize(at + 8 + bytes.size(), '\0');
    s.replace(at + 8, bytes.size(), bytes);
}

std::string Text(const std::string& data)
{
    return ExtractBlockText(reinterpret_cast<const BYTE*>(data.data()), data.size()).Str();
}

} // namespace

TEST(BlockText, HeaderTest)
{
    std::string header(512, '\0');
    PutWord(header, 0, 3);
    PutWord(header, 4, 512);
    const BYTE* h = reinterpret_cast<const BYTE*>(header.data());
    EXPECT_EQ(IsBlockTextFile(h), 1);
    // The size is the product of the two header words: 3 * 512 = 1536.
    EXPECT_EQ(GetBlockFileSize(h), 1536u);
    // The first, a middle and the last byte of the rest of the header: one byte that is not zero
    // anywhere there must make the test fail.
    for (size_t at : {8u, 100u, 511u}) {
        std::string bad = header;
        bad[at] = 1;
        EXPECT_EQ(IsBlockTextFile(reinterpret_cast<const BYTE*>(bad.data())), 0) << at;
    }
    std::string other = header;
    // A second word of 1024 is refused, although the rest of the header is unchanged.
    PutWord(other, 4, 1024);
    EXPECT_EQ(IsBlockTextFile(reinterpret_cast<const BYTE*>(other.data())), 0);
}

TEST(BlockText, RecordsUntilATypeAboveOneOrTheEnd)
{
    // The header fills the first 512 bytes, so the first record is at 512; each record starts on a
    // multiple of the block size.
    std::string data(512, '\0');
    PutWord(data, 0, 6);
    PutWord(data, 4, 512);
    PutRecord(data, 512, 1, "first");
    PutRecord(data, 1024, 0, "skipped");
    // 600 bytes: (600 + 512 + 7) / 512 = 2 blocks on.
    PutRecord(data, 1536, 1, std::string(600, 'x'));
    // Two blocks after 1536 is 2560. Had the reader moved on by one block, it would have landed
    // inside the x bytes.
    PutRecord(data, 2560, 2, "stop");
    PutRecord(data, 3072, 1, "never");
    data.resize(3584, '\0');
    // Each text gets a line break before and after it. The record of type 0 adds nothing but does
    // not end the reading, while type 2 hides the record behind it.
    EXPECT_EQ(Text(data), "\r\nfirst\r\n\r\n" + std::string(600, 'x') + "\r\n");

    // A first record of type 2 gives no text.
    std::string first = data;
    PutWord(first, 512, 2);
    EXPECT_EQ(Text(first), "");

    // A record reaching past the data ends the text.
    std::string cut = data.substr(0, 1536 + 8 + 100);
    EXPECT_EQ(Text(cut), "\r\nfirst\r\n");
    std::string huge = data;
    // The length is broken on the type 0 record, so a record that gives no text is checked against
    // the end as well. Adding to this length in 32 bits would wrap round.
    PutWord(huge, 1024 + 4, 0xFFFFFFFF);
    EXPECT_EQ(Text(huge), "\r\nfirst\r\n");

    // No block size, no text.
    std::string none = data;
    PutWord(none, 4, 0);
    EXPECT_EQ(Text(none), "");
}
