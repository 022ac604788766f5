// The second camera raw decoder: Kodak identification on headerless DC20
// data and TIFFs written here, the Kodak table's changes, the first colour
// matrix, VNG on a Bayer gradient, flips and the error codes.
#include "preview/CameraRawDecoder.h"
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
    auto truth = &GradientValue;
    CCameraRawDecoderEx d(nullptr);
    d.SetImageForTest(width, height, 3, kGradientPattern, BayerGradient(width, height));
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

namespace {
// A lossless JPEG (left prediction, two interleaved components, so each
// frame row holds one raw row) of 12-bit samples, coded here with a
// canonical table of code lengths 2, 3, 4, 5 and 8.
struct LosslessJpeg {
    int restart = 0;     // restart interval in pixels of two samples
    std::string tables;  // DHT body; empty: the same table as 0 and 1
};

std::string LosslessTable(int number)
{
    const BYTE counts[16] = {0, 2, 2, 2, 2, 0, 0, 9};
    std::string t(1, (char)number);
    t.append((const char*)counts, 16);
    for (int s = 0; s <= 16; ++s)
        t += (char)s;
    return t;
}

template <typename Sample>
std::string EncodeLossless(int width, int height, Sample sample, const LosslessJpeg& how)
{
    auto word = [](std::string& s, unsigned v) { s += (char)(v >> 8), s += (char)v; };
    std::string out("\xFF\xD8", 2);
    word(out, 0xFFC3), word(out, 14), out += (char)12, word(out, height), word(out, width / 2);
    out += std::string("\x02\x01\x11\x00\x02\x11\x00", 7);
    const std::string tables = how.tables.empty() ? LosslessTable(0) + LosslessTable(1) : how.tables;
    word(out, 0xFFC4), word(out, 2 + (unsigned)tables.size()), out += tables;
    if (how.restart)
        word(out, 0xFFDD), word(out, 4), word(out, how.restart);
    word(out, 0xFFDA), word(out, 10), out += std::string("\x02\x01\x00\x02\x10\x01\x00\x00", 8);

    unsigned code[17], length[17];
    const int lengths[17] = {2, 2, 3, 3, 4, 4, 5, 5, 8, 8, 8, 8, 8, 8, 8, 8, 8};
    unsigned next = 0;
    for (int s = 0, l = 1; s < 17; ++s) {
        for (; l < lengths[s]; ++l)
            next <<= 1;
        code[s] = next++, length[s] = (unsigned)lengths[s];
    }
    unsigned long long bits = 0;
    int count = 0;
    auto put = [&](unsigned v, int n) {
        bits = bits << n | (v & ((1u << n) - 1)), count += n;
        while (count >= 8) {
            const char b = (char)(bits >> (count - 8));
            count -= 8;
            out += b;
            if ((BYTE)b == 0xFF)
                out += '\0';
        }
    };
    auto flush = [&]() {
        if (count)
            put(0xFF, 8 - count);
    };
    int mcu = 0, marker = 0;
    for (int y = 0; y < height; ++y)
        for (int j = 0; j < width / 2; ++j, ++mcu) {
            const bool fresh = how.restart && mcu && mcu % how.restart == 0;
            if (fresh) {
                flush();
                out += '\xFF', out += (char)(0xD0 + (marker++ & 7));
            }
            for (int c = 0; c < 2; ++c) {
                int predicted;
                if (j == 0)
                    predicted = y == 0 || (how.restart && mcu % how.restart == 0) ? 2048 : sample(y - 1, c);
                else
                    predicted = fresh ? 2048 : sample(y, 2 * j - 2 + c);
                int d = (sample(y, 2 * j + c) - predicted) & 0xFFFF;
                if (d >= 32768)
                    d -= 65536;
                int category = 0;
                while (category < 16 && (1 << category) <= std::abs(d))
                    ++category;
                put(code[category], (int)length[category]);
                if (category && category < 16)
                    put((unsigned)(d > 0 ? d : d + (1 << category) - 1), category);
            }
        }
    flush();
    word(out, 0xFFD9);
    return out;
}

int Pattern(int row, int col)
{
    // Smooth runs broken by full-scale jumps: every code length is used.
    if ((col * 7 + row) % 13 == 0)
        return row & 1 ? 4095 : 0;
    return (row * 37 + col * 101 + row * col % 97) & 0xFFF;
}

// A KODAK TIFF with the strip at 1024; without size tags the size is
// measured from the strip's header.
std::string LosslessKodakTiff(const std::string& model, int width, int height, const std::string& strip,
    bool sizeTags = true)
{
    TiffWriter t(false);
    std::vector<TiffWriter::Entry> entries;
    if (sizeTags)
        entries = {{256, 3, 1, (unsigned)width}, {257, 3, 1, (unsigned)height}};
    const std::vector<TiffWriter::Entry> rest{{258, 3, 1, 12}, {259, 3, 1, 7}, {271, 2, 6, 400},
        {272, 2, (unsigned)model.size() + 1, 460}, {273, 4, 1, 1024}, {277, 3, 1, 1},
        {279, 4, 1, (unsigned)strip.size()}};
    entries.insert(entries.end(), rest.begin(), rest.end());
    t.Ifd(8, entries);
    t.Text(400, "KODAK");
    t.Text(460, model);
    t.Size(1024);
    t.Data() += strip;
    return t.Data();
}
} // namespace

TEST(CameraRawDecoderEx, LosslessJpegStripsAgainstDcraw)
{
    const int width = 64, height = 40;
    struct Case {
        const char* name;
        const char* model;
        int restart;
        bool sizeTags;
        int leftMargin;
        bool peerReads;
    };
    const Case cases[] = {
        {"plain", "DCS420", 0, true, 2, true},                // the model's 2-column margin
        {"restart every row", "DCS560C", 32, true, 0, true},  // predictors start again at 2048
        // dcraw 9.28 does not decode a strip whose size only its header gives.
        {"size from the header", "DCS420", 0, false, 2, false},
    };
    const bool peer = HaveTools("dcraw");
    TempDir dir;
    for (const Case& k : cases) {
        LosslessJpeg how;
        how.restart = k.restart;
        const std::string file = LosslessKodakTiff(k.model, width, height, EncodeLossless(width, height, Pattern, how),
            k.sizeTags);
        BytesFile bytes(file);
        CCameraRawDecoderEx d(bytes.Reader());
        ASSERT_EQ(d.Identify(0), 1) << k.name;
        EXPECT_EQ(d.GetRawWidth(), width) << k.name;
        EXPECT_EQ(d.GetWidth(), width - 2 * k.leftMargin) << k.name;
        ASSERT_EQ(d.LoadSensor(), 1) << k.name;
        int wrong = 0, smallest = 0xFFFF;
        for (int r = 0; r < d.GetHeight(); ++r)
            for (int c = 0; c < d.GetWidth(); ++c) {
                const int v = d.Image()[((size_t)r * d.GetWidth() + c) * 4 +
                                        CCameraRawDecoder::FilterColour(d.GetFilterPattern(), r, c)];
                wrong += v != Pattern(r, c + k.leftMargin);
                smallest = std::min(smallest, v);
            }
        EXPECT_EQ(wrong, 0) << k.name;
        EXPECT_EQ(d.GetBlack(), smallest) << k.name << ": a KODAK file's black is its smallest sample";

        if (!peer || !k.peerReads)
            continue;
        const std::string path = dir.Path() + "/" + std::to_string(&k - cases) + ".tif";
        const std::string ours = path + ".pgm";
        ASSERT_TRUE(WriteHostFile(path, file));
        ASSERT_EQ(RunTool("'" + ProbePath() + "' raw sensor '" + path + "' '" + ours + "' >/dev/null"), 0) << k.name;
        const std::string theirs = Output("dcraw -D -4 -c '" + path + "'");
        ASSERT_GT(theirs.size(), 20u) << k.name;
        EXPECT_TRUE(ReadHostFile(ours) == theirs) << k.name << ": samples differ from dcraw -D -4";
    }
    if (!peer)
        GTEST_SKIP() << "dcraw missing: decoded against the pattern only";
}

TEST(CameraRawDecoderEx, LosslessJpegDamage)
{
    const int width = 64, height = 40;
    // Four tables of 255 16-bit codes outgrow the 2048-node pool: code 2.
    std::string big;
    for (int n = 0; n < 4; ++n) {
        big += (char)n;
        big += std::string(15, '\0') + (char)255;
        big += std::string(255, '\0');
    }
    LosslessJpeg many;
    many.tables = big;
    BytesFile pool(LosslessKodakTiff("DCS560C", width, height, EncodeLossless(width, height, Pattern, many)));
    CCameraRawDecoderEx d2(pool.Reader());
    ASSERT_EQ(d2.Identify(0), 1);
    EXPECT_EQ(d2.Decode(nullptr), 2);

    // A strip cut in the middle: the rows it holds are decoded, the rest stay 0.
    const std::string whole = EncodeLossless(width, height, Pattern, LosslessJpeg());
    const std::string file = LosslessKodakTiff("DCS560C", width, height, whole);
    BytesFile cut(file.substr(0, 1024 + whole.size() / 2));
    CCameraRawDecoderEx d(cut.Reader());
    ASSERT_EQ(d.Identify(0), 1);
    ASSERT_EQ(d.LoadSensor(), 1);
    auto at = [&](int r, int c) {
        return (int)d.Image()[((size_t)r * width + c) * 4 + CCameraRawDecoder::FilterColour(d.GetFilterPattern(), r, c)];
    };
    int kept = 0, wrong = 0;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            kept += at(r, c) == Pattern(r, c);
            wrong += at(r, c) != Pattern(r, c) && at(r, c) != 0;
        }
    EXPECT_GT(kept, width * 10) << "the first half of the rows is decoded";
    EXPECT_EQ(wrong, 0) << "nothing is made up past the cut";
    EXPECT_EQ(at(height - 1, width - 1), 0);

    // Broken headers: no start of image, a marker below FF01, no frame.
    struct Bad {
        const char* name;
        std::string strip;
    };
    const Bad bad[] = {{"no FF D8", std::string("\xFF\xD9", 2) + whole.substr(2)},
        {"marker 0x1234", std::string("\xFF\xD8\x12\x34\x00\x04\x00\x00", 8)},
        {"scan without frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6)}};
    for (const Bad& b : bad) {
        BytesFile f(LosslessKodakTiff("DCS560C", width, height, b.strip));
        CCameraRawDecoderEx x(f.Reader());
        ASSERT_EQ(x.Identify(0), 1) << b.name;
        ASSERT_EQ(x.LoadSensor(), 1) << b.name;
        int nonzero = 0;
        for (int i = 0; i < width * height * 4; ++i)
            nonzero += x.Image()[i] != 0;
        EXPECT_EQ(nonzero, 0) << b.name << ": nothing is decoded from a header that is not one";
    }
}
