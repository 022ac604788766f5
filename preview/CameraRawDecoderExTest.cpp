// The second camera raw decoder: Kodak identification on headerless DC20
// data and TIFFs written here, the Kodak table's changes, the first colour
// matrix, VNG on a Bayer gradient, flips and the error codes.
#include "preview/CameraRawDecoderEx.h"
#include "preview/CameraRawTestSupport.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rawtest;

namespace {
std::string KodakTiff(const std::string& make, const std::string& model, unsigned width, unsigned height,
    unsigned bits = 8, std::vector<TiffWriter::Entry> more = {})
{
    TiffWriter t(false);
    std::vector<TiffWriter::Entry> entries{{256, 3, 1, width}, {257, 3, 1, height}, {258, 3, 1, bits},
        {259, 3, 1, 1}, {271, 2, (unsigned)make.size() + 1, 400}, {272, 2, (unsigned)model.size() + 1, 460},
        {273, 4, 1, 1024}};
    entries.insert(entries.end(), more.begin(), more.end());
    t.Ifd(8, entries);
    t.Text(400, make);
    t.Text(460, model);
    t.Size(1024);
    for (unsigned i = 0; i < width * height * (bits > 8 ? 2 : 1); ++i)
        t.Data() += (char)(i * 7 % 251);
    return t.Data();
}
} // namespace

TEST(CameraRawDecoderEx, HeaderlessDc20AndTheKodakTable)
{
    struct Dc20 {
        size_t size;
        int rawWidth, width;
    };
    for (const Dc20& c : {Dc20{62464, 256, 249}, Dc20{124928, 512, 501}}) {
        std::string bytes(c.size, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = (char)(40 + i % 160);
        BytesFile file(bytes);
        CCameraRawDecoderEx d(file.Reader());
        EXPECT_EQ(d.Identify(0), 1);
        EXPECT_STREQ(d.GetMake(), "Kodak");
        EXPECT_STREQ(d.GetModel(), "DC20");
        EXPECT_EQ(d.GetHeight(), 242);
        EXPECT_EQ(d.GetWidth(), c.width);
        EXPECT_EQ(d.GetRawWidth(), c.rawWidth);
        EXPECT_EQ(d.GetDataOffset(), c.rawWidth + 1);
        EXPECT_EQ(d.GetColours(), 4);
        EXPECT_EQ(d.GetFilterPattern(), 0x8D8D8D8Du);
        EXPECT_FLOAT_EQ(d.GetMultipliers()[3], 1.036f);
        EXPECT_TRUE(d.GetLoader() == &CCameraRawDecoderEx::LoadKodakEasy);
        EXPECT_EQ(d.GetCameraColour(), 0) << "preset matrix 1";
        ASSERT_EQ(d.Decode(nullptr), 1);
        std::vector<BYTE> rows((size_t)(c.width * 3 + 3) / 4 * 4 * 242, 0xAB);
        EXPECT_EQ(d.WriteDib(rows.data(), rows.size(), c.width, 242), 1);
        EXPECT_NE(rows[rows.size() / 2], 0xAB);
    }
    // Other sizes are no DC20.
    BytesFile other(std::string(62000, '\x10'));
    CCameraRawDecoderEx none(other.Reader());
    EXPECT_EQ(none.Identify(0), 0);
    EXPECT_EQ(none.IsRaw(), 0);

    struct Row {
        const char* make;
        const char* model;
        const char* name; // after the table
        int width, leftMargin, colours, black;
        bool raw;
    };
    const Row rows[] = {
        {"KODAK", "DCS420", "DCS420", 96, 2, 3, 0, true},
        {"KODAK", "DCS460A", "DCS460A", 96, 2, 1, 0, true},
        {"KODAK", "DCS660M", "DCS660M", 100, 0, 1, 214, true},
        {"Eastman Kodak Company", "DCS620X", "DCS620X", 100, 0, 3, 185, true},
        {"Eastman Kodak Company", "KODAK DC25 DIGITAL CAMERA", "DC25", 249, 0, 4, 0, true},
        {"Eastman Kodak Company", "Digital Camera 40", "DC40", 768, 0, 3, 0, true},
        {"Eastman Kodak Company", "KODAK DC50 ZOOM", "DC50", 768, 0, 3, 0, true},
        {"Eastman Kodak Company", "KODAK DC120 ZOOM", "DC120", 848, 0, 3, 0, true},
    };
    for (const Row& r : rows) {
        BytesFile file(KodakTiff(r.make, r.model, 100, 20));
        CCameraRawDecoderEx d(file.Reader());
        EXPECT_EQ(d.Identify(0), 1) << r.model;
        EXPECT_STREQ(d.GetModel(), r.name) << r.model;
        EXPECT_EQ(d.GetWidth(), r.width) << r.model;
        EXPECT_EQ(d.GetLeftMargin(), r.leftMargin) << r.model;
        EXPECT_EQ(d.GetColours(), r.colours) << r.model;
        EXPECT_EQ(d.GetBlack(), r.black) << r.model;
        if (r.colours == 1) {
            EXPECT_EQ(d.GetFilterPattern(), 0u) << r.model;
        }
    }
    // DC25: data at 15424 past the row.
    BytesFile dc25(KodakTiff("Eastman Kodak Company", "KODAK DC25", 100, 20));
    CCameraRawDecoderEx d(dc25.Reader());
    d.Identify(0);
    EXPECT_EQ(d.GetDataOffset(), 15424 + 256 + 1);
}

TEST(CameraRawDecoderEx, FirstColourMatrixRow)
{
    BytesFile file(KodakTiff("Canon", "Canon EOS D2000C", 64, 16, 16));
    CCameraRawDecoderEx d(file.Reader());
    EXPECT_EQ(d.Identify(0), 0) << "not a Kodak file";
    EXPECT_STREQ(d.GetModel(), "EOS D2000C");
    EXPECT_EQ(d.GetCameraColour(), 0);
    // Rows of camera-from-XYZ normalised to 1 through the white point: the
    // multiplier of colour 0 is 1 over its row's sum.
    const double white[3] = {0.950456, 1.0, 1.088754};
    const double row0[3] = {2.4542, -1.0860, -0.3401};
    double sum = 0;
    for (int k = 0; k < 3; ++k)
        sum += row0[k] * white[k];
    EXPECT_NEAR(d.GetMultipliers()[0], 1 / sum, 1e-4);
    // The inverse maps the camera's white to white: every row sums to 1.
    for (int i = 0; i < 3; ++i) {
        const float* m = d.GetCameraToOutput()[i];
        EXPECT_NEAR(m[0] + m[1] + m[2], 1.0, 1e-4) << i;
    }
    // A file matching a later row keeps its camera colours.
    BytesFile nikon(KodakTiff("NIKON", "D70", 64, 16, 16));
    CCameraRawDecoderEx n(nikon.Reader());
    n.Identify(0);
    EXPECT_EQ(n.GetCameraColour(), 1);
}

TEST(CameraRawDecoderEx, VngOnABayerGradient)
{
    const int width = 40, height = 30;
    auto truth = [](int r, int c, int k) {
        return k == 0 ? 1000 + 20 * c : k == 1 ? 2000 + 10 * r + 10 * c : 3000 + 15 * r;
    };
    const DWORD filters = 0x94949494;
    auto fc = [&](int r, int c) { return (int)(filters >> ((((r << 1) & 14) + (c & 1)) << 1) & 3); };
    std::unique_ptr<WORD[]> image(new WORD[(size_t)width * height * 4]());
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            image[((size_t)r * width + c) * 4 + fc(r, c)] = (WORD)truth(r, c, fc(r, c));
    CCameraRawDecoderEx d(nullptr);
    d.SetImageForTest(width, height, 3, filters, std::move(image));
    d.InterpolateVng();
    int worst = 0;
    for (int r = 3; r < height - 3; ++r)
        for (int c = 3; c < width - 3; ++c)
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs((int)d.Image()[((size_t)r * width + c) * 4 + k] - truth(r, c, k)));
    EXPECT_LE(worst, 20) << "a linear gradient is filled in within one step";
}

TEST(CameraRawDecoderEx, FlipsAndErrorCodes)
{
    struct Flip {
        int flip, width, height;
        int from[2]; // source (row, col) of output (0, 0)
    };
    const Flip flips[] = {{1, 3, 2, {0, 2}}, {2, 3, 2, {1, 0}}, {3, 3, 2, {1, 2}}, {4, 2, 3, {0, 0}}, {5, 2, 3, {0, 2}},
        {6, 2, 3, {1, 0}}};
    for (const Flip& f : flips) {
        std::unique_ptr<WORD[]> image(new WORD[3 * 2 * 4]());
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                image[((size_t)r * 3 + c) * 4] = (WORD)(10 * r + c);
        CCameraRawDecoderEx d(nullptr);
        d.SetImageForTest(3, 2, 1, 0, std::move(image));
        d.SetFlip(f.flip);
        d.FlipImage();
        EXPECT_EQ(d.GetWidth(), f.width) << f.flip;
        EXPECT_EQ(d.GetHeight(), f.height) << f.flip;
        EXPECT_EQ(d.Image()[0], 10 * f.from[0] + f.from[1]) << f.flip;
    }
    // Type 12 in a directory: code 4; RADC data: code 3.
    BytesFile doubles(KodakTiff("KODAK", "DCS420", 100, 20, 8, {{33434, 12, 1, 900}}));
    CCameraRawDecoderEx d4(doubles.Reader());
    d4.Identify(0);
    EXPECT_EQ(d4.Decode(nullptr), 4);
    BytesFile radc(KodakTiff("Eastman Kodak Company", "Digital Camera 40", 100, 20));
    CCameraRawDecoderEx d3(radc.Reader());
    EXPECT_EQ(d3.Identify(0), 1);
    EXPECT_EQ(d3.Decode(nullptr), 3);
    // An orientation tag sets the flip: 6 (rotated 90 degrees) gives 5.
    BytesFile turned(KodakTiff("KODAK", "DCS520C", 40, 20, 8, {{274, 3, 1, 6}}));
    CCameraRawDecoderEx t(turned.Reader());
    t.Identify(0);
    EXPECT_EQ(t.GetFlip(), 6);
    ASSERT_EQ(t.Decode(nullptr), 1);
    EXPECT_EQ(t.GetWidth(), 20);
    EXPECT_EQ(t.GetHeight(), 40);
}

TEST(CameraRawDecoderEx, LeafPacketsAndJpegFrames)
{
    // Leaf packets at 8: the make "Leaf", the preview, the back's name.
    std::string leaf = "MM";
    leaf += std::string("\0*\0\0\0\0", 6);
    auto packet = [](const std::string& name, const std::string& data) {
        std::string p = std::string("PKTS\0\0\0\1", 8);
        std::string n = name;
        n.resize(40, '\0');
        p += n;
        Put32(p, p.size(), (unsigned)data.size(), true);
        return p + data;
    };
    leaf += packet("JPEG_preview_data", std::string(100, 'j'));
    leaf += packet("CaptProf_serial_number", std::string("Va12345\0", 8));
    leaf.resize(4096, '\0');
    BytesFile file(leaf);
    CCameraRawDecoderEx d(file.Reader());
    EXPECT_EQ(d.Identify(0), 0);
    EXPECT_STREQ(d.GetMake(), "Leaf");
    EXPECT_STREQ(d.GetModel(), "Valeo 12345");
    EXPECT_EQ(d.GetThumbnailOffset(), 8 + 52);
    EXPECT_EQ(d.GetThumbnailLength(), 100);
    // A JPEG (a JFIF segment first): the walk of its segments finds the TIFF
    // of the APP1 with the names and the frame header's size; it is no raw
    // data, so identification ends after the names.
    if (!HaveTools("convert exiftool"))
        GTEST_SKIP() << "ImageMagick or exiftool missing";
    TempDir dir;
    const std::string jpg = dir.File("k.jpg");
    ASSERT_EQ(RunTool("convert -size 64x48 xc:gray '" + jpg + "' && exiftool -q -overwrite_original "
                      "'-Make=Eastman Kodak Company' '-Model=KODAK DC120 ZOOM DIGITAL CAMERA' '" + jpg + "'"),
        0);
    BytesFile k(ReadHostFile(jpg));
    CCameraRawDecoderEx e(k.Reader());
    EXPECT_EQ(e.Identify(0), 1);
    EXPECT_STREQ(e.GetMake(), "Kodak");
    EXPECT_EQ(e.IsRaw(), 0);
    EXPECT_EQ(e.GetRawWidth(), 64);
    EXPECT_EQ(e.GetRawHeight(), 48);
    EXPECT_EQ(e.Decode(nullptr), 3);
}

TEST(CameraRawDecoderEx, RealKodakFiles)
{
    const std::string dir = SharedFixtureDir();
    if (dir.empty() || Output("ls '" + dir + "/real/raw/' 2>/dev/null | grep -ci '\\.\\(dcr\\|kdc\\|k25\\)$'") == "0\n")
        GTEST_SKIP() << "no real Kodak file (DCR, KDC, K25) in the fixtures";
}
