// Image lists: slices, mask colours, the masked draw leaving the key
// colour's pixels to the background, removal and icons; and drawing on
// worker threads giving the same pixels as on the UI thread.
#include "platform/winui/ImageList.h"

#include "platform/winui/DcImpl.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The fixture creates the application once for the suite, before any test draws, and gives the
// tests one way to read pixels. Each test builds its list from Strip, draws into a memory DC and
// compares the target's pixels as a QImage.
class ImageListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { winui::test::EnsureApplication(); }
    static QImage ImageOf(HBITMAP b)
    {
        // The flush comes first so that the pixels read include the drawing done so far. The copy
        // is deep, so later drawing into the bitmap leaves the returned image alone.
        winui::FlushBitmap(b);
        return winui::GdiCast<HBITMAP__>(b)->image.copy();
    }
};

// Three 8 x 8 images side by side: each a square of its colour on magenta.
HBITMAP Strip()
{
    QImage strip(24, 8, QImage::Format_RGB32);
    strip.fill(qRgb(255, 0, 255));
    // The colours run in image order, and the pixel checks further down rely on it: 0 is red, 1 is
    // green, 2 is blue.
    const QRgb colors[] = {qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 255)};
    // Image i starts at x = i * 8 and its square covers 2 to 5 of the slice. For i = 1 that is x
    // 10 to 13, with a two-pixel border of the key colour all round.
    for (int i = 0; i < 3; ++i)
        for (int y = 2; y < 6; ++y)
            for (int x = 2; x < 6; ++x)
                strip.setPixel(i * 8 + x, y, colors[i]);
    return winui::NewBitmap(strip);
}

// One list lives through the whole test, so the steps depend on their order: the count goes 6, 5,
// 6 and 0, and the removal shifts the indices used after it.
TEST_F(ImageListTest, MaskColourSlicesDrawMaskedAndRemove)
{
    HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR24 | ILC_MASK, 4, 4);
    ASSERT_NE(list, nullptr);
    HBITMAP strip = Strip();
    // The result is the index of the first image added. A strip 24 pixels wide holds three, so the
    // second call starts at 3.
    EXPECT_EQ(ImageList_AddMasked(list, strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_AddMasked(list, strip, RGB(255, 0, 255)), 3);
    EXPECT_EQ(ImageList_GetImageCount(list), 6);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 8);
    EXPECT_EQ(cy, 8);

    HDC dc = CreateCompatibleDC(nullptr);
    // Wide enough for four 8-pixel draws at x 0, 10, 20 and 30, with gaps between them.
    HBITMAP target = CreateCompatibleBitmap(GetDC(nullptr), 40, 10);
    SelectObject(dc, target);
    // The largest values are 39 * 6 = 234 and 9 * 20 = 180, so no channel wraps and no two pixels
    // are alike.
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 10; ++y)
            SetPixel(dc, x, y, RGB(x * 6, y * 20, 90)); // a gradient, so "left alone" shows
    // Must be taken before the first draw, as it is what the unpainted border is compared with.
    QImage before = ImageOf(target);
    ASSERT_TRUE(ImageList_Draw(list, 1, dc, 0, 0, ILD_TRANSPARENT));
    ASSERT_TRUE(ImageList_Draw(list, 2, dc, 10, 0, ILD_NORMAL)); // background CLR_NONE: masked too
    // Changes what ILD_NORMAL does from here on: the border is now filled with yellow, where the
    // draw above left the target showing.
    ImageList_SetBkColor(list, RGB(255, 255, 0));
    ASSERT_TRUE(ImageList_Draw(list, 0, dc, 20, 0, ILD_NORMAL)); // over the background colour
    ASSERT_TRUE(ImageList_Draw(list, 0, dc, 30, 0, ILD_SELECTED | ILD_TRANSPARENT));
    QImage after = ImageOf(target);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The same 2 to 5 square that Strip paints, in coordinates local to one image.
            const bool square = x >= 2 && x < 6 && y >= 2 && y < 6;
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(after.pixel(x, y), square ? qRgb(0, 160, 0) : before.pixel(x, y));
            EXPECT_EQ(after.pixel(10 + x, y), square ? qRgb(0, 0, 255) : before.pixel(10 + x, y));
            EXPECT_EQ(after.pixel(20 + x, y), square ? qRgb(255, 0, 0) : qRgb(255, 255, 0));
            if (!square) {
                EXPECT_EQ(after.pixel(30 + x, y), before.pixel(30 + x, y));
            }
        }
    // Selected: blended half-way with the highlight colour.
    QRgb hi = winui::SysRgb(COLOR_HIGHLIGHT);
    // Pixel 33 is x = 3 of the image drawn at 30, so inside the red square. The + 1 rounds up:
    // with a highlight red of 0 the result is (255 + 0 + 1) / 2 = 128.
    EXPECT_EQ(qRed(after.pixel(33, 3)), (255 + qRed(hi) + 1) / 2);
    EXPECT_EQ(qBlue(after.pixel(33, 3)), (0 + qBlue(hi) + 1) / 2);

    // The mask alone: black where the image draws.
    ASSERT_TRUE(ImageList_Draw(list, 0, dc, 0, 0, ILD_MASK));
    after = ImageOf(target);
    // The AND drops the alpha byte, so that only the colour is compared.
    EXPECT_EQ(after.pixel(3, 3) & 0xFFFFFF, 0u);
    EXPECT_EQ(after.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);

    // The images behind the removed one move down, so green is now 0 and the last index is 4. That
    // makes 5 out of range for both calls below.
    EXPECT_TRUE(ImageList_Remove(list, 0));
    EXPECT_EQ(ImageList_GetImageCount(list), 5);
    EXPECT_FALSE(ImageList_Remove(list, 5));
    EXPECT_FALSE(ImageList_Draw(list, 5, dc, 0, 0, ILD_NORMAL));

    // Icons go in scaled to the list's size and come out again.
    HICON icon = ImageList_GetIcon(list, 0, ILD_NORMAL); // the green square
    ASSERT_NE(icon, nullptr);
    // An index of -1 appends, which gives 5 with five images present. An index past the end, such
    // as 9, is refused with -1.
    EXPECT_EQ(ImageList_ReplaceIcon(list, -1, icon), 5);
    EXPECT_EQ(ImageList_ReplaceIcon(list, 9, icon), -1);
    ASSERT_TRUE(ImageList_Draw(list, 5, dc, 10, 0, ILD_TRANSPARENT));
    after = ImageOf(target);
    // This pixel held blue from the earlier draw of image 2 at x = 10, so green shows that the
    // icon was really drawn.
    EXPECT_EQ(after.pixel(13, 3), qRgb(0, 160, 0));
    EXPECT_TRUE(DestroyIcon(icon));

    EXPECT_TRUE(ImageList_RemoveAll(list));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    EXPECT_TRUE(ImageList_Destroy(list));
    // A handle already destroyed is refused, and its count reads as 0.
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    EXPECT_EQ(ImageList_Create(0, 8, ILC_MASK, 1, 1), nullptr);
    // The DC goes first, because GDI does not delete a bitmap that is still selected into a DC.
    DeleteDC(dc);
    DeleteObject(target);
    DeleteObject(strip);
}

// A picture with every kind of drawing: fills, lines, text, blits, an
// image list and an icon.
QImage DrawPicture()
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 120, 60);
    if (!bitmap) { // no screen DC on this thread: a plain 32-bpp bitmap
        bitmap = CreateBitmap(120, 60, 1, 32, nullptr);
    }
    SelectObject(dc, bitmap);
    RECT all{0, 0, 120, 60};
    HBRUSH back = CreateSolidBrush(RGB(240, 230, 200));
    FillRect(dc, &all, back);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Rectangle(dc, 4, 4, 60, 30);
    MoveToEx(dc, 0, 59, nullptr);
    LineTo(dc, 119, 0);
    // The second diagonal is XORed with what lies beneath it, so the result depends on the earlier
    // drawing. Copy mode must be back before the rest is drawn.
    SetROP2(dc, R2_XORPEN);
    LineTo(dc, 0, 0);
    SetROP2(dc, R2_COPYPEN);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 160));
    RECT box{70, 5, 110, 40};
    FillRect(dc, &box, hatch);
    RECT edge{62, 42, 118, 58};
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    SetBkMode(dc, TRANSPARENT);
    RECT textBox{6, 32, 60, 58};
    DrawText(dc, "Text 123", -1, &textBox, DT_LEFT | DT_WORDBREAK);
    HIMAGELIST list = ImageList_Create(8, 8, ILC_MASK, 3, 1);
    HBITMAP strip = Strip();
    ImageList_AddMasked(list, strip, RGB(255, 0, 255));
    ImageList_Draw(list, 2, dc, 100, 45, ILD_TRANSPARENT);
    HICON icon = ImageList_GetIcon(list, 1, 0);
    DrawIconEx(dc, 88, 45, icon, 8, 8, 0, nullptr, DI_NORMAL);
    DrawState(dc, nullptr, nullptr, (LPARAM)icon, 0, 76, 45, 8, 8, DST_ICON | DSS_DISABLED);
    // Source and target are the same bitmap: the hatched block at (70, 5) is XORed into the lower
    // left corner.
    BitBlt(dc, 0, 40, 20, 20, dc, 70, 5, SRCINVERT);
    SelectObject(dc, oldPen);
    // The comma expression flushes before the image is copied out.
    QImage out = (winui::FlushBitmap(bitmap), winui::GdiCast<HBITMAP__>(bitmap)->image.copy());
    DestroyIcon(icon);
    ImageList_Destroy(list);
    // With the DC gone, the bitmap is no longer selected and can be deleted.
    DeleteDC(dc);
    DeleteObject(strip);
    DeleteObject(bitmap);
    DeleteObject(pen);
    DeleteObject(hatch);
    DeleteObject(back);
    return out;
}

TEST_F(ImageListTest, ReplaceSetsOneImageInPlace)
{
    HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR24, 4, 0);
    HBITMAP strip = Strip();
    ASSERT_EQ(ImageList_Add(list, strip, nullptr), 0);
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 200));
    HBITMAP replacement = winui::NewBitmap(blue);
    EXPECT_TRUE(ImageList_Replace(list, 1, replacement, nullptr));
    // Three images make 0 to 2 the valid range, so 3 and -1 are both refused and the count stays
    // the same.
    EXPECT_FALSE(ImageList_Replace(list, 3, replacement, nullptr));
    EXPECT_FALSE(ImageList_Replace(list, -1, replacement, nullptr));
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateCompatibleBitmap(GetDC(nullptr), 24, 8);
    SelectObject(dc, target);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ImageList_Draw(list, i, dc, i * 8, 0, ILD_NORMAL));
    const QImage drawn = ImageOf(target);
    EXPECT_EQ(drawn.pixel(3, 3), qRgb(255, 0, 0));
    // The corner of image 1 was magenta in the strip, so blue here shows the whole slice was
    // replaced. The pixels at 3 and 19 lie in images 0 and 2, which must be unchanged.
    EXPECT_EQ(drawn.pixel(8, 0), qRgb(0, 0, 200));
    EXPECT_EQ(drawn.pixel(19, 3), qRgb(0, 0, 255));
    DeleteDC(dc);
    DeleteObject(target);
    DeleteObject(replacement);
    DeleteObject(strip);
    ImageList_Destroy(list);
}

TEST_F(ImageListTest, WorkerThreadsDrawTheSamePixelsAsTheUiThread)
{
    // The reference is drawn on this thread before the workers start.
    const QImage expected = DrawPicture();
    ASSERT_FALSE(expected.isNull());
    expected.save(QString::fromStdString(winui::test::GrabPath("worker-drawing")));
    QImage results[2];
    std::thread workers[2];
    for (int i = 0; i < 2; ++i)
        workers[i] = std::thread([&results, i] {
            for (int round = 0; round < 5; ++round) // drawn again and again, against the other thread
                results[i] = DrawPicture();
        });
    // Both threads must have ended before the results are read, and before a failing ASSERT could
    // leave the function with a joinable std::thread.
    for (auto& t : workers)
        t.join();
    for (const QImage& r : results) {
        ASSERT_EQ(r.size(), expected.size());
        EXPECT_TRUE(r == expected);
    }
}

} // namespace
