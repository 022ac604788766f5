// GIFs written by ImageMagick and netpbm (2 to 256 colours, interlaced,
// with extensions of every kind, transparent) drawn into a white bitmap of
// the screen's size and compared with ImageMagick's decoding laid over
// white; the block walk's answers.
#include "preview/ui/GifDraw.h"

#include "filetypes/StructureBytes.h"
#include "preview/ui/PictureDrawTestSupport.h"
#include "preview/ui/PreviewDrawingRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace filetypetest;
using namespace picturetest;

namespace {
Drawn Draw(const std::string& gif, int width, int height, bool endsTheMedium = false)
{
    return DrawEntry(DrawGifToBitmap, gif, width, height, endsTheMedium);
}

// A comment extension that makes head total (512) bytes long.
std::string FilledToASector(const std::string& head, size_t total = 512)
{
    const size_t room = total - head.size() - 3; // introducer, label, terminator
    std::string blocks;
    for (size_t left = room; left > 0;) {
        size_t n = std::min<size_t>(left - 1, 255);
        if (left - 1 - n == 1) // a last block of no bytes cannot be written
            --n;
        blocks += (char)n;
        blocks.append(n, 'c');
        left -= n + 1;
    }
    return head + "\x21\xFE" + blocks + std::string(1, '\0');
}

int ScreenWidth(const std::string& gif)
{
    return (BYTE)gif[6] | (BYTE)gif[7] << 8;
}

int ScreenHeight(const std::string& gif)
{
    return (BYTE)gif[8] | (BYTE)gif[9] << 8;
}

// Where the blocks start: behind the screen and its global colour table.
size_t BlocksStart(const std::string& gif)
{
    const BYTE packed = (BYTE)gif[10];
    return 13 + ((packed & 0x80) ? 3u << ((packed & 7) + 1) : 0u);
}

// A GIF of one image of w x h with the 4-colour table and the LZW data given.
std::string Handmade(int w, int h, BYTE minimumCodeSize, const std::string& data, bool interlaced = false)
{
    std::string g = "GIF89a";
    g += (char)w, g += (char)(w >> 8), g += (char)h, g += (char)(h >> 8);
    g += (char)0x81, g += '\0', g += '\0';
    g += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
    g += ',';
    g += std::string(4, '\0');
    g += (char)w, g += (char)(w >> 8), g += (char)h, g += (char)(h >> 8);
    g += (char)(interlaced ? 0x40 : 0);
    g += (char)minimumCodeSize;
    g += (char)data.size();
    g += data;
    g += '\0';
    g += ';';
    return g;
}

// Codes of the given widths packed least significant bit first.
std::string Codes(const std::vector<std::pair<int, int>>& codes)
{
    std::string out;
    unsigned long long acc = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
        acc |= (unsigned long long)code << bits;
        bits += width;
        while (bits >= 8) {
            out += (char)(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits)
        out += (char)(acc & 0xFF);
    return out;
}
}

TEST(GifDraw, FilesOfImageMagickAndNetpbmDrawAsImageMagickDecodesThem)
{
    if (RunTool("command -v convert >/dev/null && command -v ppmtogif >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick or netpbm missing";
    TempDir dir;
    struct Case {
        const char* name;
        const char* command; // %s: the file written
    } cases[] = {
        {"2.gif", "convert logo: -resize 61x17! -colors 2 %s"},
        {"4.gif", "convert rose: -colors 4 %s"},
        {"16.gif", "convert wizard: -resize 45x37! -colors 16 %s"},
        {"256.gif", "convert -seed 3 -size 71x53 plasma:fractal -colors 256 %s"},
        {"interlaced.gif", "convert granite: -resize 37x29! -colors 64 -interlace GIF %s"},
        {"interlaced-3-rows.gif", "convert rose: -resize 13x3! -colors 8 -interlace GIF %s"},
        {"comment.gif", "convert rose: -resize 20x9! -colors 32 -comment 'a comment block' %s"},
        {"animated.gif", "convert -delay 20 -loop 0 rose: granite: -resize 23x11! -colors 32 %s"},
        {"transparent.gif", "convert logo: -resize 31x13! -colors 8 -transparent white %s"},
        // Transparent entries of a colour that is not the background's.
        {"transparent-red.gif", "convert rose: -resize 21x11! -colors 16 ppm:- | ppmtogif -transparent red > %s"},
        {"transparent-1x1.gif", "convert -size 1x1 xc:navy ppm:- | ppmtogif -transparent navy > %s"},
        {"transparent-im.gif", "convert rose: -resize 17x9! -colors 8 -alpha set -channel A -fx 'i<9' +channel %s"},
        {"1x1.gif", "convert rose: -resize 1x1! %s"},
        {"4097x3.gif", "convert -size 4097x3 plasma: -colors 200 %s"},
        {"ppmtogif.gif", "convert rose: -resize 27x15! -colors 100 ppm:- | ppmtogif -comment hello > %s"},
        {"ppmtogif-interlaced.gif", "convert wizard: -resize 19x23! -colors 30 ppm:- | ppmtogif -interlace > %s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        char command[512];
        snprintf(command, sizeof command, c.command, ("'" + path + "'").c_str());
        ASSERT_EQ(RunTool(command), 0);
        const std::string gif = ReadAll(path);
        const int w = ScreenWidth(gif), h = ScreenHeight(gif);
        Drawn d = Draw(gif, w, h);
        EXPECT_EQ(d.result, 1);
        // Transparent pixels show the white bitmap under them.
        EXPECT_EQ(Differing(d.rgb, Decoded(dir, path, "-background white -alpha remove -alpha off")), 0u);
    }
}

// A plain-text and an application extension placed before the image (no
// tool here writes the first) are passed over.
TEST(GifDraw, ExtensionsOfEveryKindArePassedOver)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    TempDir dir;
    const std::string path = dir.File("a.gif");
    ASSERT_EQ(RunTool("convert rose: -resize 17x8! -colors 16 '" + path + "'"), 0);
    const std::string gif = ReadAll(path);
    const std::string want = Decoded(dir, path);
    const size_t at = BlocksStart(gif);
    const std::string plainText = std::string("\x21\x01\x0C", 3) + std::string(12, '\x02') + "\x05hello\x03" "abc" +
                                  std::string(1, '\0');
    const std::string application = std::string("\x21\xFF\x0B", 3) + "XYZAPP10abc" + std::string("\x03\x01\x00\x00", 4) +
                                    std::string(1, '\0');
    const std::string control = std::string("\x21\xF9\x04\x01\x0A\x00\x03\x00", 8);
    const std::string comment = std::string("\x21\xFE\x02hi\x01!", 7) + std::string(1, '\0');
    std::string all = gif;
    all.insert(at, plainText + application + control + comment);
    Drawn d = Draw(all, 17, 8);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(Differing(d.rgb, want), 0u);
}

// Only the first image is drawn, at the bitmap's width: an image narrower
// than its screen wraps its rows at the screen's width.
TEST(GifDraw, AnImageSmallerThanItsScreenWrapsAtTheScreensWidth)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    TempDir dir;
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        const std::string path = dir.File("small.gif");
        ASSERT_EQ(RunTool(std::string("convert rose: -resize 10x6! -colors 16 ") +
                          (interlaced ? "-interlace GIF " : "") + "-page 25x9+0+0 '" + path + "'"),
                  0);
        const std::string gif = ReadAll(path);
        ASSERT_EQ(ScreenWidth(gif), 25);
        ASSERT_EQ(ScreenHeight(gif), 9);
        // The image's 60 pixels in stored order, then white.
        const std::string image = Decoded(dir, path, "-coalesce -crop 10x6+0+0 +repage");
        ASSERT_EQ(image.size(), 180u);
        std::vector<std::string> rows(6);
        for (int y = 0; y < 6; ++y)
            rows[y] = image.substr((size_t)y * 30, 30);
        std::string stored;
        if (interlaced) {
            for (int y : {0, 4, 2, 1, 3, 5})
                stored += rows[y];
        } else {
            stored = image;
        }
        // Rows of 25 pixels filled in the image's pass order.
        std::string want(25 * 9 * 3, '\xFF');
        const int passRows[] = {0, 4, 2, 1, 3, 5, 7, 9};
        size_t pixel = 0;
        for (int i = 0; i < 9 && pixel + 25 <= 60; ++i) {
            int y = interlaced ? passRows[i] : i;
            if (y >= 9)
                break;
            want.replace((size_t)y * 75, 75, stored, pixel * 3, 75);
            pixel += 25;
        }
        if (interlaced) {
            // Rows 0 and 8 (pass 0) take the first 50 pixels; the last 10
            // end in a row that is never completed.
            want.assign(25 * 9 * 3, '\xFF');
            want.replace(0, 75, stored, 0, 75);
            want.replace(8 * 75, 75, stored, 75, 75);
        }
        Drawn d = Draw(gif, 25, 9);
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(Differing(d.rgb, want), 0u);
    }
}

TEST(GifDraw, BlockWalkAnswers)
{
    // Colour indices 0 to 3 of a 2 x 2 image: clear, 0, 1, 2, 3, end.
    const std::string pixels = Codes({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}});
    const std::string good = Handmade(2, 2, 2, pixels);
    const size_t blocks = 13 + 12;
    const std::string white(2 * 2 * 3, '\xFF');
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        bool drawn;
    } cases[] = {
        {"as made", good, 1, true},
        {"trailer first", good.substr(0, blocks) + ";", 0, false},
        {"zero byte first", good.substr(0, blocks) + std::string(1, '\0') + good.substr(blocks), 1, false},
        {"other byte first", good.substr(0, blocks) + "Q", 0, false},
        {"unknown extension skipped", good.substr(0, blocks) + "\x21\x77" + good.substr(blocks), 1, true},
        {"bad signature", "GIF90a" + good.substr(6), 0, false},
        // Index 256 of a 9-bit code (minimum code size 9): refused.
        {"index above 255", Handmade(2, 2, 9, Codes({{512, 10}, {256, 10}, {513, 10}})), 1, false},
    };
    // Where the medium ends: no block after the extensions, a colour table
    // cut short, an image without its data.
    const std::string end = FilledToASector(good.substr(0, blocks));
    ASSERT_EQ(end.size(), 512u);
    EXPECT_EQ(Draw(end, 2, 2, true).result, 0);
    std::string table = good.substr(0, 13);
    table[10] = (char)0x87;
    table.append(499, '\x40');
    EXPECT_EQ(Draw(table, 2, 2, true).result, 0);
    const std::string image = FilledToASector(good.substr(0, blocks), 512 - 10) + good.substr(blocks, 10);
    Drawn cut = Draw(image, 2, 2, true);
    EXPECT_EQ(cut.result, 1);
    EXPECT_EQ(cut.rgb, white);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn d = Draw(c.bytes, 2, 2);
        EXPECT_EQ(d.result, c.result);
        if (c.drawn)
            EXPECT_EQ(d.rgb, std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12));
        else
            EXPECT_EQ(d.rgb, white);
    }
}

// The image routine itself: index 256 gives 0, an image decoded gives 1 and
// leaves its 24-bit header in LastDibHeader.
TEST(GifDraw, ImageRoutineAndItsHeader)
{
    struct Case {
        const char* name;
        std::string gif;
        int result;
    } cases[] = {
        {"decoded", Handmade(2, 2, 2, Codes({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}})), 1},
        {"index 256", Handmade(2, 2, 9, Codes({{512, 10}, {256, 10}, {513, 10}})), 0},
        {"no code size", Handmade(2, 2, 2, "").substr(0, 13 + 12 + 10), 0},
        {"no descriptor", Handmade(2, 2, 2, "").substr(0, 13 + 12 + 5), 0},
        {"code size 13", Handmade(2, 2, 13, "\x01"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At the medium's end, so that nothing follows the bytes.
        MemoryMedium m(1);
        const size_t at = 512 - c.gif.size();
        m.Put(at, c.gif);
        CEntryReader reader(&m.volume);
        ASSERT_TRUE(reader.OpenAtCluster(512, 0, 0));
        CStructureBytes bytes(&reader);
        bytes.Seek(at + 13 + 12 + 1);
        BYTE table[1024] = {};
        Canvas canvas(2, 2);
        memset(LastDibHeader, 0xEE, sizeof LastDibHeader);
        EXPECT_EQ(DrawGifImage(bytes, &canvas.dc, &canvas.bitmap, 2, 2, table), c.result);
        if (c.result) {
            BITMAPINFOHEADER h;
            memcpy(&h, LastDibHeader, sizeof h);
            EXPECT_EQ(h.biSize, 40u);
            EXPECT_EQ(h.biWidth, 2);
            EXPECT_EQ(h.biHeight, 2);
            EXPECT_EQ(h.biBitCount, 24);
            EXPECT_EQ(LastDibHeader[40] | LastDibHeader[41] | LastDibHeader[42] | LastDibHeader[43], 0);
        }
    }
}

// An interlaced image of 3 rows: row 0 in pass 0, row 2 in pass 2, row 1 in
// pass 3; the pass state of NextInterlacedGifRow walks the same order.
TEST(GifDraw, InterlacedRowOrder)
{
    // 1 x 3 pixels: indices 0, 1, 2 in stored order.
    const std::string gif = Handmade(1, 3, 2, Codes({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {5, 4}}), true);
    Drawn d = Draw(gif, 1, 3);
    EXPECT_EQ(d.result, 1);
    // Stored order 0, 2, 1: red in row 0, blue in row 1, green in row 2.
    EXPECT_EQ(d.rgb, std::string("\xFF\x00\x00\x00\x00\xFF\x00\xFF\x00", 9));
    // The pass state is the thread's: a new thread starts at row -8, pass 0.
    // A pass starts at its first row even when that is beyond the height.
    struct Case {
        int height;
        std::vector<int> rows;
    } cases[] = {{3, {0, 4, 2, 1}}, {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9, 0}}, {1, {0, 4, 2, 1, 0}}};
    for (const Case& c : cases) {
        std::vector<int> got;
        std::thread([&] {
            for (size_t i = 0; i < c.rows.size(); ++i)
                got.push_back(NextInterlacedGifRow(c.height));
        }).join();
        EXPECT_EQ(got, c.rows) << c.height;
    }
}

TEST(GifDraw, SubBlocksAndExtensionsAreSkippedToTheirTerminator)
{
    struct Case {
        const char* name;
        std::string bytes;
        int extension, subBlocks;
        ULONGLONG after; // position after SkipGifExtension
    } cases[] = {
        {"comment", std::string("\xFE\x02hi\x00Z", 6), 1, 1, 5},
        {"graphic control", std::string("\xF9\x04\x01\x02\x03\x04\x00Z", 8), 1, 0, 7},
        {"application", std::string("\xFF\x0B") + "NETSCAPE2.0" + std::string("\x03\x01\x00\x00\x00Z", 6), 1, 0, 18},
        {"plain text", std::string("\x01\x0C") + std::string(12, 'p') + std::string("\x01q\x00Z", 4), 1, 0, 17},
        {"unknown label", std::string("\x02\x00", 2), 0, 1, 1},
        {"short record", std::string("\xF9\x04\x01", 3), 0, 0, 3},
        {"no terminator", std::string("\xFE\x05hi", 4), 0, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryMedium m(1);
        m.Put(512 - c.bytes.size(), c.bytes);
        CEntryReader reader(&m.volume);
        ASSERT_TRUE(reader.OpenAtCluster(512, 0, 0));
        CStructureBytes bytes(&reader);
        bytes.Seek(512 - c.bytes.size());
        EXPECT_EQ(SkipGifExtension(bytes), c.extension);
        if (c.extension)
            EXPECT_EQ(bytes.GetPosition() - (512 - c.bytes.size()), c.after);
    }
}
