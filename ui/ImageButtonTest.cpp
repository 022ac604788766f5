/*
 * Drives the owner-drawn buttons the way a user would and checks what they paint, store and
 * report. Each test gets a fresh dialog whose six buttons are subclassed in OnInitDialog, receives
 * simulated mouse input, drains the queue with Pump, then reads pixels through Shot and At or
 * looks at the ids the dialog recorded. Three state colours set on the buttons let one sampled
 * pixel tell which state was drawn. Launches, popup menus and the visual-styles library are
 * replaced by recorders and fakes, which have to be removed again before the next test.
 */
#include "ui/ImageButton.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Launcher.h"
#include "platform/winui/GdiObjects.h"
#include "platform/winui/Menu.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "ui/ThemeApi.h"
#include "testsupport/WindowTests.h"

#include <QCoreApplication>
#include <QImage>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Control ids shared by the template, the subclassing and the recorded lists. Tests compare
// m_clicks and m_releases with these values, so each has to stay distinct.
enum { kPush = 1001, kDefault = 1002, kCheck = 1003, kIcon = 1004, kBitmap = 1005, kEdit = 1006, kThemed = 1007 };

// One strong channel per colour, so a sampled pixel cannot be mistaken for another state or for a
// grey system colour.
constexpr COLORREF kIn = RGB(200, 0, 0);
constexpr COLORREF kOut = RGB(0, 160, 0);
constexpr COLORREF kFocus = RGB(0, 0, 200);
// Pixel size given to every button by MoveWindow. Expected positions derive from it: the last
// column is kWidth - 1 = 89 and the last row kHeight - 1 = 31.
constexpr int kWidth = 90;
constexpr int kHeight = 32;

// The push button counts the tips shown for it.
class CCountingButton : public CImageButton {
public:
    // A running total that is not reset within a test, which is why the tooltip test expects 1,
    // again 1, then 2.
    int m_tipsShown = 0;

protected:
    // Counts the show notification as it reaches the button, then hands it to the base class so
    // that the button's own handling still runs.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (reinterpret_cast<NMHDR*>(lParam)->code == TTN_SHOW)
            ++m_tipsShown;
        return CImageButton::OnNotify(wParam, lParam, result);
    }
};

// The order of the items is the tab order: push, default, check, icon, bitmap, edit, themed.
// DisablingMovesTheFocusOnEvenWhenTheButtonHadNone relies on it, so inserting an item in between
// changes its result. The positions here are in dialog units and matter little, since OnInitDialog
// moves the buttons.
std::vector<BYTE> ButtonsTemplate()
{
    DialogTemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 0, 260, 120, "Buttons");
    b.Item("Button", "push", kPush, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 5, 5, 50, 14)
        .Item("Button", "default", kDefault, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 60, 5, 50, 14)
        .Item("Button", "check", kCheck, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 115, 5, 50, 14)
        .Item("Button", "", kIcon, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 5, 25, 50, 14)
        .Item("Button", "", kBitmap, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 60, 25, 50, 14)
        .Item("Edit", "", kEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 5, 50, 60, 12)
        .Item("Button", "themed", kThemed, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 115, 25, 50, 14);
    return b.Bytes();
}

// Host of the buttons under test. It only records what reaches it as the parent and passes
// everything on to CDialog, so the tests see the normal message flow.
class CButtonsDialog : public CDialog {
public:
    // Held as a member so that the fixture can pass its bytes and size to CreateIndirect.
    std::vector<BYTE> m_template = ButtonsTemplate();
    CCountingButton m_push;
    CImageButton m_default;
    CImageButton m_check;
    CImageButton m_icon;
    CImageButton m_bitmap;
    CThemedImageButton m_themed;
    // Ids in order of arrival: button clicks, the buttons' own release notifications, and commands
    // that come from no control, such as a menu choice.
    std::vector<UINT> m_clicks;
    std::vector<UINT> m_releases;
    std::vector<UINT> m_commands;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        CImageButton* buttons[] = {&m_push, &m_default, &m_check, &m_icon, &m_bitmap, &m_themed};
        UINT ids[] = {kPush, kDefault, kCheck, kIcon, kBitmap, kThemed};
        // The count has to match both arrays above, which pair a button object with its control by
        // index.
        for (int i = 0; i < 6; ++i) {
            buttons[i]->SubclassDlgItem(ids[i], this);
            // A grid of three columns. Index 4 lands at x = 10 + 1 * 100 = 110 and y = 10 + 1 * 42
            // = 52. The second row ends at 84, so the extra buttons a test creates at y = 90 do
            // not overlap it.
            buttons[i]->MoveWindow(10 + (i % 3) * (kWidth + 10), 10 + (i / 3) * (kHeight + 10), kWidth, kHeight);
            buttons[i]->SetStateColor(CImageButton::kBkIn, kIn, FALSE);
            buttons[i]->SetStateColor(CImageButton::kBkOut, kOut, FALSE);
            buttons[i]->SetStateColor(CImageButton::kBkFocus, kFocus, FALSE);
        }
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // BN_CLICKED is 0, and a menu command has 0 in the high word too. Only lParam, the
        // control's window, separates the two.
        if (HIWORD(wParam) == BN_CLICKED && lParam)
            m_clicks.push_back(LOWORD(wParam));
        else if (lParam == 0)
            m_commands.push_back(LOWORD(wParam));
        return CDialog::OnCommand(wParam, lParam);
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // A release notification carries its code in wParam as well and leaves idFrom at 0, so the
        // sender's id has to be taken from its window handle.
        if (wParam == CImageButton::kReleaseNotify && hdr->code == CImageButton::kReleaseNotify && hdr->idFrom == 0)
            m_releases.push_back((UINT)::GetDlgCtrlID(hdr->hwndFrom));
        return CDialog::OnNotify(wParam, lParam, result);
    }
};

// The grab of a window, kept under the build folder.
QImage Shot(HWND hwnd, const std::string& name)
{
    // The first grab only writes the picture file; the next line paints the widget again for the
    // returned image. Calling Shot therefore forces a paint, which some tests use without looking
    // at the result. RGB32 drops the alpha channel, so two shots can be compared directly.
    EXPECT_TRUE(winui::test::Grab(hwnd, winui::test::GrabPath(name)));
    return winui::WidgetOf(hwnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

COLORREF At(const QImage& image, int x, int y)
{
    // QRgb keeps red in the high colour byte and COLORREF in the low one, so the channels are
    // rebuilt one by one: 0xFFC80000 becomes 0x000000C8, which is kIn.
    QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// Text is smoothed: a pixel within tolerance of the colour on every channel.
bool Contains(const QImage& image, COLORREF colour, int tolerance = 40)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Every channel has to be near at once. With the default tolerance, (40, 40, 40)
            // counts as black and (41, 0, 0) does not. An image without pixels gives false.
            COLORREF c = At(image, x, y);
            if (std::abs(GetRValue(c) - GetRValue(colour)) <= tolerance &&
                std::abs(GetGValue(c) - GetGValue(colour)) <= tolerance &&
                std::abs(GetBValue(c) - GetBValue(colour)) <= tolerance)
                return true;
        }
    }
    return false;
}


// The modal loop's handling: the framework's pre-translation, then the dialog manager.
void Pump(HWND dialog)
{
    // What the window system has queued first: the message pump takes it
    // in at most once a millisecond.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    MSG msg;
    // The upper bound ends the loop even if handling a message keeps posting new ones.
    for (int n = 0; n < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
        // The framework sees a message first, and one it consumes must not be dispatched a second
        // time. The same holds for IsDialogMessage below, which dispatches the messages it handles
        // by itself.
        if (AfxPreTranslateMessage(&msg))
            continue;
        if (!::IsDialogMessage(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}

// Builds and destroys a dialog around each test, so colours, hover, focus and recorded ids do not
// carry over.
class ImageButton : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running against a dialog without a window.
        ASSERT_TRUE(m_dlg.CreateIndirect(m_dlg.m_template.data(), m_dlg.m_template.size()));
        ::SetActiveWindow(m_dlg.m_hWnd);
        ::SetFocus(::GetDlgItem(m_dlg.m_hWnd, kEdit));
        // The focus was just put into the edit control, because a focused button would paint
        // kFocus instead of kOut. Draining the queue lets each test start from that settled state.
        Pump();
    }
    void TearDown() override
    {
        // The chooser and the recorder refer to local variables of a test that has already
        // returned. They are cleared before the window goes, and also when a failed assertion
        // ended the test early.
        winui::SetPopupMenuChooser(nullptr);
        SetLauncherRecorderForTest(nullptr);
        // There is no window when creation failed in SetUp.
        if (m_dlg.GetSafeHwnd())
            m_dlg.DestroyWindow();
        FinishWindowTest();
    }
    // The qualification is needed: inside the class, plain Pump names this member, which would
    // call itself.
    void Pump() { ::Pump(m_dlg.m_hWnd); }
    CButtonsDialog m_dlg;
};

TEST_F(ImageButton, SubclassingMakesOwnerDrawAndReadsTheButtonType)
{
    // The cast gives the braced list a single element type. m_push is a derived class, and the
    // list's type could not be deduced from mixed pointers.
    for (CImageButton* b : {(CImageButton*)&m_dlg.m_push, &m_dlg.m_default, &m_dlg.m_check})
        EXPECT_EQ(b->GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    // Owner draw overwrites the type bits of the style, so the original type survives only in
    // IsDefault and m_checkBox.
    EXPECT_FALSE(m_dlg.m_push.IsDefault());
    EXPECT_TRUE(m_dlg.m_default.IsDefault());
    EXPECT_FALSE(m_dlg.m_push.m_checkBox);
    EXPECT_TRUE(m_dlg.m_check.m_checkBox);

    // The dialog code names the button default or not.
    EXPECT_TRUE(m_dlg.m_default.SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON);
    EXPECT_TRUE(m_dlg.m_push.SendMessage(WM_GETDLGCODE) & DLGC_UNDEFPUSHBUTTON);
    EXPECT_FALSE(m_dlg.m_push.SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON);

    // A new style sets or clears the default flag and stays owner-drawn.
    m_dlg.m_push.SetButtonStyle(BS_DEFPUSHBUTTON);
    EXPECT_TRUE(m_dlg.m_push.IsDefault());
    EXPECT_EQ(m_dlg.m_push.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    // A check-box style leaves the default flag as it was, so it is still set from
    // BS_DEFPUSHBUTTON. Only BS_PUSHBUTTON below clears it.
    m_dlg.m_push.SetButtonStyle(BS_AUTOCHECKBOX);
    EXPECT_TRUE(m_dlg.m_push.IsDefault());
    m_dlg.m_push.SetButtonStyle(BS_PUSHBUTTON);
    EXPECT_FALSE(m_dlg.m_push.IsDefault());
    EXPECT_EQ(m_dlg.m_push.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);

    // Created buttons are made owner-drawn as well; an owner-drawn one stays a push button.
    CImageButton created;
    ASSERT_TRUE(created.Create("new", WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 90, 60, 110), &m_dlg, 1894));
    EXPECT_EQ(created.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_FALSE(created.m_checkBox);
    CImageButton ownerDrawn;
    ASSERT_TRUE(ownerDrawn.Create("od", WS_VISIBLE | BS_OWNERDRAW, CRect(70, 90, 120, 110), &m_dlg, 1023));
    EXPECT_FALSE(ownerDrawn.m_checkBox);
}

TEST_F(ImageButton, SettersAnswerTheirResultCodes)
{
    CImageButton& b = m_dlg.m_push;
    COLORREF c = 0;
    // Valid slots are 0 to 5, so 6 is the first index refused, for writing and reading alike.
    EXPECT_EQ(b.SetStateColor(6, 0), (DWORD)CImageButton::kBadColorIndex);
    EXPECT_EQ(b.GetStateColor(6, &c), (DWORD)CImageButton::kBadColorIndex);
    EXPECT_EQ(b.SetStateColor(CImageButton::kTextFocus, RGB(1, 2, 3)), 0u);
    EXPECT_EQ(b.GetStateColor(CImageButton::kTextFocus, &c), 0u);
    EXPECT_EQ(c, RGB(1, 2, 3));
    EXPECT_EQ(b.SetImageAlign(3), (DWORD)CImageButton::kBadAlign);
    EXPECT_EQ(b.SetImageAlign(2), 0u);

    b.SetBkColor(RGB(0xE6, 0xE6, 0xE6));
    // One SetBkColor call fills slots 0, 2 and 4 together.
    for (BYTE i : {0, 2, 4}) {
        b.GetStateColor(i, &c);
        EXPECT_EQ(c, RGB(0xE6, 0xE6, 0xE6));
    }
    // The system colours come back, which also discards the colours the dialog gave this button in
    // OnInitDialog.
    b.ResetColors();
    b.GetStateColor(CImageButton::kBkOut, &c);
    EXPECT_EQ(c, GetSysColor(COLOR_BTNFACE));
    b.GetStateColor(CImageButton::kTextIn, &c);
    EXPECT_EQ(c, GetSysColor(COLOR_BTNTEXT));

    b.SetSingleLineText();
    EXPECT_EQ(b.m_textFormat, 0x8924u);
    EXPECT_TRUE(b.m_singleLine);

    // Only check-box buttons keep a check state.
    b.SetChecked(TRUE);
    EXPECT_FALSE(b.IsChecked());
    // A nonzero value other than 1 is stored as TRUE, so the exact comparison below holds.
    m_dlg.m_check.SetChecked(5);
    EXPECT_EQ(m_dlg.m_check.IsChecked(), TRUE);

    // Images: a null first icon clears them; an icon that cannot be read frees all.
    EXPECT_EQ(b.SetIconIds(IDI_OK, IDI_CANCEL, 16, 16), 0u);
    EXPECT_NE(b.m_icons[1].icon, nullptr);
    EXPECT_EQ(b.SetIcons(nullptr), 0u);
    EXPECT_EQ(b.m_icons[0].icon, nullptr);
    EXPECT_EQ(b.m_icons[1].icon, nullptr);
    // A stock brush is a real handle of the wrong kind, so the button gets something that is not
    // null but cannot be read as an icon. The bitmap case below works the same way.
    EXPECT_EQ(b.SetIcons((HICON)GetStockObject(WHITE_BRUSH)), (DWORD)CImageButton::kLoadFailed);
    EXPECT_EQ(b.m_icons[0].icon, nullptr);
    EXPECT_EQ(b.SetBitmapHandles((HBITMAP)GetStockObject(WHITE_BRUSH), 0), (DWORD)CImageButton::kLoadFailed);
    EXPECT_EQ(b.m_bitmaps[0].bitmap, nullptr);
    // Icons and bitmaps exclude each other.
    EXPECT_EQ(b.SetBitmapIds(IDB_THEMED_BUTTON, RGB(0xC6, 0xC3, 0xC6)), 0u);
    EXPECT_EQ(b.m_bitmaps[0].width, 100u);
    EXPECT_EQ(b.m_bitmaps[0].height, 30u);
    EXPECT_NE(b.m_bitmaps[0].mask, nullptr);
    // Setting an icon releases the bitmap set just before. The second id of 0 means there is no
    // separate icon for the other state.
    EXPECT_EQ(b.SetIconIds(IDI_OK, 0, 16, 16), 0u);
    EXPECT_EQ(b.m_bitmaps[0].bitmap, nullptr);
    EXPECT_EQ(b.m_icons[0].width, 16u);
    EXPECT_EQ(b.m_icons[0].height, 16u);

    // No resource has the id 65000, so loading fails. An id of 0, as in the last call, is a
    // request to remove and succeeds.
    EXPECT_EQ(b.SetCursorId(65000), (DWORD)CImageButton::kLoadFailed);
    EXPECT_EQ(b.SetPopupMenu(65000, m_dlg.m_hWnd), (DWORD)CImageButton::kLoadFailed);
    EXPECT_EQ(b.SetPopupMenu(0, nullptr), 0u);
}

TEST_F(ImageButton, LinksAreCutToTheirBufferOnAWholeCharacter)
{
    CImageButton& b = m_dlg.m_push;
    b.SetUrl(std::string(300, 'a').c_str());
    // The buffer holds 260 bytes, and one of them is the terminator.
    EXPECT_EQ(strlen(b.m_url), 259u);
    // 258 single bytes then a double-byte character that would end at byte 260.
    std::string dbcs = std::string(258, 'b') + "\x93\xFA";
    // 258 + 2 = 260 bytes leave no room for the terminator. Cutting at 259 would keep a lone lead
    // byte, so the whole character is dropped and 258 bytes remain.
    b.SetUrl(dbcs.c_str());
    EXPECT_EQ(std::string(b.m_url), std::string(258, 'b'));
    b.SetUrl(nullptr);
    EXPECT_EQ(b.m_url[0], 0);
}

TEST_F(ImageButton, FlatButtonDrawsEveryState)
{
    CImageButton& b = m_dlg.m_push;
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);

    QImage normal = Shot(b.m_hWnd, "image-button-normal");
    // The point (4, 4) lies inside any border and well away from the centred caption, so it shows
    // the plain background.
    EXPECT_EQ(At(normal, 4, 4), kOut);
    EXPECT_EQ(At(normal, 0, 0), kOut); // no border while not hovering

    winui::test::MouseMove(b.m_hWnd, 10, 10);
    Pump();
    EXPECT_TRUE(b.m_hover);
    QImage hover = Shot(b.m_hWnd, "image-button-hover");
    EXPECT_EQ(At(hover, 4, 4), kIn);
    // Raised means light at the top left and dark at the bottom right. The pressed picture below
    // expects the two swapped.
    EXPECT_EQ(At(hover, 0, 0), highlight);
    EXPECT_EQ(At(hover, kWidth - 1, kHeight - 1), shadow);

    winui::test::MouseDown(b.m_hWnd, 10, 10);
    Pump();
    QImage pressed = Shot(b.m_hWnd, "image-button-pressed");
    EXPECT_EQ(At(pressed, 4, 4), kIn);
    EXPECT_EQ(At(pressed, 0, 0), shadow);
    EXPECT_EQ(At(pressed, kWidth - 1, kHeight - 1), highlight);
    winui::test::MouseUp(b.m_hWnd, 10, 10);
    Pump();
    ASSERT_EQ(m_dlg.m_clicks, std::vector<UINT>{kPush});
    EXPECT_EQ(m_dlg.m_releases, std::vector<UINT>{kPush});

    // Focused, not hovering: the focus background.
    winui::test::MouseLeave(b.m_hWnd);
    Pump();
    EXPECT_FALSE(b.m_hover);
    // The press gave the button the focus. This is asserted first because the expected colour
    // depends on it.
    ASSERT_EQ(::GetFocus(), b.m_hWnd);
    EXPECT_EQ(At(Shot(b.m_hWnd, "image-button-focused"), 4, 4), kFocus);

    // Disabled: embossed caption in the shadow and highlight colours, never the text colour.
    b.EnableWindow(FALSE);
    Pump();
    QImage disabled = Shot(b.m_hWnd, "image-button-disabled");
    EXPECT_EQ(At(disabled, 4, 4), kOut);
    EXPECT_TRUE(Contains(disabled, shadow));
    EXPECT_FALSE(Contains(disabled, GetSysColor(COLOR_BTNTEXT)));
    // The counterpart of the two checks before it: the enabled picture contains the text colour
    // and no shadow colour, so finding the reverse when disabled really comes from the embossing.
    EXPECT_TRUE(Contains(normal, GetSysColor(COLOR_BTNTEXT)));
    EXPECT_FALSE(Contains(normal, shadow));
}

TEST_F(ImageButton, CheckBoxButtonDrawsCheckedAndToggles)
{
    CImageButton& b = m_dlg.m_check;
    // The click checks the button. The mouse then leaves and the focus moves to the edit control,
    // so only the check state can explain the hover colour and the sunken edge below.
    winui::test::Click(b.m_hWnd, 10, 10);
    winui::test::MouseLeave(b.m_hWnd);
    Pump();
    ::SetFocus(::GetDlgItem(m_dlg.m_hWnd, kEdit));
    EXPECT_TRUE(b.IsChecked());
    QImage checked = Shot(b.m_hWnd, "image-button-checked");
    EXPECT_EQ(At(checked, 4, 4), kIn);
    EXPECT_EQ(At(checked, 0, 0), GetSysColor(COLOR_BTNSHADOW));

    // A double click is two presses: two clicks, two toggles (back to checked).
    const LPARAM at = MAKELPARAM(10, 10);
    // Starting from checked, the first press unchecks and the second checks again. With the click
    // above that makes three recorded clicks.
    b.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    b.PostMessage(WM_LBUTTONUP, 0, at);
    b.PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    b.PostMessage(WM_LBUTTONUP, 0, at);
    Pump();
    EXPECT_EQ(m_dlg.m_clicks, (std::vector<UINT>{kCheck, kCheck, kCheck}));
    EXPECT_TRUE(b.IsChecked());
    winui::test::Click(b.m_hWnd, 10, 10);
    winui::test::MouseLeave(b.m_hWnd);
    Pump();
    ::SetFocus(::GetDlgItem(m_dlg.m_hWnd, kEdit));
    EXPECT_FALSE(b.IsChecked());
    EXPECT_EQ(At(Shot(b.m_hWnd, "image-button-unchecked"), 4, 4), kOut);
}

TEST_F(ImageButton, DoubleClickOnPushButtonIsASecondClick)
{
    const LPARAM at = MAKELPARAM(10, 10);
    m_dlg.m_push.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    m_dlg.m_push.PostMessage(WM_LBUTTONUP, 0, at);
    // The system sends this message in place of the second button-down, so a button that ignored
    // it would lose every other click of a fast series.
    m_dlg.m_push.PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    m_dlg.m_push.PostMessage(WM_LBUTTONUP, 0, at);
    Pump();
    EXPECT_EQ(m_dlg.m_clicks, (std::vector<UINT>{kPush, kPush}));
    EXPECT_EQ(m_dlg.m_releases, (std::vector<UINT>{kPush, kPush}));

    // Released outside: no click and no release notification.
    winui::test::MouseDown(m_dlg.m_push.m_hWnd, 10, 10);
    // The release lands at x = 110, beyond the 90-pixel width, so both lists stay at two entries.
    winui::test::MouseUp(m_dlg.m_push.m_hWnd, kWidth + 20, 10);
    Pump();
    EXPECT_EQ(m_dlg.m_clicks.size(), 2u);
    EXPECT_EQ(m_dlg.m_releases.size(), 2u);
}

TEST_F(ImageButton, NonFlatButtonDrawsFrameAndRaisedEdge)
{
    CImageButton& b = m_dlg.m_default;
    b.SetFlat(FALSE);
    Pump();
    QImage image = Shot(b.m_hWnd, "image-button-nonflat-default");
    // The default button's black frame, then the raised edge inside it.
    EXPECT_EQ(At(image, 0, 0), RGB(0, 0, 0));
    // Counted inwards from the left: black at 0, highlight at 1, light at 2. From the right: black
    // at 89, dark shadow at 88, shadow at 87. Row 5 stays clear of the corners, and (6, 6) below
    // is past the whole frame.
    EXPECT_EQ(At(image, 1, 5), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(At(image, 2, 5), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(At(image, kWidth - 2, 5), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(At(image, kWidth - 3, 5), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(At(image, 6, 6), kOut);

    // Hovering never uses the hover colours in non-flat mode.
    winui::test::MouseMove(b.m_hWnd, 10, 10);
    Pump();
    EXPECT_FALSE(b.m_hover);
    EXPECT_EQ(At(Shot(b.m_hWnd, "image-button-nonflat-hover"), 6, 6), kOut);

    // Pressed: a shadow frame inside the black one, the hover colour.
    winui::test::MouseDown(b.m_hWnd, 10, 10);
    Pump();
    QImage pressed = Shot(b.m_hWnd, "image-button-nonflat-pressed");
    EXPECT_EQ(At(pressed, 1, 5), GetSysColor(COLOR_BTNSHADOW));
    // Being pressed is enough for the hover colour here, although hovering alone did not set
    // m_hover.
    EXPECT_EQ(At(pressed, 6, 6), kIn);
    winui::test::MouseUp(b.m_hWnd, 10, 10);
    Pump();
}

// The opaque pixels of a 16 x 16 icon resource, as drawn at (left, top) of
// a shot: how many of them the shot shows in the icon's colour.
int IconPixelsShown(const QImage& shot, UINT iconId, int left, int top, int* opaque)
{
    HICON icon = (HICON)LoadImage(nullptr, MAKEINTRESOURCE(iconId), IMAGE_ICON, 16, 16, 0);
    QImage image = winui::IconImage(icon).convertToFormat(QImage::Format_ARGB32);
    int shown = 0;
    *opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb c = image.pixel(x, y);
            // Partly transparent pixels blend with the button's background, so their colour in the
            // shot is not the icon's own.
            if (qAlpha(c) != 255)
                continue;
            ++*opaque;
            shown += At(shot, left + x, top + y) == RGB(qRed(c), qGreen(c), qBlue(c));
        }
    // An icon that yields no opaque pixels would give 0 of 0 and look like a full match, which is
    // why callers also require opaque to be above 10.
    return shown;
}

TEST_F(ImageButton, IconsFollowTheStateAndDrawDisabled)
{
    CImageButton& b = m_dlg.m_icon;
    // In: icon 240 (OK), out: icon 241 (Cancel), both 16 x 16, centred without a caption.
    ASSERT_EQ(b.SetIconIds(IDI_OK, IDI_CANCEL, 16, 16), 0u);
    b.Invalidate();
    Pump();
    // For a 90 x 32 button this gives left = 37, top = 8 and the middle row 16.
    const int left = (kWidth - 16) / 2, top = (kHeight - 16) / 2, cy = kHeight / 2;
    int opaque = 0;
    QImage out = Shot(b.m_hWnd, "image-button-icon-out");
    EXPECT_EQ(IconPixelsShown(out, IDI_CANCEL, left, top, &opaque), opaque);
    EXPECT_GT(opaque, 10);
    // Less than half rather than none, because the two icons may share a colour at some positions.
    EXPECT_LT(IconPixelsShown(out, IDI_OK, left, top, &opaque), opaque / 2);
    EXPECT_EQ(At(out, left - 2, cy), kOut); // left of the icon

    winui::test::MouseMove(b.m_hWnd, 5, 5);
    Pump();
    QImage in = Shot(b.m_hWnd, "image-button-icon-in");
    EXPECT_EQ(IconPixelsShown(in, IDI_OK, left, top, &opaque), opaque);
    EXPECT_GT(opaque, 10);

    b.EnableWindow(FALSE);
    Pump();
    QImage disabled = Shot(b.m_hWnd, "image-button-icon-disabled");
    EXPECT_LT(IconPixelsShown(disabled, IDI_CANCEL, left, top, &opaque), opaque / 2) << "drawn embossed";
    EXPECT_NE(disabled, out);

    // With a caption the icon sits 3 pixels from the left edge.
    b.EnableWindow(TRUE);
    b.SetWindowText("OK");
    ::SetFocus(::GetDlgItem(m_dlg.m_hWnd, kEdit));
    // Without hover and focus the button goes back to the Cancel icon on kOut, which the next two
    // checks expect.
    winui::test::MouseLeave(b.m_hWnd);
    Pump();
    QImage captioned = Shot(b.m_hWnd, "image-button-icon-caption");
    EXPECT_EQ(IconPixelsShown(captioned, IDI_CANCEL, 3, top, &opaque), opaque);
    EXPECT_EQ(At(captioned, 2, cy), kOut);
}

TEST_F(ImageButton, MaskedBitmapLeavesItsSurroundTransparent)
{
    // 20 x 20: a magenta surround (the transparent colour) round a 10 x 10 blue square.
    const COLORREF key = RGB(255, 0, 255), blue = RGB(0, 0, 255);
    CClientDC screen(&m_dlg);
    CBitmap picture;
    ASSERT_TRUE(picture.CreateCompatibleBitmap(&screen, 20, 20));
    {
        CDC dc;
        dc.CreateCompatibleDC(&screen);
        CBitmap* old = dc.SelectObject(&picture);
        dc.FillSolidRect(0, 0, 20, 20, key);
        dc.FillSolidRect(5, 5, 10, 10, blue);
        // The picture has to leave the DC before its handle is handed over, since a bitmap can be
        // selected into only one DC at a time.
        dc.SelectObject(old);
    }
    CImageButton& b = m_dlg.m_bitmap;
    // Detach ends the CBitmap's ownership; otherwise its destructor would delete the handle while
    // the button is still drawing with it.
    ASSERT_EQ(b.SetBitmapHandles((HBITMAP)picture.Detach(), key), 0u);
    ASSERT_NE(b.m_bitmaps[0].mask, nullptr);

    // The mask holds 1 where the bitmap was transparent; those pixels of the bitmap are now black.
    {
        CDC dc;
        dc.CreateCompatibleDC(&screen);
        HGDIOBJ old = dc.SelectObject(b.m_bitmaps[0].mask);
        // A set bit of the monochrome mask reads back as white. Together with the blackened pixels
        // this is the usual pair for masked drawing: the mask keeps the background and black adds
        // nothing to it.
        EXPECT_EQ(dc.GetPixel(1, 1), RGB(255, 255, 255));
        EXPECT_EQ(dc.GetPixel(10, 10), RGB(0, 0, 0));
        dc.SelectObject(b.m_bitmaps[0].bitmap);
        EXPECT_EQ(dc.GetPixel(1, 1), RGB(0, 0, 0));
        EXPECT_EQ(dc.GetPixel(10, 10), blue);
        dc.SelectObject(old);
    }

    Pump();
    QImage image = Shot(b.m_hWnd, "image-button-bitmap");
    // For a 20 x 20 picture this gives left = 35 and top = 6, so the middle of the blue square is
    // at (45, 16).
    const int left = (kWidth - 20) / 2, top = (kHeight - 20) / 2;
    EXPECT_EQ(At(image, left + 10, top + 10), blue);
    for (auto [x, y] : {std::pair{1, 1}, {18, 18}, {1, 18}, {18, 1}, {3, 10}})
        EXPECT_EQ(At(image, left + x, top + y), kOut) << x << "," << y;

    // Pressed, the background under the surround changes with it.
    winui::test::MouseMove(b.m_hWnd, 5, 5);
    winui::test::MouseDown(b.m_hWnd, 5, 5);
    Pump();
    QImage pressed = Shot(b.m_hWnd, "image-button-bitmap-pressed");
    EXPECT_EQ(At(pressed, left + 1 + 10, top + 1 + 10), blue); // moved by (1, 1)
    // Picture pixel (2, 2) belongs to the transparent surround, so the pressed background has to
    // show through at the shifted position.
    EXPECT_EQ(At(pressed, left + 1 + 2, top + 1 + 2), kIn);
    winui::test::MouseUp(b.m_hWnd, 5, 5);
    Pump();
}

TEST_F(ImageButton, TooltipIsCreatedActivatedAndRelayed)
{
    CImageButton& b = m_dlg.m_push;
    // Without a text no tooltip window is created at all.
    b.SetTipText(nullptr);
    EXPECT_EQ(b.m_tip.GetSafeHwnd(), nullptr);
    b.SetTipTextById(65000); // no such string: nothing
    EXPECT_EQ(b.m_tip.GetSafeHwnd(), nullptr);
    // Enabling a tip that has no tool does nothing either.
    b.CreateTip();
    ASSERT_NE(b.m_tip.GetSafeHwnd(), nullptr);
    EXPECT_EQ(b.m_tip.SendMessage(TTM_GETMAXTIPWIDTH), 400);
    b.EnableTip(TRUE);
    EXPECT_EQ(b.m_tip.GetToolCount(), 0);

    b.SetTipText("\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82\xB7"); // "保存します"
    EXPECT_EQ(b.m_tip.GetToolCount(), 1);
    char text[80] = {};
    // The tool is identified by the button's window and the id 1. The query writes the tip's text
    // into the buffer, and the same structure is used again for the second text at the end.
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = b.m_hWnd;
    ti.uId = 1;
    ti.lpszText = text;
    ASSERT_TRUE(b.m_tip.SendMessage(TTM_GETTOOLINFO, 0, (LPARAM)&ti));
    EXPECT_STREQ(text, "\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82\xB7");
    CRect client;
    b.GetClientRect(&client);
    EXPECT_EQ(CRect(ti.rect).Width(), client.Width());

    // The button relays its mouse messages: the active tip shows.
    b.m_tip.SetDelayTime(TTDT_INITIAL, 0);
    winui::test::MouseMove(b.m_hWnd, 20, 10);
    Pump();
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(winui::ToAnsi(QToolTip::text()), "\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82\xB7");
    EXPECT_EQ(m_dlg.m_push.m_tipsShown, 1);

    // Deactivated, it does not.
    b.EnableTip(FALSE);
    // Passing over another button ends the first visit, so coming back is a new entry that could
    // show the tip again.
    winui::test::MouseMove(m_dlg.m_default.m_hWnd, 10, 10);
    winui::test::MouseMove(b.m_hWnd, 40, 12);
    Pump();
    EXPECT_EQ(m_dlg.m_push.m_tipsShown, 1);
    b.EnableTip(TRUE);
    winui::test::MouseMove(m_dlg.m_default.m_hWnd, 10, 10);
    winui::test::MouseMove(b.m_hWnd, 40, 12);
    Pump();
    EXPECT_EQ(m_dlg.m_push.m_tipsShown, 2);
    // A second text replaces the first on the same tool.
    b.SetTipText("second", FALSE);
    EXPECT_EQ(b.m_tip.GetToolCount(), 1);
    ASSERT_TRUE(b.m_tip.SendMessage(TTM_GETTOOLINFO, 0, (LPARAM)&ti));
    EXPECT_STREQ(text, "second");
}

TEST_F(ImageButton, CursorIsSetOverTheButton)
{
    CImageButton& b = m_dlg.m_push;
    const LPARAM over = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
    // FALSE means the button left the message unhandled, as it has no cursor of its own.
    EXPECT_FALSE(b.SendMessage(WM_SETCURSOR, (WPARAM)b.m_hWnd, over));

    ASSERT_EQ(b.SetCursorId(IDC_HAND_LINK), 0u);
    ASSERT_NE(b.m_cursor, nullptr);
    ::SetCursor(nullptr);
    EXPECT_TRUE(b.SendMessage(WM_SETCURSOR, (WPARAM)b.m_hWnd, over));
    // SetCursor returns the previous cursor, which reveals the one the button has just set. It was
    // cleared before the message so that an old cursor could not pass the check.
    EXPECT_EQ(::SetCursor(nullptr), b.m_cursor);

    EXPECT_EQ(b.SetCursorId(0), 0u);
    EXPECT_EQ(b.m_cursor, nullptr);
    EXPECT_FALSE(b.SendMessage(WM_SETCURSOR, (WPARAM)b.m_hWnd, over));
}

TEST_F(ImageButton, FlatButtonHighlightsWithoutAnActiveWindowOnlyWhenTrackingInactive)
{
    // Another top-level window takes the activation and goes: no window of the thread is active.
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, "#32770", "other", WS_POPUP | WS_VISIBLE, CRect(500, 500, 600, 560), nullptr, 0));
    ::SetActiveWindow(other.m_hWnd);
    other.DestroyWindow();
    Pump();
    // The case needs a thread without an active window, which the window layer may not allow.
    if (::GetActiveWindow() != nullptr)
        GTEST_SKIP() << "the layer activates another window";
    CImageButton& b = m_dlg.m_push;
    winui::test::MouseMove(b.m_hWnd, 10, 10);
    Pump();
    EXPECT_FALSE(b.m_hover);
    b.SetTrackInactive(TRUE);
    winui::test::MouseMove(b.m_hWnd, 12, 10);
    Pump();
    EXPECT_TRUE(b.m_hover);
}

TEST_F(ImageButton, DisablingMovesTheFocusOnEvenWhenTheButtonHadNone)
{
    ::SetFocus(m_dlg.m_push.m_hWnd);
    // The focus sits on the push button, not on the one being disabled, and it still moves.
    m_dlg.m_icon.EnableWindow(FALSE);
    // The next tab item after the icon button.
    EXPECT_EQ(::GetFocus(), m_dlg.m_bitmap.m_hWnd);

    // Hovering ends on disabling.
    winui::test::MouseMove(m_dlg.m_push.m_hWnd, 10, 10);
    Pump();
    ASSERT_TRUE(m_dlg.m_push.m_hover);
    m_dlg.m_push.EnableWindow(FALSE);
    // No Pump comes in between: hover and focus have already changed when EnableWindow returns.
    EXPECT_FALSE(m_dlg.m_push.m_hover);
    EXPECT_EQ(::GetFocus(), m_dlg.m_default.m_hWnd);
}

TEST_F(ImageButton, ClickOpensTheLinkOrThePopupMenu)
{
    std::vector<LaunchRecord> launches;
    SetLauncherRecorderForTest(&launches);
    m_dlg.m_push.SetUrl("https://example.invalid/support");
    winui::test::Click(m_dlg.m_push.m_hWnd, 10, 10);
    Pump();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].file, "https://example.invalid/support");
    EXPECT_EQ(launches[0].verb, "open");
    EXPECT_EQ(launches[0].show, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(launches[0].mask & SEE_MASK_FLAG_NO_UI);
    EXPECT_EQ(m_dlg.m_clicks, std::vector<UINT>{kPush}); // the parent still gets the click

    // The menu's first submenu below the button's left edge, drawn pressed while it shows.
    CImageButton& b = m_dlg.m_default;
    ASSERT_EQ(b.SetPopupMenu(IDR_MENU_LIST_POPUP, m_dlg.m_hWnd), 0u);
    CRect window;
    b.GetWindowRect(&window);
    int calls = 0;
    // Stands in for the user's choice while the menu is open. The returned id arrives at the
    // dialog as a command without a control and ends up in m_commands.
    winui::SetPopupMenuChooser([&](HMENU menu, HWND owner, int x, int y) -> UINT {
        ++calls;
        EXPECT_EQ(menu, GetSubMenu(b.m_popupMenu, 0));
        EXPECT_EQ(owner, m_dlg.m_hWnd);
        EXPECT_EQ(x, window.left);
        EXPECT_EQ(y, window.bottom);
        EXPECT_TRUE(b.m_menuShown);
        return 57603;
    });
    winui::test::Click(b.m_hWnd, 10, 10);
    Pump();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(b.m_menuShown);
    EXPECT_EQ(m_dlg.m_commands, std::vector<UINT>{57603});
    // Still the one launch from before: the link belongs to the push button, and this button only
    // has a menu.
    EXPECT_EQ(launches.size(), 1u);
}

TEST_F(ImageButton, TransparentButtonPaintsTheParentsPixels)
{
    CImageButton& b = m_dlg.m_push;
    QImage parent = Shot(m_dlg.m_hWnd, "image-button-parent");
    // An empty caption keeps text out of the sampled pixels.
    b.SetWindowText("");
    b.SetTransparent();
    Pump();
    QImage image = Shot(b.m_hWnd, "image-button-transparent");
    // The dialog's own background, as it shows beside the buttons.
    const COLORREF background = At(parent, 3, 3);
    // If the dialog's background were equal to kOut, the comparisons below would pass without any
    // transparency.
    EXPECT_NE(background, kOut);
    EXPECT_EQ(At(image, 4, 4), background);
    EXPECT_EQ(At(image, kWidth - 2, kHeight - 2), background);
    EXPECT_NE(b.m_parentBkDC.GetSafeHdc(), nullptr);
    b.SetTransparent(FALSE); // drops the cache
    EXPECT_EQ(b.m_parentBkDC.GetSafeHdc(), nullptr);
}

// A visual-styles library registered for the test: themed, and recording the states drawn.
std::vector<int> g_themeStates;
// Globals, because the fakes are plain functions that the theme API calls by pointer and have no
// object to store results in.
int g_themeOpens = 0;
int g_themeCloses = 0;
std::u16string g_themeClass;
HTHEME WINAPI FakeOpenThemeData(HWND, LPCWSTR classList)
{
    ++g_themeOpens;
    g_themeClass = classList;
    // Only a marker value: the fakes do not dereference it, and the close fake counts a call only
    // when this same value comes back.
    return (HTHEME)0x1234;
}
HRESULT WINAPI FakeCloseThemeData(HTHEME theme)
{
    g_themeCloses += theme == (HTHEME)0x1234;
    return S_OK;
}
HRESULT WINAPI FakeDrawThemeBackground(HTHEME, HDC dc, int part, int state, const RECT* rect, const RECT* clip)
{
    EXPECT_EQ(part, BP_PUSHBUTTON);
    EXPECT_EQ(clip, nullptr);
    g_themeStates.push_back(state);
    // White differs from kIn, kOut and kFocus, so a white pixel proves that the theme drew the
    // background.
    FillRect(dc, rect, (HBRUSH)GetStockObject(WHITE_BRUSH));
    return S_OK;
}
BOOL WINAPI FakeIsAppThemed()
{
    return TRUE;
}

// Makes the fake library available under the name CThemeApi looks for, for as long as the object
// lives.
class ScopedTheme {
public:
    ScopedTheme()
    {
        // The recorded values outlive a test, so each use starts from empty ones.
        g_themeStates.clear();
        g_themeOpens = g_themeCloses = 0;
        RegisterModule(CThemeApi::kLibraryName, {{"OpenThemeData", ModuleProc(&FakeOpenThemeData)},
                                                 {"CloseThemeData", ModuleProc(&FakeCloseThemeData)},
                                                 {"DrawThemeBackground", ModuleProc(&FakeDrawThemeBackground)},
                                                 {"IsAppThemed", ModuleProc(&FakeIsAppThemed)}});
    }
    ~ScopedTheme() { UnregisterModule(CThemeApi::kLibraryName); }
};

TEST_F(ImageButton, ThemedButtonDrawsWithTheLibraryOnlyWhenThemed)
{
    CThemedImageButton& b = m_dlg.m_themed;
    {
        // Without the library: the plain drawing.
        CThemeApi api;
        b.SetThemeApi(&api)->Invalidate();
        Pump();
        EXPECT_EQ(At(Shot(b.m_hWnd, "image-button-themed-absent"), 4, 4), kOut);
    }
    ScopedTheme theme;
    // Created after the registration so that it finds the fake module, and destroyed before it,
    // since locals go in reverse order.
    CThemeApi api;
    ASSERT_NE(api.GetModule(), nullptr);
    b.SetThemeApi(&api);
    b.Invalidate();
    Pump();
    QImage normal = Shot(b.m_hWnd, "image-button-themed-normal");
    EXPECT_EQ(At(normal, 4, 4), RGB(255, 255, 255));
    ASSERT_FALSE(g_themeStates.empty());
    EXPECT_EQ(g_themeStates.back(), PBS_NORMAL);
    EXPECT_EQ(g_themeClass, u"BUTTON");
    // Each theme handle opened for a paint has been closed again by the time the shot is taken.
    EXPECT_EQ(g_themeOpens, g_themeCloses);

    winui::test::MouseMove(b.m_hWnd, 10, 10);
    Pump();
    ASSERT_TRUE(b.m_hover);
    // No border of its own while hovering.
    EXPECT_EQ(At(Shot(b.m_hWnd, "image-button-themed-hot"), 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(g_themeStates.back(), PBS_HOT);
    winui::test::MouseDown(b.m_hWnd, 10, 10);
    Pump();
    Shot(b.m_hWnd, "image-button-themed-pressed"); // painted now, not when the platform gets to it
    EXPECT_EQ(g_themeStates.back(), PBS_PRESSED);
    winui::test::MouseUp(b.m_hWnd, 10, 10);
    Pump();
    // The leave itself, whatever enter and leave events the offscreen
    // platform delivered meanwhile (they made this step depend on timing).
    ::SendMessage(b.m_hWnd, WM_MOUSELEAVE, 0, 0);
    ASSERT_FALSE(b.m_hover);
    ::SetFocus(::GetDlgItem(m_dlg.m_hWnd, kEdit));
    // With neither hover, press nor focus left, only the default flag can select the state that is
    // drawn.
    b.SetButtonStyle(BS_DEFPUSHBUTTON);
    Pump();
    Shot(b.m_hWnd, "image-button-themed-default");
    EXPECT_EQ(g_themeStates.back(), PBS_DEFAULTED);

    // The one themed dialog shows bitmap 457 on a disabled button.
    ASSERT_EQ(b.SetBitmapIds(IDB_THEMED_BUTTON, RGB(0xC6, 0xC3, 0xC6)), 0u);
    b.EnableWindow(FALSE);
    Pump();
    Shot(b.m_hWnd, "image-button-themed-disabled"); // painted now, not when the platform gets to it
    EXPECT_EQ(g_themeStates.back(), PBS_DISABLED);
    EXPECT_EQ(g_themeOpens, g_themeCloses);
    // The api object is a local and is gone before TearDown destroys the dialog, so the button
    // must not keep pointing to it.
    b.SetThemeApi(nullptr);
}

} // namespace
