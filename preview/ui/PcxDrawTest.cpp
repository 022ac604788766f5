// PCX files written by netpbm and ImageMagick in every layout, and the real
// ones of the fixtures, drawn into a white bitmap and compared with
// netpbm's or ImageMagick's decoding, and measured; lying headers; the
// dither on a palette display.
#include "preview/ui/PcxDraw.h"

#include "preview/PictureMeasures.h"
#include "preview/ui/PictureDrawTestSupport.h"
#include "preview/ui/PreviewDrawingRecords.h"
#include "testsupport/Fixtures.h"
// Qt last: its keywords clash with names of the core headers.
#include "platform/winui/GdiObjects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

using namespace filetypetest;
using namespace picturetest;

namespace {
Drawn Draw(const std::string& pcx, int width, int height, bool endsTheMedium = false)
{
    return DrawEntry(DrawPcxToBitmap, pcx, width, height, endsTheMedium);
}

int Le16(const std::string& s, size_t at)
{
    return (BYTE)s[at] | (BYTE)s[at + 1] << 8;
}

int Width(const std::string& pcx)
{
    return Le16(pcx, 8) - Le16(pcx, 4) + 1;
}

int Height(const std::string& pcx)
{
    return Le16(pcx, 10) - Le16(pcx, 6) + 1;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}
}

TEST(PcxDraw, FilesOfNetpbmAndImageMagickDrawAsNetpbmDecodesThem)
{
    if (!HaveTools("convert ppmtopcx pcxtoppm"))
        GTEST_SKIP() << "ImageMagick or netpbm missing";
    TempDir dir;
    struct Case {
        const char* name;
        const char* command; // %s: the file written
        int bits, planes;
    } cases[] = {
        {"two-colours.pcx", "convert logo: -resize 61x17! -monochrome ppm:- | ppmtopcx > %s", 1, 1},
        {"two-colours-of-its-palette.pcx", "convert rose: -resize 23x9! -colors 2 ppm:- | ppmtopcx > %s", 1, 1},
        {"1x1-one-colour.pcx", "convert rose: -resize 1x1! ppm:- | ppmtopcx > %s", 1, 1},
        {"1x1-im-palette.pcx", "convert rose: -resize 1x1! -type Palette %s", 8, 1},
        {"1x7-16-colours.pcx", "convert rose: -resize 1x7! -colors 16 ppm:- | ppmtopcx -packed > %s", 4, 1},
        {"12-colours.pcx", "convert rose: -colors 12 ppm:- | ppmtopcx > %s", 1, 4},
        {"8-colours-3-planes.pcx", "convert rose: -colors 8 ppm:- | ppmtopcx -planes 3 > %s", 1, 3},
        {"packed-2.pcx", "convert rose: -colors 4 ppm:- | ppmtopcx -packed > %s", 2, 1},
        {"packed-4.pcx", "convert wizard: -resize 33x19! -colors 16 ppm:- | ppmtopcx -packed > %s", 4, 1},
        {"8bit.pcx", "convert granite: -resize 37x23! -colors 200 ppm:- | ppmtopcx -8bit > %s", 8, 1},
        {"24bit.pcx", "convert -seed 2 -size 29x31 plasma:fractal ppm:- | ppmtopcx -24bit > %s", 8, 3},
        {"im-truecolour.pcx", "convert rose: %s", 8, 3},
        {"im-palette.pcx", "convert rose: -type Palette %s", 8, 1},
        {"1x1.pcx", "convert rose: -resize 1x1! ppm:- | ppmtopcx -24bit > %s", 8, 3},
        {"4097x3.pcx", "convert -size 4097x3 plasma: ppm:- | ppmtopcx -24bit > %s", 8, 3},
        {"4097x3-8bit.pcx", "convert -size 4097x3 plasma: -colors 100 ppm:- | ppmtopcx -8bit > %s", 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        char command[512];
        snprintf(command, sizeof command, c.command, ("'" + path + "'").c_str());
        ASSERT_EQ(RunTool(command + std::string(" 2>/dev/null")), 0);
        std::string pcx = ReadAll(path);
        ASSERT_GT(pcx.size(), 128u);
        EXPECT_EQ(pcx[3], c.bits);
        EXPECT_EQ(pcx[65], c.planes);
        // netpbm's pixels (ImageMagick leaves the two colours of a 1-bit
        // file's header aside).
        const std::string ppm = dir.File("decoded.ppm");
        ASSERT_EQ(RunTool("pcxtoppm '" + path + "' > '" + ppm + "' 2>/dev/null"), 0);
        const std::string want = Decoded(dir, ppm);
        Drawn d = Draw(pcx, Width(pcx), Height(pcx));
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(Differing(d.rgb, want), 0u);
        // Measured to its end, the palette block included.
        {
            MemoryMedium m(pcx.size() / 512 + 2);
            m.Put(0, pcx);
            CEntryReader reader(&m.volume);
            ASSERT_TRUE(reader.OpenAtCluster(pcx.size(), 0, 0));
            unsigned length = 0;
            EXPECT_EQ(MeasurePcxLength(&reader, &length), 1);
            EXPECT_EQ(length, pcx.size());
        }
        // A version-3 header is drawn the same.
        pcx[1] = 3;
        d = Draw(pcx, Width(pcx), Height(pcx));
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(Differing(d.rgb, want), 0u);
    }
}

// lara_croft.pcx equals ImageMagick's pixels; pil184.pcx, 1-bit, its
// inverse (as for ppmtopcx's files above); 01r_00.pcx has 12 bytes a line for 88 pixels
// and a first run of 63 bytes, so its first row fails and nothing is drawn
// (ImageMagick reports the file cut short).
TEST(PcxDraw, RealFilesOfTheFixtures)
{
    if (SharedFixtureDir().empty())
        GTEST_SKIP() << "shared fixtures missing";
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    TempDir dir;
    enum Compare { SAME, INVERTED, WHITE };
    struct Case {
        const char* name;
        int result;
        Compare compare;
    } cases[] = {
        {"hachoir_lara_croft.pcx", 1, SAME},
        {"pil184.pcx", 1, INVERTED},
        {"01r_00.pcx", 0, WHITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = SharedFixturePath(std::string("real/pictures/pcx/") + c.name);
        const std::string pcx = ReadAll(path);
        ASSERT_FALSE(pcx.empty()) << path;
        Drawn d = Draw(pcx, Width(pcx), Height(pcx));
        EXPECT_EQ(d.result, c.result);
        std::string want = Decoded(dir, path);
        if (c.compare == INVERTED)
            for (char& b : want)
                b = (char)~b;
        if (c.compare == WHITE)
            want.assign(d.rgb.size(), '\xFF');
        EXPECT_EQ(Differing(d.rgb, want), 0u);
    }
}

// A 1-bit image takes the two colours of its header palette; two equal
// entries (an empty palette) give black and white.
TEST(PcxDraw, OneBitImagesTakeTheirHeaderColours)
{
    if (RunTool("command -v convert >/dev/null && command -v ppmtopcx >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick or netpbm missing";
    TempDir dir;
    const std::string path = dir.File("a.pcx");
    ASSERT_EQ(RunTool("convert logo: -resize 30x9! -monochrome ppm:- | ppmtopcx > '" + path + "' 2>/dev/null"), 0);
    const std::string written = ReadAll(path);
    auto colours = [&](BYTE first, BYTE second) {
        std::string pcx = written;
        for (int i = 0; i < 6; ++i)
            pcx[16 + i] = (char)(i < 3 ? first : second);
        Drawn d = Draw(pcx, 30, 9);
        EXPECT_EQ(d.result, 1);
        std::set<std::string> seen;
        for (size_t i = 0; i < d.rgb.size(); i += 3)
            seen.insert(d.rgb.substr(i, 3));
        return seen;
    };
    EXPECT_EQ(colours(0x40, 0x80), (std::set<std::string>{std::string(3, '\x40'), std::string(3, '\x80')}));
    EXPECT_EQ(colours(0, 0), (std::set<std::string>{std::string(3, '\0'), std::string(3, '\xFF')}));
}

// Headers that lie are refused; a row that cannot be read stops the
// drawing with 0 and the rows before it stay drawn.
TEST(PcxDraw, LyingHeadersAreRefusedOrDrawnPartly)
{
    if (RunTool("command -v convert >/dev/null && command -v ppmtopcx >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick or netpbm missing";
    TempDir dir;
    const std::string path = dir.File("a.pcx");
    ASSERT_EQ(RunTool("convert rose: -resize 16x6! -colors 50 ppm:- | ppmtopcx -8bit > '" + path + "' 2>/dev/null"),
              0);
    const std::string good = ReadAll(path);
    const std::string want = Decoded(dir, path);
    const std::string white(16 * 6 * 3, '\xFF');
    auto patched = [&](size_t at, std::initializer_list<int> bytes) {
        std::string s = good;
        for (int b : bytes)
            s[at++] = (char)b;
        return s;
    };
    // The rows of a 16-wide 8-bit image, each its 16 bytes as runs of one:
    // a run of 63 in the second row passes the row's end.
    std::string runs = good.substr(0, 128);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 16; ++x) {
            if (y == 1 && x == 0) {
                runs += "\xFF\x01";
                break;
            }
            runs += "\xC1";
            runs += (char)(x * 3);
        }
    runs += good.substr(good.size() - 769);
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        int drawnRows; // from the top; -1: not compared
    } cases[] = {
        {"as written", good, 1, 6},
        {"manufacturer 11", patched(0, {11}), 0, 0},
        {"version 1", patched(1, {1}), 0, 0},
        {"version 6", patched(1, {6}), 0, 0},
        {"x max below x min", patched(4, {5, 0, 0, 0, 0, 0}), 0, 0},
        {"width 65,536", patched(4, {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF}), 0, 0},
        {"row bytes of 65,538", [&] { std::string s = patched(8, {0x55, 0x55}); s[65] = 3; return s; }(), 0, 0},
        {"no palette block", good.substr(0, 700), 0, 0},
        {"two 8-bit planes", patched(65, {2}), 0, 0},
        {"run past the row's end", runs, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn d = Draw(c.bytes, 16, 6);
        EXPECT_EQ(d.result, c.result);
        if (c.drawnRows == 0)
            EXPECT_EQ(d.rgb, white);
        else if (c.drawnRows == 6)
            EXPECT_EQ(Differing(d.rgb, want), 0u);
    }
    // The first row of the runs is drawn from the file's palette, the rest
    // stays white.
    Drawn d = Draw(runs, 16, 6);
    EXPECT_NE(d.rgb.substr(0, 48), white.substr(0, 48));
    EXPECT_EQ(d.rgb.substr(48), white.substr(48));
    // A 256-colour file shorter than its palette block has no colours.
    const std::string tiny = good.substr(0, 128) + std::string("\xC1\x05", 2);
    EXPECT_EQ(Draw(tiny, 16, 6).result, 0);
}

// On an 8-bit display the rows are dithered to the fixed palette: its own
// colours stay, others become palette colours repeating every 4 pixels.
TEST(PcxDraw, DitheredOnAPaletteDisplay)
{
    if (RunTool("command -v ppmtopcx >/dev/null") != 0)
        GTEST_SKIP() << "netpbm missing";
    TempDir dir;
    // Bands of 4 rows: three palette colours, then three that are not.
    const BYTE bands[6][3] = {{255, 0, 0}, {218, 182, 145}, {120, 120, 120}, {200, 30, 90}, {17, 99, 140}, {250, 250, 5}};
    const int w = 12, h = 24;
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ppm.append((const char*)bands[y / 4], 3);
    WriteFile(dir.File("a.ppm"), ppm);
    ASSERT_EQ(RunTool("ppmtopcx -24bit '" + dir.File("a.ppm") + "' > '" + dir.File("a.pcx") + "' 2>/dev/null"), 0);
    const std::string pcx = ReadAll(dir.File("a.pcx"));
    std::set<std::string> fixed;
    for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY& e = FixedPaletteEntries()[i];
        fixed.insert(std::string{(char)e.peRed, (char)e.peGreen, (char)e.peBlue});
    }
    winui::SetDisplayDepthForTest(8);
    Drawn d = Draw(pcx, w, h);
    winui::SetDisplayDepthForTest(32);
    DeleteFixedPalette();
    EXPECT_EQ(d.result, 1);
    auto at = [&](int x, int y) { return d.rgb.substr(((size_t)y * w + x) * 3, 3); };
    for (int band = 0; band < 6; ++band) {
        SCOPED_TRACE(band);
        const std::string colour((const char*)bands[band], 3);
        const bool inPalette = fixed.count(colour) != 0;
        EXPECT_EQ(inPalette, band < 3);
        std::set<std::string> seen;
        for (int y = band * 4; y < band * 4 + 4; ++y)
            for (int x = 0; x < w; ++x) {
                EXPECT_TRUE(fixed.count(at(x, y))) << x << "," << y;
                if (x >= 4)
                    EXPECT_EQ(at(x, y), at(x - 4, y));
                seen.insert(at(x, y));
            }
        if (inPalette)
            EXPECT_EQ(seen, std::set<std::string>{colour});
        else
            EXPECT_GT(seen.size(), 1u);
    }
    // The pattern's rows repeat every 4: band 3 and band 4's rows are one
    // period each, so compare a band drawn 4 rows lower.
    winui::SetDisplayDepthForTest(8);
    std::string tall = "P6\n4 8\n255\n";
    for (int i = 0; i < 32; ++i)
        tall.append((const char*)bands[3], 3);
    WriteFile(dir.File("b.ppm"), tall);
    ASSERT_EQ(RunTool("ppmtopcx -24bit '" + dir.File("b.ppm") + "' > '" + dir.File("b.pcx") + "' 2>/dev/null"), 0);
    Drawn t = Draw(ReadAll(dir.File("b.pcx")), 4, 8);
    winui::SetDisplayDepthForTest(32);
    DeleteFixedPalette();
    EXPECT_EQ(t.rgb.substr(0, 48), t.rgb.substr(48, 48));
}
