// Kernel synchronisation objects (events, mutexes, semaphores), the waits on
// them, critical sections and the interlocked operations.
//
// All waitable objects share one lock and one condition, so a wait on several
// objects sees and takes them together. Objects created with a name are shared
// inside the process: a second create with the same name returns a new handle
// to the same object and sets ERROR_ALREADY_EXISTS.
#pragma once

#include "platform/win32/Handle.h"
#include "platform/win32/Win32Types.h"
#include "platform/win32/Win32Types.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64


// Something a wait can be satisfied by. Every method is called with the
// common wait lock held (see WaitLock()).
class WaitableObject : public Win32Object {
public:
    // True when a wait by the given thread would be satisfied now.
    virtual bool IsSignaledFor(DWORD threadId) const = 0;
    // Takes the object for a satisfied wait (auto-reset, count, ownership).
    // Returns true when the object was an abandoned mutex.
    virtual bool Acquire(DWORD threadId) = 0;
    // Identity of the object behind the handle (two handles of one named
    // object answer the same).
    virtual const void* Identity() const { return this; }
};

// The lock shared by all waitable objects, for objects defined elsewhere
// (thread handles) that change their state: hold it while changing, then
// call NotifyWaiters() (with or without it held).
class WaitLockGuard {
public:
    WaitLockGuard();
    ~WaitLockGuard();
    WaitLockGuard(const WaitLockGuard&) = delete;
    WaitLockGuard& operator=(const WaitLockGuard&) = delete;
};
void NotifyWaiters();
// Blocks, with the wait lock held by guard, until NotifyWaiters() is called
// (or spuriously); the caller re-checks its condition.
void WaitForNotify(WaitLockGuard& guard);

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// A recursive mutex owned by a thread; when its owner ends while holding it
// the next wait takes it and answers WAIT_ABANDONED_0 + index.
HANDLE CreateMutex(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
// FALSE with ERROR_NOT_OWNER when the caller does not own it.
BOOL ReleaseMutex(HANDLE mutex);

// NULL with ERROR_INVALID_PARAMETER unless 0 <= initial <= maximum and maximum > 0.
HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCSTR name);
// FALSE with ERROR_TOO_MANY_POSTS when the count would pass the maximum.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

#define CreateEventA CreateEvent
#define CreateMutexA CreateMutex
#define CreateSemaphoreA CreateSemaphore

// WAIT_OBJECT_0, WAIT_ABANDONED_0, WAIT_TIMEOUT or WAIT_FAILED (last error
// ERROR_INVALID_HANDLE for a handle that cannot be waited on).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// waitAll: all objects at once, answering WAIT_OBJECT_0 (or WAIT_ABANDONED_0
// + the index of an abandoned mutex among them). Otherwise the lowest index
// that is signalled: WAIT_OBJECT_0 + i or WAIT_ABANDONED_0 + i. count 1..64;
// the same object twice in a wait-all fails with ERROR_INVALID_PARAMETER.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Critical sections: recursive, owned by the entering thread.
struct CRITICAL_SECTION {
    void* impl;
    LONG recursionCount;
    DWORD owningThread;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
typedef CRITICAL_SECTION* PCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Full-barrier atomic operations on a 32-bit LONG; they return the new value
// (Increment, Decrement) or the previous one (Exchange, CompareExchange, ExchangeAdd).
LONG InterlockedIncrement(LONG volatile* target);
LONG InterlockedDecrement(LONG volatile* target);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value);

// Marks the mutexes the given thread owns as abandoned and wakes waiters.
// Called when a thread ends; threads not made by CreateThread do it from a
// thread-exit hook once they have taken a mutex.
void AbandonMutexesOfThread(DWORD threadId);
