// The preview window painting its picture in a static control it
// subclasses: unscaled at the top left when it fits, else shrunk by the
// smaller ratio; white alone without a picture, a record, a document or a
// source. Each window is saved under the build folder.
#include "preview/ui/PreviewWnd.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/winui/test/TestHooks.h"
#include "preview/PictureTestSupport.h"
#include "preview/ui/PreviewWndTestSupport.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>

using namespace previewtest;

namespace {

// Place creates the static control under this id and SubclassDlgItem finds it again by the same
// id, so the two must stay in step.
const int kPreviewControl = 1925;

// A test calls Place to get a subclassed control, Show on a MemoryItem to give it a document and a
// record, GiveRedPicture for a known bitmap, and Grab to save the window and read the pixels back.
class PreviewWndPaint : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        // A child window is visible only while its parent is, so the dialog is shown before a test
        // places its control.
        ASSERT_TRUE(m_parent.Create(IDD_WIZARD_FRAME, nullptr));
        m_parent.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        FinishWindowTest();
    }
    // The preview window over a picture static control of the client size.
    void Place(CPreviewWnd& wnd, int width, int height)
    {
        // For a WS_CHILD window the menu argument carries the control id.
        HWND control = CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 0, width, height, m_parent.m_hWnd,
                                      (HMENU)(INT_PTR)kPreviewControl, nullptr, nullptr);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(wnd.SubclassDlgItem(kPreviewControl, &m_parent));
    }
    // A red picture of the size as the window's bitmap.
    static void GiveRedPicture(CPreviewWnd& wnd, int width, int height)
    {
        CDC screen;
        // The bitmap is made compatible with the screen; a fresh memory DC holds a monochrome
        // bitmap, and one compatible with it would lose the red.
        screen.Attach(GetDC(nullptr));
        wnd.m_bitmap = new CBitmap;
        ASSERT_TRUE(wnd.m_bitmap->CreateCompatibleBitmap(&screen, width, height));
        HDC memory = CreateCompatibleDC(screen.m_hDC);
        HGDIOBJ previous = SelectObject(memory, (HBITMAP)wnd.m_bitmap->m_hObject);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT r{0, 0, width, height};
        FillRect(memory, &r, red);
        DeleteObject(red);
        // A bitmap can be selected into one DC at a time, so the old one goes back before the
        // preview window selects the red one to paint it.
        SelectObject(memory, previous);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen.Detach());
        wnd.m_width = width;
        wnd.m_height = height;
    }
    static QImage Grab(CPreviewWnd& wnd, const std::string& name)
    {
        const std::string path = winui::test::GrabPath(name);
        if (!winui::test::Grab(wnd.m_hWnd, path))
            return {};
        // The conversion lets the pixel checks compare plain 0xRRGGBB values whatever format the
        // saved file has.
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    }
    // The red area's width and height along the top row and the left column.
    static QSize RedExtent(const QImage& image)
    {
        // Both walks start at pixel (0, 0), so a picture drawn anywhere but the top left gives 0
        // by 0.
        int w = 0, h = 0;
        while (w < image.width() && (image.pixel(w, 0) & 0xFFFFFF) == 0xFF0000)
            ++w;
        while (h < image.height() && (image.pixel(0, h) & 0xFFFFFF) == 0xFF0000)
            ++h;
        return {w, h};
    }
    CDialog m_parent;
};

} // namespace

TEST_F(PreviewWndPaint, UnscaledOrShrunkBySmallerRatioAtTheTopLeft)
{
    // For 1600x400 in 400x300 the ratios are 0.25 and 0.75, and the smaller gives 400x100. For
    // 300x300 in 400x250 they are 1.33 and 0.83, giving 250x250. For 200x100 both are above 1, so
    // the size stays.
    struct Case {
        const char* name;
        int pictureWidth, pictureHeight, clientWidth, clientHeight, drawnWidth, drawnHeight;
    } cases[] = {
        {"preview_paint_200x100_in_400x300", 200, 100, 400, 300, 200, 100},
        {"preview_paint_1600x400_in_400x300", 1600, 400, 400, 300, 400, 100},
        {"preview_paint_300x300_in_400x250", 300, 300, 400, 250, 250, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryItem item("item");
        CPreviewWnd wnd;
        Place(wnd, c.clientWidth, c.clientHeight);
        item.Show(wnd);
        GiveRedPicture(wnd, c.pictureWidth, c.pictureHeight);
        const QImage image = Grab(wnd, c.name);
        ASSERT_EQ(image.size(), QSize(c.clientWidth, c.clientHeight));
        EXPECT_EQ(RedExtent(image), QSize(c.drawnWidth, c.drawnHeight));
        // RedExtent looks along two edges only, so the far corner of the drawn area is checked as
        // well; the last client pixel lies outside the picture in each case.
        EXPECT_EQ(image.pixel(c.drawnWidth - 1, c.drawnHeight - 1) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(image.pixel(c.clientWidth - 1, c.clientHeight - 1) & 0xFFFFFF, 0xFFFFFFu);
        wnd.ReleasePicture();
        EXPECT_EQ(wnd.m_bitmap, nullptr);
        EXPECT_EQ(wnd.m_kind, 0);
        // The next case creates a control with the same id under the same parent, so this one has
        // to go first.
        wnd.DestroyWindow();
    }
}

TEST_F(PreviewWndPaint, WhiteWithoutPictureRecordDocumentOrSource)
{
    // Each row leaves out one of the four things and keeps the other three, so a failure points at
    // a single cause.
    struct Case {
        const char* name;
        bool picture, record, document, source;
    } cases[] = {
        {"preview_paint_no_picture", false, true, true, true},
        {"preview_paint_no_record", true, false, true, true},
        {"preview_paint_no_document", true, true, false, true},
        {"preview_paint_no_source", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryItem item("item");
        if (!c.source)
            item.medium.doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "");
        CPreviewWnd wnd;
        Place(wnd, 200, 100);
        item.Show(wnd);
        // Show sets both pointers, so they can be cleared only after it.
        if (!c.record)
            wnd.m_record = nullptr;
        if (!c.document)
            wnd.m_document = nullptr;
        if (c.picture)
            GiveRedPicture(wnd, 50, 50);
        const QImage image = Grab(wnd, c.name);
        ASSERT_FALSE(image.isNull());
        // Pixel (10, 10) lies inside the 50x50 picture and would be red if it had been painted.
        EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);
        wnd.DestroyWindow();
    }
}

TEST_F(PreviewWndPaint, RenderedPictureIsPaintedAndTheWindowWorksWithoutTheMpegModule)
{
    if (RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick missing";
    // The false argument unregisters the MPEG module even in a build that has it, and resets the
    // library so that the next line looks it up afresh.
    ScopedPreviewServices services(false);
    EXPECT_EQ(MpegLibrary(), nullptr);
    TempDir dir;
    ASSERT_EQ(RunTool("convert -size 120x80 xc:red PNG24:'" + dir.File("p.png") + "'"), 0);
    MemoryItem item(picturetest::ReadAll(dir.File("p.png")));
    CPreviewWnd wnd;
    Place(wnd, 300, 200);
    item.Show(wnd);
    ASSERT_EQ(wnd.RenderForPreviewer(), 1);
    EXPECT_EQ(wnd.m_kind, PREVIEW_PNG);
    EXPECT_EQ(wnd.m_imageWidth, 120);
    const QImage image = Grab(wnd, "preview_paint_rendered_png");
    // 120x80 fits into 300x200, so the rendered picture is expected at its own size.
    EXPECT_EQ(RedExtent(image), QSize(120, 80));
    wnd.DestroyWindow();
}
