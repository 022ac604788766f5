// The photo metadata parser: TIFFs written by ImageMagick and tagged by
// exiftool, directory layouts written here where no tool writes them, the
// real raw and JPEG files of the fixtures against exiftool's figures, and
// the bounds of the walks.
#include "preview/CameraRawTestSupport.h"
#include "preview/PhotoMetaParser.h"
#include "preview/PictureMeasures.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace rawtest;

namespace {
struct Measured {
    int result = -1;
    ULONGLONG length = 0;
    CPhotoMetaInfo info;
};

Measured Measure(const std::string& bytes)
{
    BytesFile file(bytes);
    CPhotoMetaParser parser;
    Measured m;
    m.length = 12345;
    m.result = parser.MeasureLength(file.Reader(), &m.length);
    parser.GetInfo(&m.info);
    return m;
}

// exiftool's numeric value of GROUP:TAG (the last of a list), 0 when absent.
ULONGLONG Exiftool(const std::string& file, const std::string& tag)
{
    const std::string out = Output("exiftool -a -n -s3 '-" + tag + "' '" + file + "'");
    size_t end = out.find_last_not_of(" \n");
    if (end == std::string::npos)
        return 0;
    size_t start = out.find_last_of(" \n", end);
    return strtoull(out.substr(start == std::string::npos ? 0 : start + 1, end + 1).c_str(), nullptr, 10);
}

// The IFD0 of a TIFF: where its next-IFD offset lies.
size_t NextIfdField(const std::string& tiff)
{
    const bool big = tiff[0] == 'M';
    auto get = [&](size_t at, int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i)
            v |= (unsigned)(BYTE)tiff[at + (size_t)(big ? n - 1 - i : i)] << (8 * i);
        return v;
    };
    const size_t ifd = get(4, 4);
    return ifd + 2 + 12 * (size_t)get(ifd, 2);
}
} // namespace

TEST(PhotoMetaParser, StripsAndThumbnailOfATiffTaggedByExiftool)
{
    if (!HaveTools("convert exiftool cjpeg"))
        GTEST_SKIP() << "ImageMagick, exiftool or cjpeg missing";
    TempDir dir;
    // One strip of 8,000,000 bytes by ImageMagick, Make and Model by exiftool.
    const std::string tif = dir.File("big.tif");
    ASSERT_EQ(RunTool("convert -size 2000x4000 xc:gray -depth 8 -define tiff:rows-per-strip=4000 -compress none '" +
                      tif + "' && exiftool -q -overwrite_original -Make=Canon '-Model=Canon EOS 10D' '" + tif + "'"),
        0);
    std::string bytes = ReadHostFile(tif);
    // A second IFD with a JPEG of 200,000 bytes (cjpeg's, grown by a
    // comment), linked after IFD0.
    ASSERT_EQ(RunTool("convert -size 64x48 plasma:fractal ppm:- | cjpeg > '" + dir.File("t.jpg") + "'"), 0);
    std::string jpeg = ReadHostFile(dir.File("t.jpg"));
    std::string padding;
    for (size_t need = 200000 - jpeg.size(); need > 0;) {
        const size_t body = std::min<size_t>(need - 4, 65533);
        padding += std::string("\xFF\xFE", 2) + (char)((body + 2) >> 8) + (char)((body + 2) & 0xFF) +
                   std::string(body, 'c');
        need -= body + 4;
    }
    jpeg = jpeg.substr(0, 2) + padding + jpeg.substr(2);
    ASSERT_EQ(jpeg.size(), 200000u);
    const bool big = bytes[0] == 'M';
    const size_t ifd1 = (bytes.size() + 1) & ~(size_t)1;
    bytes.resize(ifd1, '\0');
    Put32(bytes, NextIfdField(bytes), (unsigned)ifd1, big);
    Put16(bytes, ifd1, 2, big);
    const unsigned jpegAt = (unsigned)ifd1 + 2 + 24 + 4;
    const unsigned entries[2][4] = {{513, 4, 1, jpegAt}, {514, 4, 1, 200000}};
    for (int i = 0; i < 2; ++i) {
        Put16(bytes, ifd1 + 2 + 12 * (size_t)i, entries[i][0], big);
        Put16(bytes, ifd1 + 4 + 12 * (size_t)i, entries[i][1], big);
        Put32(bytes, ifd1 + 6 + 12 * (size_t)i, entries[i][2], big);
        Put32(bytes, ifd1 + 10 + 12 * (size_t)i, entries[i][3], big);
    }
    Put32(bytes, ifd1 + 26, 0, big);
    bytes += jpeg;
    ASSERT_TRUE(WriteHostFile(tif, bytes));
    const ULONGLONG strips = Exiftool(tif, "IFD0:StripByteCounts"), thumb = Exiftool(tif, "IFD1:ThumbnailLength");
    EXPECT_EQ(strips, 8000000u);
    EXPECT_EQ(thumb, 200000u);
    Measured m = Measure(bytes);
    EXPECT_EQ(m.result, 1);
    EXPECT_EQ(m.length, 8282000u);
    EXPECT_STREQ(m.info.m_make, "Canon");
    EXPECT_STREQ(m.info.m_model, "Canon EOS 10D");
    EXPECT_EQ(m.info.m_width, 2000u);
    EXPECT_EQ(m.info.m_height, 4000u);

    // Several strips: only the last value counts.
    const std::string strip = dir.File("strips.tif");
    ASSERT_EQ(RunTool("convert -size 40x30 xc:gray -depth 8 -define tiff:rows-per-strip=7 -compress none '" + strip +
                      "'"),
        0);
    EXPECT_EQ(Output("exiftool -n -s3 -StripByteCounts '" + strip + "'"), "280 280 280 280 80\n");
    m = Measure(ReadHostFile(strip));
    EXPECT_EQ(m.length, 80u);

    // DNGVersion and a larger EXIF width (exiftool).
    const std::string dng = dir.File("dng.tif");
    ASSERT_EQ(RunTool("convert -size 160x120 xc:gray -compress none '" + dng +
                      "' && exiftool -q -overwrite_original '-DNGVersion=1 1 0 0' -ExifImageWidth=3008 '" + dng + "'"),
        0);
    m = Measure(ReadHostFile(dng));
    EXPECT_EQ(m.info.m_isDng, 1);
    EXPECT_EQ(m.info.m_width, 3008u);
    EXPECT_EQ(m.info.m_height, 120u);
}

TEST(PhotoMetaParser, LayoutsWrittenHere)
{
    // An IFD chain whose second offset lies 200 MB past the base.
    TiffWriter far(false);
    far.Ifd(8, {{279, 4, 1, 1000}}, 200u << 20);
    far.Size(512);
    Measured m = Measure(far.Data());
    EXPECT_EQ(m.length, 1010u);
    // A chain that comes back to itself, and a sub-IFD naming its parent.
    TiffWriter loop(false);
    loop.Ifd(8, {{279, 4, 1, 500}, {330, 4, 1, 8}}, 8);
    loop.Size(512);
    m = Measure(loop.Data());
    EXPECT_EQ(m.result, 1);
    EXPECT_GE(m.length, 505u);
    // Sony private data: count 4, type 1, walked as a directory.
    TiffWriter sony(false);
    sony.Ifd(8, {{271, 2, 5, 100}, {50740, 1, 4, 200}});
    sony.Text(100, "SONY");
    sony.Ifd(200, {{514, 4, 1, 3000}});
    sony.Size(512);
    m = Measure(sony.Data());
    EXPECT_EQ(m.info.m_hasSonyPrivate, 1);
    EXPECT_EQ(m.length, 3030u);
    // "II" with "HEAPCCDR" at 6 is not walked as TIFF.
    std::string crw("II\x1a\0\0\0HEAPCCDR", 14);
    crw.resize(26, '\0');
    TiffWriter inside(false);
    inside.Ifd(0, {{279, 4, 1, 777}, {271, 2, 6, 40}});
    inside.Text(40, "Canon");
    crw += inside.Data().substr(0);
    crw.resize(512, '\0');
    m = Measure(crw);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.length, 12345u) << "left untouched";
    EXPECT_STREQ(m.info.m_make, "");
    // A JPEG whose first segment holds a CIFF heap with the names.
    std::string heap = std::string("Canon\0Canon PowerShot G2\0", 26);
    heap.resize(32, '\0');
    Put16(heap, 32, 1, false);
    Put16(heap, 34, 0x080A, false);
    Put32(heap, 36, 26, false);
    Put32(heap, 40, 0, false);
    Put32(heap, 44, 32, false);
    std::string segment = std::string("II", 2);
    Put32(segment, 2, 14, false);
    segment += "HEAPJPGM";
    segment += heap;
    std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4);
    Put16(jpeg, 4, (unsigned)segment.size() + 2, true);
    jpeg += segment + std::string("\xFF\xD9", 2);
    m = Measure(jpeg);
    EXPECT_STREQ(m.info.m_make, "Canon");
    EXPECT_STREQ(m.info.m_model, "Canon PowerShot G2");
    // Leaf packets at 8 name the model "Valeo" after a TIFF Model.
    TiffWriter leaf(true);
    leaf.Long(4, 300);
    leaf.Ifd(300, {{272, 2, 6, 400}, {279, 4, 1, 2000}});
    leaf.Text(400, "Other");
    std::string packets = std::string("PKTS\0\0\0\1", 8);
    std::string name("icc_camera_to_tone_matrix");
    name.resize(40, '\0');
    packets += name;
    Put32(packets, packets.size(), 16, true);
    packets += std::string(16, '\x01');
    packets += std::string("PKTS\0\0\0\1", 8);
    name = "JPEG_preview_data";
    name.resize(40, '\0');
    packets += name;
    Put32(packets, packets.size(), 8, true);
    packets += std::string("PKTS\0\0\0\1", 8);
    leaf.Bytes(8, packets);
    leaf.Size(1024);
    m = Measure(leaf.Data());
    EXPECT_EQ(m.info.m_isLeaf, 1);
    EXPECT_STREQ(m.info.m_model, "Valeo");
    EXPECT_EQ(m.length, 2020u);
    // A RIFF list that contains itself over and over, and a Minolta file
    // whose TTW block holds the TIFF.
    std::string riff("RIFF\xff\xff\xff\x7f" "AVI ", 12);
    for (int i = 0; i < 400; ++i)
        riff += std::string("LIST\xff\xff\xff\x7fhdrl", 12);
    m = Measure(riff);
    EXPECT_EQ(m.result, 0);
    TiffWriter ttw(true);
    ttw.Ifd(8, {{279, 4, 1, 4000}});
    ttw.Size(64);
    std::string mrw = std::string("\0MRM", 4);
    Put32(mrw, 4, 8 + 64, true);
    mrw += std::string("\0TTW", 4);
    Put32(mrw, 12, 64, true);
    mrw += ttw.Data();
    m = Measure(mrw);
    EXPECT_EQ(m.length, 4040u);
    // Missing arguments.
    CPhotoMetaParser parser;
    ULONGLONG out = 7;
    EXPECT_EQ(parser.MeasureLength(nullptr, &out), 0);
    BytesFile file(far.Data());
    EXPECT_EQ(parser.MeasureLength(file.Reader(), nullptr), 0);
    EXPECT_EQ(out, 7u);
}

TEST(PhotoMetaParser, RealFilesAgainstExiftool)
{
    if (!HaveTools("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    // The length tags exiftool reports in the directories the walks reach.
    // Left out: the Nikon note's preview IFD (the note walk measures the
    // note's own entries only) and the RW2's IFD1, which lies inside the
    // JPEG of its tag 0x2E.
    struct Real {
        const char* file;
        std::vector<const char*> tags;
        const char* make;
    };
    const Real reals[] = {
        {"raw/exiftool_DNG.dng", {"IFD0:StripByteCounts", "SubIFD1:PreviewImageLength", "SubIFD2:JpgFromRawLength"},
            "Canon"},
        {"raw/exiftool_Nikon.nef", {"IFD0:StripByteCounts", "SubIFD1:StripByteCounts", "SubIFD:JpgFromRawLength"},
            "NIKON CORPORATION"},
        {"raw/exiftool_Panasonic.rw2", {"IFD0:StripByteCounts"}, "Panasonic"},
        {"raw/exiftool_CanonRaw.crw", {}, ""},
        {"pictures/jpeg/pillow_exif_gps.jpg", {"IFD0:OtherImageLength"}, "Make"},
    };
    for (const Real& r : reals) {
        const std::string path = SharedFixturePath(std::string("real/") + r.file);
        if (path.empty())
            GTEST_SKIP() << "fixture missing: " << r.file;
        ULONGLONG total = 0;
        for (const char* tag : r.tags) {
            const ULONGLONG v = Exiftool(path, tag);
            EXPECT_NE(v, 0u) << r.file << " " << tag;
            total += v;
        }
        const std::string out = Output("'" + ProbePath() + "' measure photo '" + path + "'");
        EXPECT_EQ(Field(out, "length"), std::to_string(total + total / 100)) << r.file;
        EXPECT_EQ(Field(out, "make"), r.make) << r.file;
    }
}

TEST(PhotoMetaParser, RecognisersMeasureThroughTheRegisteredService)
{
    TiffWriter t(false);
    t.Ifd(8, {{271, 2, 6, 100}, {279, 4, 1, 9000}, {50706, 1, 4, 0x01010000}});
    t.Text(100, "Canon");
    t.Size(512);
    BytesFile file(t.Data());
    RegisterPictureMeasures();
    CPhotoMetaInfo info;
    ASSERT_NE(GetPictureMeasures(), nullptr);
    EXPECT_EQ(GetPictureMeasures()->ParsePhotoMeta(file.Reader(), &info), 1);
    UnregisterPictureMeasures();
    EXPECT_EQ(info.m_length, 9090u);
    EXPECT_EQ(info.m_isDng, 1);
    EXPECT_STREQ(info.m_make, "Canon");
}
