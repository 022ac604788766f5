// JPEG lengths and sizes by the decoder over the entry reader: pictures by
// cjpeg, jpegtran and ImageMagick and the real ones of the fixtures, placed
// at a random sector in random bytes on FAT images, and files built from
// them to end in an error, an empty record or the read limits.
#include "filetypes/FileTypeTestSupport.h"
#include "platform/win32/DebugOutput.h"
#include "preview/JpegSource.h"
#include "preview/PictureMeasures.h"
#include "preview/PictureTestSupport.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace filetypetest;
using namespace picturetest;

namespace {
struct Measured {
    ULONGLONG length;
    int complete;
};

Measured Measure(CEntryReader& reader)
{
    Measured m{0, -1};
    m.length = MeasureJpegLength(&reader, &m.complete);
    return m;
}

// bytes at sector 0 of a medium in memory (random bytes behind), as a file of
// the given size (clipped or not) or as a carved record.
Measured MeasureInMemory(const std::string& bytes, ULONGLONG size, bool carved, bool clip = true)
{
    // From sector 1: cluster 0 would stand for a hole in a cluster list.
    const std::string tail = RandomBytes(65536, 9);
    MemoryMedium m((bytes.size() + tail.size()) / 512 + 2);
    m.Put(512 + bytes.size(), tail.data(), std::min(tail.size(), m.volume.m_data.size() - 512 - bytes.size()));
    m.Put(512, bytes);
    CEntryReader reader(&m.volume);
    if (carved) {
        if (!reader.OpenAtCluster(size, 0, 1))
            return {0, -2};
        return Measure(reader);
    }
    std::vector<DWORD> clusters;
    for (DWORD c = 1; c < m.volume.m_data.size() / 512; ++c)
        clusters.push_back(c);
    CFileRecord record;
    record.m_size = size;
    if (!reader.OpenClusterList(&record, (DWORD)clusters.size(), clusters.data(), clip ? TRUE : FALSE))
        return {0, -2};
    return Measure(reader);
}

class JpegMeasure : public ::testing::Test {
protected:
    std::string Make(const std::string& name, const std::string& command)
    {
        EXPECT_EQ(RunTool("cd '" + m_dir.Path() + "' && " + command), 0) << command;
        return ReadAll(m_dir.File(name));
    }
    // Offset just past the marker segment of the given code (0 when absent).
    static std::string Segment(const std::string& jpeg, BYTE code)
    {
        size_t at = 2;
        while (at + 4 <= jpeg.size() && (BYTE)jpeg[at] == 0xFF) {
            size_t length = (size_t)((BYTE)jpeg[at + 2] << 8 | (BYTE)jpeg[at + 3]);
            if ((BYTE)jpeg[at + 1] == code)
                return jpeg.substr(at, length + 2);
            if ((BYTE)jpeg[at + 1] == 0xDA)
                break;
            at += length + 2;
        }
        return "";
    }
    // count APP1 segments of 65,535 bytes behind the start of image.
    static std::string Padded(const std::string& jpeg, int count)
    {
        std::string app = "\xFF\xE1\xFF\xFF";
        app += std::string(65533, 'p');
        std::string out = jpeg.substr(0, 2);
        for (int i = 0; i < count; ++i)
            out += app;
        return out + jpeg.substr(2);
    }
    TempDir m_dir;
};
}

TEST_F(JpegMeasure, PicturesOnFatMeasureToTheirEndAndTheFillAfterIt)
{
    if (!HaveTools("convert cjpeg jpegtran mkfs.fat mcopy istat"))
        GTEST_SKIP() << "ImageMagick, libjpeg-turbo-progs, dosfstools, mtools or The Sleuth Kit missing";
    ASSERT_EQ(RunTool("cd '" + m_dir.Path() + "' && convert -seed 3 -size 173x91 plasma:fractal a.ppm"), 0);
    struct Row {
        const char* name;
        std::string command;
        int width, height;
    } rows[] = {
        {"base.jpg", "cjpeg -quality 85 a.ppm > base.jpg", 173, 91},
        {"prog.jpg", "cjpeg -progressive a.ppm > prog.jpg", 173, 91},
        {"grey.jpg", "cjpeg -grayscale a.ppm > grey.jpg", 173, 91},
        {"rst.jpg", "jpegtran -restart 1 base.jpg > rst.jpg", 173, 91},
        {"cmyk.jpg", "convert a.ppm -colorspace CMYK cmyk.jpg", 173, 91},
        {"one.jpg", "convert rose: -resize '1x1!' one.jpg", 1, 1},
        {"wide.jpg", "convert -seed 5 -size 4097x3 plasma:fractal wide.jpg", 4097, 3},
        {"wizard.jpg", "convert wizard: -quality 95 wizard.jpg", 480, 640},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const Row& r : rows)
        files.push_back({r.name, Make(r.name, r.command)});
    const std::string real = SharedFixturePath("real/pictures/jpeg/pillow_exif_gps.jpg");
    if (!real.empty())
        files.push_back({"pillow_exif_gps.jpg", ReadAll(real)});
    unsigned seed = 11;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& jpeg = files[i].second;
        SCOPED_TRACE(files[i].first);
        ASSERT_GT(jpeg.size(), 100u);
        TempDir dir;
        PictureOnFat fat(dir, jpeg, seed++);
        ASSERT_TRUE(fat.Ok());

        // Carved: read on in 4,096-byte fills; the length ends at the end of
        // image, not at the fill that holds it.
        CEntryReader carved;
        ASSERT_TRUE(fat.OpenCarved(carved, 4096));
        Measured m = Measure(carved);
        EXPECT_EQ(m.length, jpeg.size());
        EXPECT_EQ(m.complete, 1);

        // A file of its size ends where the file does.
        CEntryReader file;
        CFileRecord record;
        ASSERT_TRUE(fat.OpenAsFile(file, record, jpeg.size(), TRUE));
        m = Measure(file);
        EXPECT_EQ(m.length, jpeg.size());
        EXPECT_EQ(m.complete, 1);

        int width = 0, height = 0;
        ASSERT_EQ(JpegImageSize(&file, &width, &height), 1);
        if (i < std::size(rows)) {
            EXPECT_EQ(width, rows[i].width);
            EXPECT_EQ(height, rows[i].height);
        }

        // Cut short in the scan: decoded to the end of what there is.
        size_t scan = jpeg.rfind("\xFF\xDA");
        ASSERT_NE(scan, std::string::npos);
        scan += 2 + ((BYTE)jpeg[scan + 2] << 8 | (BYTE)jpeg[scan + 3]);
        const ULONGLONG cut = scan + (jpeg.size() - scan) / 2;
        ASSERT_TRUE(fat.OpenAsFile(file, record, cut, TRUE));
        m = Measure(file);
        EXPECT_EQ(m.length, cut);
        EXPECT_EQ(m.complete, 1);
    }
}

TEST_F(JpegMeasure, NormalRecordsAreReadTenKilobytesPastTheirSizeCarvedOnesToTheLimit)
{
    if (!HaveTools("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    const std::string jpeg = Make("big.jpg", "convert -seed 8 -size 700x500 plasma:fractal -quality 97 big.jpg");
    ASSERT_GT(jpeg.size(), 60000u);
    // Fills at 0, 4096, ... 28672 are below 20,000 + 10,240; the one at 32768 is not.
    Measured m = MeasureInMemory(jpeg, 20000, false, false);
    EXPECT_EQ(m.length, 32768u);
    EXPECT_EQ(m.complete, 1);
    m = MeasureInMemory(jpeg, 20000, true);
    EXPECT_EQ(m.length, jpeg.size());
    EXPECT_EQ(m.complete, 1);

    // Padding behind the scan takes a carved record past 10 MB: the input
    // ends after the fill that began at the limit.
    std::string beyond = jpeg.substr(0, jpeg.size() - 2);
    std::string app = "\xFF\xE1\xFF\xFF" + std::string(65533, 'q');
    while (beyond.size() < JPEG_READ_LIMIT + 200000)
        beyond += app;
    beyond += "\xFF\xD9";
    m = MeasureInMemory(beyond, 4096, true);
    EXPECT_EQ(m.length, JPEG_READ_LIMIT + JPEG_READ_UNIT);
    EXPECT_EQ(m.complete, 1);
}

TEST_F(JpegMeasure, ErrorsAfterDecodedRowsTrustOnlyPositionsPastOneMegabyte)
{
    if (!HaveTools("cjpeg convert"))
        GTEST_SKIP() << "ImageMagick or cjpeg missing";
    ASSERT_EQ(RunTool("cd '" + m_dir.Path() + "' && convert -seed 3 -size 64x48 plasma:fractal a.ppm"), 0);
    const std::string jpeg = Make("a.jpg", "cjpeg a.ppm > a.jpg");
    const std::string frame = Segment(jpeg, 0xC0);
    ASSERT_FALSE(frame.empty());
    // A second frame where the end of image should be is a libjpeg error
    // after every row was decoded.
    struct Row {
        int segments;
        int complete;
    } rows[] = {{33, 1}, {8, 0}, {0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.segments);
        std::string bad = Padded(jpeg, r.segments);
        bad = bad.substr(0, bad.size() - 2) + frame;
        Measured m = MeasureInMemory(bad, bad.size(), false);
        EXPECT_EQ(m.length, bad.size());
        EXPECT_EQ(m.complete, r.complete);
        if (r.segments == 33)
            EXPECT_GT(m.length, 2000000u);
    }
    // Without the error the padding is only read through.
    std::string padded = Padded(jpeg, 33);
    Measured m = MeasureInMemory(padded, padded.size(), false);
    EXPECT_EQ(m.length, padded.size());
    EXPECT_EQ(m.complete, 1);
}

TEST_F(JpegMeasure, EmptyAndBrokenInputsGiveNoTrustedLength)
{
    SetDebugOutputCollect(true);
    Measured m = MeasureInMemory("", 0, false);
    EXPECT_EQ(m.length, 0u);
    EXPECT_EQ(m.complete, 0);
    EXPECT_NE(TakeDebugOutput().find("Empty input file"), std::string::npos) << "libjpeg's message in the debug sink";

    struct Row {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"start of image only", std::string("\xFF\xD8", 2)},
        {"tables only", std::string("\xFF\xD8\xFF\xDB\x00\x43\x00", 7) + std::string(64, '\x01') + "\xFF\xD9"},
        {"not a JPEG", "GIF89a and more bytes"},
        {"segment length 0", std::string("\xFF\xD8\xFF\xE0\x00\x00", 6)},
        {"frame of width 0", std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x10\x00\x00\x01\x01\x11\x00\xFF\xD9", 17)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        m = MeasureInMemory(r.bytes, r.bytes.size(), false);
        EXPECT_EQ(m.complete, 0);
        EXPECT_LE(m.length, r.bytes.size());
        MemoryMedium medium(4);
        medium.Put(0, r.bytes);
        CEntryReader reader(&medium.volume);
        ASSERT_TRUE(reader.OpenAtCluster(r.bytes.size(), 0, 0));
        int w = -1, h = -1;
        EXPECT_EQ(JpegImageSize(&reader, &w, &h), 0);
    }
    SetDebugOutputCollect(false);
}
