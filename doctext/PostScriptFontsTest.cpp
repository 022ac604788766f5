// The PostScript width tables generated from the URW metrics: Courier's 600
// for every printable byte, published widths of Times, Helvetica and a
// Latin-2 letter, font names and the proportional measure.
#include "doctext/PostScriptFonts.h"

#include <gtest/gtest.h>

TEST(PostScriptFonts, CourierIsFixedAndOthersKeepTheirPublishedWidths)
{
    for (int font = 0; font < 4; ++font)
        for (int table = 0; table < 2; ++table)
            for (int b = 0; b < 256; ++b) {
                bool printable = (b >= 32 && b <= 126) || b >= 160 || (table == 0 && b >= 140 && b <= 159);
                EXPECT_EQ(g_postScriptWidths[font][table][b], printable ? 600 : 0)
                    << font << " " << table << " " << b;
            }
    struct Case {
        const char* font;
        int table;
        BYTE byte;
        WORD width;
    } cases[] = {
        {"Times-Roman", 0, 'A', 722}, {"Times-Roman", 0, ' ', 250}, {"Times-Bold", 0, 'W', 1000},
        {"Helvetica", 0, 'W', 944},   {"Helvetica", 0, 'i', 222},   {"Helvetica", 0, 0xE9, 556},
        {"Helvetica", 1, 0xA3, 556},  // Lslash
        {"Helvetica", 0, 154, 1000},  // OE at its output position
        {"Times-Roman", 0, 151, 500}, // endash
    };
    for (const Case& c : cases)
        EXPECT_EQ(g_postScriptWidths[FindPostScriptFont(c.font)][c.table][c.byte], c.width) << c.font << " " << c.byte;
}

TEST(PostScriptFonts, NamesAndProportionalMeasure)
{
    EXPECT_STREQ(GetPostScriptFontName(0), "Courier");
    EXPECT_STREQ(GetPostScriptFontName(31), "NewCenturySchlbk-BoldItalic");
    EXPECT_EQ(GetPostScriptFontName(32), nullptr);
    EXPECT_EQ(GetPostScriptFontName(-1), nullptr);
    EXPECT_EQ(FindPostScriptFont("Helvetica-Narrow-Bold"), 17);
    EXPECT_EQ(FindPostScriptFont("Arial"), 0);
    int helvetica = FindPostScriptFont("Helvetica");
    EXPECT_EQ(MeasureProportional("AW", 2, helvetica, 20, false), ((667 + 944) * 20 + 1) / 2);
    EXPECT_EQ(MeasureProportional("AW", 2, helvetica, 7, false), 0);
    EXPECT_EQ(MeasureProportional("AW", 2, helvetica, 241, false), 0);
    EXPECT_EQ(MeasureProportional("", 0, helvetica, 20, false), 0);
    EXPECT_EQ(MeasureProportional("ab", 2, 0, 24, true), (1200 * 24 + 1) / 2);
}
