// DIB variants against ImageMagick: files made by convert (1/4/8/24 bpp,
// RLE8, RGB565 bit fields, 32 bpp) and written here from the format (RLE4,
// top-down), drawn through StretchDIBits and compared pixel for pixel with
// what ImageMagick reads; damaged headers are refused.
#include "platform/winui/DcImpl.h"
#include "platform/winui/Dib.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Convert()
{
    // The Debian binary, not a stand-in earlier on the PATH.
    return fs::exists("/usr/bin/convert-im6.q16") ? "/usr/bin/convert-im6.q16" : "convert";
}

// Returns what the command writes to standard output, or nothing when it cannot be started. The
// exit status is dropped, so callers check the size of the result or that the expected file
// exists.
std::vector<BYTE> RunCommand(const std::string& command)
{
    std::vector<BYTE> out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    BYTE buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.insert(out.end(), buf, buf + n);
    pclose(p);
    return out;
}

// A missing file gives an empty vector, which the tests catch with their check for more than 54
// bytes.
std::vector<BYTE> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::vector<BYTE>& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), (std::streamsize)data.size());
}

// Writes the low 16 bits in little-endian order, as BMP fields are stored. The vector must already
// reach at + 1; nothing is grown.
void Put16(std::vector<BYTE>& v, size_t at, DWORD x)
{
    v[at] = (BYTE)x;
    v[at + 1] = (BYTE)(x >> 8);
}

// Negative values arrive as their two's complement: a height of -5 is stored as 0xFFFFFFFB.
void Put32(std::vector<BYTE>& v, size_t at, DWORD x)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = (BYTE)(x >> (8 * i));
}

DWORD Get32(const std::vector<BYTE>& v, size_t at)
{
    return (DWORD)v[at] | ((DWORD)v[at + 1] << 8) | ((DWORD)v[at + 2] << 16) | ((DWORD)v[at + 3] << 24);
}

// Shares one source picture and one output directory between the tests. Files stay there after a
// run, and since tests may run in parallel processes, each test must use file names of its own.
class DibTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { winui::test::EnsureApplication(); }
    void SetUp() override
    {
        m_dir = fs::path(winui::test::GrabPath("DibTest")).parent_path() / "DibTest";
        fs::create_directories(m_dir);
        m_source = m_dir / "rose.png";
        // A picture left by an earlier run is reused. Delete it after changing the crop, or the
        // old one stays in use.
        if (!fs::exists(m_source)) {
            // Tests run in parallel processes: each makes its own copy and
            // renames it into place, so no test reads a half-written file.
            fs::path mine = m_dir / ("rose-" + std::to_string(::getpid()) + ".png");
            // 37 is a useful width because rows need padding at each depth below 32: 111 bytes
            // grow to 112 at 24 bpp, 74 to 76 at 16, 37 to 40 at 8, 19 to 20 at 4 and 5 to 8 at 1.
            RunCommand(Convert() + " rose: -crop 37x23+10+10 +repage '" + mine.string() + "'");
            std::error_code ignored;
            // The error is dropped because the check below asks the question that matters: whether
            // the picture is there, whichever process put it in place.
            fs::rename(mine, m_source, ignored);
        }
        ASSERT_TRUE(fs::exists(m_source)) << "ImageMagick (tools/install-deps.sh) is needed";
    }

    // What ImageMagick reads from a BMP: RGB rows, top row first.
    std::vector<BYTE> MagickPixels(const fs::path& bmp)
    {
        // The raw output has three bytes per pixel and no row padding: 37 x 23 pixels give 2553
        // bytes.
        return RunCommand(Convert() + " '" + bmp.string() + "' -depth 8 rgb:-");
    }

    // Draws the BMP file through StretchDIBitsChecked into a memory DC
    // (grey where nothing is drawn) and compares with ImageMagick.
    void ExpectSameAsMagick(const fs::path& bmp, int expectBits, DWORD expectCompression)
    {
        std::vector<BYTE> file = ReadFile(bmp);
        // 54 is the 14-byte file header plus the 40-byte info header, so the fixed offsets read
        // below lie inside the file.
        ASSERT_GT(file.size(), 54u) << bmp;
        winui::DibInfo info;
        std::vector<uint32_t> pixels;
        std::string reason;
        // This decode supplies the size for the bitmap and proves the file really is the variant
        // wanted. The drawing below parses and decodes the file again.
        ASSERT_TRUE(winui::DecodeBmpFile(file.data(), file.size(), info, pixels, &reason)) << bmp << reason;
        EXPECT_EQ(info.bitCount, expectBits) << bmp;
        EXPECT_EQ(info.compression, expectCompression) << bmp;

        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bm = CreateCompatibleBitmap(GetDC(nullptr), info.width, info.height);
        HGDIOBJ old = SelectObject(dc, bm);
        RECT all{0, 0, info.width, info.height};
        HBRUSH grey = CreateSolidBrush(RGB(1, 2, 3));
        FillRect(dc, &all, grey);
        // The pixel offset stored at byte 10 splits the file into the two blocks the call takes:
        // header and table from 14 up to off, pixels from off on. With no table off is 54, so the
        // first block is 40 bytes.
        DWORD off = Get32(file, 10);
        int lines = StretchDIBitsChecked(dc, 0, 0, info.width, info.height, 0, 0, info.width, info.height,
                                         file.data() + off, file.size() - off, file.data() + 14, off - 14,
                                         DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(lines, info.height) << bmp;

        std::vector<BYTE> magick = MagickPixels(bmp);
        // Stops here on a wrong size, because the loop indexes magick by the dimensions our
        // decoder reported.
        ASSERT_EQ(magick.size(), (size_t)info.width * info.height * 3) << bmp;
        int mismatches = 0;
        for (int y = 0; y < info.height; ++y)
            for (int x = 0; x < info.width; ++x) {
                COLORREF c = GetPixel(dc, x, y);
                const BYTE* m = &magick[((size_t)y * info.width + x) * 3];
                // The counter moves on differing pixels alone. The first five are printed and the
                // rest just counted, so a wholly wrong picture does not flood the log.
                if (c != RGB(m[0], m[1], m[2]) && mismatches++ < 5)
                    ADD_FAILURE() << bmp.filename() << " pixel " << x << "," << y << " ours " << std::hex << c
                                  << " magick " << (int)m[0] << " " << (int)m[1] << " " << (int)m[2];
            }
        EXPECT_EQ(mismatches, 0) << bmp;
        auto* b = winui::GdiCast<HBITMAP__>(bm);
        // Keeps the drawn picture for inspection under the BMP's stem. A case named rose would
        // overwrite the shared source picture.
        b->image.save(QString::fromStdString((m_dir / (bmp.stem().string() + ".png")).string()));
        // The old bitmap goes back first, as GDI does not delete a bitmap that is selected into a
        // DC.
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteObject(grey);
        DeleteDC(dc);
    }

    fs::path m_dir;
    fs::path m_source;
};

TEST_F(DibTest, VariantsMadeByConvertDrawWhatImageMagickReads)
{
    // bits and compression are what the written file must contain. If convert chose another
    // variant for the options, the case fails instead of testing some other decoding path.
    struct Case {
        const char* name;
        const char* options;
        int bits;
        DWORD compression;
    };
    const Case cases[] = {
        {"mono", "-monochrome BMP3:", 1, BI_RGB},
        {"pal16", "-colors 16 -type Palette BMP3:", 4, BI_RGB},
        {"pal256", "-colors 200 -type Palette -compress None BMP3:", 8, BI_RGB},
        {"rle8", "-colors 200 -type Palette -compress RLE BMP3:", 8, BI_RLE8},
        {"rgb24", "-type TrueColor BMP3:", 24, BI_RGB},
        {"rgb565", "-define bmp:subtype=RGB565 BMP:", 16, BI_BITFIELDS},
        {"argb32", "-alpha set -define bmp:format=bmp4 BMP:", 32, BI_BITFIELDS},
    };
    for (const Case& c : cases) {
        fs::path out = m_dir / (std::string(c.name) + ".bmp");
        std::string opts = c.options;
        // Despite its name this is the position of the last space. It cuts "-colors 16 -type
        // Palette BMP3:" into the options and "BMP3:", which must stand directly before the quoted
        // output path.
        size_t colon = opts.rfind(' ');
        std::string format = opts.substr(colon + 1);
        RunCommand(Convert() + " '" + m_source.string() + "' " + opts.substr(0, colon) + " " + format + "'" +
            out.string() + "'");
        ASSERT_TRUE(fs::exists(out)) << c.name;
        ExpectSameAsMagick(out, c.bits, c.compression);
    }
}

// A 4-bit image written as BI_RLE4 (runs, absolute runs, line ends) and
// the same image as a top-down 24-bit file.
TEST_F(DibTest, Rle4AndTopDownFilesWrittenHereDrawWhatImageMagickReads)
{
    const int w = 11, h = 5;
    // The first four pixels of a row are equal so that they fit one run; the rest vary. Row 4
    // starts 4, 4, 4, 4 and goes on with 0, 3, 6.
    auto index = [](int x, int y) { return (x < 4) ? (y % 16) : ((x * 3 + y) % 16); };
    // Stored blue, green, red, the order of a BMP colour table and of 24-bit pixels, so both files
    // copy from it directly.
    BYTE palette[16][3];
    for (int i = 0; i < 16; ++i) {
        palette[i][0] = (BYTE)(i * 16);       // blue
        palette[i][1] = (BYTE)(255 - i * 9);  // green
        palette[i][2] = (BYTE)((i * 37) & 0xFF); // red
    }
    std::vector<BYTE> rle;
    for (int y = h - 1; y >= 0; --y) { // bottom row first
        // A run of four equal pixels, then the rest as one absolute run.
        rle.push_back(4);
        // An encoded run alternates between the two nibbles of its second byte. Both are the same
        // here: row 4 gives 0x44.
        rle.push_back((BYTE)((index(0, y) << 4) | index(1, y)));
        // An absolute run is a zero, a count and the indices. The count must be at least 3, since
        // 0, 1 and 2 after a zero mean end of line, end of bitmap and delta; a width of 11 leaves
        // 7.
        int n = w - 4;
        rle.push_back(0);
        rle.push_back((BYTE)n);
        size_t bytes = (size_t)(n + 1) / 2;
        for (size_t i = 0; i < bytes; ++i) {
            // Two pixels go into a byte, the left one in the high nibble. Seven pixels take four
            // bytes, and the low nibble of the last one is filled with 0.
            int a = index(4 + 2 * (int)i, y), b = 4 + 2 * (int)i + 1 < w ? index(4 + 2 * (int)i + 1, y) : 0;
            rle.push_back((BYTE)((a << 4) | b));
        }
        // Absolute runs are padded to 16 bits. Four bytes need no padding; a width of 13 would
        // leave nine pixels in five bytes and add one.
        if (bytes & 1)
            rle.push_back(0);
        rle.push_back(0);
        rle.push_back(0); // end of line
    }
    rle.push_back(0);
    rle.push_back(1); // end of bitmap
    // Builds file header, info header and colour table, and leaves the pixel area zeroed for the
    // caller to fill. With 16 colours the pixels start at 14 + 40 + 64 = 118; the 52 bytes of RLE
    // data make a file of 170.
    auto header = [&](int bpp, DWORD compression, LONG height, size_t colors, size_t bits) {
        size_t off = 14 + 40 + colors * 4;
        std::vector<BYTE> f(off + bits, 0);
        f[0] = 'B';
        f[1] = 'M';
        Put32(f, 2, (DWORD)f.size());
        Put32(f, 10, (DWORD)off);
        Put32(f, 14, 40);
        Put32(f, 18, (DWORD)w);
        Put32(f, 22, (DWORD)height);
        Put16(f, 26, 1);
        Put16(f, 28, (DWORD)bpp);
        Put32(f, 30, compression);
        Put32(f, 34, (DWORD)bits);
        Put32(f, 46, (DWORD)colors);
        for (size_t i = 0; i < colors; ++i) {
            f[54 + i * 4] = palette[i][0];
            f[54 + i * 4 + 1] = palette[i][1];
            f[54 + i * 4 + 2] = palette[i][2];
        }
        return f;
    };
    std::vector<BYTE> f4 = header(4, BI_RLE4, h, 16, rle.size());
    std::copy(rle.begin(), rle.end(), f4.begin() + 14 + 40 + 64);
    WriteFile(m_dir / "rle4.bmp", f4);
    ExpectSameAsMagick(m_dir / "rle4.bmp", 4, BI_RLE4);

    // Rounds 33 bytes up to a multiple of four, giving 36.
    size_t stride = (size_t)((w * 3 + 3) & ~3);
    // The negative height marks the rows as top-down, so the loop below writes row 0 first.
    std::vector<BYTE> f24 = header(24, BI_RGB, -h, 0, stride * h);
    for (int y = 0; y < h; ++y) // top row first
        for (int x = 0; x < w; ++x) {
            BYTE* p = &f24[54 + y * stride + x * 3];
            p[0] = palette[index(x, y)][0];
            p[1] = palette[index(x, y)][1];
            p[2] = palette[index(x, y)][2];
        }
    WriteFile(m_dir / "topdown24.bmp", f24);
    ExpectSameAsMagick(m_dir / "topdown24.bmp", 24, BI_RGB);

    // Both describe the same picture.
    winui::DibInfo a, b;
    std::vector<uint32_t> pa, pb;
    // Decoded rows run from the top whatever the file's order, so the two vectors compare
    // directly. The RLE data writes every pixel, so alpha agrees as well.
    ASSERT_TRUE(winui::DecodeBmpFile(f4.data(), f4.size(), a, pa, nullptr));
    ASSERT_TRUE(winui::DecodeBmpFile(f24.data(), f24.size(), b, pb, nullptr));
    EXPECT_EQ(pa, pb);
}

TEST_F(DibTest, LyingHeaderSizesAreRefusedWithoutOverrun)
{
    fs::path good = m_dir / "lie24.bmp";
    RunCommand(Convert() + " '" + m_source.string() + "' -type TrueColor BMP3:'" + good.string() + "'");
    std::vector<BYTE> base = ReadFile(good);
    ASSERT_GT(base.size(), 54u);
    // One damaged copy of a good file: a 32-bit value written at offset at, a shortened end, or
    // both. An offset of 0 means no field is changed.
    struct Lie {
        const char* what;
        size_t at;
        DWORD value;
        size_t cut; // bytes dropped from the end
    };
    // The height of 10000 asks for 1,120,000 bytes at 112 per row, and the height of 2^30 exceeds
    // kMaxDibPixels as well. Cutting 7 bytes takes more than a row's single padding byte, and the
    // header cut leaves 30 bytes, ending inside the info header.
    const Lie lies[] = {
        {"height beyond the bits", 22, 10000, 0},
        {"width beyond the bits", 18, 5000, 0},
        {"header size beyond the file", 14, 0x7FFFFFF0u, 0},
        {"pixel offset beyond the file", 10, 0x00FFFFFFu, 0},
        {"colour count beyond the file", 46, 0x00FFFFFFu, 0},
        {"negative width", 18, 0xFFFFFFF0u, 0},
        {"height of -2^31", 22, 0x80000000u, 0},
        {"huge dimensions", 22, 0x40000000u, 0},
        {"file cut in the last row", 0, 0, 7},
        {"file cut in the header", 0, 0, base.size() - 30},
    };
    for (const Lie& lie : lies) {
        std::vector<BYTE> f = base;
        if (lie.at)
            Put32(f, lie.at, lie.value);
        f.resize(f.size() - lie.cut);
        // An exact-size heap copy, so the sanitizer sees any read past it.
        std::vector<BYTE> exact(f.begin(), f.end());
        winui::DibInfo info;
        std::vector<uint32_t> pixels;
        std::string reason;
        EXPECT_FALSE(winui::DecodeBmpFile(exact.data(), exact.size(), info, pixels, &reason)) << lie.what;
        EXPECT_FALSE(reason.empty()) << lie.what;
        // The 30-byte file stops here: its info header is incomplete, so it is tested through the
        // file decoder alone.
        if (exact.size() > 54) {
            HDC dc = CreateCompatibleDC(nullptr);
            HBITMAP bm = CreateCompatibleBitmap(GetDC(nullptr), 8, 8);
            SelectObject(dc, bm);
            DWORD off = Get32(exact, 10);
            // The pointers and lengths below must stay inside the copy, so the lie about the pixel
            // offset skips this call. off > 14 also keeps off - 14 from wrapping.
            if (off < exact.size() && off > 14) {
                EXPECT_EQ(StretchDIBitsChecked(dc, 0, 0, 8, 8, 0, 0, 8, 8, exact.data() + off, exact.size() - off,
                                               exact.data() + 14, off - 14, DIB_RGB_COLORS, SRCCOPY),
                          0)
                    << lie.what;
            }
            // The bitmap is still selected, so the DC goes first.
            DeleteDC(dc);
            DeleteObject(bm);
        }
    }
    // An RLE8 image whose size field claims more than the file holds.
    fs::path rle = m_dir / "lierle8.bmp";
    RunCommand(Convert() + " '" + m_source.string() + "' -colors 200 -type Palette -compress RLE BMP3:'" + rle.string() + "'");
    std::vector<BYTE> r = ReadFile(rle);
    ASSERT_GT(r.size(), 54u);
    // Offset 34 is biSizeImage, which for RLE is the length the decoder goes by. Four times the
    // file size cannot be there.
    Put32(r, 34, (DWORD)r.size() * 4);
    winui::DibInfo info;
    std::vector<uint32_t> pixels;
    EXPECT_FALSE(winui::DecodeBmpFile(r.data(), r.size(), info, pixels, nullptr));
    // Truncated RLE data (no end mark) is refused too.
    std::vector<BYTE> cut(r.begin(), r.begin() + (long)(r.size() - 40));
    // Size 0 means unknown, so the size field cannot cause the refusal; the decoder has to notice
    // the lost end of the stream itself.
    Put32(cut, 34, 0);
    EXPECT_FALSE(winui::DecodeBmpFile(cut.data(), cut.size(), info, pixels, nullptr));
}

TEST_F(DibTest, SetDIBitsToDeviceBandsAndGetDIBitsRoundTrip)
{
    // 24-bit bottom-up rows uploaded in two bands land where one upload would.
    const int w = 5, h = 6;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    // Five pixels take 15 bytes, padded to 16.
    size_t stride = 16;
    std::vector<BYTE> bits(stride * h);
    // scan counts from the bottom. Blue encodes the column and green the scan, in steps of 40 that
    // stay within a byte (at most 200), so a pixel landing in the wrong place shows.
    for (int scan = 0; scan < h; ++scan)
        for (int x = 0; x < w; ++x) {
            BYTE* p = &bits[scan * stride + x * 3];
            p[0] = (BYTE)(x * 40);
            p[1] = (BYTE)(scan * 40);
            p[2] = 200;
        }
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(GetDC(nullptr), w, h);
    SelectObject(dc, bm);
    // Both calls name the full picture size; startScan and the bits pointer select the band. Scans
    // 0 and 1 fill rows 5 and 4, then scans 2 to 5 fill rows 3 to 0. The second call must leave
    // the first band's rows alone.
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, 2, bits.data(), &bi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 2, 4, bits.data() + 2 * stride, &bi, DIB_RGB_COLORS), 4);
    // GetPixel counts rows from the top, so row y holds scan 5 - y: row 0 is expected with green
    // 200, row 5 with green 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(GetPixel(dc, x, y), RGB(200, (h - 1 - y) * 40, x * 40)) << x << "," << y;
    // Read back as 32-bpp top-down BGR0.
    BITMAPINFO out{};
    out.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    out.bmiHeader.biWidth = w;
    // A negative height asks for the top row first, so back[0] belongs to the top left pixel.
    out.bmiHeader.biHeight = -h;
    out.bmiHeader.biPlanes = 1;
    out.bmiHeader.biBitCount = 32;
    // Rows of 32-bpp pixels need no padding, so 5 x 6 x 4 = 120 bytes hold the result.
    std::vector<BYTE> back((size_t)w * h * 4);
    EXPECT_EQ(GetDIBits(dc, bm, 0, h, back.data(), &out, DIB_RGB_COLORS), h);
    EXPECT_EQ(back[0], 0);        // x 0: blue
    EXPECT_EQ(back[1], (h - 1) * 40); // top row is scan h - 1
    EXPECT_EQ(back[2], 200);
    DeleteDC(dc);
    DeleteObject(bm);
}

} // namespace
