// Work loops that pump inside a dialog: the dialog's navigation gets every
// key first, so Escape and the Cancel button stop the loop.
#include "core/CancelPump.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

namespace {

// A progress dialog whose Cancel stops the running work through its pump.
class CWorkDialog : public CDialog {
public:
    CWorkDialog() : CDialog(IDD_PATH_PROGRESS) {}
    int32_t m_cancel = 0;
    CCancelPump m_pump;
    int m_cancelCalls = 0;
    void OnCancel() override
    {
        ++m_cancelCalls;
        m_pump.SetCancelFlag(1);
    }
};

class DialogPump : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_dialog.Create(IDD_PATH_PROGRESS, nullptr));
        m_dialog.ShowWindow(SW_SHOW);
        m_dialog.m_pump.Set(&m_dialog, &m_dialog.m_cancel);
        winui::test::PumpAll();
    }
    void TearDown() override
    {
        if (m_dialog.GetSafeHwnd())
            m_dialog.DestroyWindow();
        FinishWindowTest();
    }
    // Runs the loop's pumping until it throws; the steps it took.
    int RunUntilCancelled(int limit)
    {
        for (int step = 0; step < limit; ++step) {
            try {
                m_dialog.m_pump.PumpAndCheckCancel();
            } catch (CFinishException* e) {
                e->Delete();
                return step;
            }
        }
        return -1;
    }
    CWorkDialog m_dialog;
};

TEST_F(DialogPump, EscapeInsideTheDialogCancelsTheWork)
{
    EXPECT_EQ(RunUntilCancelled(3), -1) << "nothing asks to stop yet";
    HWND cancel = ::GetDlgItem(m_dialog.m_hWnd, IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    ::SetFocus(cancel);
    winui::test::Key(cancel, VK_ESCAPE);
    EXPECT_GE(RunUntilCancelled(3), 0);
    EXPECT_EQ(m_dialog.m_cancelCalls, 1) << "the navigation turned Escape into the dialog's Cancel";
    EXPECT_EQ(m_dialog.m_cancel, 1);
}

TEST_F(DialogPump, CancelButtonClickedWhileWorking)
{
    HWND cancel = ::GetDlgItem(m_dialog.m_hWnd, IDCANCEL);
    RECT r{};
    ::GetClientRect(cancel, &r);
    winui::test::Click(cancel, r.right / 2, r.bottom / 2);
    EXPECT_GE(RunUntilCancelled(5), 0);
    EXPECT_EQ(m_dialog.m_cancelCalls, 1);
}

TEST_F(DialogPump, OneMessageAtATimeGoesThroughTheNavigation)
{
    EXPECT_EQ(PumpOneMessage(&m_dialog), 0) << "an empty queue";
    HWND cancel = ::GetDlgItem(m_dialog.m_hWnd, IDCANCEL);
    ::SetFocus(cancel);
    winui::test::Key(cancel, VK_ESCAPE);
    int passed = 0;
    while (PumpOneMessage(&m_dialog) != 0 && passed < 100)
        ++passed;
    EXPECT_GT(passed, 0);
    EXPECT_EQ(m_dialog.m_cancelCalls, 1);
    // Without a dialog the key reaches the button as a plain key.
    m_dialog.m_cancelCalls = 0;
    winui::test::Key(cancel, VK_ESCAPE);
    PumpMessages(nullptr);
    EXPECT_EQ(m_dialog.m_cancelCalls, 0);
}

} // namespace
