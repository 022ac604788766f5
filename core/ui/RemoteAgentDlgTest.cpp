// The discovery dialog offscreen against agents on loopback addresses: the
// probe goes to the redirected broadcast, answers fill the list, and the
// list, the texts and the tabs behave as the dialog's user sees them.
#include "core/ui/RemoteAgentDlg.h"

#include "core/CancelPump.h"
#include "core/RemoteFrame.h"
#include "platform/winui/CommCtrl.h"
#include "testsupport/RemoteAgentForTest.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class RemoteAgentDlgTest : public testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        prompt.AnswerAll(IDOK);
        ASSERT_TRUE(agent.Start(10000, 20000));
        // The limited broadcast never leaves this machine in a test.
        winsock::SetBroadcastRedirect("127.0.0.1", agent.GetDiscoveryPort());
    }
    void TearDown() override
    {
        if (dialog.m_hWnd)
            dialog.DestroyWindow();
        winsock::SetBroadcastRedirect(nullptr, 0);
        FinishWindowTest();
    }

    // Pumps until the list holds count lines (or a bound of pumping passes).
    bool WaitForLines(int count)
    {
        for (int i = 0; i < 300; ++i) {
            winui::test::PumpAll();
            if (dialog.m_list.GetCount() >= count)
                return dialog.m_list.GetCount() == count;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Pumps a while, for answers that must change nothing.
    void Settle()
    {
        for (int i = 0; i < 20; ++i) {
            winui::test::PumpAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> out;
        for (int i = 0; i < dialog.m_list.GetCount(); ++i) {
            CString text;
            dialog.m_list.GetText(i, text);
            out.push_back((const char*)text);
        }
        return out;
    }
    WORD DialogPort()
    {
        sockaddr_in a{};
        int size = sizeof a;
        winsock::getsockname(dialog.m_socket, (sockaddr*)&a, &size);
        return ntohs(a.sin_port);
    }
    int Probes()
    {
        int n = 0;
        for (const AgentRequest& r : agent.GetLog())
            n += r.type == 1;
        return n;
    }
    std::string Text(int id)
    {
        char buffer[64] = {};
        ::GetDlgItemText(dialog.m_hWnd, id, buffer, sizeof buffer);
        return buffer;
    }

    ScriptedPrompt prompt;
    RemoteAgentForTest agent;
    CRemoteAgentDlg dialog;
};

TEST_F(RemoteAgentDlgTest, AgentsAnswerAndArePicked)
{
    agent.SetName("first");
    CRemoteAgentTexts remembered{"10.1.1.1", "abc"};
    dialog.m_document = &remembered;
    ASSERT_TRUE(dialog.Create(IDD_REMOTE_AGENT));
    dialog.ShowWindow(SW_SHOW);
    EXPECT_EQ(Text(IDC_AGENT_ADDRESS), "10.1.1.1");
    EXPECT_EQ(Text(IDC_AGENT_SECOND), "abc");
    // The probe reached the agent through the redirection, and it answered.
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_EQ(Probes(), 1);
    ASSERT_TRUE(SendDiscoveryAnswer("127.0.0.2", DialogPort(), REMOTE_CLOSED, "second"));
    ASSERT_TRUE(WaitForLines(2));
    // A repeat adds nothing; answers of 63 and 65 bytes are ignored.
    ASSERT_TRUE(SendDiscoveryAnswer("127.0.0.2", DialogPort(), REMOTE_CLOSED, "again"));
    ASSERT_TRUE(SendDiscoveryAnswer("127.0.0.3", DialogPort(), REMOTE_CLOSED, "short", 63));
    ASSERT_TRUE(SendDiscoveryAnswer("127.0.0.4", DialogPort(), REMOTE_CLOSED, "long", 65));
    Settle();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"[127.0.0.1-first]", "[127.0.0.2-second]"}));
    winui::test::Grab(dialog.m_hWnd, winui::test::GrabPath("remote-agent"));

    // Timer 5 probes again.
    dialog.SendMessage(WM_TIMER, AGENT_PROBE_TIMER);
    for (int i = 0; i < 200 && Probes() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Probes(), 2);
    Settle();
    EXPECT_EQ(Lines().size(), 2u);

    // Picking an agent fills the address and clears the second text.
    dialog.m_list.SetCurSel(1);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_AGENT_LIST, LBN_SELCHANGE), (LPARAM)dialog.m_list.m_hWnd);
    EXPECT_EQ(Text(IDC_AGENT_ADDRESS), "127.0.0.2");
    EXPECT_EQ(Text(IDC_AGENT_SECOND), "");
    EXPECT_EQ(::SendDlgItemMessage(dialog.m_hWnd, IDC_AGENT_SECOND, EM_GETLIMITTEXT, 0, 0), 10);

    // A leaving agent: the rest is rewritten with a tab; later lines use "-".
    ASSERT_TRUE(SendDiscoveryAnswer("127.0.0.1", DialogPort(), REMOTE_GONE, "first"));
    for (int i = 0; i < 200 && dialog.m_agentCount != 1; ++i) {
        winui::test::PumpAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Lines(), (std::vector<std::string>{"[127.0.0.2\tsecond]"}));
    ASSERT_TRUE(SendDiscoveryAnswer("127.0.0.5", DialogPort(), REMOTE_CLOSED, "fifth"));
    ASSERT_TRUE(WaitForLines(2));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"[127.0.0.2\tsecond]", "[127.0.0.5-fifth]"}));
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(RemoteAgentDlgTest, TheTwoHundredFiftySixthAgentIsNotListed)
{
    agent.Stop();
    ASSERT_TRUE(dialog.Create(IDD_REMOTE_AGENT));
    const WORD port = DialogPort();
    for (int i = 0; i < 256; ++i) {
        std::string from = "127.0.1." + std::to_string(i);
        ASSERT_TRUE(SendDiscoveryAnswer(from.c_str(), port, REMOTE_CLOSED, "many"));
        if (i % 32 == 31)
            Settle();
    }
    for (int i = 0; i < 300 && dialog.m_agentCount < 255; ++i) {
        winui::test::PumpAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Settle();
    EXPECT_EQ(dialog.m_agentCount, 255);
    ASSERT_EQ(dialog.m_list.GetCount(), 255);
    std::vector<std::string> lines = Lines();
    EXPECT_EQ(lines.front(), "[127.0.1.0-many]");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[127.0.1.255-many]"), 0);
}

TEST_F(RemoteAgentDlgTest, NoSocketLeavesTheDialogUsable)
{
    // IPX has no socket here: the message, an empty list, an editable address.
    dialog.m_linkKind = 1;
    ASSERT_TRUE(dialog.Create(IDD_REMOTE_AGENT));
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51920u);
    EXPECT_EQ(dialog.m_socket, INVALID_SOCKET);
    EXPECT_EQ(dialog.m_list.GetCount(), 0);
    ::SetDlgItemText(dialog.m_hWnd, IDC_AGENT_ADDRESS, "192.0.2.7");
    EXPECT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_EQ(std::string((const char*)dialog.m_address), "192.0.2.7");
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dialog.m_hWnd, IDC_AGENT_ADDRESS)));
    // A tab change makes a UDP socket again.
    NMHDR change{dialog.m_tab.m_hWnd, IDC_AGENT_TAB, TCN_SELCHANGE};
    dialog.SendMessage(WM_NOTIFY, IDC_AGENT_TAB, (LPARAM)&change);
    EXPECT_NE(dialog.m_socket, INVALID_SOCKET);
    EXPECT_EQ(dialog.m_linkKind, 0u);
}

TEST_F(RemoteAgentDlgTest, CtrlTabCyclesTheTabs)
{
    ASSERT_TRUE(dialog.Create(IDD_REMOTE_AGENT));
    dialog.ShowWindow(SW_SHOW);
    // Two more tabs as another agent family would have them.
    dialog.m_tab.InsertItem(1, "second");
    dialog.m_tab.InsertItem(2, "third");
    ASSERT_EQ(dialog.m_tab.GetCurSel(), 0);
    ::SetFocus(dialog.m_list.m_hWnd);
    winui::test::Key(dialog.m_list.m_hWnd, VK_TAB, true, true);
    PumpMessages(&dialog);
    EXPECT_EQ(dialog.m_tab.GetCurSel(), 2);
    EXPECT_EQ(dialog.m_tabIndex, 2);
    EXPECT_EQ(dialog.m_basePort, 120u);
    winui::test::Key(dialog.m_list.m_hWnd, VK_TAB, false, true);
    PumpMessages(&dialog);
    EXPECT_EQ(dialog.m_tab.GetCurSel(), 0);
    EXPECT_EQ(dialog.m_basePort, 2010u);
    winui::test::Key(dialog.m_list.m_hWnd, VK_TAB, false, true);
    PumpMessages(&dialog);
    EXPECT_EQ(dialog.m_tab.GetCurSel(), 1);
}

} // namespace
