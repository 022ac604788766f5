// The picture loader over pictures written by ImageMagick: pixel sizes from
// HIMETRIC, drawing with magnification, sizes on a printing DC, the bytes
// written back, and failures that report to the debug sink only.
#include "preview/ui/Picture.h"

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/win32/DebugOutput.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/OlePicture.h"
#include "platform/winui/test/TestHooks.h"
#include "preview/ui/PictureDrawTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace picturetest;

namespace {
COLORREF At(Canvas& c, int x, int y)
{
    return GetPixel(c.dc.GetSafeHdc(), x, y);
}

// Collects debug output while a test runs, so that tests can check both the messages and their
// absence. Commands write into m_dir, which X() also offers as a drive for the calls that take a
// Windows path.
class Picture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { winui::test::EnsureApplication(); }
    void SetUp() override { SetDebugOutputCollect(true); }
    void TearDown() override { SetDebugOutputCollect(false); }
    // name must be the file that command writes. A failed command is recorded with EXPECT, since
    // ASSERT cannot be used in a function that returns a value, and the test then goes on with
    // whatever was read.
    std::string Make(const std::string& name, const std::string& command)
    {
        EXPECT_EQ(RunTool("cd '" + m_dir.Path() + "' && " + command), 0) << command;
        return ReadAll(m_dir.File(name));
    }
    // The temporary folder as drive X:.
    std::string X(const std::string& name)
    {
        // The table is made on first use and then kept, so tests that load only from memory set up
        // no drive.
        if (!m_drives)
            m_drives = std::make_unique<ScopedDriveTable>(m_dir.File("drives.txt"),
                                                          "drive X type=3 folder=\"" + m_dir.Path() + "\"");
        return "X:\\" + name;
    }
    bool LoadBytes(CPicture& p, const std::string& bytes)
    {
        return p.LoadFromBuffer((const BYTE*)bytes.data(), (int)bytes.size());
    }
    TempDir m_dir;
    // Declared after m_dir so that it is destroyed first, while the folder it maps still exists.
    std::unique_ptr<ScopedDriveTable> m_drives;
};
}

// The sizes go from pixels to HIMETRIC and back, so they hold only with rounding. One pixel is
// about 26 HIMETRIC, and 26 * 96 / 2540 is 0.98: rounding gives 1, truncation would give 0.
TEST_F(Picture, SizesArePixelsAtNinetySixDotsPerInch)
{
    if (!HaveTools("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    struct Row {
        const char* name;
        std::string command;
        LONG width, height;
    } rows[] = {
        // 16,933 x 12,700 HIMETRIC.
        {"vga.bmp", "convert -size 640x480 xc:navy bmp3:vga.bmp", 640, 480},
        {"a.jpg", "convert rose: a.jpg", 70, 46},
        {"a.gif", "convert -size 1x1 xc:red a.gif", 1, 1},
        {"a.ico", "convert rose: -resize '32x32!' a.ico", 32, 32},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string bytes = Make(r.name, r.command);
        CPicture picture;
        ASSERT_TRUE(LoadBytes(picture, bytes));
        EXPECT_EQ(picture.m_width, r.width);
        EXPECT_EQ(picture.m_height, r.height);
        EXPECT_EQ(picture.m_size, (LONG)bytes.size());
        OLE_XSIZE_HIMETRIC hm = 0;
        picture.m_picture->get_Width(&hm);
        if (r.width == 640)
            EXPECT_EQ(hm, 16933);
        // The file loads the same.
        CPicture fromFile;
        EXPECT_TRUE(fromFile.Load(X(r.name).c_str()));
        EXPECT_EQ(fromFile.m_width, r.width);
        EXPECT_EQ(fromFile.m_size, (LONG)bytes.size());
    }
    // Neither loading from memory nor loading from a file may report anything when it succeeds.
    EXPECT_EQ(TakeDebugOutput(), "");
}

// Probes the last pixel inside each edge and the first one outside, so a size wrong by a single
// pixel fails.
TEST_F(Picture, ShowDrawsIntoTheRectangleOrMagnified)
{
    if (!HaveTools("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    CPicture picture;
    ASSERT_TRUE(LoadBytes(picture, Make("r.bmp", "convert -size 100x50 xc:red bmp3:r.bmp")));
    const COLORREF red = RGB(255, 0, 0), white = RGB(255, 255, 255);
    {
        // Magnify 2, no extra size: 200 x 100 from (10, 10).
        Canvas c(300, 200);
        EXPECT_TRUE(picture.Show(&c.dc, 10, 10, 0, 0, 2, 2));
        EXPECT_EQ(At(c, 10, 10), red);
        // The last red pixel is at 10 + 200 - 1 = 209 across and 10 + 100 - 1 = 109 down.
        EXPECT_EQ(At(c, 209, 109), red);
        EXPECT_EQ(At(c, 210, 50), white);
        EXPECT_EQ(At(c, 50, 110), white);
        EXPECT_EQ(At(c, 9, 9), white);
    }
    {
        // Extra width and height add to the magnified size.
        Canvas c(300, 200);
        EXPECT_TRUE(picture.Show(&c.dc, 0, 0, 20, 5, 1, 1));
        // 100 + 20 = 120 columns and 50 + 5 = 55 rows, so the last red pixel is at (119, 54).
        EXPECT_EQ(At(c, 119, 54), red);
        EXPECT_EQ(At(c, 120, 20), white);
        EXPECT_EQ(At(c, 20, 55), white);
    }
    {
        Canvas c(300, 200);
        // The right and bottom edges of the rectangle are exclusive: 50 x 25 pixels, ending at
        // (54, 30).
        EXPECT_TRUE(picture.Show(&c.dc, CRect(5, 6, 55, 31)));
        EXPECT_EQ(At(c, 5, 6), red);
        EXPECT_EQ(At(c, 54, 30), red);
        EXPECT_EQ(At(c, 55, 30), white);
        EXPECT_EQ(At(c, 54, 31), white);
    }
    // The picture's top row stays on top.
    CPicture split;
    // Lime in the upper two rows and blue below shows a vertical flip, which pictures of one
    // colour cannot.
    ASSERT_TRUE(LoadBytes(split, Make("s.bmp", "convert -size 4x4 xc:blue -fill lime -draw 'rectangle 0,0 3,1' "
                                               "bmp3:s.bmp")));
    Canvas c(4, 4);
    EXPECT_TRUE(split.Show(&c.dc, CRect(0, 0, 4, 4)));
    EXPECT_EQ(At(c, 1, 0), RGB(0, 255, 0));
    EXPECT_EQ(At(c, 1, 3), RGB(0, 0, 255));
    EXPECT_FALSE(split.Show(nullptr, CRect(0, 0, 4, 4)));
    // Nothing was loaded, so Show must fail although the DC is valid.
    CPicture empty;
    EXPECT_FALSE(empty.Show(&c.dc, 0, 0, 0, 0, 1, 1));
}

// Switches the printing flag on one DC, so the two sizes differ only by the resolution
// UpdateSizeOnDC picks.
TEST_F(Picture, SizeOnAPrintingDcStaysAtNinetySixDotsPerInch)
{
    if (!HaveTools("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    CPicture picture;
    ASSERT_TRUE(LoadBytes(picture, Make("a.bmp", "convert -size 100x50 xc:red bmp3:a.bmp")));
    Canvas c(10, 10);
    c.dc.m_bPrinting = TRUE;
    EXPECT_TRUE(picture.UpdateSizeOnDC(&c.dc));
    EXPECT_EQ(picture.m_width, 100);
    EXPECT_EQ(picture.m_height, 50);
    c.dc.m_bPrinting = FALSE;
    EXPECT_TRUE(picture.UpdateSizeOnDC(&c.dc));
    // 100 pixels at 96 dots per inch are 2645.8 HIMETRIC, stored as 2646. The expected width uses
    // the DC's own resolution, so the test does not depend on the display's setting.
    EXPECT_EQ(picture.m_width, MulDiv(2646, GetDeviceCaps(c.dc.GetSafeHdc(), LOGPIXELSX), 2540));
    // Without a DC the size is cleared although the picture is still loaded.
    EXPECT_FALSE(picture.UpdateSizeOnDC(nullptr));
    EXPECT_EQ(picture.m_width, 0);
    EXPECT_EQ(picture.m_height, 0);
}

// Byte equality shows that the original data was kept: encoding the decoded pixels as JPEG again
// would hardly give the same file. The .bin extension shows that the name does not choose the
// format.
TEST_F(Picture, SavingWritesTheBytesLoaded)
{
    if (!HaveTools("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    // Under 4,096 bytes and over.
    for (const char* command : {"convert -size 3x2 xc:red small.jpg", "convert rose: -quality 100 small.jpg"}) {
        SCOPED_TRACE(command);
        const std::string bytes = Make("small.jpg", command);
        CPicture picture;
        ASSERT_TRUE(LoadBytes(picture, bytes));
        EXPECT_TRUE(picture.SaveAsBitmap(X("saved.bin").c_str()));
        EXPECT_EQ(ReadAll(m_dir.File("saved.bin")), bytes);
    }
    // With no picture loaded, SaveAsBitmap returns before it opens the file.
    CPicture none;
    EXPECT_FALSE(none.SaveAsBitmap(X("none.bin").c_str()));
}

// Separates two kinds of failure: bytes the picture service cannot read leave the object empty
// without a message, while a missing file or resource is also reported.
TEST_F(Picture, FailuresLeaveItEmptyAndSayWhyInTheDebugSink)
{
    if (!HaveTools("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    const std::string png = Make("a.png", "convert rose: a.png");
    struct Row {
        const char* what;
        std::string bytes;
    } rows[] = {{"empty", ""}, {"text", "no picture here"}, {"PNG", png}, {"cut bitmap", "BM\x10\0\0\0"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CPicture picture;
        EXPECT_FALSE(LoadBytes(picture, r.bytes));
        EXPECT_EQ(picture.m_picture, nullptr);
        EXPECT_EQ(picture.m_width, 0);
        EXPECT_EQ(picture.m_height, 0);
    }
    // LoadPictureData reports only a failed allocation and a missing IPicture interface, so these
    // rows must leave the sink empty.
    EXPECT_EQ(TakeDebugOutput(), "") << "a picture that is not read is no error";

    // A loaded picture is freed by the next load, also a failing one.
    CPicture picture;
    ASSERT_TRUE(LoadBytes(picture, Make("a.gif", "convert -size 3x3 xc:red a.gif")));
    // The old picture goes before the file is opened, so a failed load does not leave the GIF
    // behind.
    EXPECT_FALSE(picture.Load(X("missing.gif").c_str()));
    EXPECT_EQ(picture.m_picture, nullptr);
    EXPECT_NE(TakeDebugOutput().find("CPicture Error"), std::string::npos);
    // The message names the first of the resource steps, which shows that the load stopped at the
    // lookup.
    EXPECT_FALSE(picture.Load(65000, "JPG"));
    EXPECT_NE(TakeDebugOutput().find("FindResource() Failed"), std::string::npos);
    Canvas c(4, 4);
    // The first call has a DC but no such bitmap, the second has no DC; both return false before
    // anything is drawn.
    EXPECT_FALSE(picture.DrawBitmapResource(&c.dc, 65000, 0, 0));
    EXPECT_FALSE(picture.DrawBitmapResource(nullptr, 65000, 0, 0));
}
