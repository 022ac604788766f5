#include "platform/win32/MessageQueue.h"

#include "platform/win32/LastError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const HWND kWindowA = reinterpret_cast<HWND>(0x1000);
const HWND kWindowB = reinterpret_cast<HWND>(0x2000);
const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

class MessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override { UseFakeMessageClockForTest(1000); }
    void TearDown() override
    {
        SetWindowMessageHook(nullptr);
        SetMessagePumpHook(nullptr);
        MSG msg;
        for (int i = 0; i < 2 * MESSAGE_QUEUE_LIMIT && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        }
        UseRealMessageClockForTest();
    }
};

// Everything the calling thread can take now, in order.
std::vector<UINT> Drain(HWND hwnd = nullptr, UINT min = 0, UINT max = 0)
{
    std::vector<UINT> out;
    MSG msg;
    for (int i = 0; i < 100 && PeekMessage(&msg, hwnd, min, max, PM_REMOVE); ++i)
        out.push_back(msg.message);
    return out;
}

TEST_F(MessageQueueTest, PostedMessagesComeOutInOrder)
{
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PostMessage(nullptr, WM_USER + 1, 11, 12));
    ASSERT_TRUE(PostMessage(kWindowA, WM_COMMAND, 21, 22));
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_APP + 3, 31, 32));

    // PM_NOREMOVE shows the head and leaves it.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_USER + 1);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_USER + 1);
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_EQ(msg.lParam, 12);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.time, 1000u);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, kWindowA);
    EXPECT_EQ(msg.message, (UINT)WM_COMMAND);
    EXPECT_EQ(msg.wParam, 21u);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_APP + 3);
    EXPECT_EQ(msg.lParam, 32);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, PeekFilters)
{
    struct Case {
        const char* what;
        HWND hwnd;
        UINT min, max;
        std::vector<UINT> expected;  // taken in this order, the rest stays
        std::vector<UINT> rest;
    };
    const std::vector<Case> cases = {
        {"no filter", nullptr, 0, 0, {WM_USER, WM_COMMAND, WM_APP, WM_KEYDOWN}, {}},
        {"window A", kWindowA, 0, 0, {WM_USER, WM_KEYDOWN}, {WM_COMMAND, WM_APP}},
        {"window B", kWindowB, 0, 0, {WM_COMMAND}, {WM_USER, WM_APP, WM_KEYDOWN}},
        {"thread messages only", kThreadOnly, 0, 0, {WM_APP}, {WM_USER, WM_COMMAND, WM_KEYDOWN}},
        {"range", nullptr, WM_KEYFIRST, WM_KEYLAST, {WM_KEYDOWN}, {WM_USER, WM_COMMAND, WM_APP}},
        {"range of one", nullptr, WM_COMMAND, WM_COMMAND, {WM_COMMAND}, {WM_USER, WM_APP, WM_KEYDOWN}},
        {"window and range", kWindowA, WM_USER, WM_APP, {WM_USER}, {WM_COMMAND, WM_APP, WM_KEYDOWN}},
        {"nothing matches", kWindowB, WM_USER, WM_APP, {}, {WM_USER, WM_COMMAND, WM_APP, WM_KEYDOWN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(PostMessage(kWindowA, WM_USER, 0, 0));
        ASSERT_TRUE(PostMessage(kWindowB, WM_COMMAND, 0, 0));
        ASSERT_TRUE(PostMessage(nullptr, WM_APP, 0, 0));
        ASSERT_TRUE(PostMessage(kWindowA, WM_KEYDOWN, 0, 0));
        EXPECT_EQ(Drain(c.hwnd, c.min, c.max), c.expected);
        EXPECT_EQ(Drain(), c.rest);
    }
}

TEST_F(MessageQueueTest, QuitComesAfterPostedMessagesAndMatchesEveryFilter)
{
    PostQuitMessage(7);
    ASSERT_TRUE(PostMessage(nullptr, WM_USER, 0, 0));
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, (UINT)WM_USER);
    EXPECT_EQ(GetMessage(&msg, kWindowB, WM_KEYFIRST, WM_KEYLAST), 0);
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    // Taken once.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // A posted WM_QUIT also ends GetMessage.
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_QUIT, 3, 0));
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(GetMessage(nullptr, nullptr, 0, 0), -1);
}

TEST_F(MessageQueueTest, TimerIsLowPriorityAndCoalesced)
{
    UINT_PTR id = SetTimer(nullptr, 0, 100, nullptr);
    ASSERT_NE(id, 0u);
    MSG msg;
    AdvanceMessageClockForTest(99);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));

    // Ten periods late: other messages first, then one WM_TIMER only.
    AdvanceMessageClockForTest(1000);
    ASSERT_TRUE(PostMessage(nullptr, WM_USER, 0, 0));
    ASSERT_TRUE(PostMessage(nullptr, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_USER);
    ASSERT_TRUE(PostMessage(nullptr, WM_USER + 2, 0, 0));
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_TIMER}));

    // The next one a whole period after it was taken.
    AdvanceMessageClockForTest(99);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    AdvanceMessageClockForTest(1);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_TIMER);
    EXPECT_EQ(msg.wParam, id);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));

    EXPECT_TRUE(KillTimer(nullptr, id));
    EXPECT_FALSE(KillTimer(nullptr, id));
    AdvanceMessageClockForTest(1000);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, WindowTimersByIdAndFilter)
{
    // Period 0 is the minimum; setting an existing id restarts it.
    EXPECT_EQ(SetTimer(kWindowA, 5, 0, nullptr), 5u);
    EXPECT_EQ(SetTimer(kWindowB, 5, 50, nullptr), 5u);
    AdvanceMessageClockForTest(USER_TIMER_MINIMUM - 1);
    EXPECT_EQ(SetTimer(kWindowA, 5, 0, nullptr), 5u);
    AdvanceMessageClockForTest(1);
    EXPECT_TRUE(Drain().empty());
    AdvanceMessageClockForTest(USER_TIMER_MINIMUM);
    MSG msg;
    // A filter that excludes the due timer leaves it waiting.
    EXPECT_FALSE(PeekMessage(&msg, kWindowB, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER, WM_APP, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&msg, kWindowA, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, kWindowA);
    EXPECT_EQ(msg.wParam, 5u);

    // The most overdue first (A was due at 1030, B at 1050).
    AdvanceMessageClockForTest(100);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, kWindowA);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, kWindowB);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));

    ASSERT_TRUE(PostMessage(kWindowA, WM_USER, 0, 0));
    ASSERT_TRUE(PostMessage(kWindowB, WM_USER, 0, 0));
    RemoveWindowMessages(kWindowA);
    AdvanceMessageClockForTest(1000);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, kWindowB);
    EXPECT_EQ(msg.message, (UINT)WM_USER);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, kWindowB);
    EXPECT_EQ(msg.message, (UINT)WM_TIMER);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(KillTimer(kWindowA, 5));
    EXPECT_TRUE(KillTimer(kWindowB, 5));
}

std::vector<UINT_PTR> g_timerCalls;
void CALLBACK RecordTimer(HWND, UINT message, UINT_PTR id, DWORD)
{
    EXPECT_EQ(message, (UINT)WM_TIMER);
    g_timerCalls.push_back(id);
}

TEST_F(MessageQueueTest, DispatchRunsOnlyLiveTimerCallbacks)
{
    g_timerCalls.clear();
    UINT_PTR id = SetTimer(nullptr, 0, 10, RecordTimer);
    AdvanceMessageClockForTest(10);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(msg.message, (UINT)WM_TIMER);
    EXPECT_EQ(DispatchMessage(&msg), 0);
    EXPECT_EQ(g_timerCalls, std::vector<UINT_PTR>{id});

    // A posted WM_TIMER naming a callback of no live timer calls nothing.
    MSG forged = msg;
    forged.wParam = id + 1;
    DispatchMessage(&forged);
    EXPECT_TRUE(KillTimer(nullptr, id));
    DispatchMessage(&msg);
    EXPECT_EQ(g_timerCalls.size(), 1u);
    // Without a window layer a window's message goes nowhere.
    MSG other{kWindowA, WM_COMMAND, 1, 0, 0, {0, 0}};
    EXPECT_EQ(DispatchMessage(&other), 0);
    EXPECT_EQ(SendMessage(kWindowA, WM_COMMAND, 1, 0), 0);
}

TEST_F(MessageQueueTest, QueueHoldsAtMostTheLimit)
{
    for (int i = 0; i < MESSAGE_QUEUE_LIMIT; ++i)
        ASSERT_TRUE(PostMessage(nullptr, WM_USER, i, 0));
    EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_QUOTA);
    MSG msg;
    for (int i = 0; i < MESSAGE_QUEUE_LIMIT; ++i) {
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        ASSERT_EQ(msg.wParam, (WPARAM)i);
    }
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, PostsFromAnotherThreadWakeGetMessage)
{
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    const DWORD me = GetCurrentThreadId();
    constexpr int kCount = 200;
    std::thread poster([me] {
        for (int i = 0; i < kCount; ++i)
            EXPECT_TRUE(PostThreadMessage(me, WM_USER, i, 0));
    });
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
        EXPECT_EQ(msg.wParam, (WPARAM)i);
    }
    poster.join();
}

TEST_F(MessageQueueTest, ClockAdvanceWakesGetMessageForATimer)
{
    UINT_PTR id = SetTimer(nullptr, 0, 500, nullptr);
    std::thread ticker([] { AdvanceMessageClockForTest(500); });
    MSG msg;
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, (UINT)WM_TIMER);
    EXPECT_EQ(msg.wParam, id);
    ticker.join();
    KillTimer(nullptr, id);
}

TEST_F(MessageQueueTest, ThreadWithoutQueueRefusesPosts)
{
    EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_THREAD_ID);
    std::atomic<DWORD> tid{0};
    std::thread worker([&] {
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
        tid = GetCurrentThreadId();
    });
    worker.join();
    EXPECT_FALSE(PostThreadMessage(tid, WM_USER, 0, 0));
}

// A window layer with windows owned by chosen threads.
class FakeWindows : public IWindowMessageHook {
public:
    DWORD GetWindowThreadId(HWND hwnd) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_owner.find(hwnd);
        return it == m_owner.end() ? 0 : it->second;
    }
    LRESULT DispatchWindowMessage(const MSG& msg) override
    {
        m_dispatched.push_back(msg.message);
        return 77;
    }
    LRESULT SendWindowMessage(HWND, UINT message, WPARAM, LPARAM) override { return message + 1; }

    std::mutex m_mutex;
    std::map<HWND, DWORD> m_owner;
    std::vector<UINT> m_dispatched;
};

TEST_F(MessageQueueTest, WindowLayerRoutesPostsDispatchAndSend)
{
    FakeWindows windows;
    SetWindowMessageHook(&windows);
    windows.m_owner[kWindowA] = GetCurrentThreadId();
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);

    std::atomic<bool> ready{false}, posted{false};
    std::vector<UINT> workerGot;
    std::thread worker([&] {
        MSG m;
        PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
        {
            std::lock_guard<std::mutex> lock(windows.m_mutex);
            windows.m_owner[kWindowB] = GetCurrentThreadId();
        }
        ready = true;
        while (!posted)
            std::this_thread::yield();
        workerGot = Drain();
    });
    while (!ready)
        std::this_thread::yield();
    EXPECT_TRUE(PostMessage(kWindowB, WM_CLOSE, 0, 0));
    EXPECT_TRUE(PostMessage(kWindowA, WM_COMMAND, 0, 0));
    posted = true;
    worker.join();
    EXPECT_EQ(workerGot, std::vector<UINT>{WM_CLOSE});

    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_COMMAND);
    EXPECT_EQ(DispatchMessage(&msg), 77);
    EXPECT_EQ(windows.m_dispatched, std::vector<UINT>{WM_COMMAND});
    EXPECT_EQ(SendMessage(kWindowA, WM_USER, 0, 0), WM_USER + 1);

    // Windows that do not exist, or that belong to another thread.
    EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(0x9999), WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(GetMessage(&msg, reinterpret_cast<HWND>(0x9999), 0, 0), -1);
    EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(0x9999), 1, 10, nullptr), 0u);
    EXPECT_EQ(SetTimer(kWindowB, 1, 10, nullptr), 0u);
    EXPECT_EQ(SetTimer(kWindowA, 1, 10, nullptr), 1u);
    EXPECT_TRUE(KillTimer(kWindowA, 1));
}

class PostingInput : public IMessagePumpHook {
public:
    void PumpInput() override
    {
        ++m_pumps;
        if (m_pending) {
            m_pending = false;
            PostMessage(nullptr, WM_KEYDOWN, 'A', 0);
        }
    }
    void WaitForInput(DWORD) override
    {
        ++m_waits;
        m_pending = true;
    }
    void WakeUp() override {}

    bool m_pending = false;
    int m_pumps = 0;
    int m_waits = 0;
};

TEST_F(MessageQueueTest, PumpHookAddsInputBeforeTheQueueIsRead)
{
    PostingInput input;
    SetMessagePumpHook(&input);
    input.m_pending = true;
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_KEYDOWN);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // GetMessage waits through the hook, not the queue's own wait.
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, (UINT)WM_KEYDOWN);
    EXPECT_EQ(input.m_waits, 1);
    EXPECT_EQ(input.m_pumps, 4);
    SetMessagePumpHook(nullptr);
}

} // namespace
