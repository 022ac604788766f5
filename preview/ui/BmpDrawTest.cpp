// BMP files written by ImageMagick and netpbm at every depth and header
// kind, drawn into a white bitmap and compared with ImageMagick's decoding;
// the header checks, the size limit and the records the drawing leaves.
#include "preview/ui/BmpDraw.h"

#include "preview/ui/PictureDrawTestSupport.h"
#include "preview/ui/PreviewDrawingRecords.h"
#include "platform/afx/ui/Controls.h"
#include "platform/winui/CommCtrl.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace filetypetest;
using namespace picturetest;

namespace {
DWORD Le32(const std::string& s, size_t at)
{
    DWORD v;
    memcpy(&v, s.data() + at, 4);
    return v;
}

void Set32(std::string& s, size_t at, DWORD v)
{
    memcpy(s.data() + at, &v, 4);
}

Drawn Draw(const std::string& bmp, int width, int height)
{
    return DrawEntry(DrawBmpToDc, bmp, width, height);
}

// The same picture stored top-down: height negated, rows reversed.
std::string TopDown(const std::string& bmp)
{
    std::string out = bmp;
    const LONG height = (LONG)Le32(bmp, 22);
    const DWORD width = Le32(bmp, 18), bits = (BYTE)bmp[28] | (BYTE)bmp[29] << 8, offset = Le32(bmp, 10);
    const size_t stride = ((size_t)width * bits + 31) / 32 * 4;
    Set32(out, 22, (DWORD)-height);
    for (LONG y = 0; y < height; ++y)
        out.replace(offset + (size_t)y * stride, stride, bmp, offset + (size_t)(height - 1 - y) * stride, stride);
    return out;
}

// A bitmap array header in front of the file; the offsets move with it.
std::string InArray(const std::string& bmp)
{
    std::string array("BA", 2);
    array.append(12, '\0');
    Set32(array, 2, 14 + (DWORD)bmp.size());
    std::string inner = bmp;
    Set32(inner, 10, Le32(bmp, 10) + 14);
    return array + inner;
}

// 4-bit RLE of rows of indices (bottom row first): every row as one
// absolute run, or an encoded run where a row is one value.
std::string Rle4Bmp(int width, int height, const std::vector<std::vector<BYTE>>& rows,
                    const std::vector<DWORD>& colours)
{
    std::string bits;
    for (const auto& row : rows) {
        bool flat = true;
        for (BYTE v : row)
            flat = flat && v == row[0];
        if (flat || width < 3) {
            for (int x = 0; x < width;) {
                int n = std::min(width - x, 255);
                bits += (char)n;
                bits += (char)(row[x] << 4 | row[std::min(x + 1, width - 1)]);
                x += n;
            }
        } else {
            bits += '\0';
            bits += (char)width;
            std::string packed;
            for (int x = 0; x < width; x += 2)
                packed += (char)(row[x] << 4 | (x + 1 < width ? row[x + 1] : 0));
            if (packed.size() & 1)
                packed += '\0';
            bits += packed;
        }
        bits += std::string("\0\0", 2);
    }
    bits += std::string("\0\1", 2);
    std::string out("BM", 2);
    out.append(52, '\0');
    const DWORD offset = 54 + 64;
    Set32(out, 2, offset + (DWORD)bits.size());
    Set32(out, 10, offset);
    Set32(out, 14, 40);
    Set32(out, 18, (DWORD)width);
    Set32(out, 22, (DWORD)height);
    out[26] = 1;
    out[28] = 4;
    Set32(out, 30, 2);
    Set32(out, 34, (DWORD)bits.size());
    for (int i = 0; i < 16; ++i) {
        DWORD c = i < (int)colours.size() ? colours[i] : 0;
        out.append((const char*)&c, 4);
    }
    return out + bits;
}
}

TEST(BmpDraw, FilesOfImageMagickAndNetpbmDrawAsImageMagickDecodesThem)
{
    if (RunTool("command -v convert >/dev/null && command -v ppmtobmp >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick or netpbm missing";
    TempDir dir;
    struct Case {
        const char* name;
        const char* command; // %s: the file written
        int bits;
        DWORD headerSize;
    } cases[] = {
        {"1bpp.bmp", "convert logo: -resize 61x17! -monochrome -compress None BMP3:%s", 1, 40},
        {"4bpp.bmp", "convert rose: -colors 16 -type Palette -compress None BMP3:%s", 4, 40},
        {"8bpp.bmp", "convert rose: -colors 200 -type Palette -compress None BMP3:%s", 8, 40},
        {"rle8.bmp", "convert wizard: -resize 53x41! -colors 60 -type Palette -compress RLE BMP3:%s", 8, 40},
        {"16bpp.bmp", "convert granite: -resize 33x21! -define bmp:subtype=RGB565 BMP:%s", 16, 124},
        {"24bpp.bmp", "convert plasma: -resize 29x7! -type TrueColor BMP3:%s", 24, 40},
        {"32bpp.bmp", "convert -size 19x11 plasma: -type TrueColorAlpha BMP:%s", 32, 124},
        {"1x1.bmp", "convert rose: -resize 1x1! -type TrueColor BMP3:%s", 24, 40},
        {"4097x3.bmp", "convert -size 4097x3 plasma: -type TrueColor BMP3:%s", 24, 40},
        {"core.bmp", "convert rose: -resize 23x9! BMP2:%s", 24, 12},
        {"os2-palette.bmp", "convert rose: -resize 31x7! -colors 50 ppm:- | ppmtobmp -os2 > %s", 8, 12},
        {"os2-24.bmp", "convert granite: -resize 9x5! ppm:- | ppmtobmp -os2 -bpp 24 > %s", 24, 12},
        {"win-2colours.bmp", "convert logo: -resize 40x9! -monochrome ppm:- | ppmtobmp -windows > %s", 1, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        char command[512];
        snprintf(command, sizeof command, c.command, ("'" + path + "'").c_str());
        ASSERT_EQ(RunTool(command), 0);
        const std::string bmp = ReadAll(path);
        ASSERT_GT(bmp.size(), 26u);
        ASSERT_EQ(Le32(bmp, 14), c.headerSize);
        const int bits = c.headerSize == 12 ? (BYTE)bmp[24] : (BYTE)bmp[28];
        ASSERT_EQ(bits, c.bits);
        int width, height;
        ASSERT_TRUE(ImageSize(path, width, height));
        const std::string want = Decoded(dir, path);
        Drawn d = Draw(bmp, width, height);
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(Differing(d.rgb, want), 0u);
        if (c.headerSize == 40) {
            // The same pixels stored top-down, and behind a bitmap array header.
            EXPECT_EQ(Differing(Draw(InArray(bmp), width, height).rgb, want), 0u);
            if (Le32(bmp, 30) == 0)
                EXPECT_EQ(Differing(Draw(TopDown(bmp), width, height).rgb, want), 0u);
        }
    }
}

// No tool here writes RLE4: rows of runs and absolute runs made by the test,
// compared with ImageMagick's reading of the same file.
TEST(BmpDraw, RunLengthFourBitFilesDrawAsImageMagickDecodesThem)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    TempDir dir;
    std::vector<DWORD> colours;
    for (int i = 0; i < 16; ++i)
        colours.push_back((DWORD)(i * 16) << 16 | (DWORD)(255 - i * 15) << 8 | (DWORD)(i * 7));
    for (int width : {1, 2, 7, 30}) {
        SCOPED_TRACE(width);
        const int height = 5;
        std::vector<std::vector<BYTE>> rows;
        for (int y = 0; y < height; ++y) {
            std::vector<BYTE> row;
            for (int x = 0; x < width; ++x)
                row.push_back(y == 2 ? 9 : (BYTE)((x * 3 + y) & 15));
            rows.push_back(row);
        }
        const std::string bmp = Rle4Bmp(width, height, rows, colours);
        const std::string path = dir.File("rle4.bmp");
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bmp.data(), 1, bmp.size(), f);
        fclose(f);
        const std::string want = Decoded(dir, path);
        ASSERT_FALSE(want.empty());
        Drawn d = Draw(bmp, width, height);
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(Differing(d.rgb, want), 0u);
    }
}

// Headers that lie are refused before anything is drawn, or drawn as far as
// the file holds rows; the bitmap stays white where nothing was drawn.
TEST(BmpDraw, LyingHeadersAreRefusedOrDrawnPartly)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    TempDir dir;
    const std::string path = dir.File("a.bmp");
    ASSERT_EQ(RunTool("convert rose: -resize 20x10! -colors 100 -type Palette -compress None BMP3:'" + path + "'"), 0);
    const std::string good = ReadAll(path);
    const std::string want = Decoded(dir, path);
    const std::string white(20 * 10 * 3, '\xFF');
    const DWORD offset = Le32(good, 10);
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        // Rows from the top that stay white; -1 for all.
        int whiteRows;
    } cases[] = {
        {"as written", good, 1, 0},
        {"header size 14", [&] { std::string s = good; Set32(s, 14, 14); return s; }(), 0, -1},
        {"header size 8", [&] { std::string s = good; Set32(s, 14, 8); return s; }(), 0, -1},
        {"header size beyond the file", [&] { std::string s = good; Set32(s, 14, 0x7FFFFFF0); return s; }(), 0, -1},
        {"bit count 2", [&] { std::string s = good; s[28] = 2; return s; }(), 0, -1},
        {"bit count 64", [&] { std::string s = good; s[28] = 64; return s; }(), 0, -1},
        {"compression 4", [&] { std::string s = good; Set32(s, 30, 4); return s; }(), 0, -1},
        {"300 colours", [&] { std::string s = good; Set32(s, 46, 300); return s; }(), 0, -1},
        {"offset past the end", [&] { std::string s = good; Set32(s, 10, (DWORD)s.size()); return s; }(), 0, -1},
        {"not BM", [&] { std::string s = good; s[1] = 'X'; return s; }(), 0, -1},
        {"width 0", [&] { std::string s = good; Set32(s, 18, 0); return s; }(), 0, -1},
        {"height 100000", [&] { std::string s = good; Set32(s, 22, 100000); return s; }(), 0, -1},
        // The stored rows are the bottom ones: the top four are missing.
        {"six rows of ten", good.substr(0, offset + 6 * 20), 0, 4},
        {"no rows", good.substr(0, offset + 10), 0, -1},
        {"header only", good.substr(0, 30), 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn d = Draw(c.bytes, 20, 10);
        EXPECT_EQ(d.result, c.result);
        if (c.whiteRows < 0) {
            EXPECT_EQ(d.rgb, white);
        } else {
            const size_t split = (size_t)c.whiteRows * 20 * 3;
            EXPECT_EQ(d.rgb.substr(0, split), white.substr(0, split));
            EXPECT_EQ(Differing(d.rgb.substr(split), want.substr(split)), 0u);
        }
    }
}

// The size limit and the embedded picture's place, as the HWP sniffing
// leaves them: 50 MB or more is refused, one byte less is read.
TEST(BmpDraw, EmbeddedPictureStartAndTheSizeLimit)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    TempDir dir;
    const std::string path = dir.File("a.bmp");
    ASSERT_EQ(RunTool("convert rose: -resize 12x6! -type TrueColor BMP3:'" + path + "'"), 0);
    const std::string bmp = ReadAll(path);
    const std::string want = Decoded(dir, path);
    const std::string host = std::string(1000, 'x') + bmp + std::string(77, 'y');
    EmbeddedPictureStart = 1000;
    EmbeddedPictureSize = bmp.size();
    Drawn d = Draw(host, 12, 6);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(Differing(d.rgb, want), 0u);
    EmbeddedPictureSize = BMP_DRAW_LIMIT;
    d = Draw(host, 12, 6);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.rgb, std::string(12 * 6 * 3, '\xFF'));
    // Read, though the entry holds less than the size says.
    EmbeddedPictureSize = BMP_DRAW_LIMIT - 1;
    d = Draw(host, 12, 6);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(Differing(d.rgb, want), 0u);
    EmbeddedPictureStart = 0;
    EmbeddedPictureSize = 0;
}

// The header drawn last is left in LastDibHeader; the view's drawing keeps a
// copy of the block unless a progress bar is shown.
TEST(BmpDraw, LeavesItsHeaderAndKeepsACopyForTheView)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    TempDir dir;
    const std::string path = dir.File("a.bmp");
    ASSERT_EQ(RunTool("convert rose: -resize 9x4! -colors 8 -type Palette -compress None BMP3:'" + path + "'"), 0);
    const std::string bmp = ReadAll(path);
    KeepDrawnBmp = 0;
    Draw(bmp, 9, 4);
    EXPECT_EQ(KeptBmpCopy, nullptr);
    EXPECT_EQ(memcmp(LastDibHeader, bmp.data() + 14, 44), 0);
    KeepDrawnBmp = 1;
    Draw(bmp, 9, 4);
    ASSERT_NE(KeptBmpCopy, nullptr);
    // Header and table, then the pixel bits, as the file holds them.
    const DWORD table = Le32(bmp, 10) - 54;
    const std::string kept((const char*)GlobalLock(KeptBmpCopy), GlobalSize(KeptBmpCopy));
    GlobalUnlock(KeptBmpCopy);
    EXPECT_EQ(kept.substr(0, 40 + table + (bmp.size() - Le32(bmp, 10))), bmp.substr(14));
    // The next drawing frees the copy before it starts.
    HGLOBAL first = KeptBmpCopy;
    KeepDrawnBmp = 0;
    Draw(bmp, 9, 4);
    EXPECT_FALSE(IsGlobalBlock(first));
    EXPECT_EQ(KeptBmpCopy, nullptr);
}

// With a progress bar the drawing reports up to 100 and keeps no copy, also
// when the view draws.
TEST(BmpDraw, ReportsToTheProgressBarAndThenKeepsNoCopy)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    StartWindowTests();
    TempDir dir;
    const std::string path = dir.File("a.bmp");
    ASSERT_EQ(RunTool("convert rose: -resize 9x4! -type TrueColor BMP3:'" + path + "'"), 0);
    const std::string bmp = ReadAll(path);
    CProgressCtrl bar;
    ASSERT_TRUE(bar.CreateEx(0, PROGRESS_CLASS, nullptr, WS_POPUP, CRect(0, 0, 200, 20), nullptr, 0));
    bar.SetRange32(0, 100);
    PreviewProgressCtrl = &bar;
    KeepDrawnBmp = 1;
    Drawn d = Draw(bmp, 9, 4);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(bar.GetPos(), 100);
    EXPECT_EQ(KeptBmpCopy, nullptr);
    // A refused file stops the reports where it stopped.
    bar.SetPos(0);
    std::string refused = bmp;
    refused[1] = 'X';
    EXPECT_EQ(Draw(refused, 9, 4).result, 0);
    EXPECT_EQ(bar.GetPos(), 10);
    PreviewProgressCtrl = nullptr;
    KeepDrawnBmp = 0;
    bar.DestroyWindow();
    FinishWindowTest();
}
