// Property modifiers and style sheets: boolean operands, table definitions,
// row results, list data with override 2047, based-on chains in passes.
#include "doctext/WordProperties.h"
#include "doctext/WordTestSupport.h"

#include <gtest/gtest.h>

using namespace wordtest;

TEST(WordStyles, ModifierCases)
{
    // Bold toggles on a bold style: 0x81 inverts, 0x80 leaves, 0 clears, 1 sets.
    struct Bold { BYTE operand; WORD from, to; } bolds[] = {
        {0x81, 0x01, 0x00}, {0x81, 0x00, 0x01}, {0x80, 0x01, 0x01}, {0, 0x01, 0x00}, {1, 0x00, 0x01}};
    for (const Bold& b : bolds) {
        FontInfo f;
        f.style = b.from;
        const BYTE mods[] = {0x35, 0x08, b.operand};
        ApplyCharacterModifiers(8, mods, sizeof mods, f);
        EXPECT_EQ(f.style, b.to) << (int)b.operand;
        FontInfo g;
        g.style = b.from;
        const BYTE mods6[] = {85, b.operand};
        ApplyCharacterModifiers(6, mods6, sizeof mods6, g);
        EXPECT_EQ(g.style, b.to) << (int)b.operand;
    }
    // Paragraph modifiers of Word 97: alignment, indents, spacing.
    ParagraphInfo p;
    const BYTE mods[] = {0x03, 0x24, 2, 0x0F, 0x84, 0x40, 0x01, 0x13, 0xA4, 0xF0, 0x00, 0x14, 0xA4, 0x78, 0x00};
    ApplyParagraphModifiers(8, mods, sizeof mods, p);
    EXPECT_EQ(p.alignment, 2);
    EXPECT_EQ(p.leftIndent, 320);
    EXPECT_EQ(p.beforeSpace, 240);
    EXPECT_EQ(p.afterSpace, 120);
    // List data kept only with override 2047.
    std::vector<BYTE> list = {0x0B, 0x46, 0xFF, 0x07, 0x3E, 0xC6, 24};
    std::vector<BYTE> data(24, 0);
    data[0] = 4;       // lower-case letters
    data[1] = 0;       // no characters before the number
    Put16(data, 10, 7); // start value
    Put16(data, 20, '.');
    list.insert(list.end(), data.begin(), data.end());
    ParagraphInfo own;
    ApplyParagraphModifiers(8, list.data(), list.size(), own);
    EXPECT_EQ(own.listOverride, 2047);
    EXPECT_EQ(own.numberFormat, 4);
    EXPECT_EQ(own.startValue, 7);
    EXPECT_EQ(own.listChar, '.');
    list[2] = 3; // override 3: the paragraph's own data do not stand
    list[3] = 0;
    ParagraphInfo other;
    ApplyParagraphModifiers(8, list.data(), list.size(), other);
    EXPECT_EQ(other.listOverride, 3);
    EXPECT_EQ(other.numberFormat, 0);
    EXPECT_EQ(other.startValue, 1);
}

TEST(WordStyles, RowResults)
{
    auto definition = [](int cells) {
        std::vector<BYTE> d = {0x08, 0xD6};
        size_t opLength = 1 + 2 * ((size_t)cells + 1) + 1;
        d.push_back((BYTE)opLength);
        d.push_back((BYTE)(opLength >> 8));
        d.push_back((BYTE)cells);
        for (int i = 0; i <= cells; ++i) {
            d.push_back((BYTE)((i * 1440) & 0xFF));
            d.push_back((BYTE)((i * 1440) >> 8));
        }
        return d;
    };
    std::vector<BYTE> inTable = {0x16, 0x24, 1};
    std::vector<BYTE> rowEnd = {0x17, 0x24, 1};
    std::vector<BYTE> notInTable = {0x16, 0x24, 0};
    std::vector<BYTE> notRowEnd = {0x17, 0x24, 0};
    auto join = [](std::initializer_list<std::vector<BYTE>> parts) {
        std::vector<BYTE> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case { const char* name; std::vector<BYTE> mods; int result; int cells; } cases[] = {
        {"in table", inTable, 1, 0},
        {"row end with a definition", join({inTable, rowEnd, definition(3)}), 3, 3},
        {"a definition of 32 cells", join({inTable, rowEnd, definition(32)}), 0, 0},
        {"row end without a definition", join({inTable, rowEnd}), 1, 0},
        {"explicitly neither", join({notInTable, notRowEnd}), 4, 0},
        {"explicitly not in table", notInTable, 2, 0},
        {"nothing", {}, 0, 0},
    };
    for (const Case& c : cases) {
        RowMarks marks;
        EXPECT_EQ(DetectRow(8, c.mods.data(), c.mods.size(), marks), c.result) << c.name;
        if (c.result == 3) {
            EXPECT_EQ(marks.row.cellCount, c.cells) << c.name;
            EXPECT_EQ(marks.row.cellWidths[0], 1440) << c.name;
            EXPECT_EQ(marks.row.totalWidth, 1440 * c.cells) << c.name;
        }
    }
}

TEST(WordStyles, StyleBasedOnALaterStyleIsResolvedInASecondPass)
{
    // A Word 97 style sheet: style 0 based on style 1 (later in the
    // sheet), style 1 based on none with 480 twips before.
    std::vector<BYTE> sheet(18, 0);
    Put16(sheet, 0, 16); // header length
    Put16(sheet, 2, 2);  // two styles
    Put16(sheet, 4, 10); // fixed part
    auto style = [&](unsigned base, std::vector<BYTE> mods) {
        std::vector<BYTE> e(10, 0);
        Put16(e, 2, (base << 4) | 1); // paragraph style
        Put16(e, 4, 1);               // one group
        Put16(e, 10, 0);              // empty name
        Put16(e, 12, 0);
        std::vector<BYTE> group = {0, 0};
        group.insert(group.end(), mods.begin(), mods.end());
        e.resize(14);
        Put16(e, 14, (unsigned)group.size());
        e.insert(e.end(), group.begin(), group.end());
        if (e.size() & 1)
            e.push_back(0);
        std::vector<BYTE> out(2, 0);
        Put16(out, 0, (unsigned)e.size());
        out.insert(out.end(), e.begin(), e.end());
        return out;
    };
    std::vector<BYTE> zero = style(1, {0x03, 0x24, 1});
    std::vector<BYTE> one = style(4095, {0x13, 0xA4, 0xE0, 0x01});
    sheet.insert(sheet.end(), zero.begin(), zero.end());
    sheet.insert(sheet.end(), one.begin(), one.end());
    WordStyleSheet s;
    ReadStyleSheet(8, sheet.data(), sheet.size(), s);
    ASSERT_EQ(s.paragraphs.size(), 2u);
    EXPECT_TRUE(s.defined[0]);
    EXPECT_EQ(s.paragraphs[1].beforeSpace, 480);
    EXPECT_EQ(s.paragraphs[0].beforeSpace, 480); // from its base
    EXPECT_EQ(s.paragraphs[0].alignment, 1);     // its own
    // A base beyond the style count stops the reading.
    std::vector<BYTE> bad = sheet;
    Put16(bad, 18 + 2 + 2, (9u << 4) | 1);
    WordStyleSheet t;
    ReadStyleSheet(8, bad.data(), bad.size(), t);
    EXPECT_FALSE(t.defined[0]);
}
