// The picture service over pictures written by ImageMagick: sizes in
// HIMETRIC, rendering into a memory DC against ImageMagick's pixels, the
// stored bytes written back, the kinds refused, and the global-memory stream.
#include "platform/winui/OlePicture.h"

#include "platform/win32/GlobalMemory.h"
#include "platform/winui/WinUser.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {
// Binary mode keeps the bytes exact. A file that cannot be opened gives an empty string, which the
// picture test rejects before loading.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Collects raw output by byte count, so zero bytes in pixel data survive. The exit status is not
// looked at: a failed command shows up as output of the wrong length.
std::string Capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

// A stream owning a copy of bytes, as the picture loader makes one.
IStream* StreamOf(const std::string& bytes)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory)
        return nullptr;
    memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        // The stream takes the block over only when its creation succeeds; until then it must be
        // freed here.
        GlobalFree(memory);
        return nullptr;
    }
    return stream;
}

// The stream and its block are released before the picture is used, so every test also relies on
// the picture keeping its own copy of the bytes.
HRESULT Load(const std::string& bytes, IPicture** picture, REFIID iid = IID_IPicture)
{
    IStream* stream = StreamOf(bytes);
    if (!stream)
        return E_OUTOFMEMORY;
    HRESULT hr = OleLoadPicture(stream, (LONG)bytes.size(), FALSE, iid, (void**)picture);
    stream->Release();
    return hr;
}

// The application is set up once for the suite, while each test gets its own m_dir, so equal file
// names in different tests do not meet.
class OlePicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { winui::test::EnsureApplication(); }
    // The command runs inside the temporary directory, so it can name its output without a path. A
    // failing command is recorded but does not stop the test.
    std::string Make(const std::string& name, const std::string& command)
    {
        EXPECT_EQ(RunTool("cd '" + m_dir.Path() + "' && " + command), 0) << command;
        return ReadAll(m_dir.File(name));
    }
    // R, G, B bytes of what ImageMagick reads (first frame).
    std::string Magick(const std::string& name)
    {
        // The rgb: output has no header and three bytes per pixel, the layout Rendered builds, so
        // the two strings can be compared directly. A 37 x 23 picture gives 2,553 bytes.
        return Capture("convert '" + m_dir.File(name) + "[0]' -depth 8 rgb:-");
    }
    TempDir m_dir;
};

// Pixels drawn into a white memory DC, as R, G, B bytes.
std::string Rendered(IPicture* picture, int width, int height, int scale)
{
    // Draws the picture enlarged by scale and samples the top left pixel of each scale x scale
    // block, so the result has width * height pixels at every scale. A failed Render gives an
    // empty string.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(GetDC(nullptr), width * scale, height * scale);
    HGDIOBJ old = SelectObject(dc, bm);
    RECT all{0, 0, width * scale, height * scale};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    // Transparent icon pixels leave the background showing, so it has to be a known colour.
    FillRect(dc, &all, white);
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    picture->get_Width(&w);
    picture->get_Height(&h);
    std::string out;
    // Starting at h with extent -h walks the source from its top edge down, which gives an upright
    // picture.
    if (SUCCEEDED(picture->Render(dc, 0, 0, width * scale, height * scale, 0, h, w, -h, &all)))
        for (int y = 0; y < height * scale; y += scale)
            for (int x = 0; x < width * scale; x += scale) {
                COLORREF c = GetPixel(dc, x, y);
                out += (char)GetRValue(c);
                out += (char)GetGValue(c);
                out += (char)GetBValue(c);
            }
    // The bitmap is taken out of the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteObject(white);
    DeleteDC(dc);
    return out;
}
}

// Each row is generated, loaded, measured, drawn, compared with ImageMagick's pixels and saved
// again. The animated GIF has a red and a blue frame, so matching frame 0 shows that the first one
// is used.
TEST_F(OlePicture, BitmapsJpegsGifsAndIconsAreReadAndDrawnAsImageMagickReadsThem)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    struct Row {
        const char* name;
        std::string command;
        int width, height;
        SHORT type;
        bool exact; // JPEG decoders may differ in the last bit
    } rows[] = {
        {"a.bmp", "convert rose: -crop 37x23+9+9 +repage bmp3:a.bmp", 37, 23, PICTYPE_BITMAP, true},
        {"a.jpg", "convert rose: -crop 37x23+9+9 +repage -quality 95 a.jpg", 37, 23, PICTYPE_BITMAP, false},
        {"a.gif", "convert rose: -crop 37x23+9+9 +repage -colors 16 a.gif", 37, 23, PICTYPE_BITMAP, true},
        {"anim.gif", "convert -size 5x4 xc:red xc:blue -loop 0 anim.gif", 5, 4, PICTYPE_BITMAP, true},
        {"a.ico", "convert rose: -crop 16x16+20+20 +repage a.ico", 16, 16, PICTYPE_ICON, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string bytes = Make(r.name, r.command);
        ASSERT_FALSE(bytes.empty());
        IPicture* picture = nullptr;
        ASSERT_EQ(Load(bytes, &picture), S_OK);
        SHORT type = 0;
        picture->get_Type(&type);
        EXPECT_EQ(type, r.type);
        OLE_XSIZE_HIMETRIC w = 0;
        OLE_YSIZE_HIMETRIC h = 0;
        picture->get_Width(&w);
        picture->get_Height(&h);
        // For 37 x 23 pixels the expected sizes are 979 x 609 HIMETRIC.
        EXPECT_EQ(w, MulDiv(r.width, 2540, 96));
        EXPECT_EQ(h, MulDiv(r.height, 2540, 96));
        OLE_HANDLE handle = 0;
        EXPECT_EQ(picture->get_Handle(&handle), S_OK);
        EXPECT_NE(handle, 0u);

        const std::string magick = Magick(r.name);
        // Scale 2 checks that enlarging repeats pixels: sampling every second one must give back
        // the original picture.
        for (int scale : {1, 2}) {
            if (scale == 2 && r.type == PICTYPE_ICON)
                continue; // icons are stretched smoothly by the layer
            const std::string ours = Rendered(picture, r.width, r.height, scale);
            // Equal lengths are asserted because the loop below indexes both strings with one
            // counter.
            ASSERT_EQ(ours.size(), magick.size()) << scale;
            int worst = 0;
            // The casts to BYTE matter where char is signed: 0x80 and 0x7F would otherwise differ
            // by 255 instead of 1.
            for (size_t i = 0; i < ours.size(); ++i)
                worst = std::max(worst, std::abs((int)(BYTE)ours[i] - (int)(BYTE)magick[i]));
            EXPECT_LE(worst, r.exact ? 0 : 2) << "scale " << scale;
        }

        // The stored form is the bytes loaded.
        IStream* out = nullptr;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &out), S_OK);
        LONG saved = 0;
        EXPECT_EQ(picture->SaveAsFile(out, TRUE, &saved), S_OK);
        EXPECT_EQ(saved, (LONG)bytes.size());
        HGLOBAL memory = nullptr;
        ASSERT_EQ(GetHGlobalFromStream(out, &memory), S_OK);
        // The block may be larger than what was written, so only a lower bound holds and the
        // comparison covers just the saved bytes.
        ASSERT_GE(GlobalSize(memory), bytes.size());
        EXPECT_EQ(memcmp(GlobalLock(memory), bytes.data(), bytes.size()), 0);
        GlobalUnlock(memory);
        // This frees the block behind memory, so the comparison and the unlock have to come first.
        out->Release();
        // A count of 0 shows that none of the calls above kept a reference.
        EXPECT_EQ(picture->Release(), 0u);
    }
}

TEST_F(OlePicture, SizesAreHimetricAtNinetySixDotsPerInch)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    IPicture* picture = nullptr;
    ASSERT_EQ(Load(Make("big.bmp", "convert -size 640x480 xc:navy bmp3:big.bmp"), &picture), S_OK);
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    picture->get_Width(&w);
    picture->get_Height(&h);
    // 640 * 2540 / 96 is 16933.3 and rounds down; 480 * 2540 / 96 is exactly 12700.
    EXPECT_EQ(w, 16933);
    EXPECT_EQ(h, 12700);
    picture->Release();
}

TEST_F(OlePicture, OtherKindsBrokenBytesAndPicturesBeyondTheBudgetAreRefused)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    const std::string png = Make("a.png", "convert rose: a.png");
    const std::string tiff = Make("a.tif", "convert rose: a.tif");
    const std::string bmp = Make("a.bmp", "convert rose: bmp3:a.bmp");
    // A bitmap header of 9,000 x 9,000 pixels: more than the layer draws.
    std::string huge = bmp;
    // Width and height are 32-bit little-endian fields at these offsets. 9000 is 0x2328, so each
    // becomes 28 23 00 00.
    for (int at : {18, 22}) {
        huge[at] = (char)(9000 & 0xFF);
        huge[at + 1] = (char)(9000 >> 8);
        huge[at + 2] = huge[at + 3] = 0;
    }
    struct Row {
        const char* what;
        std::string bytes;
        HRESULT hr;
    } rows[] = {
        {"PNG", png, CTL_E_INVALIDPICTURE},
        {"TIFF", tiff, CTL_E_INVALIDPICTURE},
        {"text", "not a picture at all", CTL_E_INVALIDPICTURE},
        {"bitmap cut to its header", bmp.substr(0, 30), CTL_E_INVALIDPICTURE},
        {"bitmap beyond the budget", huge, E_OUTOFMEMORY},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A non-null start value makes the check below prove that a failed load clears the
        // pointer.
        IPicture* picture = reinterpret_cast<IPicture*>(1);
        EXPECT_EQ(Load(r.bytes, &picture), r.hr);
        EXPECT_EQ(picture, nullptr);
    }
    IPicture* picture = nullptr;
    const IID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // The bytes are a valid bitmap, so the refusal can only come from the interface id.
    EXPECT_EQ(Load(bmp, &picture, other), E_NOINTERFACE);
    EXPECT_EQ(picture, nullptr);
    EXPECT_EQ(Load(bmp, &picture, IID_IUnknown), S_OK);
    ASSERT_NE(picture, nullptr);
    picture->Release();
    // Only the given count is read.
    IStream* stream = StreamOf(bmp + "trailing");
    // The block holds a whole bitmap, but 20 bytes are too few to decode, so success would mean
    // the count was ignored. The call also clears the pointer left from the picture released
    // above.
    EXPECT_EQ(OleLoadPicture(stream, 20, FALSE, IID_IPicture, (void**)&picture), CTL_E_INVALIDPICTURE);
    stream->Release();
}

TEST_F(OlePicture, GlobalMemoryStreamsReadTheirBlockAndGrowOnlyWhatTheyOwn)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 6);
    memcpy(GlobalLock(memory), "abcdef", 6);
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(memory, FALSE, &stream), S_OK);
    // Zero filling supplies the terminator EXPECT_STREQ needs, since only six letters are read.
    char buffer[16] = {};
    ULONG got = 0;
    EXPECT_EQ(stream->Read(buffer, 4, &got), S_OK);
    EXPECT_EQ(got, 4u);
    // Asking for 10 bytes with 2 left is a short read, not an error.
    EXPECT_EQ(stream->Read(buffer + 4, 10, &got), S_OK);
    EXPECT_EQ(got, 2u);
    EXPECT_STREQ(buffer, "abcdef");
    ULONG written = 9;
    // The position is 6 after the reads, so one more byte would need 7 in a block of 6.
    EXPECT_EQ(stream->Write("x", 1, &written), STG_E_MEDIUMFULL) << "the caller's block keeps its size";
    EXPECT_EQ(written, 0u);
    stream->Release();
    EXPECT_TRUE(IsGlobalBlock(memory)) << "not freed without deleteOnRelease";
    GlobalFree(memory);

    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    std::string text(10000, 'z');
    EXPECT_EQ(stream->Write(text.data(), (ULONG)text.size(), &written), S_OK);
    EXPECT_EQ(written, text.size());
    HGLOBAL grown = nullptr;
    // The handle is fetched after the write, because growing replaces the block the stream began
    // with.
    ASSERT_EQ(GetHGlobalFromStream(stream, &grown), S_OK);
    EXPECT_GE(GlobalSize(grown), text.size());
    stream->Release();
    // The block was allocated by the stream, so it goes with the last reference.
    EXPECT_FALSE(IsGlobalBlock(grown));
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
}
