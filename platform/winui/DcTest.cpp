// Pixel tests of the DC: XOR drawing undone by drawing again, masked
// blits that leave the key colour's pixels alone, GDI's end points, the
// monochrome blit rules, DrawText ellipsis and word break, and Japanese
// text in the substituted fonts.
#include "platform/winui/DcImpl.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"

#include "platform/win32/CodePage.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Draws through GDI calls and checks the result, mostly pixel by pixel and otherwise through
// measured sizes or a log of the drawn strings. The fixture gives tests a memory DC on a filled
// colour bitmap, and a test draws there and reads back with GetPixel or an image copy. That copy
// has to end the open painter first, since drawing goes through a painter kept on the DC. Objects
// a test creates are deselected before they are deleted, and a DC goes before its bitmap. The
// proof count for fonts is shared by the whole process, so tests that change it set it back to 0.
class DcTest : public ::testing::Test {
protected:
    // GoogleTest runs this once, before the first test of the suite; Qt needs its application
    // object before fonts and widgets are used.
    static void SetUpTestSuite() { winui::test::EnsureApplication(); }

    // A memory DC on a new colour bitmap filled with fill.
    HDC MemoryDc(int w, int h, COLORREF fill, HBITMAP* bitmap)
    {
        // The bitmap below is made compatible with the screen, not with this DC: in GDI a new
        // memory DC holds a monochrome bitmap, and one made to match it would be monochrome too.
        HDC dc = CreateCompatibleDC(nullptr);
        *bitmap = CreateCompatibleBitmap(GetDC(nullptr), w, h);
        // The bitmap has to be selected before the fill, or the fill would not land on it. The
        // handle it replaces is not kept, so callers do not select it back but delete the DC.
        SelectObject(dc, *bitmap);
        HBRUSH b = CreateSolidBrush(fill);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, b);
        DeleteObject(b);
        return dc;
    }
    // Returns a snapshot that later drawing does not change, so a test can hold a "before" image
    // while it goes on drawing on the same bitmap.
    static QImage ImageOf(HBITMAP b)
    {
        // The DC's painter may still be open on this image; it is ended before the pixels are read
        // directly.
        winui::FlushBitmap(b);
        return winui::GdiCast<HBITMAP__>(b)->image.copy();
    }
    // Writes the picture out under the test's grab path for viewing; no check here reads it back.
    static void Save(HBITMAP b, const char* name)
    {
        ImageOf(b).save(QString::fromStdString(winui::test::GrabPath(name)));
    }
    // The DC goes first so that the bitmap is no longer selected anywhere when it is deleted.
    void Free(HDC dc, HBITMAP b)
    {
        DeleteDC(dc);
        DeleteObject(b);
    }
};

// Runs one set of drawing calls twice under R2_XORPEN and expects the starting picture. XOR undoes
// itself at each pixel, so this holds even where the shapes overlap, provided both runs touch
// exactly the same pixels.
TEST_F(DcTest, XorTwiceRestoresThePicture)
{
    HBITMAP bm;
    HDC dc = MemoryDc(40, 30, RGB(10, 120, 200), &bm);
    // Scattered coloured pixels make the picture uneven, so a restore that merely repainted the
    // background would be noticed.
    for (int x = 0; x < 40; x += 3)
        SetPixel(dc, x, x % 30, RGB(x * 6, 255 - x * 6, 77));
    QImage before = ImageOf(bm);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN cyan = CreatePen(PS_SOLID, 3, RGB(0, 255, 255));
    // Without a brush Rectangle draws its outline only, leaving the inside to the other shapes.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    // SetROP2 returns the mode it replaces, which also checks that a new DC starts with
    // R2_COPYPEN.
    EXPECT_EQ(SetROP2(dc, R2_XORPEN), R2_COPYPEN);
    auto draw = [&] {
        SelectObject(dc, pen);
        Rectangle(dc, 2, 3, 30, 20);
        MoveToEx(dc, 0, 29, nullptr);
        LineTo(dc, 39, 0);
        SelectObject(dc, cyan);
        MoveToEx(dc, 5, 25, nullptr);
        LineTo(dc, 35, 25);
        // PatBlt works by its own raster code, not by the ROP2 mode: DSTINVERT flips the
        // destination bits. DrawFocusRect below is an XOR drawing as well, so both undo themselves
        // when repeated.
        PatBlt(dc, 10, 10, 8, 8, DSTINVERT);
        RECT r{20, 5, 35, 15};
        DrawFocusRect(dc, &r);
    };
    draw();
    QImage once = ImageOf(bm);
    // Guards against an empty success: if nothing were drawn at all, the restore check below would
    // pass too.
    EXPECT_NE(once, before);
    // XOR with white inverts: the rectangle's top-left pixel.
    EXPECT_EQ(GetPixel(dc, 2, 3), RGB(255 - 10, 255 - 120, 255 - 200));
    Save(bm, "DcTest_XorOnce");
    draw();
    EXPECT_EQ(ImageOf(bm), before);
    // SRCINVERT twice restores as well.
    HBITMAP sbm;
    // Black is 0, so XOR with this source changes only pixel (4,4), by (1,2,3), and the second
    // copy takes that back.
    HDC src = MemoryDc(40, 30, RGB(0, 0, 0), &sbm);
    SetPixel(src, 4, 4, RGB(1, 2, 3));
    BitBlt(dc, 0, 0, 40, 30, src, 0, 0, SRCINVERT);
    BitBlt(dc, 0, 0, 40, 30, src, 0, 0, SRCINVERT);
    EXPECT_EQ(ImageOf(bm), before);
    // The cyan pen is still selected after the last draw; a stock pen takes its place so that both
    // pens can be deleted.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    DeleteObject(cyan);
    Free(src, sbm);
    Free(dc, bm);
}

// Builds a mask from a colour key, checks both directions of the monochrome conversion, then uses
// the mask for a transparent blit. The later steps rely on the mask made first: 1 in the square
// 4..11, 0 around it.
TEST_F(DcTest, MonochromeBlitRulesAndAMaskedBlitLeaveTheKeyColour)
{
    const COLORREF key = RGB(255, 0, 255);
    HBITMAP sbm;
    HDC src = MemoryDc(16, 16, RGB(200, 30, 40), &sbm);
    HBRUSH k = CreateSolidBrush(key);
    RECT hole{4, 4, 12, 12};
    FillRect(src, &hole, k);
    // Colour to monochrome: pixels of the source's background colour become 1 (white).
    HDC maskDc = CreateCompatibleDC(nullptr);
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
    SelectObject(maskDc, mask);
    // The conversion to monochrome compares with the background colour of the source DC, not of
    // the mask's DC, so the key is set on src.
    SetBkColor(src, key);
    BitBlt(maskDc, 0, 0, 16, 16, src, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(maskDc, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(maskDc, 1, 1), RGB(0, 0, 0));
    // Monochrome to colour: 0 takes the text colour, 1 the background colour.
    HBITMAP probe;
    // The probe starts black, and the two colours set next differ in each channel, so a blit that
    // did nothing or swapped red and blue would fail.
    HDC probeDc = MemoryDc(16, 16, 0, &probe);
    SetTextColor(probeDc, RGB(1, 2, 3));
    SetBkColor(probeDc, RGB(4, 5, 6));
    BitBlt(probeDc, 0, 0, 16, 16, maskDc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(probeDc, 5, 5), RGB(4, 5, 6));
    EXPECT_EQ(GetPixel(probeDc, 1, 1), RGB(1, 2, 3));
    // The masked blit: destination AND mask, source with the key blacked out OR'ed on.
    HBITMAP dbm;
    HDC dst = MemoryDc(16, 16, RGB(20, 220, 90), &dbm);
    // The diagonal runs through the hole as well as outside it. Pixel (4,11), colour (60,0,255),
    // must survive the masked blit, while (0,15) must be overwritten.
    for (int i = 0; i < 16; ++i)
        SetPixel(dst, i, 15 - i, RGB(i * 15, 0, 255));
    QImage before = ImageOf(dbm);
    // With black for 0 and white for 1, the AND clears the destination outside the hole and keeps
    // it inside, because x AND 0 is 0 and x AND 0xFF is x.
    SetTextColor(dst, RGB(0, 0, 0));
    SetBkColor(dst, RGB(255, 255, 255));
    BitBlt(dst, 0, 0, 16, 16, maskDc, 0, 0, SRCAND);
    // Now src is the destination of a monochrome blit, so its own text and background colours
    // decide how the mask expands; the key set earlier as its background is replaced.
    SetTextColor(src, RGB(0, 0, 0));
    SetBkColor(src, RGB(255, 255, 255));
    BitBlt(src, 0, 0, 16, 16, maskDc, 0, 0, 0x00220326u); // DSna: key pixels (mask 1, white) to black
    // The two halves no longer overlap: outside the hole 0 OR (200,30,40) gives the source colour,
    // inside it the destination OR 0 stays as it was.
    BitBlt(dst, 0, 0, 16, 16, src, 0, 0, SRCPAINT);
    QImage after = ImageOf(dbm);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inKey = x >= 4 && x < 12 && y >= 4 && y < 12;
            if (inKey)
                EXPECT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
            else
                EXPECT_EQ(after.pixel(x, y), qRgb(200, 30, 40)) << x << "," << y;
        }
    Save(dbm, "DcTest_MaskedBlit");
    DeleteObject(k);
    Free(probeDc, probe);
    Free(maskDc, mask);
    Free(src, sbm);
    Free(dst, dbm);
}

// Nothing is selected at first, so the first rectangle also checks the default black pen and white
// brush.
TEST_F(DcTest, RectangleAndLineToEndPoints)
{
    HBITMAP bm;
    const COLORREF bg = RGB(128, 128, 128);
    HDC dc = MemoryDc(20, 12, bg, &bm);
    // One-pixel pen: the outline covers left..right-1 and top..bottom-1.
    Rectangle(dc, 2, 2, 8, 6);
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 7, 5), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 8, 5), bg);
    EXPECT_EQ(GetPixel(dc, 7, 6), bg);
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 255)); // white brush inside
    EXPECT_EQ(GetPixel(dc, 6, 4), RGB(255, 255, 255));
    // Without a pen the filled area is one pixel smaller to the right and below.
    SelectObject(dc, GetStockObject(NULL_PEN));
    // Here x 10..12 and y 2..4 are filled; with a one-pixel pen the same call would reach x 13 and
    // y 5.
    Rectangle(dc, 10, 2, 14, 6);
    EXPECT_EQ(GetPixel(dc, 10, 2), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 12, 4), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 13, 4), bg);
    EXPECT_EQ(GetPixel(dc, 12, 5), bg);
    // LineTo leaves out its last pixel, in every direction.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveToEx(dc, 0, 9, nullptr);
    LineTo(dc, 5, 9);
    EXPECT_EQ(GetPixel(dc, 0, 9), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 4, 9), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 5, 9), bg);
    POINT pos;
    // The current position moves to the given end point although that pixel is not drawn, so a
    // following LineTo would begin at (5,9) and fill it in.
    GetCurrentPositionEx(dc, &pos);
    EXPECT_EQ(pos.x, 5);
    MoveToEx(dc, 19, 11, nullptr);
    // The backward diagonal draws (19,11), (18,10) and (17,9) and stops before (16,8).
    LineTo(dc, 16, 8);
    EXPECT_EQ(GetPixel(dc, 19, 11), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 17, 9), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 16, 8), bg);
    // FrameRect and FillRect exclude right and bottom too.
    RECT f{15, 0, 19, 3};
    // The frame is drawn with the brush, one pixel wide, on x 15..18 and y 0..2, so (16,1) inside
    // it keeps the background.
    FrameRect(dc, &f, (HBRUSH)GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(GetPixel(dc, 18, 2), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 19, 2), bg);
    EXPECT_EQ(GetPixel(dc, 16, 1), bg);
    // Outside the bitmap there is no pixel.
    EXPECT_EQ(GetPixel(dc, 20, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, -1, 3), CLR_INVALID);
    Save(bm, "DcTest_EndPoints");
    Free(dc, bm);
}

// Checks that RestoreDC brings back the origin and the clip but leaves the pixels drawn meanwhile,
// then tries a region as the clip.
TEST_F(DcTest, SaveRestoreWindowOriginAndClipping)
{
    HBITMAP bm;
    HDC dc = MemoryDc(20, 20, RGB(255, 255, 255), &bm);
    int saved = SaveDC(dc);
    // Device is logical minus 5 from here on. The clip 5..10 becomes device 0..5, and the fill
    // 0..20 becomes device -5..15, which the clip cuts to pixels 0..4.
    SetWindowOrgEx(dc, 5, 5, nullptr);
    IntersectClipRect(dc, 5, 5, 10, 10);
    RECT r{0, 0, 20, 20};
    FillRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    // GetClipBox answers in logical coordinates, hence 5 and 10 rather than the device values 0
    // and 5.
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 10);
    EXPECT_TRUE(RestoreDC(dc, saved));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));      // logical (5,5)
    EXPECT_EQ(GetPixel(dc, 4, 4), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 255, 255)); // clipped away
    POINT org;
    GetWindowOrgEx(dc, &org);
    EXPECT_EQ(org.x, 0);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    // With the saved state back there is no clip, and the box is the whole 20-pixel bitmap.
    EXPECT_EQ(box.right, 20);
    // A region clip.
    HRGN rgn = CreateRectRgn(10, 10, 12, 12);
    SelectClipRgn(dc, rgn);
    FillRect(dc, &r, (HBRUSH)GetStockObject(GRAY_BRUSH));
    EXPECT_EQ(GetPixel(dc, 11, 11), RGB(128, 128, 128));
    EXPECT_EQ(GetPixel(dc, 12, 11), CLR_INVALID); // outside the clip
    // Taking the clip away makes the pixel readable again, and its white shows that the gray fill
    // had not reached it.
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(GetPixel(dc, 12, 11), RGB(255, 255, 255));
    DeleteObject(rgn);
    // Stale handles fail instead of being used.
    EXPECT_FALSE(DeleteObject(rgn));
    EXPECT_EQ(SelectObject(dc, rgn), nullptr);
    Free(dc, bm);
}

TEST_F(DcTest, DrawTextEllipsisWordBreakPrefixAndCalcRect)
{
    std::vector<winui::TextLogEntry> log;
    // The log receives strings as they are drawn, after shortening, line breaking and prefix
    // handling, so the wording can be checked without reading pixels.
    winui::SetTextLogForTest(&log);
    HBITMAP bm;
    HDC dc = MemoryDc(200, 120, RGB(255, 255, 255), &bm);
    HFONT font = CreateFont(-12, 0, 0, 0, 400, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, PROOF_QUALITY, 0, "MS UI Gothic");
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    // A negative height asks for the character height without internal leading, while tmHeight is
    // the whole cell, so it comes out above 12.
    EXPECT_GT(tm.tmHeight, 12);
    EXPECT_GT(tm.tmAveCharWidth, 0);

    const char* longText = "C:\\Program Files\\Recovered\\a very long file name.txt";
    RECT r{0, 0, 90, 20};
    DrawText(dc, longText, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX | DT_END_ELLIPSIS);
    ASSERT_EQ(log.size(), 1u);
    // This refers into the log, so it may be used only until the log is cleared below.
    const std::string& shown = log[0].text;
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    SIZE ext;
    GetTextExtentPoint32(dc, shown.c_str(), (int)shown.size(), &ext);
    EXPECT_LE(ext.cx, 90);
    // A reverse search limited to position 0 is a "starts with" test: what stands before the dots
    // must be the unchanged beginning of the long text.
    EXPECT_EQ(std::string(longText).rfind(shown.substr(0, shown.size() - 3), 0), 0u);

    // Word break: lines within the width, words kept whole.
    log.clear();
    const char* words = "alpha beta gamma delta epsilon zeta";
    RECT calc{0, 30, 80, 30};
    // The rectangle starts with no height; the call returns the text height, which must be a whole
    // number of lines and, at 80 pixels wide, at least two.
    int h = DrawText(dc, words, -1, &calc, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(h % tm.tmHeight, 0);
    EXPECT_GE(h / tm.tmHeight, 2);
    EXPECT_LE(calc.right, 80);
    EXPECT_TRUE(log.empty()); // DT_CALCRECT draws nothing
    RECT wr{0, 30, 80, 120};
    // Drawing must return the same height as measuring, since callers size their rectangles by the
    // DT_CALCRECT result.
    EXPECT_EQ(DrawText(dc, words, -1, &wr, DT_WORDBREAK | DT_CENTER), h);
    ASSERT_EQ((int)log.size(), h / tm.tmHeight);
    // The log has one entry for each line. Joining them with single spaces must give back the
    // input, which shows that no word was split or lost and that the space at a break is not
    // drawn.
    std::string joined;
    for (const auto& e : log) {
        GetTextExtentPoint32(dc, e.text.c_str(), (int)e.text.size(), &ext);
        EXPECT_LE(ext.cx, 80) << e.text;
        joined += (joined.empty() ? "" : " ") + e.text;
    }
    EXPECT_EQ(joined, words);

    // Prefix: the ampersand goes, the next character is underlined.
    log.clear();
    RECT pr{100, 0, 200, 20};
    // A doubled ampersand stands for one literal ampersand, so just the one before "File"
    // disappears.
    DrawText(dc, "&File && more", -1, &pr, DT_SINGLELINE);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "File & more");
    Save(bm, "DcTest_DrawText");
    winui::SetTextLogForTest(nullptr);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    Free(dc, bm);
}

TEST_F(DcTest, JapaneseTextRendersInTheSubstitutedFonts)
{
    const std::string sentence = WideToAnsiString(u"復元した写真はカナ、ｶﾀｶﾅ、ＡＢＣ１２３（全角）です。");
    const std::string gothic = WideToAnsiString(u"ＭＳ ゴシック");
    HFONT ui = CreateFont(-16, 0, 0, 0, 400, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, PROOF_QUALITY, 0, "MS UI Gothic");
    HFONT mono = CreateFont(-16, 0, 0, 0, 400, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, PROOF_QUALITY, 17, gothic.c_str());
    // QFontInfo reports the font really matched, not the name asked for, so these two checks need
    // both IPA fonts on the machine.
    EXPECT_EQ(QFontInfo(winui::FontFromHandle(ui)).family(), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(QFontInfo(winui::FontFromHandle(mono)).family(), QStringLiteral("IPAGothic"));
    HBITMAP bm;
    HDC dc = MemoryDc(460, 60, RGB(255, 255, 255), &bm);
    SelectObject(dc, ui);
    // The length passed is the size in bytes of the converted string, not its number of
    // characters.
    TextOut(dc, 4, 4, sentence.c_str(), (int)sentence.size());
    SelectObject(dc, mono);
    SetTextColor(dc, RGB(0, 0, 160));
    TextOut(dc, 4, 32, sentence.c_str(), (int)sentence.size());
    // The monospace font: a half-width katakana is half a full-width one.
    const std::string half = WideToAnsiString(u"ｶﾀｶﾅ"), full = WideToAnsiString(u"カタカナ");
    SIZE hs, fs;
    GetTextExtentPoint32(dc, half.c_str(), (int)half.size(), &hs);
    GetTextExtentPoint32(dc, full.c_str(), (int)full.size(), &fs);
    // Measured with the monospace font still selected: four full-width characters of 16 pixels
    // make 64, four half-width ones 32.
    EXPECT_EQ(hs.cx * 2, fs.cx);
    EXPECT_EQ(fs.cx, 4 * 16);
    // Something was drawn on both lines.
    QImage image = ImageOf(bm);
    // Rows above 30 belong to the first text, the rest to the second. The dark blue (0,0,160) has
    // a qGray of 25, so it counts as dark just like black.
    int dark1 = 0, dark2 = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 460; ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ++(y < 30 ? dark1 : dark2);
    EXPECT_GT(dark1, 200);
    EXPECT_GT(dark2, 200);
    Save(bm, "DcTest_Japanese");
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(ui);
    DeleteObject(mono);
    Free(dc, bm);
}

// TextOut and ExtTextOut draw kept glyph runs; every pixel is the one
// QPainter::drawText gives for the same font, text and place, on the first
// draw and on the drawn-again one, in each font and letter spacing (a big
// font too, which is not proved: its texts stay shaped).
TEST_F(DcTest, TextRunsDrawTheSamePixelsAsDrawText)
{
    const std::string gothic = WideToAnsiString(u"ＭＳ ゴシック");
    struct FontCase {
        const char* face;
        int height;
        int charExtra;
    } fonts[] = {{"MS UI Gothic", -12, 0}, {gothic.c_str(), -12, 0}, {gothic.c_str(), -16, 2},
                 {"Courier New", -13, 0}, {"Arial", -15, 1}, {"Arial", -15, 0}, {"Arial", -120, 0}};
    const std::string texts[] = {
        "0FFFFFFF", "00001234  4A 61 70 61 6E  ..Jap",
        WideToAnsiString(u"復元した写真はカナ、ｶﾀｶﾅ、ＡＢＣ１２３です。"), "Wave To AV fi ffi", "a\tb c  ", " ",
        "~!@#$%^&*()_+{}|:<>?`-=[];',./\\\"", "EOF 0000123 BAD", "09182736450"};
    const int w = 420, h = 28;
    // Fonts drawn a few times only (shaped, as before a font is proved),
    // then the same fonts drawn from their proved glyphs.
    for (int proofUses : {0, 1}) {
        winui::SetFontProofUses(proofUses);
        for (const FontCase& fc : fonts) {
            HFONT font = CreateFont(fc.height, 0, 0, 0, 400, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, PROOF_QUALITY, 0, fc.face);
            QFont qfont = winui::FontFromHandle(font);
            // The handle's font carries no spacing, so it is added to the Qt font here to match
            // SetTextCharacterExtra on the DC.
            if (fc.charExtra)
                qfont.setLetterSpacing(QFont::AbsoluteSpacing, fc.charExtra);
            for (const std::string& text : texts) {
                SCOPED_TRACE(std::string(fc.face) + " " + std::to_string(fc.height) + " " + AnsiToUtf8(text) +
                             (proofUses == 1 ? " proved" : " shaped"));
                QImage expected(w, h, QImage::Format_RGB32);
                expected.fill(QColor(230, 240, 250));
                {
                    // The block ends the painter before the expected image is compared.
                    QPainter p(&expected);
                    p.setRenderHint(QPainter::TextAntialiasing, true);
                    const QString s = QString::fromStdString(AnsiToUtf8(text));
                    QFontMetrics fm(qfont);
                    // A new DC draws text in OPAQUE mode, so the reference needs the background
                    // box too: the advance wide, ascent plus descent high.
                    p.fillRect(QRect(3, 5, fm.horizontalAdvance(s), fm.ascent() + fm.descent()), QColor(255, 255, 200));
                    p.setFont(qfont);
                    p.setPen(QColor(160, 0, 20));
                    // drawText takes the baseline, while TextOut by default takes the top of the
                    // cell, so the ascent is added to 5.
                    p.drawText(QPoint(3, 5 + fm.ascent()), s);
                }
                for (int pass = 0; pass < 2; ++pass) {
                    for (bool ext : {false, true}) {
                        HBITMAP bm;
                        // The bitmap and DC are new for each draw and only the font handle lives
                        // on, so the second pass tests what is kept between draws rather than
                        // leftover pixels.
                        HDC dc = MemoryDc(w, h, RGB(230, 240, 250), &bm);
                        SelectObject(dc, font);
                        SetTextCharacterExtra(dc, fc.charExtra);
                        SetTextColor(dc, RGB(160, 0, 20));
                        SetBkColor(dc, RGB(255, 255, 200));
                        if (ext)
                            ExtTextOut(dc, 3, 5, 0, nullptr, text.c_str(), (UINT)text.size(), nullptr);
                        else
                            TextOut(dc, 3, 5, text.c_str(), (int)text.size());
                        // Both images are brought to the same format so that the comparison is
                        // about pixels.
                        EXPECT_TRUE(ImageOf(bm).convertToFormat(QImage::Format_RGB32) == expected)
                            << "pass " << pass << (ext ? " ExtTextOut" : " TextOut");
                        SelectObject(dc, GetStockObject(SYSTEM_FONT));
                        Free(dc, bm);
                    }
                }
            }
            DeleteObject(font);
        }
    }
    winui::SetFontProofUses(0);
}

// A same-size copy takes each pixel from the source where the source has
// one and leaves the rest, for sources cut at each side and under a clip.
TEST_F(DcTest, SameSizeCopyTakesSourcePixelsWithinTheSource)
{
    struct Case {
        int dx, dy, w, h, sx, sy;
        bool clip;
    } cases[] = {{0, 0, 20, 10, 0, 0, false}, {5, 3, 20, 10, -4, -2, false}, {2, 1, 25, 15, 6, 4, false},
                 {-3, -2, 30, 20, -5, 0, false}, {4, 4, 20, 10, 3, -1, true}};
    HBITMAP sb;
    HDC src = MemoryDc(20, 10, RGB(0, 0, 0), &sb);
    // Red grows with x and green with y, so each source pixel has its own colour and a copy
    // shifted by one pixel is caught. Blue stays 90, which the destination's fill colour never
    // has.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            SetPixel(src, x, y, RGB(x * 12, y * 25, 90));
    const QImage source = ImageOf(sb);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy) + " from " + std::to_string(c.sx) + "," +
                     std::to_string(c.sy));
        HBITMAP db;
        HDC dst = MemoryDc(30, 20, RGB(200, 210, 220), &db);
        const RECT clip{6, 5, 17, 13};
        if (c.clip) {
            HRGN rgn = CreateRectRgn(clip.left, clip.top, clip.right, clip.bottom);
            SelectClipRgn(dst, rgn);
            // The region can go before the blit, because the DC keeps its own copy of the clip.
            DeleteObject(rgn);
        }
        BitBlt(dst, c.dx, c.dy, c.w, c.h, src, c.sx, c.sy, SRCCOPY);
        const QImage got = ImageOf(db);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                // Maps a destination pixel back to the source. In the second case (9,5) comes from
                // source (0,0), while (8,5) would need x = -1 and so keeps the fill colour.
                const int sx = c.sx + x - c.dx, sy = c.sy + y - c.dy;
                const bool inside = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h && sx >= 0 &&
                                    sx < 20 && sy >= 0 && sy < 10 &&
                                    (!c.clip || (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom));
                const QRgb want = inside ? source.pixel(sx, sy) : qRgb(200, 210, 220);
                // The mask drops the alpha byte and compares colour only.
                ASSERT_EQ(got.pixel(x, y) & 0xFFFFFF, want & 0xFFFFFF) << "at " << x << "," << y;
            }
        Free(dst, db);
    }
    Free(src, sb);
}

} // namespace

// Cell texts a window DC draws one after another, gathered into glyph runs,
// show the pixels they show drawn one by one on a memory DC: opaque and
// transparent, in two colours, boxes over the glyphs drawn before, a fill
// between, in the map's font and others (an italic one reaching past its
// boxes among them).
TEST_F(DcTest, GatheredTextsOnAWindowDrawAsEachDrawnAlone)
{
    const std::string gothic = WideToAnsiString(u"ＭＳ ゴシック");
    const struct FontCase {
        const char* face;
        int height;
        BYTE italic;
    } fonts[] = {{"MS UI Gothic", -12, 0}, {gothic.c_str(), -12, 0}, {"Arial", -15, 0},
                 {"Arial", -15, 1},        {"Courier New", -13, 0},  {"Arial", -40, 0}};
    const char* texts[] = {"1234567", "0", "FFFFFFF", "EOF", "BAD", "1000000", "88", "0FFFFFF7"};
    const int w = 900, h = 60;
    // A popup without a border has its whole 900 by 60 area for drawing, the same size as the
    // memory bitmaps.
    HWND window = CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    winui::test::PumpAll();
    winui::SetFontProofUses(1);
    for (const FontCase& fc : fonts) {
        SCOPED_TRACE(std::string(fc.face) + " " + std::to_string(fc.height) + (fc.italic ? " italic" : ""));
        HFONT font = CreateFont(fc.height, 0, 0, 0, 400, fc.italic, 0, 0, SHIFTJIS_CHARSET, 0, 0, PROOF_QUALITY, 0, fc.face);
        auto draw = [&](HDC dc) {
            SelectObject(dc, font);
            RECT all{0, 0, w, h};
            SetBkColor(dc, RGB(255, 255, 255));
            // Without text, ETO_OPAQUE just fills the rectangle with the background colour, so
            // both targets start white whatever they held before.
            ExtTextOut(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
            for (int row = 0; row < 2; ++row) {
                int x = 2;
                for (int i = 0; i < 24; ++i) {
                    const char* text = texts[(i + row) % std::size(texts)];
                    // The three cycles have different lengths, so the settings mix: text 4 is red
                    // on a white box, 5 black on yellow, and 19 red with no box.
                    SetTextColor(dc, i % 5 == 4 ? RGB(255, 0, 0) : RGB(0, 0, 0));
                    SetBkMode(dc, i % 4 == 3 ? TRANSPARENT : OPAQUE);
                    SetBkColor(dc, i % 6 == 5 ? RGB(255, 255, 0) : RGB(255, 255, 255));
                    TextOut(dc, x, 2 + row * (h / 2), text, (int)strlen(text));
                    if (i == 11) {
                        // The gray box covers the end of the text before and the first two pixels
                        // of the one just drawn, so texts still waiting must be drawn before the
                        // fill.
                        RECT r{x - 6, row * (h / 2), x + 2, row * (h / 2) + 9};
                        FillRect(dc, &r, (HBRUSH)GetStockObject(GRAY_BRUSH));
                    }
                    // Each DC places its texts by its own measurements, so the two pictures match
                    // only if both measure the same widths.
                    SIZE size;
                    GetTextExtentPoint32(dc, text, (int)strlen(text), &size);
                    // Every third box starts inside the one before.
                    x += i % 3 == 0 ? std::max<int>(size.cx - 3, 1) : size.cx + 2;
                }
            }
            SelectObject(dc, GetStockObject(SYSTEM_FONT));
        };
        HBITMAP alone;
        HDC memory = MemoryDc(w, h, RGB(0, 0, 0), &alone);
        draw(memory);
        HDC windowDc = GetDC(window);
        draw(windowDc);
        ReleaseDC(window, windowDc);
        HBITMAP shown;
        HDC copy = MemoryDc(w, h, RGB(0, 0, 0), &shown);
        // A new DC reads the window back: what was drawn through the released one must be in the
        // window's retained surface by now, with no text left waiting.
        windowDc = GetDC(window);
        BitBlt(copy, 0, 0, w, h, windowDc, 0, 0, SRCCOPY);
        ReleaseDC(window, windowDc);
        EXPECT_TRUE(ImageOf(shown) == ImageOf(alone));
        Free(memory, alone);
        Free(copy, shown);
        DeleteObject(font);
    }
    // Puts the default back, so later tests do not draw from proved glyphs on first use.
    winui::SetFontProofUses(0);
    DestroyWindow(window);
    winui::test::PumpAll();
    winui::FreeDestroyedWindows();
}
