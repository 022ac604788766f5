// A symbol-set "Wingdings" font draws the list bullets as circles in the
// fallback font, and repeated extents come back unchanged from the cache.
#include "platform/winui/DcImpl.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SymbolFontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { winui::test::EnsureApplication(); }

    // The dark pixels of one character drawn at 40 px on white: (at the
    // centre of its ink box, total).
    static std::pair<bool, int> Ink(const char* face, int charset, const char* text)
    {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 60, 60);
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        RECT all{0, 0, 60, 60};
        FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
        HFONT font = CreateFont(40, 0, 0, 0, 400, 0, 0, 0, charset, 0, 0, 0, 0, face);
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        TextOut(dc, 5, 5, text, (int)strlen(text));
        int left = 60, right = -1, top = 60, bottom = -1, dark = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                if ((GetPixel(dc, x, y) & 0xFF) < 128) {
                    ++dark;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        bool centre = dark && (GetPixel(dc, (left + right) / 2, (top + bottom) / 2) & 0xFF) < 128;
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
        DeleteObject(font);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return {centre, dark};
    }
};

} // namespace

TEST_F(SymbolFontTest, BulletCodesDrawFilledAndHollowCircles)
{
    auto filled = Ink("Wingdings", SYMBOL_CHARSET, "l");
    auto hollow = Ink("Wingdings", SYMBOL_CHARSET, "m");
    auto letter = Ink("Wingdings", ANSI_CHARSET, "l");
    EXPECT_TRUE(filled.first);
    EXPECT_FALSE(hollow.first);
    EXPECT_GT(hollow.second, 0);
    EXPECT_GT(filled.second, hollow.second);
    // Without the symbol set the byte is the letter.
    EXPECT_LT(letter.second, filled.second);
}

TEST_F(SymbolFontTest, ExtentsOfOneLogFontAgreeAcrossFontsAndRepeats)
{
    HDC screen = GetDC(nullptr);
    SIZE first{}, again{}, other{};
    for (int round = 0; round < 3; ++round) {
        HFONT font = CreateFont(15, 0, 0, 0, 700, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Courier New");
        HGDIOBJ old = SelectObject(screen, font);
        SIZE s{};
        ASSERT_TRUE(GetTextExtentPoint32(screen, "extent", 6, &s));
        (round == 0 ? first : again) = s;
        SelectObject(screen, old);
        DeleteObject(font);
    }
    EXPECT_EQ(first.cx, again.cx);
    EXPECT_EQ(first.cy, again.cy);
    EXPECT_GT(first.cx, 0);
    // Another height is another font: its extent is not the kept one.
    HFONT big = CreateFont(30, 0, 0, 0, 700, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Courier New");
    HGDIOBJ old = SelectObject(screen, big);
    ASSERT_TRUE(GetTextExtentPoint32(screen, "extent", 6, &other));
    SelectObject(screen, old);
    DeleteObject(big);
    EXPECT_GT(other.cx, first.cx);
    // Courier New is set in Liberation Mono: every character as wide.
    HFONT mono = CreateFont(15, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Courier New");
    old = SelectObject(screen, mono);
    SIZE narrow{}, wide{};
    GetTextExtentPoint32(screen, "iiii", 4, &narrow);
    GetTextExtentPoint32(screen, "WWWW", 4, &wide);
    SelectObject(screen, old);
    DeleteObject(mono);
    EXPECT_EQ(narrow.cx, wide.cx);
    ReleaseDC(nullptr, screen);
}
