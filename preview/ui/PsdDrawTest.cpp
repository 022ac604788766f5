// Photoshop documents written by ImageMagick and the real ones of the
// fixtures, drawn from an entry on a medium in memory into a white bitmap
// and compared pixel for pixel with ImageMagick's decoding.
#include "preview/ui/PsdDraw.h"

#include "preview/ui/PictureDrawTestSupport.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace filetypetest;
using namespace picturetest;

namespace {
DWORD Be32(const std::string& s, size_t at)
{
    return (DWORD)(BYTE)s[at] << 24 | (DWORD)(BYTE)s[at + 1] << 16 | (DWORD)(BYTE)s[at + 2] << 8 | (BYTE)s[at + 3];
}

Drawn Draw(const std::string& psd, int width, int height)
{
    return DrawEntry(DrawPsdToBitmap, psd, width, height);
}

}

TEST(PsdDraw, DocumentsOfImageMagickDrawAsItDecodesThem)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    TempDir dir;
    const std::string ppm = dir.File("a.ppm");
    const std::string sixteen = dir.File("16.ppm");
    ASSERT_EQ(RunTool("convert -seed 5 -size 47x29 plasma:fractal -depth 8 '" + ppm + "' && convert '" + ppm +
                      "' -colors 16 '" + sixteen + "'"),
              0);
    struct Row {
        const char* name;
        const char* options;
        // How ImageMagick's pixels are taken where this drawing differs.
        const char* compareAs;
        // Written from a picture of 16 colours and compared with it, where
        // ImageMagick does not read its own document back.
        bool fromSixteenColours = false;
    } rows[] = {
        {"rgb.psd", "-compress RLE", ""},
        {"grey.psd", "-compress RLE -colorspace Gray", ""},
        {"raw.psd", "-compress None", ""},
        {"raw-grey.psd", "-compress None -colorspace Gray", ""},
        // Indexed documents are drawn through their colour table.
        {"raw-indexed.psd", "-compress None -type Palette", "", true},
        {"indexed.psd", "-compress RLE -type Palette", "", true},
        // Grey with an alpha channel: the grey channel as it stands.
        {"raw-grey-alpha.psd", "-compress None -colorspace Gray -alpha set -channel A -evaluate set 40% +channel",
         "-alpha off"},
        {"grey-alpha.psd", "-compress RLE -colorspace Gray -alpha set -channel A -evaluate set 40% +channel",
         "-alpha off"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir.File(r.name);
        const std::string& source = r.fromSixteenColours ? sixteen : ppm;
        ASSERT_EQ(RunTool("convert '" + source + "' " + r.options + " '" + path + "'"), 0);
        std::string psd = ReadAll(path);
        Drawn d = Draw(psd, 47, 29);
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(Differing(d.rgb, Decoded(dir, r.fromSixteenColours ? source : path, r.compareAs)), 0u);
    }

    // With an alpha channel the colour channels are drawn as they stand,
    // where ImageMagick lays them over white: the source's pixels.
    struct Alpha {
        const char* name;
        const char* compression;
        const char* source;
    } alphas[] = {
        {"alpha.psd", "RLE", ""},
        {"raw-alpha.psd", "None", ""},
    };
    for (const Alpha& a : alphas) {
        SCOPED_TRACE(a.name);
        const std::string path = dir.File(a.name);
        ASSERT_EQ(RunTool("convert '" + ppm + "' -compress " + a.compression +
                          " -alpha set -channel A -evaluate set 60% +channel '" + path + "'"),
                  0);
        Drawn d = Draw(ReadAll(path), 47, 29);
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(Differing(d.rgb, Decoded(dir, ppm, a.source)), 0u);
    }

    // CMYK is drawn from its first three planes as red, green and blue:
    // the raw document's plane bytes, and the same from its PackBits rows.
    const std::string cmykRaw = dir.File("cmyk-raw.psd"), cmykRle = dir.File("cmyk-rle.psd");
    ASSERT_EQ(RunTool("convert '" + ppm + "' -colorspace CMYK -compress None '" + cmykRaw + "' && convert '" + ppm +
                      "' -colorspace CMYK -compress RLE '" + cmykRle + "'"),
              0);
    const std::string raw = ReadAll(cmykRaw);
    ASSERT_EQ(Be32(raw, 12) >> 16, 4u) << "four channels";
    size_t at = 26;
    for (int section = 0; section < 3; ++section)
        at += 4 + Be32(raw, at);
    ASSERT_EQ(raw.substr(at, 2), std::string(2, '\0')) << "raw";
    at += 2;
    const size_t plane = 47 * 29;
    ASSERT_GE(raw.size(), at + 4 * plane);
    std::string planes;
    for (size_t i = 0; i < plane; ++i)
        for (size_t c = 0; c < 3; ++c)
            planes += raw[at + c * plane + i];
    for (const std::string* path : {&cmykRaw, &cmykRle}) {
        SCOPED_TRACE(*path);
        Drawn d = Draw(ReadAll(*path), 47, 29);
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(Differing(d.rgb, planes), 0u);
    }

    // Indexed: a grey document given a colour table of 256 entries; each
    // index is drawn as its entry.
    std::string grey = ReadAll(dir.File("grey.psd"));
    std::string indexed = grey;
    indexed[25] = 2;
    std::string table(768, 0);
    for (int v = 0; v < 256; ++v) {
        table[v] = (char)v;
        table[256 + v] = (char)(255 - v);
        table[512 + v] = (char)(v / 2);
    }
    indexed.replace(26, 4, std::string("\0\0\x03\0", 4));
    indexed.insert(30, table);
    Drawn d = Draw(indexed, 47, 29), g = Draw(grey, 47, 29);
    ASSERT_EQ(d.result, 1);
    ASSERT_EQ(d.rgb.size(), g.rgb.size());
    size_t wrong = 0;
    for (size_t i = 0; i < g.rgb.size(); i += 3) {
        BYTE v = (BYTE)g.rgb[i];
        wrong += (BYTE)d.rgb[i] != v || (BYTE)d.rgb[i + 1] != 255 - v || (BYTE)d.rgb[i + 2] != v / 2;
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(PsdDraw, RealDocumentsOfTheFixtures)
{
    const std::string root = SharedFixtureDir() + "/real/pictures/psd/";
    struct Row {
        const char* name;
        int result;
    } rows[] = {
        {"rgba.psd", 1},
        {"1layer.psd", 1},
        // 16 bits a channel is not drawn.
        {"16bit5x5.psd", 0},
    };
    TempDir dir;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string psd = ReadAll(root + r.name);
        if (psd.empty())
            GTEST_SKIP() << "fixture missing";
        const int width = (int)Be32(psd, 18), height = (int)Be32(psd, 14);
        Drawn d = Draw(psd, width, height);
        EXPECT_EQ(d.result, r.result);
        if (r.result == 1 && RunTool("command -v convert >/dev/null") == 0)
            EXPECT_EQ(Differing(d.rgb, Decoded(dir, root + r.name, "-alpha off")), 0u);
        if (r.result == 0)
            EXPECT_EQ(d.rgb, std::string(d.rgb.size(), (char)255)) << "left white";
    }
}

TEST(PsdDraw, LyingHeadersAreRefusedOrDrawnPartly)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    TempDir dir;
    const std::string path = dir.File("a.psd");
    ASSERT_EQ(RunTool("convert -seed 6 -size 20x12 plasma:fractal -depth 8 -compress RLE '" + path + "'"), 0);
    const std::string psd = ReadAll(path);
    auto edited = [&](size_t at, std::string value) {
        std::string s = psd;
        s.replace(at, value.size(), value);
        return s;
    };
    auto be16 = [](unsigned v) { return std::string{(char)(v >> 8), (char)v}; };
    auto be32 = [&](unsigned v) { return be16(v >> 16) + be16(v & 0xFFFF); };
    size_t counts = 26;
    counts += 4 + Be32(psd, counts);
    counts += 4 + Be32(psd, counts);
    counts += 4 + Be32(psd, counts);
    counts += 2;
    struct Row {
        const char* what;
        std::string bytes;
        int result;
    } rows[] = {
        {"3,001 rows", edited(14, be32(3001)), 0},
        {"0 columns", edited(18, be32(0)), 0},
        {"16 bits a channel", edited(22, be16(16)), 0},
        {"Lab colour", edited(24, be16(9)), 0},
        {"CMYK of 3 channels", edited(24, be16(4)), -1},
        {"a colour table of 257 entries", edited(26, be32(771)), 0},
        {"image resources of 10 MB", edited(30, be32(10000000)), 0},
        {"not the signature", edited(0, "8BPX"), 0},
        // Byte counts far larger than the data: the rows present are drawn.
        {"lying byte counts", edited(counts, be16(0xFFFF)), 1},
        {"cut in the rows", psd.substr(0, psd.size() - 200), 1},
        // The entry goes on past the cut: the medium's zeros after it are
        // taken as counts and data.
        {"cut in the byte counts", psd.substr(0, counts + 4), 1},
        // Byte counts for 65,535 channels run past the data: nothing is
        // left to draw, and nothing is allocated for the channels.
        {"65,535 channels", edited(12, be16(0xFFFF)), 0},
        // 3,000 rows of them: 196 million counts that are not there.
        {"3,000 rows of 65,535 channels", edited(12, be16(0xFFFF) + be32(3000)), 0},
    };
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Drawn d = Draw(r.bytes, 20, 12);
        EXPECT_EQ(d.result, r.result);
        if (r.result != 1)
            EXPECT_EQ(d.rgb, std::string(d.rgb.size(), (char)255)) << "left white";
    }
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "KiB more at the peak";
    // A bitmap smaller than the document takes its top-left part.
    Drawn whole = Draw(psd, 20, 12), part = Draw(psd, 7, 5);
    ASSERT_EQ(part.result, 1);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(part.rgb.substr(y * 7 * 3, 21), whole.rgb.substr(y * 20 * 3, 21));
}
