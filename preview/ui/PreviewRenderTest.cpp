// The render operations of the preview window on items in memory: the
// thumbnail's placement and size, the size limits, the kinds without a
// routine, Office documents with and without the Office reader, failures
// that still give a thumbnail and those that do not, camera raw files in
// the three modes, and the MPEG first frame against ffmpeg's. Each picture
// made is saved under the build folder.
#include "preview/ui/PreviewWnd.h"

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/winui/test/TestHooks.h"
#include "preview/CameraRawTestSupport.h"
#include "preview/ui/MpegFirstFrame.h"
#include "preview/ui/PictureDrawTestSupport.h"
#include "preview/ui/PreviewDrawingRecords.h"
#include "preview/ui/PreviewWndTestSupport.h"

// Qt last: its keywords clash with names of the core headers.
#include "platform/winui/GdiObjects.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace previewtest;
using picturetest::ReadAll;

namespace {

// The bitmap's pixels as an image, saved as name under the build folder.
QImage BitmapImage(HBITMAP bitmap, const std::string& name)
{
    const QImage image = winui::BitmapImage(bitmap);
    const std::string path = winui::test::GrabPath(name);
    QDir().mkpath(QString::fromStdString(path).section('/', 0, -2));
    image.save(QString::fromStdString(path));
    return image;
}

std::string Picture(const TempDir& dir, const std::string& name, const std::string& make)
{
    const std::string path = dir.File(name);
    // make ends with the output's format prefix, if any.
    if (RunTool("cd '" + dir.Path() + "' && " + make + "'" + path + "' 2>/dev/null") != 0)
        return {};
    return ReadAll(path);
}

struct Thumbnail {
    int result = 0;
    QImage image;
    int width = 0, height = 0;
};

Thumbnail MakeThumbnail(const std::string& bytes, const std::string& name, int box = 120)
{
    MemoryItem item(bytes);
    CPreviewWnd wnd;
    item.Show(wnd);
    CDC thumbnailDc;
    thumbnailDc.CreateCompatibleDC(nullptr);
    CBitmap* made = nullptr;
    Thumbnail t;
    t.result = wnd.RenderThumbnail(&item.record, nullptr, &thumbnailDc, &made, box, box, nullptr);
    if (made) {
        BITMAP info{};
        made->GetBitmap(&info);
        t.width = info.bmWidth;
        t.height = info.bmHeight;
        t.image = BitmapImage((HBITMAP)made->m_hObject, name);
        made->DeleteObject();
        delete made;
    }
    return t;
}

const QRgb kWhite = qRgb(255, 255, 255), kRed = qRgb(255, 0, 0);

QRgb At(const QImage& image, int x, int y)
{
    return (image.pixel(x, y) & 0xFFFFFF) | 0xFF000000;
}

// A BMP header that claims a size; no pixels.
std::string ClaimedBmp(int width, int height)
{
    std::string b = "BM" + std::string(12, '\0') + std::string(40, '\0') + std::string(64, '\0');
    b[14] = 40;
    memcpy(&b[18], &width, 4);
    memcpy(&b[22], &height, 4);
    b[26] = 1;
    b[28] = 24;
    return b;
}

} // namespace

TEST(PreviewRender, ThumbnailsAreCentredShrunkAndOneRowShort)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    TempDir dir;
    struct Case {
        const char* name;
        int width, height;
        int x, y, drawnWidth, drawnHeight;
    } cases[] = {
        {"thumb_240x120", 240, 120, 0, 30, 120, 60},
        {"thumb_60x40", 60, 40, 30, 40, 60, 40},
        {"thumb_100x300", 100, 300, 40, 0, 40, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bmp = Picture(dir, std::string(c.name) + ".bmp",
                                        "convert -size " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                                            " xc:red -type TrueColor BMP3:");
        const Thumbnail t = MakeThumbnail(bmp, c.name);
        ASSERT_EQ(t.result, 1);
        EXPECT_EQ(t.width, 120);
        EXPECT_EQ(t.height, 119);
        const int right = c.x + c.drawnWidth - 1, bottom = c.y + c.drawnHeight - 1;
        EXPECT_EQ(At(t.image, c.x, c.y), kRed);
        EXPECT_EQ(At(t.image, right, std::min(bottom, 118)), kRed);
        if (c.x > 0)
            EXPECT_EQ(At(t.image, c.x - 1, c.y), kWhite);
        if (c.y > 0)
            EXPECT_EQ(At(t.image, c.x, c.y - 1), kWhite);
        if (right < 119)
            EXPECT_EQ(At(t.image, right + 1, c.y), kWhite);
        if (bottom < 118)
            EXPECT_EQ(At(t.image, c.x, bottom + 1), kWhite);
    }
}

TEST(PreviewRender, SizeLimitsKindsWithoutRoutineAndFailures)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    ScopedPreviewServices services;
    TempDir dir;
    const std::string tga = Picture(dir, "a.tga", "convert -size 30x20 xc:blue ");
    const std::string png = Picture(dir, "a.png", "convert -size 30x20 xc:blue ");
    const std::string gif = Picture(dir, "a.gif", "convert -size 30x20 xc:blue ");
    ASSERT_FALSE(tga.empty() || png.empty() || gif.empty());
    // A GIF whose image data are gone after its screen and colour table.
    const std::string gifCut = gif.substr(0, 13 + 6) + std::string(40, '\x21');
    struct Case {
        const char* name;
        std::string bytes;
        int previewer, view, thumbnail;
    } cases[] = {
        // 30,720 passes the size test: no bitmap can be made (white thumbnail).
        {"size_30720", ClaimedBmp(30720, 30720), 0, 0, 1},
        {"size_30721", ClaimedBmp(30721, 10), 0, 0, 0},
        {"size_30721_high", ClaimedBmp(10, 30721), 0, 0, 0},
        // Above the bitmap budget, within the size test.
        {"size_budget", ClaimedBmp(20000, 5000), 0, 0, 1},
        {"tga", tga, 0, 0, 0},
        {"gif_damaged", gifCut, 0, 0, 1},
        {"png_damaged", png.substr(0, png.size() / 2), 0, 0, 0},
        {"png", png, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryItem item(c.bytes);
        CPreviewWnd wnd;
        item.Show(wnd);
        EXPECT_EQ(wnd.RenderForPreviewer(), c.previewer);
        CDC screen;
        screen.Attach(GetDC(nullptr));
        EXPECT_EQ(wnd.RenderForView(&screen), c.view);
        if (!c.view)
            EXPECT_EQ(wnd.m_bitmap, nullptr);
        screen.Detach();
        const Thumbnail t = MakeThumbnail(c.bytes, std::string("thumb_") + c.name);
        EXPECT_EQ(t.result, c.thumbnail);
        EXPECT_EQ(t.image.isNull(), c.thumbnail == 0);
        if (t.result && std::string(c.name).rfind("size", 0) == 0)
            EXPECT_EQ(At(t.image, 60, 60), kWhite);
    }
}

TEST(PreviewRender, WithoutSourceTheWindowRendersNothing)
{
    MemoryItem item("BM");
    CPreviewWnd wnd;
    item.Show(wnd);
    item.medium.doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "");
    EXPECT_EQ(wnd.RenderForPreviewer(), 1);
    EXPECT_EQ(wnd.m_bitmap, nullptr);
    CDC thumbnailDc;
    thumbnailDc.CreateCompatibleDC(nullptr);
    CBitmap* made = reinterpret_cast<CBitmap*>(1);
    EXPECT_EQ(wnd.RenderThumbnail(&item.record, nullptr, &thumbnailDc, &made, 120, 120, nullptr), 0);
    EXPECT_EQ(made, nullptr);
    wnd.m_record = nullptr;
    EXPECT_EQ(wnd.RenderForView(nullptr), 1);
}

TEST(PreviewRender, OfficeDocumentsInThePreviewer)
{
    const std::string office = filetypetest::OfficeDocumentsDir();
    if (office.empty())
        GTEST_SKIP() << "LibreOffice missing";
    const std::string doc = ReadAll(office + "/letter.doc");
    {
        // Without the Office reader: a white 800 x 600 picture and result 0.
        MemoryItem item(doc);
        CPreviewWnd wnd;
        item.Show(wnd);
        EXPECT_EQ(wnd.RenderForPreviewer(), 0);
        EXPECT_EQ(wnd.m_kind, PREVIEW_OFFICE);
        EXPECT_EQ(wnd.m_officeKind, PREVIEW_WORD);
        EXPECT_EQ(wnd.m_width, 800);
        EXPECT_EQ(wnd.m_height, 600);
        ASSERT_NE(wnd.m_bitmap, nullptr);
        const QImage image = BitmapImage((HBITMAP)wnd.m_bitmap->m_hObject, "previewer_office_without_reader");
        EXPECT_EQ(image.size(), QSize(800, 600));
        EXPECT_EQ(At(image, 400, 300), kWhite);
        // As a thumbnail it gives nothing.
        EXPECT_EQ(MakeThumbnail(doc, "thumb_office").result, 0);
    }
    ScopedPreviewServices services;
    MemoryItem item(doc);
    CPreviewWnd wnd;
    item.Show(wnd);
    EXPECT_EQ(wnd.RenderForPreviewer(), 1);
    EXPECT_EQ(wnd.m_hasSummary, 1);
    EXPECT_EQ(wnd.m_width, 800);
    EXPECT_EQ(wnd.m_subject, wnd.m_author);
    // The view has no 800 x 600 rule and no summary: nothing is drawn.
    CDC screen;
    screen.Attach(GetDC(nullptr));
    EXPECT_EQ(wnd.RenderForView(&screen), 0);
    EXPECT_EQ(wnd.m_bitmap, nullptr);
    screen.Detach();
}

TEST(PreviewRender, CameraRawInEveryMode)
{
    // A Minolta file of a smooth scene: decoded in every mode, the view's
    // header top-down.
    const std::string mrw = rawtest::MrwFile(64, 48, [](int r, int c) { return (unsigned)(800 + 9 * r + 5 * c); });
    const Sniffed s = SniffBytes(mrw);
    ASSERT_EQ(s.kind, 21);
    for (int mode : {RENDER_THUMBNAIL, RENDER_PREVIEWER, RENDER_VIEW}) {
        SCOPED_TRACE(mode);
        MemoryItem item(mrw);
        CEntryReader reader;
        ASSERT_TRUE(item.Open(reader));
        picturetest::Canvas canvas(s.width, s.height);
        memset(LastDibHeader, 0, sizeof LastDibHeader);
        EXPECT_EQ(DrawCameraRaw(&reader, &canvas.dc, &canvas.bitmap, s.width, s.height, mode), 1);
        BITMAPINFOHEADER last;
        memcpy(&last, LastDibHeader, sizeof last);
        EXPECT_EQ(last.biWidth, s.width);
        EXPECT_EQ(last.biHeight, -s.height);
        EXPECT_EQ(last.biBitCount, 24);
        // Something other than the white canvas was drawn.
        EXPECT_NE(canvas.Rgb(), std::string((size_t)s.width * s.height * 3, '\xFF'));
    }
    struct Refused {
        int width, height;
    } refused[] = {{0, 10}, {10, 0}, {5001, 10}, {10, 3001}};
    for (const Refused& r : refused) {
        MemoryItem item(mrw);
        CEntryReader reader;
        ASSERT_TRUE(item.Open(reader));
        picturetest::Canvas canvas(8, 8);
        EXPECT_EQ(DrawCameraRaw(&reader, &canvas.dc, &canvas.bitmap, r.width, r.height, RENDER_VIEW), 0);
    }
    // Through the render operations too.
    MemoryItem item(mrw);
    CPreviewWnd wnd;
    item.Show(wnd);
    EXPECT_EQ(wnd.RenderForPreviewer(), 1);
    EXPECT_EQ(wnd.m_kind, 21);
    BitmapImage((HBITMAP)wnd.m_bitmap->m_hObject, "previewer_camera_raw");
    EXPECT_EQ(MakeThumbnail(mrw, "thumb_camera_raw").result, 1);
}

TEST(PreviewRender, MpegFirstFrameEqualsFfmpegs)
{
    const std::string fixtures = FixtureDir();
    if (fixtures.empty() || !MpegModuleBuilt())
        GTEST_SKIP() << "the fixture tools or the MPEG module are missing";
    ScopedPreviewServices services;
    TempDir dir;
    for (const char* name : {"M1V.M1V", "MPG.MPG", "VOB.VOB", "M2V.M2V"}) {
        SCOPED_TRACE(name);
        const std::string path = fixtures + "/" + name, bytes = ReadAll(path);
        const Sniffed s = SniffBytes(bytes);
        ASSERT_EQ(s.kind, PREVIEW_MPEG);
        // ffmpeg's first frame as 24-bit BGR rows, top row first.
        const std::string reference = dir.File("frame.bgr");
        ASSERT_EQ(RunTool("ffmpeg -v error -y -i '" + path + "' -frames:v 1 -pix_fmt bgr24 -f rawvideo '" +
                          reference + "'"),
                  0);
        const std::string expected = ReadAll(reference);
        ASSERT_EQ(expected.size(), (size_t)s.width * s.height * 3);
        MemoryItem item(bytes);
        CEntryReader reader;
        ASSERT_TRUE(item.Open(reader));
        picturetest::Canvas canvas(s.width, s.height);
        ASSERT_EQ(DrawMpegFirstFrame(&reader, &canvas.dc, &canvas.bitmap, s.width, s.height, RENDER_PREVIEWER), 1);
        std::string bgr = canvas.Rgb();
        for (size_t i = 0; i + 2 < bgr.size(); i += 3)
            std::swap(bgr[i], bgr[i + 2]);
        EXPECT_EQ(picturetest::Differing(bgr, expected), 0u);
        BitmapImage((HBITMAP)canvas.bitmap.m_hObject, std::string("mpeg_first_frame_") + name);
    }
    // Frames above 5,000 x 3,000 and empty sizes are not drawn.
    MemoryItem item(ReadAll(fixtures + "/M1V.M1V"));
    CEntryReader reader;
    ASSERT_TRUE(item.Open(reader));
    picturetest::Canvas canvas(8, 8);
    EXPECT_EQ(DrawMpegFirstFrame(&reader, &canvas.dc, &canvas.bitmap, 5001, 480, 2), 0);
    EXPECT_EQ(DrawMpegFirstFrame(&reader, &canvas.dc, &canvas.bitmap, 720, 0, 2), 0);
    // A size other than the stream's is refused rather than drawn past the buffer.
    EXPECT_EQ(DrawMpegFirstFrame(&reader, &canvas.dc, &canvas.bitmap, 8, 8, 2), 0);
}
