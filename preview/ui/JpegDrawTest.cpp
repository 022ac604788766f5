// JPEGs written by cjpeg, jpegtran and ImageMagick and the real ones of the
// fixtures, read through the entry reader from FAT images and drawn into a
// white bitmap, compared with djpeg's BMP of the same bytes; CMYK against
// ImageMagick's samples; scaling, bad input and the 8-bit display.
#include "preview/ui/JpegDraw.h"

#include "filetypes/FileTypeTestSupport.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/winui/GdiObjects.h"
#include "platform/winui/test/TestHooks.h"
#include "preview/PictureTestSupport.h"
#include "preview/ui/PictureDrawTestSupport.h"
#include "preview/ui/PreviewDrawingRecords.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <set>
#include <string>
#include <vector>

using namespace filetypetest;
using namespace picturetest;

namespace {
// Builds the value by shifting single bytes, so neither alignment nor the machine's byte order
// matters. The inner BYTE cast is needed because char may be signed: without it a byte of 0x80 or
// more would be sign-extended and spoil the upper bits. Bytes 00 01 00 00 give 256. The caller
// must keep at + 3 inside s.
DWORD Le32(const std::string& s, size_t at)
{
    return (DWORD)(BYTE)s[at] | (DWORD)(BYTE)s[at + 1] << 8 | (DWORD)(BYTE)s[at + 2] << 16 |
           (DWORD)(BYTE)s[at + 3] << 24;
}

// R, G, B of a BMP as djpeg writes them (24 bits, or 8 bits with a table),
// top row first.
std::string BmpRgb(const std::string& bmp, int* width, int* height)
{
    *width = (int)Le32(bmp, 18);
    *height = (int)Le32(bmp, 22);
    const int bits = (BYTE)bmp[28];
    const size_t offset = Le32(bmp, 10);
    // The colour table follows the 14-byte file header and the info header, whose own size is
    // stored at offset 14.
    const size_t table = 14 + Le32(bmp, 14);
    // Rows are padded to 4 bytes: 173 pixels of 24 bits are 519 bytes, and (4152 + 31) / 32 x 4
    // gives 520.
    const size_t stride = ((size_t)*width * bits + 31) / 32 * 4;
    std::string out;
    // The file stores the bottom row first, so counting y down yields the top row first, the order
    // the results are compared in.
    for (int y = *height - 1; y >= 0; --y)
        for (int x = 0; x < *width; ++x) {
            const size_t at = offset + (size_t)y * stride + (size_t)x * bits / 8;
            // With 8 bits the pixel is an index into table entries of 4 bytes; with 24 bits it is
            // the colour itself. Both hold blue, green, red, so one reversal below serves both.
            const BYTE* p = (const BYTE*)bmp.data() + (bits == 8 ? table + 4 * (BYTE)bmp[at] : at);
            out += (char)p[2];
            out += (char)p[1];
            out += (char)p[0];
        }
    return out;
}

// bytes as a file of their size at sector 1 of a medium in memory.
Drawn DrawInMemory(const std::string& bytes, int width, int height, bool scaled = false)
{
    // The size rounded up to sectors, plus sector 0 before the file and one spare: 513 bytes take
    // 2 sectors and make a medium of 4.
    MemoryMedium m((bytes.size() + 511) / 512 + 2);
    m.Put(512, bytes);
    CEntryReader reader(&m.volume);
    // The -1 stays when the cluster list can't be opened. The drawing routines answer 0 or 1, so a
    // failed setup can't pass for a drawing result.
    Drawn d{-1, {}};
    std::vector<DWORD> clusters;
    // Cluster c is sector c here, and the file begins at byte 512, so the list starts at 1 and
    // runs on without gaps. It may reach past the file; m_size carries the exact length.
    for (DWORD c = 1; c < m.volume.m_data.size() / 512; ++c)
        clusters.push_back(c);
    CFileRecord record;
    record.m_size = bytes.size();
    if (!reader.OpenClusterList(&record, (DWORD)clusters.size(), clusters.data(), TRUE))
        return d;
    Canvas canvas(width, height);
    // The unscaled routine gets the height as its dither base, so bitmap row r uses dither row
    // height - r.
    d.result = scaled ? DrawJpegScaled(&reader, &canvas.dc, &canvas.bitmap, width, height)
                      : DrawJpegToBitmap(&reader, &canvas.dc, &canvas.bitmap, width, height, width, height);
    d.rgb = canvas.Rgb();
    return d;
}

// A JPEG of two components in no known colour space, by libjpeg itself.
std::string TwoComponentJpeg(int width, int height)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so no result is checked
    // below.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With out null and size 0 the library allocates the buffer itself and enlarges it as needed;
    // it belongs to this function afterwards.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = (JDIMENSION)width;
    c.image_height = (JDIMENSION)height;
    c.input_components = 2;
    // Has to be set before jpeg_set_defaults, which derives the file's colour space from it.
    // JCS_UNKNOWN stores both components unconverted.
    c.in_color_space = JCS_UNKNOWN;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row((size_t)width * 2, 0x80);
    JSAMPROW rows[1] = {row.data()};
    // jpeg_write_scanlines advances next_scanline, which ends the loop; the same grey row is
    // written each time.
    while (c.next_scanline < c.image_height)
        jpeg_write_scanlines(&c, rows, 1);
    jpeg_finish_compress(&c);
    // Copied after jpeg_finish_compress, because that call flushes the last bytes and sets the
    // final out and size.
    std::string bytes((const char*)out, size);
    jpeg_destroy_compress(&c);
    // jpeg_destroy_compress leaves the memory destination's buffer alone, so it is released here,
    // with free because the library took it from malloc.
    free(out);
    return bytes;
}

// Googletest builds a new fixture object for each test, so m_dir starts empty every time, while
// the application object is set up once for the suite.
class JpegDraw : public ::testing::Test {
protected:
    static void SetUpTestSuite() { winui::test::EnsureApplication(); }
    // Undoes the 8-bit depth one test sets; otherwise the tests after it would draw dithered
    // colours and differ from their references.
    void TearDown() override { winui::SetDisplayDepthForTest(32); }
    std::string Make(const std::string& name, const std::string& command)
    {
        // A failing command is recorded without stopping the test, and the file is read all the
        // same, so a later mismatch may merely follow from this failure.
        EXPECT_EQ(RunTool("cd '" + m_dir.Path() + "' && " + command), 0) << command;
        return ReadAll(m_dir.File(name));
    }
    // djpeg's BMP of bytes.
    std::string Djpeg(const std::string& bytes, int* width, int* height)
    {
        WriteAll(m_dir.File("in.jpg"), bytes);
        // The exit status is left out on purpose of the checks: djpeg also exits with a non-zero
        // status for mere warnings, as with the files cut short, yet still writes the picture.
        RunTool("cd '" + m_dir.Path() + "' && djpeg -bmp -outfile out.bmp in.jpg 2>/dev/null");
        return BmpRgb(ReadAll(m_dir.File("out.bmp")), width, height);
    }
    TempDir m_dir;
};
}

TEST_F(JpegDraw, PicturesOnFatDrawAsDjpegDecodesThem)
{
    if (!HaveTools("convert cjpeg djpeg jpegtran mkfs.fat mcopy istat"))
        GTEST_SKIP() << "ImageMagick, libjpeg-turbo-progs, dosfstools, mtools or The Sleuth Kit missing";
    // The fixed seed makes the same picture on each run. The odd width of 173 forces a padding
    // byte into each 24-bit row, so a wrong stride shows up as a difference.
    ASSERT_EQ(RunTool("cd '" + m_dir.Path() + "' && convert -seed 3 -size 173x250 plasma:fractal a.ppm"), 0);
    // Order matters: rst.jpg is made from base.jpg, which must exist by then. The heights 99, 100
    // and 201 lie around the band size of 100: one short band, one exact band, and two full bands
    // plus a single row.
    struct Row {
        const char* name;
        std::string command;
    } rows[] = {
        // 250 rows: bands of lines 150-249, 50-149, then 0-49.
        {"base.jpg", "cjpeg -quality 85 a.ppm > base.jpg"},
        {"prog.jpg", "cjpeg -progressive a.ppm > prog.jpg"},
        {"grey.jpg", "cjpeg -grayscale a.ppm > grey.jpg"},
        {"greyprog.jpg", "cjpeg -grayscale -progressive a.ppm > greyprog.jpg"},
        {"rst.jpg", "jpegtran -restart 1 base.jpg > rst.jpg"},
        {"one.jpg", "convert rose: -resize '1x1!' one.jpg"},
        {"wide.jpg", "convert -seed 5 -size 4097x3 plasma:fractal wide.jpg"},
        {"logo.jpg", "convert logo: -resize 50% logo.jpg"},
        {"granite.jpg", "convert granite: -quality 60 granite.jpg"},
        {"rows100.jpg", "convert wizard: -resize '67x100!' rows100.jpg"},
        {"rows99.jpg", "convert wizard: -resize '31x99!' rows99.jpg"},
        {"rows201.jpg", "convert wizard: -resize '45x201!' rows201.jpg"},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const Row& r : rows)
        files.push_back({r.name, Make(r.name, r.command)});
    // An empty path means the fixture isn't there; the generated files are then tested alone.
    const std::string real = SharedFixturePath("real/pictures/jpeg/pillow_exif_gps.jpg");
    if (!real.empty())
        files.push_back({"pillow_exif_gps.jpg", ReadAll(real)});
    unsigned seed = 21;
    for (const auto& [name, jpeg] : files) {
        SCOPED_TRACE(name);
        int width = 0, height = 0;
        const std::string expected = Djpeg(jpeg, &width, &height);
        ASSERT_GT(width, 0);
        TempDir dir;
        PictureOnFat fat(dir, jpeg, seed++);
        ASSERT_TRUE(fat.Ok());
        CEntryReader reader;
        CFileRecord record;
        ASSERT_TRUE(fat.OpenAsFile(reader, record, jpeg.size(), TRUE));
        Canvas canvas(width, height);
        // Cleared for each picture, so a header kept from the one before can't satisfy the checks
        // below.
        memset(LastDibHeader, 0, sizeof LastDibHeader);
        EXPECT_EQ(DrawJpegToBitmap(&reader, &canvas.dc, &canvas.bitmap, width, height, width, height), 1);
        EXPECT_EQ(Differing(canvas.Rgb(), expected), 0u);
        // The kept header must describe the whole picture and not one band: for base.jpg a height
        // of 250, not 100 or 50.
        const BITMAPINFOHEADER* kept = reinterpret_cast<const BITMAPINFOHEADER*>(LastDibHeader);
        EXPECT_EQ(kept->biWidth, width);
        EXPECT_EQ(kept->biHeight, height);
        EXPECT_EQ(kept->biBitCount, 24);

        // Cut short in the scan: what djpeg makes of the same cut.
        size_t scan = jpeg.rfind("\xFF\xDA");
        // The last start-of-scan marker, since a progressive file has several scans. The search
        // can't hit pixel data, where a 0xFF byte is followed by a stuffed 0 or a restart marker.
        ASSERT_NE(scan, std::string::npos);
        // Keeps everything before the last scan and two thirds from its marker on: a marker at 600
        // in a file of 900 bytes gives a cut at 800.
        const std::string cut = jpeg.substr(0, scan + (jpeg.size() - scan) * 2 / 3);
        int w2 = 0, h2 = 0;
        const std::string cutExpected = Djpeg(cut, &w2, &h2);
        Drawn d = DrawInMemory(cut, width, height);
        // Data that ends inside a scan is a warning to the JPEG library, not an error, so the
        // picture counts as processed and its missing part must match djpeg's.
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(Differing(d.rgb, cutExpected), 0u) << "cut at " << cut.size();
    }
}

TEST_F(JpegDraw, CmykIsDrawnAsEachColourTimesBlack)
{
    if (!HaveTools("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    const std::string jpeg = Make("cmyk.jpg", "convert -seed 4 -size 41x37 plasma:fractal -colorspace CMYK cmyk.jpg");
    // ImageMagick's samples count ink (0: none); the file stores 255 - ink.
    const std::string ink =
        [&] {
            RunTool("cd '" + m_dir.Path() + "' && convert cmyk.jpg -depth 8 cmyk:cmyk.raw");
            return ReadAll(m_dir.File("cmyk.raw"));
        }();
    // Four bytes a pixel: cyan, magenta, yellow, black. The loop below relies on this size.
    ASSERT_EQ(ink.size(), 41u * 37 * 4);
    std::string expected;
    for (size_t i = 0; i < ink.size(); i += 4) {
        // Turns ink back into the stored form, where 255 is no ink. Cyan, magenta and yellow then
        // give red, green and blue in that order. Cyan ink 55 with black ink 127 gives 200 x 128 /
        // 255 = 100, rounded down as in the converter.
        const unsigned k = 255 - (BYTE)ink[i + 3];
        for (int c = 0; c < 3; ++c)
            expected += (char)((255 - (BYTE)ink[i + c]) * k / 255);
    }
    Drawn d = DrawInMemory(jpeg, 41, 37);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(Differing(d.rgb, expected), 0u);

    // The output runs blue, green, red, so blue comes from y and red from c. The last row traces
    // it: 50 x 128 / 255 = 25, 100 x 128 / 255 = 50, 200 x 128 / 255 = 100.
    struct Pixel {
        BYTE c, m, y, k;
        BYTE blue, green, red;
    } pixels[] = {
        {255, 255, 255, 255, 255, 255, 255}, // no ink: white
        {255, 255, 255, 0, 0, 0, 0},         // K = 0: black
        {0, 255, 255, 255, 255, 255, 0},     // full cyan: no red
        {200, 100, 50, 128, 25, 50, 100},
    };
    for (const Pixel& p : pixels) {
        const BYTE in[4] = {p.c, p.m, p.y, p.k};
        BYTE out[3];
        CmykRowToBgr(in, out, 1, 1);
        EXPECT_EQ(out[0], p.blue);
        EXPECT_EQ(out[1], p.green);
        EXPECT_EQ(out[2], p.red);
    }
    // One white pixel and one with K = 0, which is black whatever its colours. Stretched from 2 to
    // 4, the source index 2 x i / 4 runs 0, 0, 1, 1.
    const BYTE row[8] = {255, 255, 255, 255, 255, 255, 255, 0};
    BYTE scaled[12];
    CmykRowToBgrScaled(row, scaled, 2, 4);
    EXPECT_EQ(std::string((char*)scaled, 12),
              std::string("\xFF\xFF\xFF\xFF\xFF\xFF\0\0\0\0\0\0", 12)) << "pixels 0, 0, 1, 1";
}

TEST_F(JpegDraw, ScaledDrawingKeepsTheProportionsCentredOnWhite)
{
    if (!HaveTools("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    // Halves in black and red make the placing visible.
    const std::string jpeg = Make("two.jpg", "convert -size 40x20 xc:black -fill red -draw 'rectangle 20,0 39,19' "
                                             "-quality 100 two.jpg");
    auto at = [](const Drawn& d, int width, int x, int y) {
        const size_t i = ((size_t)y * width + x) * 3;
        return RGB((BYTE)d.rgb[i], (BYTE)d.rgb[i + 1], (BYTE)d.rgb[i + 2]);
    };
    // JPEG is lossy, so the drawn halves are tested by range. The margins don't come from the
    // decoder and must be exactly white.
    auto dark = [](COLORREF c) { return GetRValue(c) < 60 && GetGValue(c) < 60; };
    auto red = [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 60; };
    auto white = [](COLORREF c) { return c == RGB(255, 255, 255); };
    // Wider than the picture: 40 x 20 into 100 x 20 is drawn 40 wide from column 30.
    Drawn d = DrawInMemory(jpeg, 100, 20, true);
    // The margin is (100 - 40) / 2 = 30, so the picture covers columns 30 to 69; the samples lie
    // just outside and just inside both edges.
    EXPECT_EQ(d.result, 1);
    EXPECT_TRUE(white(at(d, 100, 29, 10)));
    EXPECT_TRUE(dark(at(d, 100, 31, 10)));
    EXPECT_TRUE(red(at(d, 100, 68, 10)));
    EXPECT_TRUE(white(at(d, 100, 70, 10)));
    // Taller: 40 x 20 into 40 x 60 is drawn 20 high with a margin of 20 above.
    d = DrawInMemory(jpeg, 40, 60, true);
    // Here (60 - 20) / 2 = 20, so rows 20 to 39 are covered and row 40 is white again.
    EXPECT_EQ(d.result, 1);
    EXPECT_TRUE(white(at(d, 40, 5, 19)));
    EXPECT_TRUE(dark(at(d, 40, 5, 21)));
    EXPECT_TRUE(red(at(d, 40, 35, 38)));
    EXPECT_TRUE(white(at(d, 40, 35, 40)));
    // Halved: 20 x 10, every other column and row.
    d = DrawInMemory(jpeg, 20, 10, true);
    // Column 9 comes from source column 18, still black, and column 10 from 20, the first red one.
    EXPECT_TRUE(dark(at(d, 20, 9, 5)));
    EXPECT_TRUE(red(at(d, 20, 10, 5)));
}

TEST_F(JpegDraw, BrokenAndUndrawnPicturesLeaveTheBitmapWhite)
{
    if (!HaveTools("convert cjpeg"))
        GTEST_SKIP() << "ImageMagick or cjpeg missing";
    ASSERT_EQ(RunTool("cd '" + m_dir.Path() + "' && convert -size 16x8 xc:navy a.ppm"), 0);
    const std::string jpeg = Make("a.jpg", "cjpeg a.ppm > a.jpg");
    const std::string white(16 * 8 * 3, '\xFF');
    // The marker of the baseline frame header. Cutting in front of it leaves a valid start of file
    // but no picture size.
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // The zero-width frame needs its explicit length of 17: its bytes contain zeros, at the first
    // of which a plain C string would end.
    struct Row {
        const char* what;
        std::string bytes;
        int result;
    } rows[] = {
        {"empty", "", 0},
        {"not a JPEG", "GIF89a.....", 0},
        {"header only", jpeg.substr(0, sof), 0},
        {"frame of width 0", std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x10\x00\x00\x01\x01\x11\x00\xFF\xD9", 17),
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Drawn d = DrawInMemory(r.bytes, 16, 8);
        EXPECT_EQ(d.result, r.result);
        EXPECT_EQ(d.rgb, white);
        // The scaled routine must fail the same way, without even painting a different background.
        d = DrawInMemory(r.bytes, 16, 8, true);
        EXPECT_EQ(d.result, r.result);
        EXPECT_EQ(d.rgb, white);
    }
    // Two components (an unknown colour space, written by the JPEG library):
    // processed, not drawn.
    const std::string two = TwoComponentJpeg(16, 8);
    ASSERT_FALSE(two.empty());
    for (bool scaled : {false, true}) {
        Drawn d = DrawInMemory(two, 16, 8, scaled);
        // The bitmap looks the same as after a failure; the result of 1 is what tells the two
        // cases apart.
        EXPECT_EQ(d.result, 1) << scaled;
        EXPECT_EQ(d.rgb, white) << scaled;
    }

    // A bitmap smaller than the picture takes what fits, and a wider one
    // keeps white beside it.
    Drawn d = DrawInMemory(jpeg, 8, 4);
    EXPECT_EQ(d.result, 1);
    d = DrawInMemory(jpeg, 32, 8);
    EXPECT_EQ(d.result, 1);
    // Column 20 of the top row, beyond the picture's 16 columns; the check after it proves that
    // column 0 was drawn.
    EXPECT_EQ(d.rgb.substr(20 * 3, 3), "\xFF\xFF\xFF");
    EXPECT_NE(d.rgb.substr(0, 3), "\xFF\xFF\xFF");
}

TEST_F(JpegDraw, EightBitDisplaysGetFixedColoursUnchangedAndOthersInAPatternOfFour)
{
    if (!HaveTools("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    // Set before the canvas is made and drawn on; TearDown sets it back.
    winui::SetDisplayDepthForTest(8);
    // Pure white and black are fixed-palette colours; a mid orange is not.
    const std::string jpeg = Make("c.jpg", "convert -size 24x16 xc:white -fill black -draw 'rectangle 0,0 7,15' "
                                           "-fill '#D08030' -draw 'rectangle 16,0 23,15' -quality 100 "
                                           "-sampling-factor 1x1 c.jpg");
    Drawn d = DrawInMemory(jpeg, 24, 16);
    ASSERT_EQ(d.result, 1);
    auto at = [&](int x, int y) { return d.rgb.substr(((size_t)y * 24 + x) * 3, 3); };
    for (int y = 0; y < 16; ++y) {
        // Columns 2 and 11 lie inside the black and the white stripe. A dithered fixed colour
        // would show up as a deviating pixel in some row.
        EXPECT_EQ(at(2, y), std::string(3, '\0'));
        EXPECT_EQ(at(11, y), std::string(3, '\xFF'));
    }
    std::set<std::string> colours;
    // Stays inside the orange stripe, columns 16 to 23. The pattern must repeat after 4 pixels
    // both ways, so column 17 equals 21 and row 4 equals 8.
    for (int y = 4; y < 12; ++y)
        for (int x = 17; x < 23; ++x) {
            colours.insert(at(x, y));
            if (x + 4 < 23)
                EXPECT_EQ(at(x, y), at(x + 4, y)) << x << "," << y;
            if (y + 4 < 12)
                EXPECT_EQ(at(x, y), at(x, y + 4)) << x << "," << y;
        }
    // Without this a flat replacement by the nearest palette colour would also pass the repeat
    // checks.
    EXPECT_GT(colours.size(), 1u) << "a colour between palette colours is dithered";
}
