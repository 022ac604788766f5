/*
 * Checks the bitmap processing and the toolbar with pictures drawn at run time and registered as
 * bitmap resources. The pattern's pixels encode their own column and row, so the colour of a
 * replaced pixel tells which pattern place it came from. The tests go from PreFill on a bare
 * buffer, through chains of processors, to a real toolbar window. s_layout is static and outlives
 * a test, so the tests that rely on it set it first through LoadButtonImages.
 */
#include "ui/HotToolBar.h"

#include "platform/afx/ui/Dc.h"
#include "platform/win32/Resources.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

const UINT kStripId = 61801, kPlainStripId = 61802, kPatternId = IDB_TOOLBAR_PATTERN;

// Bitmap resources drawn by ImageMagick: the BMP file without its 14-byte header.
class BitmapResources {
public:
    // Answers false when the convert tool fails or its file holds nothing beyond the header.
    bool Add(UINT id, const std::string& drawing)
    {
        TempDir dir;
        const std::string path = dir.File("b.bmp");
        if (RunTool("convert " + drawing + " -type TrueColor bmp3:'" + path + "' 2>/dev/null") != 0)
            return false;
        std::string file = ReadHostFile(path);
        if (file.size() <= 14)
            return false;
        // The bytes are stored first because the resource entry points into the stored string.
        m_data.push_back(file.substr(14));
        m_entries.push_back(ResourceEntry{RT_BITMAP, MAKEINTRESOURCE(id), 0, (const BYTE*)m_data.back().data(),
                                          (DWORD)m_data.back().size()});
        RegisterResourceTable(&m_entries.back(), 1);
        return true;
    }

private:
    // A deque does not move its elements on push_back, so the pointers handed out by earlier Add
    // calls stay valid. A vector could reallocate and leave them dangling.
    std::deque<std::string> m_data;
    std::deque<ResourceEntry> m_entries;
};

// Turns the blue-first bytes back into a COLORREF for comparison with RGB. x and y must lie inside
// the picture, as nothing checks them.
COLORREF At(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    const uint8_t* p = pixels.data() + ((size_t)y * width + x) * 4;
    return RGB(p[2], p[1], p[0]);
}

class HotToolBar : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        // The pattern: red = column, green = row, blue 77.
        ASSERT_TRUE(s_resources.Add(kPatternId, "-size 128x40 xc:black -channel R -fx 'i/255' -channel G "
                                                "-fx 'j/255' -channel B -fx '77/255' +channel"));
        // Three buttons, magenta squares in the first and the third.
        ASSERT_TRUE(s_resources.Add(kStripId, "-size 72x24 xc:'#336699' -fill magenta -draw 'rectangle 2,2 9,9' "
                                              "-draw 'rectangle 50,10 60,20'"));
        // The blue square equals the key colour in green and blue but not in red, so a comparison
        // that skipped red would be caught.
        ASSERT_TRUE(s_resources.Add(kPlainStripId, "-size 72x24 xc:'#336699' -fill '#0000ff' -draw 'rectangle 2,2 9,9'"));
    }
    void TearDown() override { FinishWindowTest(); }
    // Static, because the set-up runs once for the suite and the registered data must last through
    // all its tests.
    static BitmapResources s_resources;
};
BitmapResources HotToolBar::s_resources;

TEST_F(HotToolBar, PreFillGivesEveryPixelTheColour)
{
    struct Case {
        int width, height;
        COLORREF color;
        uint8_t expected[4];
    };
    // Odd widths such as 7 and 5 make the doubling end on a shorter copy, 33 x 1 has no second row
    // to fill, and black and white take the memset path.
    const Case cases[] = {
        {1, 1, RGB(10, 20, 30), {30, 20, 10, 0}},  {7, 5, RGB(10, 20, 30), {30, 20, 10, 0}},
        {24, 3, RGB(1, 2, 3), {3, 2, 1, 0}},       {5, 9, 0, {0, 0, 0, 0}},
        {3, 3, 0xFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}}, {33, 1, RGB(255, 0, 255), {255, 0, 255, 0}},
    };
    for (const Case& c : cases) {
        // 0x5A occurs in none of the expected pixels, so a byte that PreFill misses shows up.
        std::vector<uint8_t> buffer((size_t)c.width * c.height * 4, 0x5A);
        CProcessedBitmap::PreFill(buffer.data(), c.width, c.height, c.color);
        for (size_t i = 0; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], c.expected[i % 4]) << c.width << "x" << c.height << " byte " << i;
    }
}

TEST_F(HotToolBar, KeyColourTakesThePatternAtEachButtonsPlace)
{
    // Button, separator, button, button: x 3, 40, 71 (separator +6, button +31), y 3.
    const int layout[] = {4, 0, 1, 0, 0};
    CHotToolBar bar;
    CPatternKeyProcessor probe(0, kPatternId);
    // Without pattern pixels the key colour would simply stay, and the colour checks below would
    // fail for the wrong reason.
    ASSERT_FALSE(probe.m_patternPixels.empty());

    // The processor loads the toolbar pattern: give it the test pattern's id.
    struct Processor : CPatternKeyProcessor {
        Processor() : CPatternKeyProcessor(0, kPatternId) { SetKeyColor(255, 0, 255); }
    };
    CProcessedBitmap strip;
    ASSERT_TRUE(strip.LoadBitmap(kStripId));
    // The strip used here does not matter: the layout is stored before the bitmap is loaded.
    bar.LoadButtonImages(kPlainStripId, RGB(255, 0, 255), layout); // sets the layout
    ASSERT_EQ(CHotToolBar::s_layout.size(), 3u);
    EXPECT_EQ(CHotToolBar::s_layout[0].x, 3);
    EXPECT_EQ(CHotToolBar::s_layout[1].x, 40);
    EXPECT_EQ(CHotToolBar::s_layout[2].x, 71);
    EXPECT_EQ(CHotToolBar::s_layout[2].y, 3);

    Processor processor;
    ASSERT_EQ(strip.ProcessWith(&processor), 1);
    EXPECT_EQ(strip.m_width, 72);
    EXPECT_EQ(strip.m_height, 24);
    const auto pixels = CProcessedBitmap::ReadPixels((HBITMAP)strip.m_hObject, 72, 24);
    ASSERT_EQ(pixels.size(), 72u * 24 * 4);
    struct Expect {
        int x, y;
        COLORREF color;
    };
    // For (60, 20) the column in the image is 60 % 24 = 12, which gives pattern pixel (83, 23) and
    // so RGB(83, 23, 77).
    const Expect expected[] = {
        {2, 2, RGB(3 + 2, 3 + 2, 77)},              // first button: pattern (x + 3, y + 3)
        {9, 9, RGB(3 + 9, 3 + 9, 77)},              // its last key pixel
        {50, 10, RGB(50 % 24 + 71, 10 + 3, 77)},    // third button's image, pattern x from 71
        {60, 20, RGB(60 % 24 + 71, 20 + 3, 77)},    //
        {0, 0, RGB(0x33, 0x66, 0x99)},              // other pixels stay
        {30, 12, RGB(0x33, 0x66, 0x99)},            //
    };
    for (const Expect& e : expected)
        EXPECT_EQ(At(pixels, 72, e.x, e.y), e.color) << e.x << "," << e.y;
}

TEST_F(HotToolBar, StripWithoutKeyColourAndFailingProcessorsLeaveTheBitmap)
{
    CProcessedBitmap plain;
    ASSERT_TRUE(plain.LoadBitmap(kPlainStripId));
    const auto before = CProcessedBitmap::ReadPixels((HBITMAP)plain.m_hObject, 72, 24);
    CPatternKeyProcessor processor(0, kPatternId);
    processor.SetKeyColor(255, 0, 255);
    // Finding no key pixel is still a success; the strip gets a new bitmap with equal pixels.
    ASSERT_EQ(plain.ProcessWith(&processor), 1);
    EXPECT_EQ(CProcessedBitmap::ReadPixels((HBITMAP)plain.m_hObject, 72, 24), before);

    // A first processor that fails: answer 0, the same bitmap object and pixels.
    struct Failing : CBitmapProcessor {
        int Process(const uint8_t*, int, int, uint8_t*, int, int) override { return 0; }
    } failing;
    // CalcDestSize still runs for this one in the sizing pass, so only Process counts calls.
    struct Doubling : CBitmapProcessor {
        void CalcDestSize(int& w, int& h) const override { w *= 2, h *= 2; }
        int calls = 0;
        int Process(const uint8_t*, int, int, uint8_t*, int, int) override { return ++calls, 1; }
    } doubling;
    // The handle is kept because equal pixels alone would not show that the bitmap object was left
    // in place.
    const HGDIOBJ handle = plain.m_hObject;
    EXPECT_EQ(plain.Process({&failing, &doubling}), 0);
    EXPECT_EQ(doubling.calls, 0);
    EXPECT_EQ(plain.m_hObject, handle);
    EXPECT_EQ(CProcessedBitmap::ReadPixels((HBITMAP)plain.m_hObject, 72, 24), before);

    // A processor that grows the picture: the new bitmap has its size, the
    // part it leaves keeps the fill colour.
    struct Growing : CBitmapProcessor {
        // Only the size changes; the inherited Process copies the part that both sizes share.
        void CalcDestSize(int& w, int& h) const override { w += 4, h += 2; }
    } growing;
    plain.m_fillColor = RGB(9, 8, 7);
    // The picture goes from 72 x 24 to 76 x 26 to 80 x 28. Pixel (79, 27) is new in the second
    // step, while (74, 5) was filled in the first and must survive being copied as input.
    EXPECT_EQ(plain.Process({&growing, &growing}), 1);
    EXPECT_EQ(plain.m_width, 80);
    EXPECT_EQ(plain.m_height, 28);
    const auto grown = CProcessedBitmap::ReadPixels((HBITMAP)plain.m_hObject, 80, 28);
    EXPECT_EQ(At(grown, 80, 0, 0), RGB(0x33, 0x66, 0x99));
    EXPECT_EQ(At(grown, 80, 79, 27), RGB(9, 8, 7));
    EXPECT_EQ(At(grown, 80, 74, 5), RGB(9, 8, 7));

    // No bitmap: 0; an empty list: 1.
    CProcessedBitmap none;
    EXPECT_EQ(none.ProcessWith(&processor), 0);
    EXPECT_EQ(plain.Process({}), 1);
}

TEST_F(HotToolBar, ToolBarTakesTheImagesAndPaintsItsBackground)
{
    CWnd host;
    WNDCLASS wc{};
    wc.lpfnWndProc = ::DefWindowProc;
    wc.lpszClassName = "HotToolBarHost";
    RegisterClass(&wc);
    ASSERT_TRUE(host.CreateEx(0, "HotToolBarHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 80),
                              nullptr, 0));
    CHotToolBar bar;
    ASSERT_TRUE(bar.Create(&host));
    // The separator stands second, as in the layout below, so buttons and images match in order.
    const UINT buttons[] = {32792, ID_SEPARATOR, 32793, 32794};
    ASSERT_TRUE(bar.SetButtons(buttons, 4));
    const int layout[] = {4, 0, 1, 0, 0};
    ASSERT_TRUE(bar.LoadButtonImages(kStripId, RGB(255, 0, 255), layout));
    // A strip 72 pixels wide splits into three images of 24.
    EXPECT_EQ(bar.m_images[0].GetImageCount(), 3);
    EXPECT_EQ(bar.GetToolBarCtrl().GetImageList()->m_hImageList, bar.m_images[0].m_hImageList);
    // Reloading keeps the layout and builds the list anew.
    ASSERT_TRUE(bar.ReloadButtonImages(kStripId, RGB(255, 0, 255)));
    // Six would mean that the reloaded strip had been appended to the old images.
    EXPECT_EQ(bar.m_images[0].GetImageCount(), 3);
    EXPECT_EQ(CHotToolBar::s_layout.size(), 3u);
    // This follows the image checks because a null layout drops the images before the strip is
    // looked up.
    EXPECT_FALSE(bar.LoadButtonImages(61899, RGB(255, 0, 255), nullptr)); // no such strip

    {
        CClientDC dc(&bar);
        // SendMessage returns only after the handler has run, so the pixel can be read from the
        // same DC at once.
        EXPECT_TRUE(::SendMessage(bar.m_hWnd, WM_ERASEBKGND, (WPARAM)dc.m_hDC, 0));
        EXPECT_EQ(::GetPixel(dc.m_hDC, 1, 1), (COLORREF)0xE3DFE0);
    }
    winui::test::PumpAll();
    EXPECT_TRUE(winui::test::Grab(host.m_hWnd, winui::test::GrabPath("HotToolBar")));
    host.DestroyWindow();
}

} // namespace
