// Camera raw loaders and the row pipeline: sensor data and pictures of files
// written here for cameras whose data is stored plainly or bit-packed,
// compared with dcraw; bit-packed patterns decoded by hand; the pipeline's
// row placement, doubling, clipping and progress reports.
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Threads.h"
#include "preview/CameraRawDecoder.h"
#include "preview/CameraRawTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>

using namespace rawtest;

namespace {

// A test scene on an RGGB-like mosaic: smooth fields, 16-pixel blocks of
// moderate contrast (a shear, a row-order or an offset fault breaks them).
unsigned SceneValue(int row, int col, int channel)
{
    const double r = 2000 + 900 * std::sin(col / 40.0) * std::cos(row / 55.0);
    const double g = 1800 + 800 * std::cos(row / 30.0);
    const double b = 1500 + 700 * std::sin((row + col) / 70.0);
    const double block = ((row / 16 + col / 16) % 2) ? 300 : -300;
    const double v = (channel == 0 ? r : channel == 1 ? g : b) + block;
    return (unsigned)v & 0xFFF;
}

// A Nikon file: make and model in IFD0, the raw in a sub-IFD, and a maker
// note with the tone curve at curveAt (relative to the note's TIFF).
std::string NikonFile(const std::string& model, unsigned compression, const std::string& data,
    const std::string& curve = std::string())
{
    TiffWriter t(true);
    const std::string make = "NIKON CORPORATION";
    const std::string full = "NIKON " + model;
    t.Ifd(8, {{254, 4, 1, 1}, {271, 2, (unsigned)make.size() + 1, 1000}, {272, 2, (unsigned)full.size() + 1, 1040},
                 {330, 4, 1, 2000}, {34665, 4, 1, 2400}});
    t.Text(1000, make);
    t.Text(1040, full);
    t.Ifd(2000, {{254, 4, 1, 0}, {256, 4, 1, 2012}, {257, 4, 1, 1324}, {258, 3, 1, 12}, {259, 3, 1, compression},
                    {273, 4, 1, 8192}});
    t.Ifd(2400, {{37500, 7, 512, 3000}});
    // The note: its header, its own TIFF header and one entry (tag 150).
    t.Bytes(3000, std::string("Nikon\0\x02\x10\0\0", 10));
    t.Bytes(3010, std::string("MM\0*\0\0\0\x08", 8));
    t.Ifd(3018, {{150, 7, (unsigned)curve.size(), 64}});
    t.Bytes(3010 + 64 + 2, curve);
    t.Size(8192);
    t.Bytes(8192, data);
    return t.Data();
}

void PackA5Group(const unsigned* s, BYTE* a)
{
    a[1] = (BYTE)(s[0] >> 2);
    a[0] = (BYTE)((s[0] & 3) << 6 | s[1] >> 4);
    a[3] = (BYTE)((s[1] & 15) << 4 | s[2] >> 6);
    a[2] = (BYTE)((s[2] & 63) << 2 | s[3] >> 8);
    a[5] = (BYTE)(s[3] & 0xFF);
    a[4] = (BYTE)(s[4] >> 2);
    a[7] = (BYTE)((s[4] & 3) << 6 | s[5] >> 4);
    a[6] = (BYTE)((s[5] & 15) << 4 | s[6] >> 6);
    a[9] = (BYTE)((s[6] & 63) << 2 | s[7] >> 8);
    a[8] = (BYTE)(s[7] & 0xFF);
}

// A PowerShot A5 CIFF file: 776 rows of 992 ten-bit values in 124 groups,
// then the heap with the names.
std::string A5File(const Scene& scene)
{
    std::string crw("II", 2);
    Put32(crw, 2, 26, false);
    crw += "HEAPCCDR";
    crw.resize(26, '\0');
    for (int row = 0; row < 776; ++row)
        for (int g = 0; g < 124; ++g) {
            unsigned v[8];
            for (int i = 0; i < 8; ++i)
                v[i] = scene(row, g * 8 + i) & 0x3FF;
            BYTE b[10];
            PackA5Group(v, b);
            crw.append((const char*)b, 10);
        }
    const size_t heap = crw.size();
    std::string names("Canon\0Canon PowerShot A5\0", 25);
    names.resize(64, '\0');
    crw += names;
    const size_t table = crw.size();
    Put16(crw, table, 1, false);
    Put16(crw, table + 2, 0x080A, false);
    Put32(crw, table + 4, 64, false);
    Put32(crw, table + 8, (unsigned)(heap - 26), false);
    Put32(crw, crw.size(), (unsigned)(table - 26), false);
    return crw;
}

std::string D1Packed(const Scene& scene)
{
    std::string data;
    data.reserve(2012 * 1324 * 3 / 2);
    for (int row = 0; row < 1324; ++row)
        for (int col = 0; col < 2012; col += 2) {
            const unsigned a = scene(row, col), b = scene(row, col + 1);
            data += (char)(a >> 4);
            data += (char)((a & 15) << 4 | b >> 8);
            data += (char)(b & 0xFF);
        }
    return data;
}

// Canonical codes of a code table (16 counts, then the symbols), as the
// decode-tree builder lays them out.
struct Code {
    unsigned bits;
    int length;
};
std::vector<std::pair<int, Code>> CanonicalCodes(const std::vector<int>& table)
{
    std::vector<std::pair<int, Code>> codes;
    unsigned code = 0;
    size_t symbol = 16;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < table[(size_t)length - 1] && symbol < table.size(); ++i)
            codes.push_back({table[symbol++], {code++, length}});
        code <<= 1;
    }
    return codes;
}

Code CodeOf(const std::vector<std::pair<int, Code>>& codes, int symbol)
{
    for (const auto& c : codes)
        if (c.first == symbol)
            return c.second;
    ADD_FAILURE() << "no code for " << symbol;
    return {0, 0};
}

class BitWriter {
public:
    void Put(unsigned value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            m_byte = (BYTE)(m_byte << 1 | (value >> i & 1));
            if (++m_count == 8)
                Flush();
        }
    }
    std::string Bytes(bool escapeFF)
    {
        while (m_count)
            Put(0, 1);
        std::string out;
        for (BYTE b : m_bytes) {
            out += (char)b;
            if (escapeFF && b == 0xFF)
                out += '\0';
        }
        return out + std::string(64, '\0');
    }

private:
    void Flush()
    {
        m_bytes.push_back(m_byte);
        m_byte = 0;
        m_count = 0;
    }
    std::vector<BYTE> m_bytes;
    BYTE m_byte = 0;
    int m_count = 0;
};

std::string ReadPgmOrPpmGray(const std::string& path)
{
    return Output("convert '" + path + "' -colorspace Gray -depth 8 gray:-");
}

double Psnr(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i)
        ma += (BYTE)a[i], mb += (BYTE)b[i];
    const double scale = ma ? mb / ma : 1;
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = (BYTE)a[i] * scale - (BYTE)b[i];
        se += d * d;
    }
    const double mse = se / (double)a.size();
    return mse ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// Row r moved right by r / 8 pixels.
std::string Sheared(const std::string& gray, int width)
{
    std::string out = gray;
    const int height = (int)(gray.size() / (size_t)width);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const int from = c - r / 8;
            out[(size_t)r * width + c] = from >= 0 ? gray[(size_t)r * width + from] : 0;
        }
    return out;
}

// Decodes into a buffer of the caller's pitch filled with 0xAB.
struct Decoded {
    int result = 0, width = 0, height = 0;
    size_t pitch = 0;
    std::vector<BYTE> rows;
};
Decoded Decode(const std::string& bytes, size_t capacityRows = (size_t)-1)
{
    BytesFile file(bytes);
    CCameraRawDecoder d;
    Decoded out;
    char make[64], model[64];
    d.GetImageInfo(file.Reader(), &out.width, &out.height, make, model, 0);
    if (!d.GetLoader())
        return out;
    out.pitch = ((size_t)24 * out.width + 31) / 32 * 4;
    out.rows.assign(out.pitch * out.height, 0xAB);
    const size_t capacity = capacityRows == (size_t)-1 ? out.rows.size() : capacityRows;
    out.result = d.DecodeToDib(out.rows.data(), capacity);
    return out;
}

class Recorder : public IWindowMessageHook {
public:
    DWORD GetWindowThreadId(HWND) override { return GetCurrentThreadId(); }
    LRESULT DispatchWindowMessage(const MSG&) override { return 0; }
    LRESULT SendWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM) override
    {
        if (message == WM_USER + 2)
            positions.push_back((int)wParam);
        return 0;
    }
    std::vector<int> positions;
};
} // namespace

TEST(CameraRawLoaders, SensorAndPictureAgainstDcraw)
{
    if (!HaveTools("dcraw convert"))
        GTEST_SKIP() << "dcraw or ImageMagick missing";
    // Minolta: 16-bit unpacked rows; Nikon D1: 12-bit packed rows.
    struct File {
        const char* name;
        std::string bytes;
        int width, height;
    };
    const Scene mosaic = [](int row, int col) { return SceneValue(row, col, (row & 1) + (col & 1)); };
    // The D1's pattern puts blue first: colour index (2, 1 / 1, 0).
    const Scene d1 = [](int row, int col) { return SceneValue(row, col, 2 - (row & 1) - (col & 1)); };
    std::vector<File> files = {{"minolta-dimage7", MrwFile(640, 480, mosaic), 640, 480},
        {"nikon-d1", NikonFile("D1", 1, D1Packed(d1)), 2012, 1324}};
    TempDir dir;
    const std::string grabs = std::string(CORVESSA_BINARY_DIR) + "/camraw-grabs";
    RunTool("mkdir -p '" + grabs + "'");
    for (File& f : files) {
        const std::string path = dir.File(std::string(f.name) + (f.name[0] == 'm' ? ".mrw" : ".nef"));
        ASSERT_TRUE(WriteHostFile(path, f.bytes));
        const std::string camera = Output("dcraw -i -v '" + path + "' | sed -n 's/^Camera: //p'");
        EXPECT_EQ(camera, f.name[0] == 'm' ? "Minolta DiMAGE 7\n" : "Nikon D1\n");
        // The samples as stored, against dcraw's document mode.
        const std::string ours = dir.File("ours.pgm");
        ASSERT_EQ(RunTool("'" + ProbePath() + "' raw sensor '" + path + "' '" + ours + "' >/dev/null"), 0);
        const std::string theirs = Output("dcraw -D -4 -c '" + path + "'");
        EXPECT_EQ(ReadHostFile(ours).size(), theirs.size()) << f.name;
        EXPECT_TRUE(ReadHostFile(ours) == theirs) << f.name << ": samples differ from dcraw -D -4";
        // The picture against dcraw's bilinear one, on luma.
        const std::string png = grabs + "/" + f.name + "-ours.png";
        const std::string ppm = grabs + "/" + f.name + "-dcraw.ppm";
        ASSERT_EQ(RunTool("'" + ProbePath() + "' raw decode '" + path + "' '" + png + "' >/dev/null"), 0);
        ASSERT_EQ(RunTool("dcraw -q 0 -c '" + path + "' > '" + ppm + "'"), 0);
        const std::string a = ReadPgmOrPpmGray(png), b = ReadPgmOrPpmGray(ppm);
        ASSERT_EQ(a.size(), (size_t)f.width * f.height) << f.name;
        const double psnr = Psnr(a, b);
        std::cout << "[psnr] " << f.name << " " << psnr << " dB over " << f.height << " rows of " << f.width
                  << "; sheared " << Psnr(Sheared(a, f.width), b) << " dB\n";
        EXPECT_GE(psnr, 20.0) << f.name;
        EXPECT_LT(Psnr(Sheared(a, f.width), b), 20.0) << "a shear must fail the comparison";
    }
    // PowerShot A5, ten-byte groups: dcraw keeps 773 of the 776 rows; the
    // samples of those rows agree. (Its picture has another aspect, so no
    // picture comparison.)
    const std::string a5 = dir.File("a5.crw");
    ASSERT_TRUE(WriteHostFile(a5, A5File([](int row, int col) { return SceneValue(row, col, (row + col) % 3) >> 2; })));
    EXPECT_EQ(Output("dcraw -i -v '" + a5 + "' | sed -n 's/^Camera: //p'"), "Canon PowerShot A5\n");
    const std::string ours = dir.File("a5.pgm");
    ASSERT_EQ(RunTool("'" + ProbePath() + "' raw sensor '" + a5 + "' '" + ours + "' >/dev/null"), 0);
    const std::string mine = ReadHostFile(ours), theirs = Output("dcraw -D -4 -c '" + a5 + "'");
    const std::string mineHead = "P5\n960 776\n65535\n", theirsHead = "P5\n960 773\n65535\n";
    ASSERT_EQ(mine.substr(0, mineHead.size()), mineHead);
    ASSERT_EQ(theirs.substr(0, theirsHead.size()), theirsHead);
    EXPECT_TRUE(mine.compare(mineHead.size(), (size_t)960 * 773 * 2, theirs, theirsHead.size(), std::string::npos) == 0)
        << "A5 samples differ from dcraw -D -4";
}

TEST(CameraRawLoaders, TenByteGroupsDecodedByHand)
{
    const unsigned sets[][8] = {{0, 0, 0, 0, 0, 0, 0, 0}, {1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023},
        {1, 2, 3, 4, 5, 6, 7, 8}, {1023, 0, 512, 3, 700, 129, 998, 0x155}};
    for (const auto& s : sets) {
        BYTE p[10];
        // PowerShot 600: high bytes, low bits gathered in bytes 1 and 9.
        p[0] = (BYTE)(s[0] >> 2), p[2] = (BYTE)(s[1] >> 2), p[3] = (BYTE)(s[2] >> 2), p[4] = (BYTE)(s[3] >> 2);
        p[1] = (BYTE)((s[0] & 3) << 6 | (s[1] & 3) << 4 | (s[2] & 3) << 2 | (s[3] & 3));
        p[5] = (BYTE)(s[4] >> 2), p[6] = (BYTE)(s[5] >> 2), p[7] = (BYTE)(s[6] >> 2), p[8] = (BYTE)(s[7] >> 2);
        p[9] = (BYTE)((s[7] & 3) << 6 | (s[6] & 3) << 4 | (s[5] & 3) << 2 | (s[4] & 3));
        unsigned out[8];
        CCameraRawDecoder::UnpackPs600Group(p, out);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[i], s[i]) << "PowerShot 600 value " << i;
        // A5, A50, Pro70: 10 bits running across byte pairs.
        BYTE a[10];
        PackA5Group(s, a);
        CCameraRawDecoder::UnpackA5Group(a, out);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[i], s[i]) << "A5 value " << i;
    }
}

TEST(CameraRawLoaders, PowerShot600RowOrderAndBlack)
{
    // 613 data rows whose values are all the row's number.
    std::string crw("II", 2);
    Put32(crw, 2, 26, false);
    crw += "HEAPCCDR";
    crw.resize(26, '\0');
    for (unsigned i = 0; i < 613; ++i) {
        BYTE g[10];
        const unsigned v = i;
        g[0] = g[2] = g[3] = g[4] = g[5] = g[6] = g[7] = g[8] = (BYTE)(v >> 2);
        g[1] = g[9] = (BYTE)((v & 3) * 0x55);
        for (int k = 0; k < 112; ++k)
            crw.append((const char*)g, 10);
    }
    // The heap after the data: names and a record table.
    const size_t heap = crw.size();
    crw += std::string("Canon\0Canon PowerShot 600\0", 26);
    const size_t table = crw.size();
    Put16(crw, table, 1, false);
    Put16(crw, table + 2, 0x080A, false);
    Put32(crw, table + 4, 26, false);
    Put32(crw, table + 8, (unsigned)(heap - 26), false);
    Put32(crw, crw.size(), (unsigned)(table - 26), false);
    BytesFile file(crw);
    CCameraRawDecoder d;
    d.Attach(file.Reader());
    ASSERT_EQ(d.Identify(), 0);
    ASSERT_EQ(d.GetHeight(), 613);
    ASSERT_EQ(d.LoadSensor(), 1);
    auto sample = [&](int row, int col) {
        return d.Image()[((size_t)row * 856 + col) * 4 + CCameraRawDecoder::FilterColour(d.GetFilterPattern(), row, col)];
    };
    for (int i = 0; i < 613; i += 17) {
        const int row = i < 307 ? i * 2 : (i - 307) * 2 + 1;
        EXPECT_EQ(sample(row, 0), i << 4) << "data row " << i;
        EXPECT_EQ(sample(row, 855), i << 4) << "data row " << i;
    }
    EXPECT_EQ(sample(612, 3), 306 << 4);
    EXPECT_EQ(sample(611, 3), 612 << 4);
    // Columns 856 ... 895 hold the rows' numbers: their mean, shifted.
    EXPECT_EQ(d.GetBlack(), (int)((187578LL << 4) / 613));
}

TEST(CameraRawLoaders, CrwBlocksAndTheLowBitRules)
{
    struct LowBits {
        const char* name;
        std::vector<std::pair<size_t, BYTE>> bytes;
        int expected;
    };
    const LowBits rules[] = {{"no FF at all", {}, 1}, {"FF followed by 0 only", {{600, 0xFF}, {900, 0xFF}}, 0},
        {"FF 00 then FF 01", {{600, 0xFF}, {700, 0xFF}, {701, 1}}, 1}, {"FF before 540 only", {{500, 0xFF}}, 1},
        {"FF at 8190 followed by 0", {{8190, 0xFF}}, 0}};
    for (const LowBits& r : rules) {
        std::string bytes(9000, '\0');
        for (const auto& b : r.bytes)
            bytes[b.first] = (char)b.second;
        BytesFile file(bytes);
        CCameraRawDecoder d;
        d.Attach(file.Reader());
        EXPECT_EQ(d.HasLowBits(), r.expected) << r.name;
    }
    // Two blocks through table set 0: a first difference of 5 and a -1
    // at position 1, then a block with no difference of its own.
    const std::vector<int> first = {0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 5, 6, 2, 7, 1, 8, 9, 0, 10,
        11, 255};
    std::vector<int> second = {0, 2, 2, 2, 1, 4, 2, 1, 2, 5, 1, 1, 0, 0, 0, 139, 3, 4, 2, 5, 1, 6, 7, 8, 18, 19, 17,
        20, 9, 21, 34, 0, 33};
    // The codes of the listed symbols follow from the counts alone.
    const auto c1 = CanonicalCodes(first);
    const auto c2 = CanonicalCodes(second);
    BitWriter w;
    Code c = CodeOf(c1, 3);
    w.Put(c.bits, c.length);
    w.Put(5, 3);
    c = CodeOf(c2, 1);
    w.Put(c.bits, c.length);
    w.Put(0, 1);
    c = CodeOf(c2, 0);
    w.Put(c.bits, c.length);
    c = CodeOf(c1, 0);
    w.Put(c.bits, c.length);
    c = CodeOf(c2, 0);
    w.Put(c.bits, c.length);
    const std::string data = std::string(100, '\0') + w.Bytes(true);
    BytesFile file(data);
    CCameraRawDecoder d;
    d.Attach(file.Reader());
    d.SetZeroAfterFF(1);
    d.SetRawSize(128, 8);
    d.InitCrwTables(0);
    d.DecompressCrw(nullptr, 100);
    WORD out[128];
    d.DecompressCrw(out, 2);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(out[k], k & 1 ? 511 : 517) << "first block value " << k;
    for (int k = 64; k < 128; ++k)
        EXPECT_EQ(out[k], k & 1 ? 511 : 522) << "second block value " << k;
}

TEST(CameraRawLoaders, NikonCurveIsClampedAndD100RowsLieOnTheBitmapPitch)
{
    const std::vector<int> nikon = {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 5, 4, 3, 6, 2, 7, 1, 0, 8, 9, 11,
        10, 12};
    const Code zero = CodeOf(CanonicalCodes(nikon), 0);
    BitWriter w;
    for (int i = 0; i < 3060 * 2030; ++i)
        w.Put(zero.bits, zero.length);
    const std::string data = w.Bytes(false);
    struct Case {
        const char* name;
        int predictor;
        unsigned expected;
    };
    const Case cases[] = {{"below the curve", -5, 100}, {"past the curve", 5000, 109}};
    for (const Case& k : cases) {
        std::string curve;
        for (int i = 0; i < 4; ++i)
            Put16(curve, curve.size(), (unsigned)(k.predictor & 0xFFFF), true);
        Put16(curve, curve.size(), 10, true);
        for (unsigned i = 0; i < 10; ++i)
            Put16(curve, curve.size(), 100 + i, true);
        BytesFile file(NikonFile("D1", 34713, data, curve));
        CCameraRawDecoder d;
        d.Attach(file.Reader());
        ASSERT_EQ(d.Identify(), 0) << k.name;
        ASSERT_EQ(d.LoadSensor(), 1);
        for (int row : {0, 1, 700, 1323})
            for (int col : {0, 1, 2, 2011})
                EXPECT_EQ(d.Image()[((size_t)row * 2012 + col) * 4 +
                                    CCameraRawDecoder::FilterColour(d.GetFilterPattern(), row, col)],
                    k.expected << 2)
                    << k.name << " at " << row << "," << col;
    }
    // A compressed D100: 3034 pixels on the 9120-byte pitch of a 3040-pixel
    // bitmap; the 18 bytes after each row stay as they were.
    std::string curve;
    for (int i = 0; i < 4; ++i)
        Put16(curve, curve.size(), 3, true);
    Put16(curve, curve.size(), 8, true);
    for (unsigned i = 0; i < 8; ++i)
        Put16(curve, curve.size(), 1000 + 500 * i, true);
    const Decoded out = Decode(NikonFile("D100", 34713, data, curve));
    ASSERT_EQ(out.result, 1);
    ASSERT_EQ(out.width, 3040);
    ASSERT_EQ(out.pitch, 9120u);
    for (int row : {0, 1, 1000, 2023}) {
        const BYTE* r = out.rows.data() + out.pitch * row;
        EXPECT_NE(r[3000 * 3], 0xAB) << row;
        for (size_t i = 3034 * 3; i < 9120; ++i)
            ASSERT_EQ(r[i], 0xAB) << "row " << row << " byte " << i;
    }
}

TEST(CameraRawLoaders, OlympusPredictorAndPacking)
{
    struct Case {
        int w, n, nw, expected;
    };
    const Case cases[] = {
        {100, 120, 110, 110},  // between, both near: the mean
        {100, 300, 200, 200},  // between, far: w + n - nw
        {300, 100, 200, 200},  // between the other way
        {100, 120, 130, 100},  // outside: n nearer to nw, so the row neighbour
        {140, 100, 150, 100},  // outside: w nearer, so the column neighbour
        {140, 100, 130, 120},  // between the other way, near
        {100, 100, 100, 100},  // equal
        {100, 150, 90, 150},   // outside below: |n - nw| = 60, |w - nw| = 10
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCameraRawDecoder::PredictE3(c.w, c.n, c.nw), c.expected) << c.w << "," << c.n << "," << c.nw;
    // E-330 rows: two 12-bit values in three bytes, a byte skipped at
    // every position 15 modulo 16.
    std::vector<WORD> values;
    for (int i = 0; i < 40; ++i)
        values.push_back((WORD)((i * 397 + 11) & 0xFFF));
    std::string row;
    for (size_t i = 0; i < values.size(); i += 2) {
        if (row.size() % 16 == 15)
            row += '\x5A';
        const unsigned v0 = values[i], v1 = values[i + 1];
        row += (char)(v0 & 0xFF);
        row += (char)((v0 >> 8 & 15) | (v1 & 15) << 4);
        row += (char)(v1 >> 4);
    }
    std::vector<WORD> out(values.size());
    CCameraRawDecoder::UnpackE330Row((const BYTE*)row.data(), row.size(), (int)values.size(), out.data());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(out[i] & 0xFFF, values[i]) << i;
}

TEST(CameraRawLoaders, PipelineEdgeCases)
{
    const Scene flat = [](int, int) { return 1000u; };
    // Widths whose 24-bit rows need padding: every row at the bitmap pitch.
    for (int width : {101, 102, 103, 104}) {
        const Decoded out = Decode(MrwFile(width, 6, flat));
        ASSERT_EQ(out.result, 1) << width;
        const size_t rowBytes = (size_t)width * 3;
        for (int row = 0; row < 6; ++row) {
            EXPECT_NE(out.rows[out.pitch * row + rowBytes - 1], 0xAB) << width << " row " << row;
            for (size_t i = rowBytes; i < out.pitch; ++i)
                EXPECT_EQ(out.rows[out.pitch * row + i], 0xAB) << width << " row " << row;
        }
    }
    // A capacity for three rows keeps three and succeeds.
    Decoded part = Decode(MrwFile(101, 6, flat), 2 * 304 + 303);
    EXPECT_EQ(part.result, 1);
    EXPECT_NE(part.rows[2 * 304], 0xAB);
    EXPECT_EQ(part.rows[3 * 304], 0xAB);
    // All samples 0: a black picture.
    Decoded black = Decode(MrwFile(16, 8, [](int, int) { return 0u; }));
    ASSERT_EQ(black.result, 1);
    for (int row = 0; row < 8; ++row)
        for (int i = 0; i < 48; ++i)
            EXPECT_EQ(black.rows[black.pitch * row + i], 0) << row;
    // A cut file decodes what it holds: the rows past the cut are black.
    std::string whole = MrwFile(64, 64, [](int r, int c) { return (unsigned)(1000 + 10 * ((r + c) % 50)); });
    Decoded cut = Decode(whole.substr(0, whole.size() - 32 * 64 * 2));
    ASSERT_EQ(cut.result, 1);
    EXPECT_NE(cut.rows[cut.pitch * 10 + 30], 0);
    EXPECT_EQ(cut.rows[cut.pitch * 50 + 30], 0);
    // An empty or no-container file decodes nothing.
    EXPECT_EQ(Decode(std::string(1000, 'x')).result, 0);
    // D1X: every output row twice.
    BitWriter w;
    for (int i = 0; i < 1324 * 4028; ++i)
        w.Put((unsigned)((i / 4028 * 5 + i % 4028) & 0x7FF) + 200, 12);
    const Decoded d1x = Decode(NikonFile("D1X", 1, w.Bytes(false)));
    ASSERT_EQ(d1x.result, 1);
    ASSERT_EQ(d1x.height, 2648);
    for (int row : {2, 100, 2000})
        EXPECT_EQ(memcmp(&d1x.rows[d1x.pitch * row], &d1x.rows[d1x.pitch * (row + 1)], d1x.pitch), 0) << row;
    EXPECT_NE(memcmp(&d1x.rows[d1x.pitch * 100], &d1x.rows[d1x.pitch * 102], d1x.pitch), 0);
}

TEST(CameraRawLoaders, KodakMarginsComplementaryColoursAndProgress)
{
    // DCS420: 100 bytes a row, 96 kept, margin 2 gives the black level.
    auto kodak = [](const char* model, unsigned rawWidth, const std::function<BYTE(int, int)>& byte) {
        TiffWriter t(false);
        t.Ifd(8, {{271, 2, 6, 200}, {272, 2, (unsigned)strlen(model) + 1, 220}, {330, 4, 1, 300}});
        t.Text(200, "KODAK");
        t.Text(220, model);
        t.Ifd(300, {{256, 3, 1, rawWidth}, {257, 3, 1, 16}, {259, 3, 1, 1}, {273, 4, 1, 1024}});
        t.Size(1024);
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < (int)rawWidth; ++col)
                t.Data() += (char)byte(row, col);
        return t.Data();
    };
    {
        BytesFile file(kodak("DCS420", 100, [](int, int col) { return (BYTE)(col < 2 || col >= 98 ? 10 : 100); }));
        CCameraRawDecoder d;
        d.Attach(file.Reader());
        ASSERT_EQ(d.Identify(), 0);
        ASSERT_EQ(d.LoadSensor(), 1);
        EXPECT_EQ(d.GetBlack(), 10 << 6);
        EXPECT_EQ(d.Image()[(5 * 96 + 7) * 4 + CCameraRawDecoder::FilterColour(d.GetFilterPattern(), 5, 7)], 100 << 6);
    }
    // DCS620X mixes the channels; a strong blue gives a negative red that
    // is written as 255.
    const std::string blue = kodak("DCS620X", 32, [](int row, int col) {
        return (BYTE)(CCameraRawDecoder::FilterColour(0x61616161, row, col) == 2 ? 250 : 2);
    });
    Decoded mixed = Decode(blue);
    ASSERT_EQ(mixed.result, 1);
    const BYTE* pixel = &mixed.rows[mixed.pitch * 6 + 6 * 3];
    EXPECT_EQ(pixel[2], 255) << "red of r + g - b < 0";
    // Progress: PBM_SETPOS to the window, in the pipeline's order.
    Recorder recorder;
    IWindowMessageHook* old = GetWindowMessageHook();
    SetWindowMessageHook(&recorder);
    {
        BytesFile file(blue);
        CCameraRawDecoder d;
        d.Attach(file.Reader());
        d.m_progressMode = 1;
        d.m_progressWindow = (HWND)(intptr_t)0x1234;
        ASSERT_EQ(d.Identify(), 0);
        std::vector<BYTE> buffer(96 * 16);
        ASSERT_EQ(d.DecodeToDib(buffer.data(), buffer.size()), 1);
    }
    SetWindowMessageHook(old);
    ASSERT_GE(recorder.positions.size(), 6u);
    EXPECT_EQ(recorder.positions[0], 20);
    EXPECT_EQ(recorder.positions[1], 65);
    EXPECT_EQ(recorder.positions[2], 70);
    EXPECT_EQ(recorder.positions[3], 75);
    EXPECT_EQ(recorder.positions.back(), 95);
    EXPECT_EQ(recorder.positions.size(), 4u + 16 + 1);
    // Without the mode nothing is reported.
    SetWindowMessageHook(&recorder);
    recorder.positions.clear();
    {
        BytesFile file(blue);
        CCameraRawDecoder d;
        d.Attach(file.Reader());
        d.m_progressWindow = (HWND)(intptr_t)0x1234;
        ASSERT_EQ(d.Identify(), 0);
        std::vector<BYTE> buffer(96 * 16);
        d.DecodeToDib(buffer.data(), buffer.size());
    }
    SetWindowMessageHook(old);
    EXPECT_TRUE(recorder.positions.empty());
}

TEST(CameraRawLoaders, PsdAndOutputNames)
{
    const std::string file = MrwFile(8, 4, [](int r, int c) { return (unsigned)(100 * r + c); });
    BytesFile bytes(file);
    CCameraRawDecoder d;
    d.Attach(bytes.Reader());
    ASSERT_EQ(d.Identify(), 0);
    EXPECT_EQ(d.WritePsd(tmpfile()), 0) << "no image yet";
    ASSERT_EQ(d.LoadSensor(), 1);
    ASSERT_EQ(d.ProcessImage(), 1);
    FILE* f = tmpfile();
    ASSERT_EQ(d.WritePsd(f), 1);
    fflush(f);
    EXPECT_EQ(ftell(f), 40 + 8 * 4 * 6);
    rewind(f);
    BYTE head[40];
    ASSERT_EQ(fread(head, 1, 40, f), 40u);
    fclose(f);
    EXPECT_EQ(memcmp(head, "8BPS\0\1\0\0\0\0\0\0\0\3\0\0\0\4\0\0\0\x08\0\x10\0\3", 26), 0);
    struct Name {
        const char* name;
        const char* extension;
        const char* expected;
    };
    const Name names[] = {{"IMG_0001.CRW", ".psd", "IMG_0001.psd"}, {"a.b.nef", ".psd", "a.b.psd"},
        {"noext", ".psd", "noext.psd"}};
    for (const Name& n : names) {
        char out[64];
        CCameraRawDecoder::MakeOutputName(out, n.name, n.extension);
        EXPECT_STREQ(out, n.expected);
    }
}

TEST(CameraRawLoaders, PictureIsTheSameWhateverTheThreads)
{
    // 400 rows: enough for every thread to write a band of its own.
    const std::string mrw = MrwFile(300, 400, [](int row, int col) { return (unsigned)((row * 37 + col * 11) % 3800 + 200); });
    std::vector<std::vector<BYTE>> pictures;
    for (int threads : {1, 3, 8}) {
        BytesFile file(mrw);
        CCameraRawDecoder d;
        d.Attach(file.Reader());
        d.m_rowThreads = threads;
        ASSERT_EQ(d.Identify(), 0);
        std::vector<BYTE> buffer(((size_t)24 * d.GetWidth() + 31) / 32 * 4 * d.GetHeight(), 0xAB);
        ASSERT_EQ(d.DecodeToDib(buffer.data(), buffer.size()), 1);
        pictures.push_back(buffer);
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
    EXPECT_TRUE(pictures[0] == pictures[2]);
    EXPECT_NE(std::count(pictures[0].begin(), pictures[0].end(), 0xAB), (long)pictures[0].size());
}
