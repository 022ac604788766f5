/*
 * Checks the button in two ways: by what its window shows after focus and mouse events, and by
 * what DrawItem paints when it is called directly on a memory bitmap. Each test gets a fresh
 * dialog with two buttons and the focus on the other one. Input is followed by a pump of the
 * message queue before results are read, because the state changes arrive as messages. Grab saves
 * the painted window and reads it back, Draw collects the memory bitmap's pixels, and Find reduces
 * either picture to the box around one colour.
 */
#include "ui/FlatBitmapButton.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <QImage>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 255, 0);
const int kW = 160, kH = 60, kId = 4321;

class CClickParent : public CDialog {
public:
    CClickParent() : CDialog(IDD_WIZARD_FRAME) {}
    // Keeps the whole wParam, so that both the control id in its low word and the notification
    // code in its high word can be checked. Returning TRUE marks the command as handled.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.push_back({(int)wParam, (HWND)lParam});
        return TRUE;
    }
    std::vector<std::pair<int, HWND>> commands;
};

// The bitmap is made compatible with the screen and not with the new memory DC, which starts with
// a monochrome bitmap and would give a monochrome result.
void SolidBitmap(CBitmap& bitmap, int w, int h, COLORREF colour)
{
    CDC* screen = CDC::FromHandle(::GetDC(nullptr));
    bitmap.CreateCompatibleBitmap(screen, w, h);
    CDC memory;
    memory.CreateCompatibleDC(screen);
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, w, h, colour);
    // A bitmap can be selected into only one DC at a time, so it is taken out here to be free for
    // later drawing.
    memory.SelectObject(old);
}

struct Box {
    // The first match replaces these start values through min and max. If nothing matches, right
    // stays -1, which is what Empty tests. With inclusive edges a width is right - left + 1.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // inclusive
    bool Empty() const { return right < 0; }
};

class FlatBitmapButton : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.Create(IDD_WIZARD_FRAME, nullptr));
        m_parent.ShowWindow(SW_SHOW);
        ASSERT_TRUE(m_other.Create("other", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, RECT{10, 200, 90, 230}, &m_parent, 99));
        ASSERT_TRUE(m_button.Create("Go", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{10, 10, 10 + kW, 10 + kH}, &m_parent, kId));
        // Takes the focus away from the button under test, which would otherwise be raised by it.
        m_other.SetFocus();
        winui::test::PumpAll();
    }
    void TearDown() override
    {
        m_button.DestroyWindow();
        m_other.DestroyWindow();
        m_parent.DestroyWindow();
        FinishWindowTest();
    }
    HWND Button() const { return m_button.m_hWnd; }

    QImage Grab(const std::string& name)
    {
        ::RedrawWindow(Button(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        winui::test::PumpAll();
        const std::string path = winui::test::GrabPath("flat-button-" + name);
        EXPECT_TRUE(winui::test::Grab(Button(), path));
        return QImage(QString::fromStdString(path));
    }
    static COLORREF Pixel(const QImage& image, int x, int y)
    {
        const QRgb c = image.pixel(x, y);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    }
    static Box Find(const QImage& image, COLORREF colour)
    {
        Box b;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (Pixel(image, x, y) == colour) {
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    }
    // Top-left and bottom-right corners of the frame.
    std::pair<COLORREF, COLORREF> Frame(const std::string& name)
    {
        QImage image = Grab(name);
        return {Pixel(image, 0, 0), Pixel(image, kW - 1, kH - 1)};
    }
    // DrawItem into a bitmap filled with a grey the button does not use.
    struct Drawn {
        std::vector<COLORREF> pixels;
        // The pixels lie row by row from the top, in the order Draw reads them: (5, 2) is at 2 *
        // 160 + 5 = 325.
        COLORREF At(int x, int y) const { return pixels[size_t(y * kW + x)]; }
    };
    // Calls DrawItem without going through the window's painting, so a test can change a member
    // and see the effect at once. The caption is measured in the same DC that is drawn on.
    Drawn Draw(CSize* captionExtent = nullptr)
    {
        CDC* screen = CDC::FromHandle(::GetDC(nullptr));
        CDC memory;
        memory.CreateCompatibleDC(screen);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(screen, kW, kH);
        CBitmap* old = memory.SelectObject(&bitmap);
        memory.FillSolidRect(0, 0, kW, kH, RGB(0x21, 0x43, 0x65));
        if (captionExtent)
            *captionExtent = memory.GetTextExtent(CString("Go"));
        // The item state stays 0, so a hot or disabled look in the result has to come from the
        // button itself and not from this structure.
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = kId;
        item.hwndItem = Button();
        item.hDC = memory.m_hDC;
        item.rcItem = RECT{0, 0, kW, kH};
        m_button.DrawItem(&item);
        Drawn d;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                d.pixels.push_back(memory.GetPixel(x, y));
        memory.SelectObject(old);
        return d;
    }
    static Box Find(const Drawn& d, COLORREF colour)
    {
        Box b;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (d.At(x, y) == colour) {
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    }
    void Move(int x, int y)
    {
        winui::test::MouseMove(Button(), x, y);
        winui::test::PumpAll();
    }

    CClickParent m_parent;
    CButton m_other;
    CFlatBitmapButton m_button;
};

} // namespace

TEST_F(FlatBitmapButton, FramesFollowHoverFocusAndPress)
{
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), light = ::GetSysColor(COLOR_BTNHIGHLIGHT),
                   shadow = ::GetSysColor(COLOR_BTNSHADOW);
    // With equal colours a raised and a sunken frame could not be told apart: raised is light at
    // the top left and shadow at the bottom right, sunken the reverse.
    ASSERT_NE(light, shadow);
    EXPECT_EQ(Frame("flat"), std::make_pair(face, face));

    Move(20, 20);
    EXPECT_EQ(m_button.m_tracking, 1);
    EXPECT_EQ(Frame("hover"), std::make_pair(light, shadow));

    // Leaving the button makes it flat and lets the mouse go.
    Move(kW + 30, 20);
    EXPECT_EQ(m_button.m_tracking, 0);
    // A capture still held here would keep sending the mouse messages of other windows to the
    // button.
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(Frame("left"), std::make_pair(face, face));

    // The first press takes the focus: raised... then sunken while held.
    winui::test::MouseDown(Button(), 20, 20);
    winui::test::PumpAll();
    EXPECT_EQ(m_button.m_focus, 1);
    EXPECT_EQ(Frame("pressed"), std::make_pair(shadow, light));
    winui::test::MouseUp(Button(), 20, 20);
    winui::test::PumpAll();
    // The button keeps the focus after the release, so it goes back to raised and not to flat.
    EXPECT_EQ(Frame("released"), std::make_pair(light, shadow));

    // Focus alone raises it; losing the focus flattens it.
    m_other.SetFocus();
    winui::test::PumpAll();
    EXPECT_EQ(Frame("unfocused"), std::make_pair(face, face));
    m_button.SetFocus();
    winui::test::PumpAll();
    EXPECT_EQ(Frame("focused"), std::make_pair(light, shadow));
    // The mouse has not been moved over the button since it left, so it is the focus that set
    // m_hot here.
    EXPECT_EQ(m_button.m_hot, 1);
}

// A standard push button drops the click when the mouse is released outside it; this one still
// reports it, exactly once.
TEST_F(FlatBitmapButton, ReleaseOutsideStillClicks)
{
    m_button.SetFocus();
    winui::test::PumpAll();
    winui::test::MouseDown(Button(), 20, 20);
    winui::test::PumpAll();
    // At (200, 100), beyond the button's 160 by 60 pixels.
    winui::test::MouseUp(Button(), kW + 40, kH + 40);
    winui::test::PumpAll();
    ASSERT_EQ(m_parent.commands.size(), 1u);
    EXPECT_EQ(m_parent.commands[0].first, MAKEWPARAM(kId, BN_CLICKED));
    EXPECT_EQ(m_parent.commands[0].second, Button());
}

TEST_F(FlatBitmapButton, FourLayouts)
{
    SolidBitmap(m_button.m_normal, 16, 12, kRed);
    CSize caption;
    Draw(&caption);
    // The inner rectangle: 5 pixels in left and right, 2 at the top and bottom.
    const int innerW = kW - 10, innerH = kH - 4;
    // The inner rectangle is 150 by 56. Beside the caption, the 16 by 12 bitmap is centred
    // vertically at 2 + (56 - 12) / 2 = 24; above or below it, horizontally at 5 + (150 - 16) / 2
    // = 72. A gap of 5 pixels separates it from a caption that comes first.
    struct {
        int layout;
        int left, top;
    } const cases[] = {
        {CFlatBitmapButton::CAPTION_THEN_BITMAP, 5 + int(caption.cx) + 5, 2 + (innerH - 12) / 2},
        {CFlatBitmapButton::BITMAP_THEN_CAPTION, 5, 2 + (innerH - 12) / 2},
        {CFlatBitmapButton::BITMAP_ABOVE, 5 + (innerW - 16) / 2, 2},
        {CFlatBitmapButton::CAPTION_ABOVE, 5 + (innerW - 16) / 2, 2 + int(caption.cy) + 5},
    };
    for (const auto& c : cases) {
        m_button.SetLayout(c.layout);
        EXPECT_EQ(m_button.GetLayout(), c.layout);
        const Box b = Find(Draw(), kRed);
        EXPECT_EQ(b.left, c.left) << c.layout;
        EXPECT_EQ(b.top, c.top) << c.layout;
        EXPECT_EQ(b.right - b.left + 1, 16) << c.layout;
        EXPECT_EQ(b.bottom - b.top + 1, 12) << c.layout;
    }

    // A bitmap larger than the space shows its middle part.
    m_button.m_normal.DeleteObject();
    // The old bitmap was deleted first because a CBitmap must be empty before it can take a new
    // handle. The 200 rows are cut to the 56 of the inner rectangle, rows 2 to 57.
    SolidBitmap(m_button.m_normal, 16, 200, kRed);
    m_button.SetLayout(CFlatBitmapButton::BITMAP_THEN_CAPTION);
    const Box tall = Find(Draw(), kRed);
    EXPECT_EQ(tall.top, 2);
    EXPECT_EQ(tall.bottom, kH - 3);
}

TEST_F(FlatBitmapButton, BitmapsByStateAndTheEmbossedCaption)
{
    // Without bitmaps only the caption is drawn.
    const Drawn plain = Draw();
    EXPECT_TRUE(Find(plain, kRed).Empty());
    // An enabled caption is drawn in the window frame colour, so finding that colour shows that
    // the text is there.
    EXPECT_FALSE(Find(plain, ::GetSysColor(COLOR_WINDOWFRAME)).Empty());

    SolidBitmap(m_button.m_normal, 16, 12, kRed);
    SolidBitmap(m_button.m_hotBitmap, 16, 12, kGreen);
    EXPECT_FALSE(Find(Draw(), kRed).Empty());
    Move(20, 20);
    EXPECT_FALSE(Find(Draw(), kGreen).Empty());
    Move(kW + 30, 20);
    EXPECT_FALSE(Find(Draw(), kRed).Empty());

    // Disabled without a disabled bitmap: no picture, the caption embossed.
    m_button.EnableWindow(FALSE);
    winui::test::PumpAll();
    EXPECT_EQ(m_button.m_disabled, 1);
    Grab("disabled");
    const Drawn disabled = Draw();
    EXPECT_TRUE(Find(disabled, kRed).Empty());
    EXPECT_TRUE(Find(disabled, kGreen).Empty());
    const Box light = Find(disabled, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    const Box dark = Find(disabled, ::GetSysColor(COLOR_BTNSHADOW));
    ASSERT_FALSE(dark.Empty());
    ASSERT_FALSE(light.Empty());
    // The highlight copy lies one pixel right and down of the shadow one.
    const COLORREF lightColour = ::GetSysColor(COLOR_BTNHIGHLIGHT), darkColour = ::GetSysColor(COLOR_BTNSHADOW);
    // For each shadow pixel, counts highlight pixels diagonally below on the right and, for
    // comparison, on the left. Letter shapes can give chance matches on either side, so the test
    // asks for more on the right and not for none on the left. The loop limits keep x - 1, x + 1
    // and y + 1 inside the picture.
    int offsetPairs = 0, otherPairs = 0;
    for (int y = 0; y + 1 < kH; ++y)
        for (int x = 1; x + 1 < kW; ++x)
            if (disabled.At(x, y) == darkColour) {
                offsetPairs += disabled.At(x + 1, y + 1) == lightColour;
                otherPairs += disabled.At(x - 1, y + 1) == lightColour;
            }
    EXPECT_GT(offsetPairs, 0);
    EXPECT_GT(offsetPairs, otherPairs);
    m_button.EnableWindow(TRUE);
    winui::test::PumpAll();
    EXPECT_EQ(m_button.m_disabled, 0);

    EXPECT_FALSE(m_button.LoadBitmaps(1, 0, 0)); // no such bitmap
    // The red bitmap set above is gone too: a failed load does not leave the former picture in
    // place.
    EXPECT_EQ(m_button.m_normal.GetSafeHandle(), nullptr);
}
