// TGA files written by ImageMagick and netpbm and the real ones of the
// fixtures drawn into a white bitmap and compared with ImageMagick's
// decoding; refused headers.
#include "preview/ui/TgaDraw.h"

#include "preview/ui/PictureDrawTestSupport.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace filetypetest;
using namespace picturetest;

namespace {
Drawn Draw(const std::string& tga, int width, int height)
{
    return DrawEntry(DrawTgaToBitmap, tga, width, height);
}

int Le16(const std::string& s, size_t at)
{
    return (BYTE)s[at] | (BYTE)s[at + 1] << 8;
}
}

TEST(TgaDraw, FilesOfImageMagickNetpbmAndTheFixturesDrawAsImageMagickDecodesThem)
{
    if (SharedFixtureDir().empty())
        GTEST_SKIP() << "shared fixtures missing";
    if (RunTool("command -v convert >/dev/null && command -v pamtotga >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick or netpbm missing";
    TempDir dir;
    struct Case {
        const char* name;
        const char* command; // %s: the file written; null for a fixture
    } cases[] = {
        {"rgb.tga", "convert rose: %s"},
        {"rgb-rle.tga", "convert wizard: -resize 41x37! -compress RLE %s"},
        {"mapped.tga", "convert rose: -type Palette %s"},
        {"grey.tga", "convert granite: -resize 23x17! -type Grayscale %s"},
        {"pam-mapped-rle.tga", "convert rose: -colors 50 ppm:- | pamtotga -cmap > %s"},
        {"pam-grey-rle.tga", "convert rose: -colors 50 ppm:- | pamtotga -mono > %s"},
        {"pam-rgb-rle.tga", "convert -seed 4 -size 33x19 plasma:fractal ppm:- | pamtotga -rgb > %s"},
        {"pam-mapped.tga", "convert rose: -colors 50 ppm:- | pamtotga -cmap -norle > %s"},
        {"1x1.tga", "convert rose: -resize 1x1! %s"},
        {"200x32_l_bl_rle.tga", nullptr},
        {"200x32_rgb_bl_raw.tga", nullptr},
        {"200x32_rgb_tl_rle.tga", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        if (c.command) {
            path = dir.File(c.name);
            char command[512];
            snprintf(command, sizeof command, c.command, ("'" + path + "'").c_str());
            ASSERT_EQ(RunTool(command + std::string(" 2>/dev/null")), 0);
        } else {
            path = SharedFixturePath(std::string("real/pictures/tga/") + c.name);
        }
        const std::string tga = ReadAll(path);
        ASSERT_GT(tga.size(), 18u);
        const int w = Le16(tga, 12), h = Le16(tga, 14);
        Drawn d = Draw(tga, w, h);
        EXPECT_EQ(d.result, 1);
        // ImageMagick keeps the rows as stored and notes the orientation.
        EXPECT_EQ(Differing(d.rgb, Decoded(dir, path, "-auto-orient")), 0u);
    }
}

TEST(TgaDraw, RefusedHeaders)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    TempDir dir;
    const std::string path = dir.File("a.tga");
    ASSERT_EQ(RunTool("convert rose: -resize 8x4! '" + path + "'"), 0);
    const std::string good = ReadAll(path);
    auto patched = [&](size_t at, std::initializer_list<int> bytes) {
        std::string s = good;
        for (int b : bytes)
            s[at++] = (char)b;
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int result;
    } cases[] = {
        {"as written", good, 1},
        {"width 3,001", patched(12, {0xB9, 0x0B}), 0},
        {"height 0", patched(14, {0, 0}), 0},
        {"depth 4", patched(16, {4}), 0},
        {"depth 40", patched(16, {40}), 0},
        {"image type 7", patched(2, {7}), 0},
        {"colour map of 300 entries", patched(5, {0x2C, 0x01}), 0},
        {"header cut", good.substr(0, 10), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn d = Draw(c.bytes, 8, 4);
        EXPECT_EQ(d.result, c.result);
        if (!c.result)
            EXPECT_EQ(d.rgb, std::string(8 * 4 * 3, '\xFF'));
    }
}
