// Icons: resource icons at the size asked, .ico and .bmp files made by
// ImageMagick, damaged files refused, GetIconInfo's hot spot, the AND/XOR
// drawing rule, DrawState's disabled look, and icon object lifetimes.
#include "platform/winui/DcImpl.h"
#include "platform/winui/GdiObjects.h"
#include "platform/winui/WinResources.h"
#include "platform/winui/test/TestHooks.h"

#include "platform/win32/LastError.h"
#include "platform/win32/TestDrives.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStyle>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Picks the ImageMagick command that the file test puts at the head of its std::system command
// lines. The fixed path wins when it exists; otherwise the bare name is left for the shell to
// find, so that test fails at its first ASSERT where neither is installed.
std::string Convert()
{
    return fs::exists("/usr/bin/convert-im6.q16") ? "/usr/bin/convert-im6.q16" : "convert";
}

// Stream-buffer iterators take every byte as it stands, white space included. A file that can't be
// opened gives an empty vector, not an error, which is why the caller checks the size before it
// indexes.
std::vector<BYTE> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes, lowest first, as .ico and .bmp files store their numbers: 26 00 00 00 (hex)
// gives 38. Each byte is widened to DWORD before the shift so that a top byte of 0x80 or more
// can't run into the sign bit of an int. at() throws when the four bytes pass the end.
DWORD Get32(const std::vector<BYTE>& v, size_t at)
{
    return (DWORD)v.at(at) | ((DWORD)v.at(at + 1) << 8) | ((DWORD)v.at(at + 2) << 16) | ((DWORD)v.at(at + 3) << 24);
}

// Replaces any file left by an earlier run. The stream is closed on return, so the data is written
// out before LoadImage opens the file.
void WriteBytes(const fs::path& path, const std::vector<BYTE>& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), (std::streamsize)data.size());
}

// Program resources and the application object are set up once for the whole suite, before any
// test loads an icon or asks for the style. The folder is set before each test and is not emptied
// afterwards, so files of an earlier run may still be there.
class IconsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterProgramResources();
        winui::test::EnsureApplication();
    }
    void SetUp() override
    {
        m_dir = fs::path(winui::test::GrabPath("IconsTest")).parent_path() / "IconsTest";
        fs::create_directories(m_dir);
    }
    // The Windows path of a file of m_dir (drive E while drives is alive).
    std::unique_ptr<ScopedDriveTable> Drives()
    {
        // The table is held by pointer so that a test decides how long drive E exists: the result
        // must stay in a local variable for as long as OnE paths are loaded.
        return std::make_unique<ScopedDriveTable>((m_dir / "drives.conf").string(),
                                                  "drive E type=3 folder=" + m_dir.string());
    }
    static std::string OnE(const std::string& name) { return "E:\\" + name; }
    // A memory DC on a w x h colour bitmap filled with fill.
    static HDC MemoryDc(int w, int h, COLORREF fill, HBITMAP* bitmap)
    {
        HDC dc = CreateCompatibleDC(nullptr);
        *bitmap = CreateCompatibleBitmap(GetDC(nullptr), w, h);
        // In Win32 a new memory DC holds only a 1 x 1 monochrome bitmap, so the colour bitmap has
        // to be selected before the fill. The caller owns both results and deletes the DC first,
        // because a bitmap still selected into a DC can't be deleted.
        SelectObject(dc, *bitmap);
        HBRUSH b = CreateSolidBrush(fill);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, b);
        DeleteObject(b);
        return dc;
    }
    // Flushes the bitmap before its image is read, so the pixels include the drawing done so far.
    // The result is a deep copy: later drawing, or deleting the bitmap, doesn't change it.
    static QImage ImageOf(HBITMAP b)
    {
        winui::FlushBitmap(b);
        return winui::GdiCast<HBITMAP__>(b)->image.copy();
    }
    static SIZE BitmapSize(HBITMAP b)
    {
        BITMAP bm{};
        // GetObject answers the number of bytes it filled in. On failure the size is -1 x -1,
        // which matches no expected size, so a bad handle shows up as a failed comparison.
        if (GetObject(b, sizeof bm, &bm) != (int)sizeof bm)
            return SIZE{-1, -1};
        return SIZE{bm.bmWidth, bm.bmHeight};
    }
    fs::path m_dir;
};

// An icon with a black 8 x 8 square in the middle, an inverting pixel at
// (0, 0) and the rest transparent.
HICON SquareIcon()
{
    // In the mask, white keeps the screen and black lets the colour image replace it. The rule is
    // (screen AND mask) XOR colour, so white mask with black colour leaves a pixel as it was.
    QImage color(16, 16, QImage::Format_RGB32), mask(16, 16, QImage::Format_RGB32);
    color.fill(0xFF000000u);
    mask.fill(0xFFFFFFFFu);
    // Covers 4 to 11 in both directions; the drawing test picks its sample points from these
    // edges.
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            mask.setPixel(x, y, 0xFF000000u);
    color.setPixel(0, 0, 0xFFFFFFFFu); // mask 1, colour 1: the screen is inverted
    HBITMAP hbmColor = winui::NewBitmap(color, 32);
    HBITMAP hbmMask = winui::NewBitmap(mask, 1);
    // The icon gets its own copies of the two bitmaps, so both are deleted here and the caller has
    // only the icon to destroy.
    ICONINFO info{TRUE, 0, 0, hbmMask, hbmColor};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(hbmColor);
    DeleteObject(hbmMask);
    return icon;
}

// The message icons are the Qt style's standard pixmaps, 32 pixels square.
TEST_F(IconsTest, MessageIconsAreTheStylesStandardPixmaps)
{
    struct Case {
        LPCSTR id;
        QStyle::StandardPixmap pixmap;
    };
    for (const Case& c : {Case{IDI_WARNING, QStyle::SP_MessageBoxWarning}, Case{IDI_ERROR, QStyle::SP_MessageBoxCritical},
                          Case{IDI_INFORMATION, QStyle::SP_MessageBoxInformation},
                          Case{IDI_QUESTION, QStyle::SP_MessageBoxQuestion}}) {
        // The id is a small integer packed into a string pointer. It is traced as a number, since
        // printing it as text would read from that address.
        SCOPED_TRACE((int)(uintptr_t)c.id);
        // Both sides are brought to ARGB32 because QImage comparison also takes the format into
        // account; equal pictures in different formats could otherwise count as different.
        QImage want = QApplication::style()->standardIcon(c.pixmap).pixmap(32, 32).toImage().convertToFormat(
            QImage::Format_ARGB32);
        ASSERT_FALSE(want.isNull());
        QImage got = winui::IconImage(LoadIcon(nullptr, c.id)).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(got.size(), QSize(32, 32));
        EXPECT_EQ(got, want);
    }
    // Guards against a loader that answers one picture for different ids.
    EXPECT_NE(winui::IconImage(LoadIcon(nullptr, IDI_WARNING)), winui::IconImage(LoadIcon(nullptr, IDI_ERROR)));
}

TEST_F(IconsTest, ResourceIconsAtTheSizeAskedWithTheHotSpotAtHalf)
{
    struct Case {
        int cx, cy;
        UINT flags;
        // Each row gives the size asked, the flags and the size expected. The third asks for 0 x 0
        // with LR_DEFAULTSIZE and must get the system icon size, 32 x 32.
        int width, height;
    } cases[] = {{16, 16, 0, 16, 16}, {32, 32, 0, 32, 32}, {0, 0, LR_DEFAULTSIZE, 32, 32}, {24, 24, 0, 24, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cx);
        HICON icon = (HICON)LoadImage(nullptr, MAKEINTRESOURCE(IDI_FOLDER), IMAGE_ICON, c.cx, c.cy, c.flags);
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        EXPECT_TRUE(info.fIcon);
        // Half the expected size: 8 for the 16-pixel icon, 12 for the 24-pixel one.
        EXPECT_EQ(info.xHotspot, (DWORD)c.width / 2);
        EXPECT_EQ(info.yHotspot, (DWORD)c.height / 2);
        EXPECT_EQ(BitmapSize(info.hbmColor).cx, c.width);
        EXPECT_EQ(BitmapSize(info.hbmMask).cy, c.height);
        EXPECT_EQ(GetObjectType(info.hbmMask), (DWORD)OBJ_BITMAP);
        // GetIconInfo makes two new bitmaps on each call and the caller owns them, so every
        // successful call in this test is followed by two deletes.
        EXPECT_TRUE(DeleteObject(info.hbmColor));
        EXPECT_TRUE(DeleteObject(info.hbmMask));
        EXPECT_TRUE(DestroyIcon(icon));
        EXPECT_FALSE(DestroyIcon(icon)); // gone
        EXPECT_FALSE(GetIconInfo(icon, &info));
    }

    // Shared icons survive DestroyIcon; standard icons have their hot spot at half too.
    HICON shared = LoadIcon(nullptr, MAKEINTRESOURCE(IDI_FOLDER));
    // LoadIcon hands out a shared icon. DestroyIcon answers TRUE but must leave it usable, unlike
    // the icons loaded without LR_SHARED in the loop above.
    EXPECT_TRUE(DestroyIcon(shared));
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(shared, &info));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    ASSERT_TRUE(GetIconInfo(LoadIcon(nullptr, IDI_APPLICATION), &info));
    EXPECT_EQ(info.xHotspot, 16u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    // A cursor keeps the hot spot of its resource.
    HCURSOR cursor = (HCURSOR)LoadImage(nullptr, MAKEINTRESOURCE(IDC_HAND_LINK), IMAGE_CURSOR, 0, 0, 0);
    ASSERT_NE(cursor, nullptr);
    winui::IconInfo details, sharedDetails;
    ASSERT_TRUE(winui::GetIconDetails(cursor, details));
    // The shared cursor of the same resource is the reference, so the test needs no hot spot
    // numbers of its own.
    ASSERT_TRUE(winui::GetIconDetails(LoadCursor(nullptr, MAKEINTRESOURCE(IDC_HAND_LINK)), sharedDetails));
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ((LONG)info.xHotspot, sharedDetails.hotspot.x);
    EXPECT_EQ((LONG)info.yHotspot, sharedDetails.hotspot.y);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_TRUE(DestroyCursor(cursor));

    // Bitmaps through LoadImage, scaled when a size is given.
    HBITMAP plain = (HBITMAP)LoadImage(nullptr, MAKEINTRESOURCE(IDB_HELP_U), IMAGE_BITMAP, 0, 0, 0);
    // The size asked is taken exactly, 10 x 7, without keeping the proportions of the picture.
    HBITMAP scaled = (HBITMAP)LoadImage(nullptr, MAKEINTRESOURCE(IDB_HELP_U), IMAGE_BITMAP, 10, 7, 0);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(scaled, nullptr);
    EXPECT_GT(BitmapSize(plain).cx, 0);
    EXPECT_EQ(BitmapSize(scaled).cx, 10);
    EXPECT_EQ(BitmapSize(scaled).cy, 7);
    DeleteObject(plain);
    DeleteObject(scaled);
    // 7 is none of the image types (bitmap 0, icon 1, cursor 2), so the call must fail although
    // the resource exists.
    EXPECT_EQ(LoadImage(nullptr, MAKEINTRESOURCE(IDI_FOLDER), 7, 0, 0, 0), nullptr);
}

TEST_F(IconsTest, FilesMadeByImageMagickLoadAndDamagedFilesAreRefused)
{
    // A 32 x 32 picture with a transparent corner, as a two-size .ico and a .bmp.
    const fs::path png = m_dir / "pic.png", ico = m_dir / "pic.ico", bmp = m_dir / "pic.bmp";
    // Blue fills rows 0 to 23 and rows 24 to 31 stay transparent. Orange then covers 4 to 19 in
    // both directions. The sample points further down rely on this layout.
    const std::string draw = Convert() + " -size 32x32 xc:none -fill '#2040C0' -draw 'rectangle 0,0 31,23'"
                                         " -fill '#E0A000' -draw 'rectangle 4,4 19,19' ";
    ASSERT_EQ(std::system((draw + "PNG32:" + png.string()).c_str()), 0);
    ASSERT_EQ(std::system((Convert() + " " + png.string() + " -define icon:auto-resize=32,16 " + ico.string()).c_str()),
              0);
    // The .bmp carries no transparency, so the picture is flattened onto white first; the
    // transparent rows become white pixels.
    ASSERT_EQ(std::system((Convert() + " " + png.string() + " -background white -flatten -type TrueColor BMP3:" +
                           bmp.string())
                              .c_str()),
              0);
    QImage source(QString::fromStdString(png.string()));
    ASSERT_FALSE(source.isNull());
    source = source.convertToFormat(QImage::Format_ARGB32);

    // Must stay alive until the last load of this test, as every E: path goes through it.
    auto drives = Drives();
    HICON icon = (HICON)LoadImage(nullptr, OnE("pic.ico").c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE);
    ASSERT_NE(icon, nullptr) << GetLastError();
    QImage image = winui::IconImage(icon);
    ASSERT_EQ(image.size(), QSize(32, 32));
    int differing = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            QRgb a = image.pixel(x, y), b = source.pixel(x, y);
            // Alpha has to match everywhere, but colour only where the source pixel isn't fully
            // transparent: the colour stored under alpha 0 is never seen and may differ between
            // the formats.
            if (qAlpha(a) != qAlpha(b) || (qAlpha(b) && (a & 0xFFFFFF) != (b & 0xFFFFFF)))
                ++differing;
        }
    EXPECT_EQ(differing, 0);
    DestroyIcon(icon);
    HICON small = (HICON)LoadImage(nullptr, OnE("pic.ico").c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(winui::IconImage(small).size(), QSize(16, 16));
    DestroyIcon(small);

    HBITMAP bitmap = (HBITMAP)LoadImage(nullptr, OnE("pic.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    ASSERT_NE(bitmap, nullptr);
    QImage pixels = ImageOf(bitmap);
    // (10, 10) lies in the orange square, (25, 2) in the blue beside it and (25, 30) in the rows
    // flattened to white.
    EXPECT_EQ(pixels.pixel(10, 10) & 0xFFFFFF, 0xE0A000u);
    EXPECT_EQ(pixels.pixel(25, 2) & 0xFFFFFF, 0x2040C0u);
    EXPECT_EQ(pixels.pixel(25, 30) & 0xFFFFFF, 0xFFFFFFu);
    DeleteObject(bitmap);

    // Damage: entries pointing past the end, a lying image size, a cut bitmap, no file.
    std::vector<BYTE> good = ReadBytes(ico);
    // 6 bytes of header and two entries of 16 make 38. The table below reads and changes bytes of
    // both entries, so the file has to be longer than that.
    ASSERT_GT(good.size(), 6u + 32u);
    // Entry i: 16 bytes from offset 6; its size at +8 and its offset at +12.
    struct Damage {
        // Each case lists bytes to overwrite as position and value. cut is the length to keep,
        // with 0 for the whole file. Numbers are stored lowest byte first, so +3 is the top byte
        // of a field: 0x7F there makes an offset of at least 0x7F000000. A count of 0xFFFF would
        // need a directory of 1,048,566 bytes. In the header case, byte 7 of the image data is the
        // top byte of the bitmap's width.
        const char* name;
        std::vector<std::pair<size_t, BYTE>> bytes;
        size_t cut;
        bool loads; // the good entry is still used
    } damages[] = {
        {"offset.ico", {{6 + 12 + 3, 0x7F}, {6 + 16 + 12 + 3, 0x7F}}, 0, false},
        {"size.ico", {{6 + 8 + 3, 0x40}, {6 + 16 + 8 + 3, 0x40}}, 0, false},
        {"count.ico", {{4, 0xFF}, {5, 0xFF}}, 0, false},
        {"cut.ico", {}, 200, false},
        {"header.ico", {{Get32(good, 6 + 12) + 7, 0x7F}, {Get32(good, 6 + 16 + 12) + 7, 0x7F}}, 0, false},
        {"one.ico", {{6 + 16 + 12 + 3, 0x7F}}, 0, true},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        // A fresh copy for each case, so the damage of one doesn't carry over into the next.
        std::vector<BYTE> bytes = good;
        if (d.cut)
            bytes.resize(d.cut);
        for (auto [at, value] : d.bytes)
            bytes.at(at) = value;
        WriteBytes(m_dir / d.name, bytes);
        HICON loaded = (HICON)LoadImage(nullptr, OnE(d.name).c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE);
        EXPECT_EQ(loaded != nullptr, d.loads);
        if (loaded) {
            EXPECT_EQ(winui::IconImage(loaded).size(), QSize(32, 32));
            EXPECT_TRUE(DestroyIcon(loaded));
        }
    }
    std::vector<BYTE> bmpBytes = ReadBytes(bmp);
    // The header survives but promises more pixel rows than the file holds. With 24 bits a pixel
    // and 54 bytes of headers, a 32 x 32 bitmap takes 3126 bytes, of which 1563 remain.
    bmpBytes.resize(bmpBytes.size() / 2);
    WriteBytes(m_dir / "cut.bmp", bmpBytes);
    EXPECT_EQ(LoadImage(nullptr, OnE("cut.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    // Read straight after the failed load, before another call can change the error code.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_EQ(LoadImage(nullptr, OnE("none.ico").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
}

TEST_F(IconsTest, DrawingFollowsTheMaskAndTheDisabledStateIsEmbossed)
{
    HICON icon = SquareIcon();
    ASSERT_NE(icon, nullptr);
    const COLORREF back = RGB(0x30, 0x90, 0x50);
    HBITMAP bm;
    HDC dc = MemoryDc(40, 20, back, &bm);
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL));
    ASSERT_TRUE(DrawIconEx(dc, 20, 0, icon, 8, 8, 0, nullptr, DI_NORMAL)); // scaled to half
    QImage out = ImageOf(bm);
    EXPECT_EQ(out.pixel(8, 8) & 0xFFFFFF, 0x000000u);                 // drawn
    // RgbOf is needed because COLORREF keeps red in the low byte while QRgb keeps blue there.
    // Masking with 0xFFFFFF leaves alpha out of the comparison.
    EXPECT_EQ(out.pixel(2, 8) & 0xFFFFFF, winui::RgbOf(back) & 0xFFFFFF); // screen shows
    // White XORed onto the untouched screen pixel flips every bit: 0x309050 becomes 0xCF6FAF.
    EXPECT_EQ(out.pixel(0, 0) & 0xFFFFFF, ~winui::RgbOf(back) & 0xFFFFFF); // inverted
    // At half size the square covers x 22 to 25 and y 2 to 5, so (24, 4) is inside it and (21, 4)
    // is left of it.
    EXPECT_EQ(out.pixel(24, 4) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(out.pixel(21, 4) & 0xFFFFFF, winui::RgbOf(back) & 0xFFFFFF);
    EXPECT_EQ(out.pixel(30, 4) & 0xFFFFFF, winui::RgbOf(back) & 0xFFFFFF); // beyond the 8 x 8
    DeleteDC(dc);
    DeleteObject(bm);

    // Disabled: the shape in the 3-D shadow colour, its highlight one pixel down-right.
    dc = MemoryDc(20, 20, back, &bm);
    ASSERT_TRUE(DrawState(dc, nullptr, nullptr, (LPARAM)icon, 0, 0, 0, 0, 0, DST_ICON | DSS_DISABLED));
    out = ImageOf(bm);
    // The shape covers 4 to 11 and the highlight 5 to 12. (6, 6) lies in both and must show the
    // shadow colour, so the shape has to be painted after the highlight. (12, 12) lies in the
    // highlight alone, and (12, 4) just above it, in neither.
    EXPECT_EQ(out.pixel(6, 6) & 0xFFFFFF, winui::SysRgb(COLOR_3DSHADOW) & 0xFFFFFF);
    EXPECT_EQ(out.pixel(12, 12) & 0xFFFFFF, winui::SysRgb(COLOR_3DHILIGHT) & 0xFFFFFF);
    EXPECT_EQ(out.pixel(12, 4) & 0xFFFFFF, winui::RgbOf(back) & 0xFFFFFF);
    EXPECT_EQ(out.pixel(2, 2) & 0xFFFFFF, winui::RgbOf(back) & 0xFFFFFF);
    DeleteDC(dc);
    DeleteObject(bm);

    // A copy draws the same and lives on its own.
    HICON copy = CopyIcon(icon);
    ASSERT_NE(copy, nullptr);
    // The original goes first: the draws below then show that its handle is refused and that the
    // copy doesn't depend on its pixels.
    EXPECT_TRUE(DestroyIcon(icon));
    dc = MemoryDc(16, 16, back, &bm);
    EXPECT_FALSE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    // A width and height of 0 without DI_DEFAULTSIZE mean the icon's own size, here 16 x 16.
    EXPECT_TRUE(DrawIconEx(dc, 0, 0, copy, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(ImageOf(bm).pixel(8, 8) & 0xFFFFFF, 0x000000u);
    // The inverted corner shows that the copy took over the mask as well as the colours.
    EXPECT_EQ(ImageOf(bm).pixel(0, 0) & 0xFFFFFF, ~winui::RgbOf(back) & 0xFFFFFF);
    DeleteDC(dc);
    DeleteObject(bm);
    EXPECT_TRUE(DestroyIcon(copy));
    EXPECT_FALSE(DeleteObject(copy)); // icons are not GDI objects to DeleteObject
}

} // namespace
