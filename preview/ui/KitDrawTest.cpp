// PNGs and TIFFs of every layout the tools write, drawn through the imaging
// kit from an entry; ImageMagick's decoding of the same files (laid over
// white where they are translucent) is the reference, pixel for pixel.
#include "preview/ui/PictureDrawTestSupport.h"
#include "preview/ui/PreviewWnd.h"
#include "preview/ui/PreviewWndTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace picturetest;

namespace {

// Fits the TIFF routine to the DrawRoutine signature; the bitmap is dropped because that routine
// takes just the device context.
int DrawTiff(CEntryReader* reader, CDC* dc, CBitmap*, int width, int height)
{
    return DrawTiffWithKit(reader, dc, width, height);
}

// Holds the kit's decode lock for the whole call; it is released after the result has been
// computed.
int DrawPng(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height)
{
    std::lock_guard<std::mutex> lock(KitDecodeLock());
    return DrawPngWithKit(reader, dc, bitmap, width, height);
}

} // namespace

TEST(KitDraw, PngsAndTiffsEqualImageMagicksPixels)
{
    const std::string fixtures = previewtest::FixtureDir();
    if (fixtures.empty())
        GTEST_SKIP() << "the fixture tools are missing";
    TempDir dir;
    // compareAs holds extra ImageMagick options for the reference. PNGGA.PNG has transparency, so
    // its reference is flattened onto white, the canvas's own background.
    struct Case {
        const char* name;
        DrawRoutine routine;
        const char* compareAs;
    } cases[] = {
        {"PNG1.PNG", DrawPng, ""},      {"PNG2.PNG", DrawPng, ""},   {"PNG4.PNG", DrawPng, ""},
        {"PNGPAL.PNG", DrawPng, ""},    {"PNG8.PNG", DrawPng, ""},   {"PNG16.PNG", DrawPng, ""},
        {"PNGI.PNG", DrawPng, ""},      {"PNGGA.PNG", DrawPng, "-background white -alpha remove -alpha off"},
        {"TIFF.TIF", DrawTiff, ""},     {"TNONE.TIF", DrawTiff, ""}, {"TLZW.TIF", DrawTiff, ""},
        {"TZIP.TIF", DrawTiff, ""},     {"TTILE.TIF", DrawTiff, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixtures + "/" + c.name;
        // The canvas has to match the fixtures' 70 x 46 pixels, because the two pixel strings are
        // compared position by position.
        const Drawn d = DrawEntry(c.routine, ReadAll(path), 70, 46);
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(Differing(d.rgb, Decoded(dir, path, c.compareAs)), 0u);
    }
}

TEST(KitDraw, DamagedFilesDrawNothing)
{
    const std::string fixtures = previewtest::FixtureDir();
    if (fixtures.empty())
        GTEST_SKIP() << "the fixture tools are missing";
    const std::string png = ReadAll(fixtures + "/PNG8.PNG"), tiff = ReadAll(fixtures + "/TLZW.TIF");
    // The huge header keeps the first 16 bytes (signature, chunk length and type), replaces the 8
    // bytes of width and height with 0x7FFFFFFF x 1, and continues from byte 24. The TIFF cut to 8
    // bytes keeps its header, whose directory offset then points past the end.
    struct Case {
        const char* what;
        DrawRoutine routine;
        std::string bytes;
    } cases[] = {
        {"PNG cut in its pixels", DrawPng, png.substr(0, png.size() / 2)},
        {"PNG without its signature", DrawPng, "xxxx" + png.substr(4)},
        {"PNG of a huge header", DrawPng, png.substr(0, 16) + std::string("\x7F\xFF\xFF\xFF\0\0\0\x01", 8) +
                                              png.substr(24)},
        {"TIFF without its directory", DrawTiff, tiff.substr(0, 8)},
        {"nothing", DrawTiff, std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn d = DrawEntry(c.routine, c.bytes, 20, 10);
        // The PNG cut in half still has a good header, so its failure comes during decoding; even
        // then no finished rows may reach the bitmap.
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.rgb, std::string(20 * 10 * 3, '\xFF'));
    }
}
