#include "platform/afx/ui/StatusBar.h"

#include "platform/afx/ui/ToolBar.h"
#include "platform/win32/CodePage.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CBarHost : public CWnd {
public:
    std::vector<UINT> m_commands;
    void OnCommandRange(UINT id) { m_commands.push_back(id); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBarHost, CWnd)
ON_COMMAND_RANGE(32792, 32794, OnCommandRange)
END_MESSAGE_MAP()

TEST(AfxStatusBarTest, IndicatorPanesAndToolBarCommands)
{
    winui::test::EnsureApplication();
    AfxInstallWindowHooks();
    RegisterProgramResources();
    WNDCLASS wc{};
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "AfxBarHost";
    RegisterClass(&wc);
    CBarHost host;
    ASSERT_TRUE(host.CreateEx(0, "AfxBarHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 320, 160), nullptr,
                              0));

    CStatusBar status;
    ASSERT_TRUE(status.Create(&host));
    EXPECT_EQ(status.GetDlgCtrlID(), AFX_IDW_STATUS_BAR);
    const UINT indicators[] = {ID_SEPARATOR, 51225, 51226};
    EXPECT_TRUE(status.SetIndicators(indicators, 3));
    EXPECT_EQ(status.CommandToIndex(51226), 2);
    EXPECT_EQ(AnsiToUtf8(status.GetText(1).GetString()), "名前");
    UINT id = 0, style = 0;
    int width = 0;
    status.GetPaneInfo(0, id, style, width);
    EXPECT_EQ(id, (UINT)ID_SEPARATOR);
    EXPECT_TRUE(style & SBPS_STRETCH);
    status.SetPaneText(0, "Ready");
    EXPECT_EQ(status.GetText(0), CString("Ready"));
    // A disabled pane shows no text; its own text stays.
    status.GetPaneInfo(2, id, style, width);
    EXPECT_GT(width, 20);
    status.SetPaneInfo(2, 51226, SBPS_DISABLED, width);
    EXPECT_EQ(status.GetText(2), CString(""));
    EXPECT_EQ(AnsiToUtf8(status.GetPaneText(2).GetString()), "ﾃﾞｨｽｸｻｲｽﾞ");
    // The stretching pane fills what the others leave; the last ends at the right.
    CRect first, last, client;
    status.GetItemRect(0, &first);
    status.GetItemRect(2, &last);
    ::GetClientRect(status.m_hWnd, &client);
    EXPECT_GT(first.Width(), 100);
    EXPECT_EQ(last.right, client.right);

    CToolBar tools;
    ASSERT_TRUE(tools.Create(&host));
    const UINT buttons[] = {32792, ID_SEPARATOR, 32793, 32794};
    EXPECT_TRUE(tools.SetButtons(buttons, 4));
    EXPECT_EQ(tools.GetToolBarCtrl().GetButtonCount(), 4);
    tools.GetToolBarCtrl().EnableButton(32793, FALSE);
    CRect r;
    for (int index : {0, 2, 3}) {
        tools.GetItemRect(index, &r);
        winui::test::Click(tools.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        winui::test::PumpAll();
    }
    EXPECT_EQ(host.m_commands, (std::vector<UINT>{32792, 32794}));
    EXPECT_TRUE(winui::test::Grab(host.m_hWnd, winui::test::GrabPath("AfxStatusBarTest_Bars")));
    host.DestroyWindow();
    FinishWindowTest();
}

} // namespace
