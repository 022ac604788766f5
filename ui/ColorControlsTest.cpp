/*
 * Creates a real dialog from an in-memory template, subclasses three of its controls with the
 * colour classes and judges them by the pixels they paint. The fixture makes a new dialog for each
 * test and pumps its messages before the test body runs. Each picture is taken through Shot, and
 * At turns its pixels into COLORREF values that compare directly with the colours set. The last
 * test leaves colours aside and checks window text taken from the string table.
 */
#include "ui/ColorControls.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "testsupport/WindowTests.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// kPlainStatic is never subclassed, so it shows what a static looks like without the colour class.
enum { kStatic = 1101, kEdit = 1102, kTab = 1103, kPlainStatic = 1104 };

std::vector<BYTE> ColorTemplate()
{
    DialogTemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 0, 240, 140, "Colours");
    // TCS_OWNERDRAWFIXED is what makes the tab control ask for its tabs to be drawn; without it
    // DrawItem would not be reached.
    b.Item("Static", "label", kStatic, WS_VISIBLE | SS_LEFT, 5, 5, 80, 12)
        .Item("Edit", "text", kEdit, WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 5, 22, 80, 12)
        .Item("SysTabControl32", "", kTab, WS_VISIBLE | TCS_OWNERDRAWFIXED, 95, 5, 130, 80)
        .Item("Static", "plain", kPlainStatic, WS_VISIBLE | SS_LEFT, 5, 40, 80, 12);
    return b.Bytes();
}

class CColorDialog : public CDialog {
public:
    // A member, so the bytes live as long as the dialog that is created from them.
    std::vector<BYTE> m_template = ColorTemplate();
    CColorStatic m_static;
    CColorEdit m_edit;
    CColorTabCtrl m_tab;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // The child windows exist by the time WM_INITDIALOG arrives, so they can be subclassed
        // here and not earlier.
        m_static.SubclassDlgItem(kStatic, this);
        m_edit.SubclassDlgItem(kEdit, this);
        m_tab.SubclassDlgItem(kTab, this);
        return TRUE;
    }
};

// Grabs the window twice: once through the test hook under the given name, once into the returned
// image that the pixel checks read.
QImage Shot(HWND hwnd, const std::string& name)
{
    EXPECT_TRUE(winui::test::Grab(hwnd, winui::test::GrabPath(name)));
    return winui::WidgetOf(hwnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

COLORREF At(const QImage& image, int x, int y)
{
    // QRgb keeps red in the high colour byte and COLORREF keeps it in the low one, so the channels
    // are taken apart and put together again: navy is 0xFF000080 as QRgb and 0x00800000 as
    // COLORREF.
    QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// Text is smoothed: a pixel within tolerance of the colour.
bool Contains(const QImage& image, COLORREF colour, int tolerance = 48)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            COLORREF c = At(image, x, y);
            // Each channel is compared on its own. With the default 48, yellow (255, 255, 0)
            // matches a pixel of (207, 207, 48) but not one of (206, 255, 0).
            if (std::abs(GetRValue(c) - GetRValue(colour)) <= tolerance &&
                std::abs(GetGValue(c) - GetGValue(colour)) <= tolerance &&
                std::abs(GetBValue(c) - GetBValue(colour)) <= tolerance)
                return true;
        }
    }
    return false;
}

class ColorControls : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        // A failure here skips the test body but not TearDown, which therefore checks for a window
        // before destroying it.
        ASSERT_TRUE(m_dlg.CreateIndirect(m_dlg.m_template.data(), m_dlg.m_template.size()));
        winui::test::PumpAll();
    }
    void TearDown() override
    {
        if (m_dlg.GetSafeHwnd())
            m_dlg.DestroyWindow();
        FinishWindowTest();
    }
    CColorDialog m_dlg;
};

TEST_F(ColorControls, StaticAndEditPaintWithTheirOwnColours)
{
    EXPECT_EQ(m_dlg.m_static.m_bkColor, RGB(255, 255, 255));
    EXPECT_EQ(m_dlg.m_edit.m_bkColor, GetSysColor(COLOR_BTNFACE));
    QImage before = Shot(m_dlg.m_static.m_hWnd, "color-static-default");
    // Two pixels in from the bottom right corner lies clear of the short, left-aligned text, so
    // the pixel shows the background.
    EXPECT_EQ(At(before, before.width() - 2, before.height() - 2), RGB(255, 255, 255));
    // The static beside it keeps the dialog's colours.
    QImage plain = Shot(::GetDlgItem(m_dlg.m_hWnd, kPlainStatic), "color-static-plain");
    EXPECT_NE(At(plain, plain.width() - 2, plain.height() - 2), RGB(255, 255, 255));

    const COLORREF navy = RGB(0, 0, 128), yellow = RGB(255, 255, 0);
    m_dlg.m_static.SetBkColor(navy);
    m_dlg.m_static.SetTextColor(yellow);
    QImage s = Shot(m_dlg.m_static.m_hWnd, "color-static");
    EXPECT_EQ(At(s, s.width() - 2, s.height() - 2), navy);
    EXPECT_TRUE(Contains(s, yellow));
    // Smoothing mixes yellow with navy, and no such mix comes within 20 of black: a tenth of
    // yellow gives about (25, 25, 115). A near-black pixel would mean the default text colour was
    // still in use.
    EXPECT_FALSE(Contains(s, RGB(0, 0, 0), 20));

    const COLORREF rose = RGB(255, 200, 200), green = RGB(0, 128, 0);
    m_dlg.m_edit.SetBkColor(rose);
    m_dlg.m_edit.SetTextColor(green);
    QImage e = Shot(m_dlg.m_edit.m_hWnd, "color-edit");
    // Four pixels in from the right edge clears the border and the short text at the left.
    EXPECT_EQ(At(e, e.width() - 4, e.height() / 2), rose);
    EXPECT_TRUE(Contains(e, green));
    EXPECT_FALSE(Contains(e, RGB(0, 0, 0), 20));
}

TEST_F(ColorControls, TabControlFillsItsBackgroundAndDrawsBareTexts)
{
    CColorTabCtrl& tab = m_dlg.m_tab;
    tab.InsertItem(0, "Header");
    tab.InsertItem(1, "Body");
    tab.SetBkColor(RGB(250, 240, 200));
    // The tab control's SetBkColor does not repaint, unlike that of the static and the edit, so
    // the test asks for it.
    tab.Invalidate();
    QImage image = Shot(tab.m_hWnd, "color-tab");
    EXPECT_EQ(At(image, image.width() / 2, image.height() - 10), RGB(250, 240, 200));
    // Each tab's text starts 5 pixels right of its rectangle's left edge.
    CRect first;
    tab.GetItemRect(0, &first);
    bool textNearCorner = false;
    // Looks through nine columns, 3 to 11 pixels from the tab's left edge, for a dark pixel that
    // is neither of the two background colours.
    for (int y = first.top; y < first.bottom && !textNearCorner; ++y)
        for (int x = first.left + 3; x < first.left + 12 && !textNearCorner; ++x)
            textNearCorner = At(image, x, y) != RGB(250, 240, 200) && At(image, x, y) != GetSysColor(COLOR_BTNFACE) &&
                             GetRValue(At(image, x, y)) < 100;
    EXPECT_TRUE(textNearCorner);

    // A text longer than 255 characters shows its first 255.
    std::string longText(300, 'w');
    tab.InsertItem(2, longText.c_str());
    EXPECT_EQ(std::string(tab.TabText(2)), std::string(255, 'w'));
    EXPECT_EQ(std::string(tab.TabText(0)), "Header");
    // Only tabs 0 to 2 exist, so this asks for the text of a missing tab.
    EXPECT_TRUE(tab.TabText(7).IsEmpty());
}

TEST_F(ColorControls, WindowTextComesFromTheStringTable)
{
    SetWindowTextById(&m_dlg.m_static, 51240);
    CString text;
    m_dlg.m_static.GetWindowText(text);
    EXPECT_EQ(std::string(text), LoadStringText(51240));
    EXPECT_FALSE(text.IsEmpty());
    // An id without text must clear the window's text, not leave the one set above.
    SetWindowTextById(&m_dlg.m_static, 65000);
    m_dlg.m_static.GetWindowText(text);
    EXPECT_TRUE(text.IsEmpty());
    // The cast selects the HWND overload; a bare nullptr would fit the CWnd pointer equally well.
    // The call only has to return.
    SetWindowTextById((HWND) nullptr, 51240);
}

} // namespace
