#include "core/CancelPump.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const HWND kWindow = reinterpret_cast<HWND>(0x1000);
CWnd* const kDialog = reinterpret_cast<CWnd*>(0x2000);

// Windows of the calling thread whose procedure records each message.
class RecordingWindows : public IWindowMessageHook {
public:
    DWORD GetWindowThreadId(HWND) override { return GetCurrentThreadId(); }
    LRESULT DispatchWindowMessage(const MSG& msg) override
    {
        m_dispatched.push_back(msg.message);
        if (m_onDispatch)
            m_onDispatch(msg);
        return 5;
    }
    LRESULT SendWindowMessage(HWND, UINT, WPARAM, LPARAM) override { return 0; }

    std::vector<UINT> m_dispatched;
    std::function<void(const MSG&)> m_onDispatch;
};

std::vector<UINT> g_navigated;
BOOL NavigateKeys(CWnd* dialog, MSG* msg)
{
    EXPECT_EQ(dialog, kDialog);
    g_navigated.push_back(msg->message);
    return msg->message == WM_KEYDOWN;
}

class CancelPumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetWindowMessageHook(&m_windows);
        g_navigated.clear();
    }
    void TearDown() override
    {
        SetWindowMessageHook(nullptr);
        SetDialogMessageHook(nullptr);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    bool QueueEmpty()
    {
        MSG msg;
        return !PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }

    RecordingWindows m_windows;
};

TEST_F(CancelPumpTest, PumpOneMessagePassesOnOneMessage)
{
    EXPECT_EQ(PumpOneMessage(nullptr), 0);
    PostMessage(kWindow, WM_COMMAND, 1, 0);
    PostMessage(kWindow, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(PumpOneMessage(nullptr), 5);
    EXPECT_EQ(m_windows.m_dispatched, std::vector<UINT>{WM_COMMAND});

    // The dialog's navigation sees it first; what it takes is not dispatched.
    SetDialogMessageHook(NavigateKeys);
    EXPECT_EQ(PumpOneMessage(kDialog), 1);
    PostMessage(kWindow, WM_CHAR, 'a', 0);
    EXPECT_EQ(PumpOneMessage(kDialog), 5);
    EXPECT_EQ(g_navigated, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR}));
    EXPECT_EQ(m_windows.m_dispatched, (std::vector<UINT>{WM_COMMAND, WM_CHAR}));
    EXPECT_EQ(PumpOneMessage(kDialog), 0);
}

TEST_F(CancelPumpTest, PumpMessagesDrainsAndKeepsQuit)
{
    PostMessage(kWindow, WM_USER, 0, 0);
    PostMessage(kWindow, WM_USER + 1, 0, 0);
    PostQuitMessage(4);
    PumpMessages(nullptr);
    EXPECT_EQ(m_windows.m_dispatched, (std::vector<UINT>{WM_USER, WM_USER + 1}));
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 4u);
    EXPECT_TRUE(QueueEmpty());
}

TEST_F(CancelPumpTest, MessageThatRepostsItselfDoesNotHoldThePump)
{
    m_windows.m_onDispatch = [](const MSG& msg) { PostMessage(msg.hwnd, msg.message, 0, 0); };
    PostMessage(kWindow, WM_USER, 0, 0);
    PumpMessages(nullptr);
    EXPECT_EQ(m_windows.m_dispatched.size(), (size_t)kMaxMessagesPerPump);
    int32_t flag = 0;
    CCancelPump pump(nullptr, &flag);
    EXPECT_EQ(pump.PumpAndCheckCancel(), 1);
}

TEST_F(CancelPumpTest, WithoutFlagDrainsAndReturnsZero)
{
    CCancelPump pump;
    pump.SetCancelFlag(1);  // nowhere to store it
    PostMessage(kWindow, WM_USER, 0, 0);
    PostMessage(kWindow, WM_USER + 1, 0, 0);
    EXPECT_EQ(pump.PumpAndCheckCancel(), 0);
    EXPECT_EQ(m_windows.m_dispatched.size(), 2u);
    EXPECT_TRUE(QueueEmpty());
}

TEST_F(CancelPumpTest, ClearFlagDrainsAndReturnsNonzero)
{
    int32_t flag = 0;
    CCancelPump pump(kDialog, &flag);
    EXPECT_NE(pump.PumpAndCheckCancel(), 0);
    PostMessage(kWindow, WM_USER, 0, 0);
    EXPECT_NE(pump.PumpAndCheckCancel(), 0);
    EXPECT_EQ(m_windows.m_dispatched, std::vector<UINT>{WM_USER});
    pump.Clear();
    EXPECT_EQ(pump.m_dialog, nullptr);
    EXPECT_EQ(pump.m_cancelFlag, nullptr);
    EXPECT_EQ(pump.PumpAndCheckCancel(), 0);
}

// Runs PumpAndCheckCancel; true when it raised CFinishException.
bool Finished(CCancelPump& pump)
{
    try {
        pump.PumpAndCheckCancel();
    } catch (CFinishException* e) {
        EXPECT_TRUE(e->m_bAutoDelete);
        e->Delete();
        return true;
    }
    return false;
}

TEST_F(CancelPumpTest, FlagSetBeforeTheLoopFinishesWithEmptyQueue)
{
    int32_t flag = 0;
    CCancelPump pump;
    pump.Set(nullptr, &flag);
    pump.SetCancelFlag(1);
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(Finished(pump));
}

TEST_F(CancelPumpTest, MessageTakenAfterCancelIsNotDispatched)
{
    int32_t flag = 1;
    CCancelPump pump(nullptr, &flag);
    PostMessage(kWindow, WM_USER, 0, 0);
    EXPECT_TRUE(Finished(pump));
    EXPECT_TRUE(m_windows.m_dispatched.empty());
    EXPECT_TRUE(QueueEmpty());
}

TEST_F(CancelPumpTest, CancelCommandDispatchedByThePumpStopsTheWork)
{
    int32_t flag = 0;
    CCancelPump pump(nullptr, &flag);
    m_windows.m_onDispatch = [&](const MSG& msg) {
        if (msg.message == WM_COMMAND && msg.wParam == IDCANCEL)
            pump.SetCancelFlag(1);
    };
    PostMessage(kWindow, WM_USER, 0, 0);
    PostMessage(kWindow, WM_COMMAND, IDCANCEL, 0);
    PostMessage(kWindow, WM_USER + 1, 0, 0);
    PostMessage(kWindow, WM_USER + 2, 0, 0);
    EXPECT_TRUE(Finished(pump));
    EXPECT_EQ(m_windows.m_dispatched, (std::vector<UINT>{WM_USER, WM_COMMAND}));
    // WM_USER + 1 was taken and dropped; the rest waits.
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_USER + 2);
}

} // namespace
