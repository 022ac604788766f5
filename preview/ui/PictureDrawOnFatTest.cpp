// Pictures of every drawn format made by ImageMagick and netpbm, copied onto
// a FAT image with mtools, found at their first sector and drawn through the
// entry reader as the carving scan's items are; ImageMagick's decoding of
// the same files is the reference.
#include "preview/ui/BmpDraw.h"
#include "preview/ui/GifDraw.h"
#include "preview/ui/PcxDraw.h"
#include "preview/ui/PictureDrawTestSupport.h"
#include "preview/ui/PsdDraw.h"
#include "preview/ui/TgaDraw.h"

#include <gtest/gtest.h>

#include <string>

using namespace filetypetest;
using namespace picturetest;

// Each routine gets only a reader opened with the file's length and first sector, and a white
// canvas of the picture's exact size, so the whole picture is compared with no cropping or margin.
TEST(PictureDrawOnFat, FoundPicturesDrawAsImageMagickDecodesThem)
{
    if (RunTool("command -v convert >/dev/null && command -v ppmtopcx >/dev/null && command -v mkfs.fat >/dev/null &&"
                " command -v mcopy >/dev/null && command -v istat >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick, netpbm, mtools or The Sleuth Kit missing";
    TempDir dir;
    struct Case {
        const char* name;
        DrawRoutine routine;
        const char* make; // from a.ppm into the file
        // Extra options for ImageMagick's reference decoding, empty where none are needed.
        const char* compareAs;
    } cases[] = {
        {"A.BMP", DrawBmpToDc, "convert a.ppm -colors 100 -type Palette -compress RLE BMP3:A.BMP", ""},
        {"B.GIF", DrawGifToBitmap, "convert a.ppm -colors 64 -interlace GIF B.GIF", ""},
        {"C.PCX", DrawPcxToBitmap, "ppmtopcx -24bit a.ppm > C.PCX 2>/dev/null", ""},
        {"D.PSD", DrawPsdToBitmap, "convert a.ppm -compress RLE D.PSD", ""},
        {"E.TGA", DrawTgaToBitmap, "convert a.ppm -compress RLE E.TGA", "-auto-orient"},
    };
    // set -e ends the script at a failed command, so the single check of its result covers the
    // steps joined by semicolons. The seed keeps the plasma the same from run to run. With -s 4 a
    // cluster is 2048 bytes, so the 5000 bytes of PAD take 3 clusters and the pictures copied
    // after it do not start at the first data cluster.
    std::string make = "set -e; cd '" + dir.Path() +
                       "'; export MTOOLS_SKIP_CHECK=1; convert -seed 9 -size 173x61 plasma:fractal -depth 8 a.ppm;"
                       " mkfs.fat -C -F 16 -s 4 fat.img 20480 >/dev/null; head -c 5000 /dev/urandom > PAD;"
                       " mcopy -i fat.img PAD ::/";
    // Appended to the same shell script, so the cd and the exported variable still hold for these
    // commands.
    for (const Case& c : cases)
        make += std::string("; ") + c.make + "; mcopy -i fat.img " + c.name + " ::/";
    ASSERT_EQ(RunTool(make), 0);
    ImageVolume fat(dir.Path(), "fat.img");
    ASSERT_TRUE(fat.Opened());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        const std::string bytes = ReadAll(path);
        const long long sector = FatFirstSector(dir.File("fat.img"), std::string("/") + c.name);
        // Sector 0 is the volume's boot sector, so no file can start there.
        ASSERT_GT(sector, 0);
        CEntryReader reader(&fat.Volume());
        ASSERT_TRUE(reader.OpenAtCluster(bytes.size(), 0, (ULONGLONG)sector));
        // 173 pixels take 519 bytes in a 24-bit line, padded to 520, so a wrong line length would
        // show in the comparison.
        Canvas canvas(173, 61);
        EXPECT_EQ(c.routine(&reader, &canvas.dc, &canvas.bitmap, 173, 61), 1);
        EXPECT_EQ(Differing(canvas.Rgb(), Decoded(dir, path, c.compareAs)), 0u);
    }
}
