// The ordered dither and the row converters, with and without a palette.
#include "preview/DitherRows.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {
std::vector<BYTE> Bytes(std::initializer_list<int> values)
{
    return std::vector<BYTE>(values.begin(), values.end());
}

CDitherPalette BlackAndWhite()
{
    DitherPaletteEntry e[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    return CDitherPalette(e, 2);
}

// The 16 system colours of a palette display.
CDitherPalette Vga()
{
    static const BYTE c[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                  {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                  {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                  {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    DitherPaletteEntry e[16];
    for (int i = 0; i < 16; ++i)
        e[i] = {c[i][0], c[i][1], c[i][2], 0};
    return CDitherPalette(e, 16);
}
}

TEST(DitherRows, WithoutAPaletteOnlyReorderBytes)
{
    std::vector<BYTE> out(9, 0xEE);
    DitherRgbRow(Bytes({1, 2, 3, 4, 5, 6}).data(), out.data(), 2, 0, nullptr);
    EXPECT_EQ(out, Bytes({3, 2, 1, 6, 5, 4, 0xEE, 0xEE, 0xEE}));
    DitherBgrRow(Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}).data(), out.data(), 3, 1, nullptr);
    EXPECT_EQ(out, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    DitherGreyRow(Bytes({0, 77, 255}).data(), out.data(), 3, 2, nullptr);
    EXPECT_EQ(out, Bytes({0, 0, 0, 77, 77, 77, 255, 255, 255}));
    std::vector<BYTE> table(1024, 0);
    table[5 * 4] = 10, table[5 * 4 + 1] = 20, table[5 * 4 + 2] = 30, table[5 * 4 + 3] = 99;
    table[255 * 4] = 200;
    DitherIndexedRow(Bytes({5, 255, 0}).data(), table.data(), out.data(), 3, 0, nullptr);
    EXPECT_EQ(out, Bytes({30, 20, 10, 0, 0, 200, 0, 0, 0}));
    // 15-bit pixels: 0x7FFF, pure red 0x7C00, pure green 0x03E0, blue 1.
    DitherRgb555Row(Bytes({0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03}).data(), out.data(), 3, 0, nullptr);
    EXPECT_EQ(out, Bytes({248, 248, 248, 0, 0, 248, 0, 248, 0}));
    DitherRgb555Row(Bytes({0x01, 0x80}).data(), out.data(), 1, 0, nullptr);
    EXPECT_EQ(Bytes({out[0], out[1], out[2]}), Bytes({8, 0, 0}));
    // In place, as the decoders convert their own rows.
    std::vector<BYTE> row = Bytes({1, 2, 3, 4, 5, 6});
    DitherRgbRow(row.data(), row.data(), 2, 0, nullptr);
    EXPECT_EQ(row, Bytes({3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(DitherColor(1, 2, 3, 7, 9, nullptr), 0x030201u);
}

TEST(DitherRows, StretchingPicksSourcePixels)
{
    struct Case {
        int sourceWidth, count;
        std::vector<int> picked;
    } cases[] = {{3, 6, {0, 0, 1, 1, 2, 2}}, {6, 3, {0, 2, 4}}, {5, 5, {0, 1, 2, 3, 4}}, {4, 1, {0}}, {1, 3, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceWidth << " to " << c.count);
        std::vector<BYTE> rgb, grey;
        for (int i = 0; i < c.sourceWidth; ++i) {
            rgb.insert(rgb.end(), {(BYTE)(10 * i), (BYTE)(10 * i + 1), (BYTE)(10 * i + 2)});
            grey.push_back((BYTE)(100 + i));
        }
        std::vector<BYTE> out((size_t)c.count * 3), outGrey((size_t)c.count * 3), want, wantGrey;
        for (int p : c.picked) {
            want.insert(want.end(), {(BYTE)(10 * p + 2), (BYTE)(10 * p + 1), (BYTE)(10 * p)});
            wantGrey.insert(wantGrey.end(), 3, (BYTE)(100 + p));
        }
        StretchRowReversed(rgb.data(), out.data(), c.sourceWidth, c.count);
        StretchGreyRow(grey.data(), outGrey.data(), c.sourceWidth, c.count);
        EXPECT_EQ(out, want);
        EXPECT_EQ(outGrey, wantGrey);
    }
}

TEST(DitherRows, CacheKeysTakeTheTopFourBits)
{
    struct Case {
        int r, g, b;
        DWORD key;
    } cases[] = {{0, 0, 0, 0}, {255, 255, 255, 0xFFF}, {0x1F, 0x2F, 0x3F, 0x123}, {0x10, 0, 0, 0x100}, {0, 0x0F, 0x10, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(DitherCacheKey(c.r, c.g, c.b), c.key) << c.r << "," << c.g << "," << c.b;
}

// Grey 128 on black and white: white, then black with the error nearly
// gone, so half the plan is white, drawn where the threshold is 8 or more.
TEST(DitherRows, MidGreyOnBlackAndWhiteFollowsTheThresholdMatrix)
{
    CDitherPalette palette = BlackAndWhite();
    static const int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(DitherColor(128, 128, 128, x, y, &palette), kMatrix[y % 4][x % 4] >= 8 ? 0xFFFFFFu : 0u)
                << x << "," << y;
}

// A palette colour comes out unchanged everywhere; a colour between palette
// colours as palette colours in a pattern of period 4 in both directions.
TEST(DitherRows, PaletteColoursStayAndOthersRepeatEveryFourPixels)
{
    struct Case {
        int r, g, b;
        bool inPalette;
    } cases[] = {{192, 192, 192, true}, {255, 0, 255, true}, {0, 0, 0, true},      {0, 128, 128, true},
                 {100, 150, 200, false}, {30, 30, 30, false}, {250, 120, 10, false}, {64, 64, 64, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        CDitherPalette palette = Vga();
        std::set<DWORD> entries;
        for (int i = 0; i < 16; ++i) {
            const DitherPaletteEntry& e = palette.GetEntries()[i];
            entries.insert((DWORD)e.red | (DWORD)e.green << 8 | (DWORD)e.blue << 16);
        }
        std::set<DWORD> seen;
        const DWORD self = (DWORD)c.r | (DWORD)c.g << 8 | (DWORD)c.b << 16;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const DWORD got = DitherColor(c.r, c.g, c.b, x, y, &palette);
                EXPECT_TRUE(entries.count(got)) << x << "," << y;
                EXPECT_EQ(got, DitherColor(c.r, c.g, c.b, x % 4, y % 4, &palette)) << x << "," << y;
                seen.insert(got);
            }
        if (c.inPalette) {
            EXPECT_EQ(seen, std::set<DWORD>{self});
        } else {
            EXPECT_GT(seen.size(), 1u);
            EXPECT_FALSE(seen.count(self));
        }
        // The converters draw the same colours, as blue, green, red.
        std::vector<BYTE> rgb, out(12 * 3);
        for (int x = 0; x < 12; ++x)
            rgb.insert(rgb.end(), {(BYTE)c.r, (BYTE)c.g, (BYTE)c.b});
        DitherRgbRow(rgb.data(), out.data(), 12, 5, &palette);
        for (int x = 0; x < 12; ++x) {
            const DWORD want = DitherColor(c.r, c.g, c.b, x, 5, &palette);
            EXPECT_EQ(out[x * 3], (BYTE)(want >> 16));
            EXPECT_EQ(out[x * 3 + 1], (BYTE)(want >> 8));
            EXPECT_EQ(out[x * 3 + 2], (BYTE)want);
        }
    }
}

// Colours of one key share the plan of the first of them dithered; a
// palette colour dithered first leaves no plan behind.
TEST(DitherRows, ColoursOfOneKeyShareTheFirstPlan)
{
    CDitherPalette palette = BlackAndWhite();
    // 0x80 and 0x8F share a key: 0x8F uses the plan of 0x80.
    std::vector<DWORD> first, second;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            first.push_back(DitherColor(0x80, 0x80, 0x80, x, y, &palette));
            second.push_back(DitherColor(0x8F, 0x8F, 0x8F, x, y, &palette));
        }
    EXPECT_EQ(first, second);
    EXPECT_TRUE(palette.PlanOf(DitherCacheKey(0x80, 0x80, 0x80)).valid);
    // White is in the palette: drawn as itself, no plan for its key.
    EXPECT_EQ(DitherColor(255, 255, 255, 1, 1, &palette), 0xFFFFFFu);
    EXPECT_FALSE(palette.PlanOf(0xFFF).valid);
    // Each palette object starts with an empty cache.
    CDitherPalette fresh = BlackAndWhite();
    EXPECT_FALSE(fresh.PlanOf(DitherCacheKey(0x80, 0x80, 0x80)).valid);
}
