/*
 * Runs the thread calls against real threads and checks handles, exit codes, ids, suspended starts
 * and the mutex an ended thread leaves behind. The routines at the top are thread bodies, and a
 * Gate lets a test hold one back and see which thread it ran on. Gates and argument values live on
 * the test's stack, so a thread must be waited for before its test returns.
 */
#include "platform/win32/Threads.h"

#include "platform/win32/LastError.h"
#include "platform/win32/Sync.h"

#include <gtest/gtest.h>

#include <atomic>

#include <unistd.h>

namespace {

struct Gate {
    HANDLE release = nullptr;
    // Written by the new thread and read by the test, hence atomic. 0 means the routine has not
    // run, since no thread id is 0.
    std::atomic<DWORD> ranOn{0};
};

DWORD WINAPI WaitThenAnswer(LPVOID parameter)
{
    auto* gate = static_cast<Gate*>(parameter);
    gate->ranOn = GetCurrentThreadId();
    WaitForSingleObject(gate->release, INFINITE);
    return 42;
}

DWORD WINAPI TakeMutexAndEnd(LPVOID parameter)
{
    // The wait's result becomes the exit code, and the thread ends while it still owns the mutex.
    return WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
}

unsigned WINAPI CrtRoutine(void* parameter)
{
    *static_cast<int*>(parameter) = 7;
    return 3;
}

} // namespace

TEST(Threads, HandleIsSignalledWithExitCode)
{
    Gate gate;
    // Created unsignalled, so the thread cannot finish before the STILL_ACTIVE and timeout checks
    // have run.
    gate.release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitThenAnswer, &gate, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(GetThreadId(thread), id);

    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(thread, 5), WAIT_TIMEOUT);

    SetEvent(gate.release);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // A second wait succeeds too: the first one did not consume the signal.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(gate.ranOn.load(), id);
    EXPECT_TRUE(CloseHandle(thread));
    CloseHandle(gate.release);
}

TEST(Threads, SuspendedThreadStartsOnResume)
{
    Gate gate;
    // Already signalled, so only the suspension can keep the thread from finishing.
    gate.release = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, WaitThenAnswer, &gate, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 5), WAIT_TIMEOUT);
    EXPECT_EQ(gate.ranOn.load(), 0u);
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_NE(gate.ranOn.load(), 0u);
    EXPECT_EQ(ResumeThread(thread), 0u);
    CloseHandle(thread);
    CloseHandle(gate.release);
}

TEST(Threads, EndedThreadAbandonsItsMutex)
{
    HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, TakeMutexAndEnd, mutex, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // Starts at 1 because the expected WAIT_OBJECT_0 is 0; an untouched variable would fail the
    // check.
    DWORD code = 1;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, WAIT_OBJECT_0);
    // An abandoned wait still grants ownership, which is why ReleaseMutex succeeds afterwards.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(thread);
    CloseHandle(mutex);
}

TEST(Threads, BeginThreadExAndBadHandles)
{
    int value = 0;
    unsigned id = 0;
    uintptr_t thread = _beginthreadex(nullptr, 0, CrtRoutine, &value, 0, &id);
    ASSERT_NE(thread, 0u);
    HANDLE h = reinterpret_cast<HANDLE>(thread);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(value, 7);
    CloseHandle(h);

    // A valid handle of the wrong kind, not a closed or null one.
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    SetLastError(0);
    EXPECT_FALSE(GetExitCodeThread(event, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(ResumeThread(event), static_cast<DWORD>(-1));
    CloseHandle(event);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(Threads, Ids)
{
    EXPECT_NE(GetCurrentThreadId(), 0u);
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    Sleep(0);
    Sleep(1);
}
