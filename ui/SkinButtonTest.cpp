/*
 * Drives a real button on a real parent dialog with simulated input, then checks its state flags,
 * the messages the parent received, the sounds recorded and the pixels drawn. The fixture builds a
 * fresh parent and button for each test, with up, down and hover bitmaps but no disabled one.
 * Mouse helpers empty the message queue after each step, so a test can check the outcome on the
 * next line. The points kOff and kOn stand for the surround and the face throughout.
 */
#include "ui/SkinButton.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Sound.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <QImage>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Input goes through the queue as Qt delivers it; each step is dispatched at once.
void MouseDown(HWND hwnd, int x, int y)
{
    winui::test::MouseDown(hwnd, x, y);
    winui::test::PumpAll();
}
void MouseMove(HWND hwnd, int x, int y)
{
    winui::test::MouseMove(hwnd, x, y);
    winui::test::PumpAll();
}
void MouseUp(HWND hwnd, int x, int y)
{
    winui::test::MouseUp(hwnd, x, y);
    winui::test::PumpAll();
}

// Records what the button sends. Commands end here, so the dialog does not act on them, while
// notifications are passed on to the base class after being noted.
class CRecordingParent : public CDialog {
public:
    CRecordingParent() : CDialog(IDD_WIZARD_FRAME) {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // wParam is kept whole, so a notification code other than 0 in its high word would make
        // the value differ from the plain control id.
        commands.push_back({(int)wParam, (long)lParam});
        return TRUE;
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == (UINT)NM_SETFOCUS)
            focusNotes.push_back((int)wParam);
        return CDialog::OnNotify(wParam, lParam, result);
    }
    std::vector<std::pair<int, long>> commands;
    std::vector<int> focusNotes;
};

class SkinButton : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.Create(IDD_WIZARD_FRAME, nullptr));
        m_parent.ShowWindow(SW_SHOW);
        // BS_OWNERDRAW is what routes painting to DrawItem. The id 777 is the value the tests
        // expect back in commands and notifications.
        ASSERT_TRUE(m_button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{10, 10, 370, 90}, &m_parent, 777));
        ASSERT_TRUE(m_button.SetBitmapIds(IDB_REC_DELLSTFILES_U, IDB_REC_DELLSTFILES_D, IDB_REC_DELLSTFILES_F, 0));
        m_button.SizeToBitmap();
        // Cleared last, so that a test counts only the sounds of its own input.
        m_sounds.Clear();
    }
    void TearDown() override
    {
        // The child goes before its parent, while both C++ objects still exist.
        m_button.DestroyWindow();
        m_parent.DestroyWindow();
        FinishWindowTest();
    }
    HWND Button() const { return m_button.m_hWnd; }

    SoundRecorder m_sounds;
    CRecordingParent m_parent;
    CSkinButton m_button;
};

// (1, 1) lies on the key-coloured surround of the rounded face; (100, 40) on the face.
constexpr int kOffX = 1, kOffY = 1, kOnX = 100, kOnY = 40;

TEST_F(SkinButton, ShapeFollowsTheKeyColourOfTheUpBitmap)
{
    EXPECT_EQ(m_button.m_maskColor, RGB(0xE6, 0xE6, 0xE6)); // the page grey around the face
    EXPECT_FALSE(m_button.HitTest(kOffX, kOffY));
    EXPECT_TRUE(m_button.HitTest(kOnX, kOnY));
    EXPECT_FALSE(m_button.HitTest(-1, 5));
    // Columns run from 0 to 359, so 360 is the first one outside.
    EXPECT_FALSE(m_button.HitTest(360, 5)); // outside the 360-wide client
    // With the mask off only the client rectangle counts, and the surround point that failed above
    // now hits.
    m_button.m_useMask = 0;
    EXPECT_TRUE(m_button.HitTest(kOffX, kOffY));
}

TEST_F(SkinButton, PressOnSurroundThenDragOntoShapeClicks)
{
    // A press off the shape starts tracking but leaves the button up and silent. The press and its
    // sound come with the drag onto the face, and the release there counts as a click.
    MouseDown(Button(), kOffX, kOffY);
    EXPECT_EQ(m_button.m_tracking, 1);
    EXPECT_EQ(m_button.m_pressed, 0);
    EXPECT_TRUE(m_sounds.ResourceIds().empty());
    MouseMove(Button(), kOnX, kOnY);
    EXPECT_EQ(m_button.m_pressed, 1);
    EXPECT_EQ(m_sounds.ResourceIds(), std::vector<WORD>{132});
    MouseUp(Button(), kOnX, kOnY);
    EXPECT_EQ(m_button.m_tracking, 0);
    ASSERT_EQ(m_parent.commands.size(), 1u);
    EXPECT_EQ(m_parent.commands[0].first, 777); // notification code 0
    EXPECT_EQ(m_parent.commands[0].second, 0);  // no window handle
}

TEST_F(SkinButton, ReleaseOffTheShapeSendsNothing)
{
    MouseDown(Button(), kOnX, kOnY);
    EXPECT_EQ(m_sounds.ResourceIds(), std::vector<WORD>{132});
    // Two kinds of miss are covered: a release on the surround inside the window, and one at (500,
    // 500) outside it, which capture still delivers to the button.
    MouseUp(Button(), kOffX, kOffY);
    MouseDown(Button(), kOnX, kOnY);
    MouseUp(Button(), 500, 500);
    EXPECT_TRUE(m_parent.commands.empty());
}

TEST_F(SkinButton, EnteringTheShapeSoundsAndNotifiesOncePerEntry)
{
    MouseMove(Button(), kOffX, kOffY);
    EXPECT_EQ(m_button.m_hover, 0);
    MouseMove(Button(), kOnX, kOnY);
    // This move stays on the face, so it must add neither a note nor a sound. With the move to the
    // surround and back, there are two entries in all, hence two notes and two sounds.
    MouseMove(Button(), kOnX + 5, kOnY);
    EXPECT_EQ(m_button.m_hover, 1);
    EXPECT_EQ(m_parent.focusNotes, std::vector<int>{777});
    MouseMove(Button(), kOffX, kOffY); // onto the surround: no leave message needed
    EXPECT_EQ(m_button.m_hover, 0);
    MouseMove(Button(), kOnX, kOnY);
    EXPECT_EQ(m_parent.focusNotes, (std::vector<int>{777, 777}));
    EXPECT_EQ(m_sounds.ResourceIds(), (std::vector<WORD>{136, 136}));
    // This time hover ends through the leave message instead of a move onto the surround.
    winui::test::MouseLeave(Button());
    winui::test::PumpAll();
    EXPECT_EQ(m_button.m_hover, 0);
}

TEST_F(SkinButton, DisabledMouseIsIgnored)
{
    m_button.m_mouseEnabled = 0;
    MouseDown(Button(), kOnX, kOnY);
    MouseUp(Button(), kOnX, kOnY);
    // The handlers return before they set any flag or take the capture, so the release has nothing
    // to undo either.
    EXPECT_EQ(m_button.m_tracking, 0);
    EXPECT_TRUE(m_parent.commands.empty());
    EXPECT_TRUE(m_sounds.ResourceIds().empty());
}

TEST_F(SkinButton, ImagesFollowTheState)
{
    // What the button shows, read from a grab of it.
    auto centre = [&] {
        winui::test::PumpAll();
        std::string path = winui::test::GrabPath("skin-button-state");
        // A failed grab returns CLR_INVALID, which equals no RGB colour, so the comparison fails
        // instead of passing by chance.
        if (!winui::test::Grab(Button(), path))
            return (COLORREF)CLR_INVALID;
        QImage image(QString::fromStdString(path));
        QRgb c = image.pixel(kOnX, kOnY);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    };
    // Reads the same point from the bitmap itself. The two can be compared because DrawItem copies
    // without scaling, from bitmap origin to button origin.
    auto bitmapCentre = [&](CBitmap& b) {
        HDC screen = ::GetDC(nullptr);
        HDC mem = ::CreateCompatibleDC(screen);
        HGDIOBJ old = ::SelectObject(mem, b.GetSafeHandle());
        COLORREF c = ::GetPixel(mem, kOnX, kOnY);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
        ::ReleaseDC(nullptr, screen);
        return c;
    };
    ::RedrawWindow(m_parent.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const COLORREF up = bitmapCentre(m_button.m_bmpUp), down = bitmapCentre(m_button.m_bmpDown),
                   hover = bitmapCentre(m_button.m_bmpHover);
    // Were these colours equal, the checks below could not tell one image from another.
    ASSERT_NE(up, down);
    ASSERT_NE(up, hover);
    winui::test::Grab(m_parent.m_hWnd, winui::test::GrabPath("skin-button-up"));
    EXPECT_EQ(centre(), up);
    MouseMove(Button(), kOnX, kOnY);
    EXPECT_EQ(centre(), hover);
    // The press hides the hover image but leaves m_hover set, which is why the release below
    // brings that image back with no further move.
    MouseDown(Button(), kOnX, kOnY);
    EXPECT_EQ(centre(), down);
    winui::test::Grab(m_parent.m_hWnd, winui::test::GrabPath("skin-button-down"));
    MouseUp(Button(), kOnX, kOnY);
    EXPECT_EQ(centre(), hover); // released under the pointer

    // Disabled with a disabled image shows it; without one nothing is drawn over.
    ASSERT_TRUE(m_button.SetBitmapIds(IDB_BACK_U, IDB_BACK_D, IDB_BACK_F, IDB_REC_DELLSTFILES_D));
    m_button.EnableWindow(FALSE);
    m_button.Invalidate();
    // The disabled image just loaded is the bitmap that served as down image before, so the colour
    // read then is the one expected now.
    EXPECT_EQ(centre(), down);
}

// With the keyboard focus the button shows Windows' dotted focus rectangle,
// 3 pixels inside its edge; without it the picture is the plain bitmap.
TEST_F(SkinButton, FocusShowsTheFocusRectangle)
{
    winui::test::PumpAll();
    std::string plainPath = winui::test::GrabPath("skin-button-unfocused");
    std::string focusPath = winui::test::GrabPath("skin-button-focused");
    // This grab without focus is the reference for both later ones.
    ASSERT_TRUE(winui::test::Grab(Button(), plainPath));
    ::SetFocus(Button());
    winui::test::PumpAll();
    ASSERT_TRUE(winui::test::Grab(Button(), focusPath));
    QImage plain(QString::fromStdString(plainPath)), focused(QString::fromStdString(focusPath));
    ASSERT_EQ(plain.size(), focused.size());
    const int w = plain.width(), h = plain.height();
    int onFrame = 0, elsewhere = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (plain.pixel(x, y) == focused.pixel(x, y))
                continue;
            // The rectangle is shrunk by 3 on each side and its far edges are exclusive, so its
            // lines lie at 3 and at w - 4 or h - 4. For a width of 360 these are columns 3 and
            // 356. The side columns are tested first, then the top and bottom rows.
            bool frame = (x == 3 || x == w - 4) ? (y >= 3 && y <= h - 4) : (y == 3 || y == h - 4) && x >= 3 && x <= w - 4;
            ++(frame ? onFrame : elsewhere);
        }
    EXPECT_EQ(elsewhere, 0);
    // The outline is roughly 2 * (w + h) pixels long, and a dotted line changes only part of them,
    // so about a quarter is asked for. One or two short sides alone would not reach that.
    EXPECT_GT(onFrame, (w + h) / 2) << "a dotted line on every side";
    ::SetFocus(m_parent.m_hWnd);
    winui::test::PumpAll();
    std::string leftPath = winui::test::GrabPath("skin-button-focus-left");
    ASSERT_TRUE(winui::test::Grab(Button(), leftPath));
    // Losing the focus must restore the picture exactly, with no dots left behind.
    EXPECT_EQ(QImage(QString::fromStdString(leftPath)), plain);
}

TEST_F(SkinButton, MissingUpBitmapLeavesNoBitmaps)
{
    // The fixture had loaded a full set. The unknown up id ends the load after the old bitmaps are
    // deleted and before the down one is tried, so both slots are empty although the down id is
    // valid.
    EXPECT_FALSE(m_button.SetBitmapIds(64000, IDB_REC_DELLSTFILES_D, IDB_REC_DELLSTFILES_F, 0));
    EXPECT_EQ(m_button.m_bmpUp.GetSafeHandle(), nullptr);
    EXPECT_EQ(m_button.m_bmpDown.GetSafeHandle(), nullptr);
    // Here the up bitmap loads and the down one fails, which also gives FALSE but switches the
    // mask off.
    EXPECT_FALSE(m_button.SetBitmapIds(IDB_REC_DELLSTFILES_U, 64001, 0, 0));
    EXPECT_EQ(m_button.m_useMask, 0);
}

} // namespace

namespace {

TEST_F(SkinButton, ToolTipAndSpaceKey)
{
    m_button.SetToolTip(1, "ﾍﾙﾌﾟ");
    ASSERT_NE(m_button.m_toolTip.GetSafeHwnd(), nullptr);
    // The first call creates the tip window and adds the button as its single tool.
    EXPECT_EQ(m_button.m_toolTip.GetToolCount(), 1);
    EXPECT_EQ(std::string(m_button.m_toolTipText), "ﾍﾙﾌﾟ");
    // Switching off returns before the text is looked at, so null is fine here.
    m_button.SetToolTip(0, nullptr);
    EXPECT_EQ(m_button.m_toolTipOn, 0);

    m_button.SetFocus();
    winui::test::Key(Button(), VK_SPACE);
    winui::test::PumpAll();
    EXPECT_EQ(m_button.m_pressed, 0); // released again by the key up
}

} // namespace
