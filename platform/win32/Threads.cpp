/*
 * Runs Win32-style threads on detached std::threads. The handle's object and the running thread
 * share one ThreadState, so either may outlive the other; once the thread runs, its fields are
 * used under the wait lock, and NotifyWaiters wakes those waiting for a change. Creation waits
 * until the new thread has published its id.
 */
#include "platform/win32/Threads.h"

#include "platform/win32/LastError.h"
#include "platform/win32/Sync.h"

#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace {

// An id of 0 means the thread hasn't started running yet; exitCode stays STILL_ACTIVE until the
// start routine returns.
struct ThreadState {
    DWORD id = 0;
    DWORD suspendCount = 0;
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
};

class ThreadObject : public WaitableObject {
public:
    explicit ThreadObject(std::shared_ptr<ThreadState> state) : m_state(std::move(state)) {}
    bool IsSignaledFor(DWORD) const override { return m_state->finished; }
    // Takes nothing from the state, so a finished thread stays signaled for later waits.
    bool Acquire(DWORD) override { return false; }
    const void* Identity() const override { return m_state.get(); }
    ThreadState& GetState() const { return *m_state; }

private:
    std::shared_ptr<ThreadState> m_state;
};

// Publishes the id before waiting out a suspension, because CreateThread blocks until it is set,
// even for a suspended thread.
void RunThread(std::shared_ptr<ThreadState> state, LPTHREAD_START_ROUTINE start, LPVOID parameter)
{
    const DWORD self = GetCurrentThreadId();
    {
        WaitLockGuard guard;
        state->id = self;
        NotifyWaiters();
        while (state->suspendCount > 0)
            WaitForNotify(guard);
    }
    DWORD result = start(parameter);
    // Mutexes are given up before finished is set, so whoever sees the thread end finds them
    // already released.
    AbandonMutexesOfThread(self);
    {
        WaitLockGuard guard;
        // Both fields change under one lock: a waiter that sees finished also sees the exit code.
        state->exitCode = result;
        state->finished = true;
    }
    NotifyWaiters();
}

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId)
{
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    // Set before the thread exists, so it needs no lock and can't be missed by RunThread.
    state->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
    try {
        std::thread(RunThread, state, start, parameter).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    {
        WaitLockGuard guard;
        while (state->id == 0)
            WaitForNotify(guard);
    }
    if (threadId)
        *threadId = state->id;
    return HandleFromObject(new ThreadObject(state));
}

namespace {
struct BeginThreadArgs {
    unsigned(WINAPI* start)(void*);
    void* argument;
};

DWORD WINAPI BeginThreadTrampoline(LPVOID parameter)
{
    // Owns the arguments from here and frees them when the start routine returns.
    std::unique_ptr<BeginThreadArgs> args(static_cast<BeginThreadArgs*>(parameter));
    return args->start(args->argument);
}
} // namespace

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(WINAPI* start)(void*), void* argument,
                         unsigned initFlag, unsigned* threadId)
{
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // On the heap, since this function may return before the new thread reads them.
    auto* args = new BeginThreadArgs{start, argument};
    DWORD id = 0;
    HANDLE h = CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stackSize, BeginThreadTrampoline, args,
                            initFlag, &id);
    // The trampoline never ran, so the arguments are still owned here.
    if (!h) {
        delete args;
        return 0;
    }
    if (threadId)
        *threadId = id;
    return reinterpret_cast<uintptr_t>(h);
}

// Returns the count before the call: 1 for a thread created suspended, which then runs, and 0 if
// it is called again.
DWORD ResumeThread(HANDLE thread)
{
    ThreadObject* object = HandleAs<ThreadObject>(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    DWORD previous;
    {
        WaitLockGuard guard;
        ThreadState& state = object->GetState();
        previous = state.suspendCount;
        if (state.suspendCount > 0)
            --state.suspendCount;
    }
    NotifyWaiters();
    return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    ThreadObject* object = HandleAs<ThreadObject>(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WaitLockGuard guard;
    *exitCode = object->GetState().exitCode;
    return TRUE;
}

DWORD GetThreadId(HANDLE thread)
{
    ThreadObject* object = HandleAs<ThreadObject>(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    WaitLockGuard guard;
    return object->GetState().id;
}

DWORD GetCurrentThreadId()
{
    // Asked once per thread and cached; Linux thread ids are never 0, which lets ThreadState use 0
    // for "not started".
    thread_local const DWORD id = static_cast<DWORD>(gettid());
    return id;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    // INFINITE never returns; it is not a number of milliseconds to wait.
    if (milliseconds == INFINITE) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
