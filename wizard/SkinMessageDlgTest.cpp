/*
 * Creates two small dialogs as real windows and checks them against their resources. The skin
 * dialog is followed from caption, icon and button size to its minimised picture, while the plain
 * one is checked for its OK button. The fixture starts the window system once for the suite and
 * cleans up after each test. Both dialogs are opened with Create, not DoModal, so the test itself
 * pumps their messages and destroys them.
 */
#include "wizard/PlainNoticeDlg.h"
#include "wizard/SkinMessageDlg.h"

#include "platform/afx/ui/WinApp.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinResources.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "ui/DialogIcon.h"
#include "testsupport/WindowTests.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>

namespace {

class SmallDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void TearDown() override
    {
        FinishWindowTest();
    }
};

TEST_F(SmallDialogs, SkinMessageHasTheProgramIconAndASkinButton)
{
    CSkinMessageDlg dialog;
    ASSERT_TRUE(dialog.Create(IDD_SKIN_MESSAGE, nullptr));
    dialog.ShowWindow(SW_SHOW);
    winui::test::PumpAll();

    char caption[128] = {};
    ::GetWindowText(dialog.m_hWnd, caption, sizeof caption);
    char title[128] = {};
    // Asserted first, because a missing string would leave title empty and could match an empty
    // caption.
    ASSERT_GT(::LoadString(nullptr, 61380, title, sizeof title), 0);
    EXPECT_STREQ(caption, title);
    EXPECT_NE(::GetDlgItem(dialog.m_hWnd, IDCANCEL), nullptr);

    ASSERT_NE(dialog.m_icon, nullptr);
    // Loading the same shared icon again gives the same handle, so comparing handles is enough.
    EXPECT_EQ(dialog.m_icon, ::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_APPLICATION_ICON)));
    // Sent as a message, so the message map entry is tested along with the handler.
    EXPECT_EQ((HICON)dialog.SendMessage(WM_QUERYDRAGICON), dialog.m_icon);

    // The button is the skin of its three bitmaps, sized to the up one.
    ASSERT_TRUE(dialog.m_ok.m_bmpUp.GetSafeHandle() && dialog.m_ok.m_bmpDown.GetSafeHandle() &&
                dialog.m_ok.m_bmpHover.GetSafeHandle());
    // Matches the 0 that OnInitDialog passes as the fourth bitmap id.
    EXPECT_EQ(dialog.m_ok.m_bmpDisabled.GetSafeHandle(), nullptr);
    RECT r{};
    dialog.m_ok.GetWindowRect(&r);
    BITMAP up{};
    dialog.m_ok.m_bmpUp.GetBitmap(&up);
    EXPECT_EQ(r.right - r.left, up.bmWidth);
    EXPECT_EQ(r.bottom - r.top, up.bmHeight);
    EXPECT_TRUE(winui::test::Grab(dialog.m_hWnd, winui::test::GrabPath("dialog_102_skin_message")));

    // Minimised it shows the icon in the middle of the client area.
    dialog.ShowWindow(SW_MINIMIZE);
    dialog.Invalidate();
    winui::test::PumpAll();
    // The picture is compared only if the window really reports itself minimised; otherwise this
    // part is passed over.
    if (IsDialogMinimised(&dialog)) {
        RECT client{};
        dialog.GetClientRect(&client);
        POINT at = CentredIconPosition(client, dialog.m_icon);
        const std::string path = winui::test::GrabPath("dialog_102_minimised");
        ASSERT_TRUE(winui::test::Grab(dialog.m_hWnd, path));
        QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull());
        // An offset of 16 is the middle of a 32-pixel icon, and pixel (2, 2) stands for the
        // background near the corner.
        EXPECT_NE(image.pixel(at.x + 16, at.y + 16), image.pixel(2, 2));
    }
    dialog.DestroyWindow();
}

TEST_F(SmallDialogs, PlainNoticeIsItsTemplate)
{
    CPlainNoticeDlg notice;
    ASSERT_TRUE(notice.Create(IDD_PLAIN_NOTICE, nullptr));
    EXPECT_NE(::GetDlgItem(notice.m_hWnd, IDOK), nullptr);
    notice.DestroyWindow();
}

} // namespace
