/*
 * Emulates Win32 events, mutexes and semaphores inside one process, along with critical sections
 * and interlocked operations. A create call wraps a shared state in an object behind a handle, and
 * a named create may attach to a state that already exists. Waits test objects with IsSignaledFor
 * and take them with Acquire under one hold of g_waitMutex, so no other thread can slip in
 * between. Setters change state under that mutex and then wake the sleepers, which test again from
 * the start. Critical sections stand apart, each with its own recursive mutex.
 */
#include "platform/win32/Sync.h"

#include "platform/win32/LastError.h"
#include "platform/win32/Threads.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_waitMutex;
// Shared by the waiters of every object, so a wake-up says only that something changed; each
// waiter must test its own objects again.
std::condition_variable g_waitCondition;

struct EventState {
    bool manualReset = false;
    bool signaled = false;
};

// While owned, count is the number of takes still to be released. An owner of 0 means free, so a
// real thread id must not be 0.
struct MutexState {
    DWORD owner = 0;
    LONG count = 0;
    bool abandoned = false;
};

struct SemaphoreState {
    LONG count = 0;
    LONG maximum = 0;
};

enum class Kind { Event, Mutex, Semaphore };

// The weak reference keeps a name from holding its object alive. The pointer is untyped, so kind
// must be checked before casting it back.
struct NamedEntry {
    Kind kind;
    std::weak_ptr<void> state;
};

// Both under g_waitMutex.
std::map<std::string, NamedEntry> g_named;
// Lists named and unnamed mutexes alike, so a thread's end can find what it owned without knowing
// the handles.
std::vector<std::weak_ptr<MutexState>> g_mutexes;

// Each handle gets its own SyncObject, while handles of one named object share the State. Identity
// is therefore the state's address, which exposes two handles to the same object.
template <class State>
class SyncObject : public WaitableObject {
public:
    explicit SyncObject(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    const void* Identity() const override { return m_state.get(); }
    State& GetState() const { return *m_state; }

protected:
    std::shared_ptr<State> m_state;
};

class EventObject : public SyncObject<EventState> {
public:
    using SyncObject::SyncObject;
    bool IsSignaledFor(DWORD) const override { return m_state->signaled; }
    bool Acquire(DWORD) override
    {
        // An auto-reset event is used up by the wait it satisfies, so one SetEvent lets one waiter
        // through; a manual-reset event stays signaled.
        if (!m_state->manualReset)
            m_state->signaled = false;
        return false;
    }
};

// Abandons what the thread still owns when a thread not made by CreateThread ends.
struct ThreadExitHook {
    // Set by the first mutex take, so threads that never took one skip the sweep when they end.
    bool armed = false;
    ~ThreadExitHook()
    {
        if (armed)
            AbandonMutexesOfThread(GetCurrentThreadId());
    }
};
thread_local ThreadExitHook t_exitHook;

class MutexObject : public SyncObject<MutexState> {
public:
    using SyncObject::SyncObject;
    bool IsSignaledFor(DWORD threadId) const override
    {
        return m_state->owner == 0 || m_state->owner == threadId;
    }
    bool Acquire(DWORD threadId) override
    {
        // Armed on the taking thread itself, because the hook is thread-local and its destructor
        // runs when that thread ends.
        t_exitHook.armed = true;
        if (m_state->owner == threadId) {
            ++m_state->count;
            return false;
        }
        m_state->owner = threadId;
        m_state->count = 1;
        // Read and cleared in one step, so only the first taker after an abandonment is told of
        // it.
        bool abandoned = m_state->abandoned;
        m_state->abandoned = false;
        return abandoned;
    }
};

class SemaphoreObject : public SyncObject<SemaphoreState> {
public:
    using SyncObject::SyncObject;
    bool IsSignaledFor(DWORD) const override { return m_state->count > 0; }
    bool Acquire(DWORD) override
    {
        // Has no check for zero: the caller must have seen IsSignaledFor return true under the
        // same hold of the lock.
        --m_state->count;
        return false;
    }
};

// Finds or makes the state of a possibly named object; null (with the last
// error set) when the name belongs to an object of another kind.
template <class State, class Make>
std::shared_ptr<State> NamedState(Kind kind, LPCSTR name, Make make)
{
    // An unnamed object is never entered in g_named, so each such create makes a new state.
    if (!name || !*name) {
        SetLastError(ERROR_SUCCESS);
        return make();
    }
    // Drops the names of objects that are gone, so a name can be used again, even for another
    // kind.
    for (auto it = g_named.begin(); it != g_named.end();) {
        if (it->second.state.expired())
            it = g_named.erase(it);
        else
            ++it;
    }
    auto found = g_named.find(name);
    if (found != g_named.end()) {
        if (found->second.kind != kind) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        SetLastError(ERROR_ALREADY_EXISTS);
        return std::static_pointer_cast<State>(found->second.state.lock());
    }
    std::shared_ptr<State> state = make();
    g_named[name] = NamedEntry{kind, state};
    SetLastError(ERROR_SUCCESS);
    return state;
}

// Sets the last error itself, so callers only need to return FALSE on null.
template <class Object>
Object* ObjectOf(HANDLE h)
{
    Object* object = HandleAs<Object>(h);
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

} // namespace

WaitLockGuard::WaitLockGuard()
{
    g_waitMutex.lock();
}

WaitLockGuard::~WaitLockGuard()
{
    g_waitMutex.unlock();
}

void NotifyWaiters()
{
    g_waitCondition.notify_all();
}

void WaitForNotify(WaitLockGuard&)
{
    // Adopts the mutex the guard already locked, since wait() needs a unique_lock that owns it.
    std::unique_lock<std::mutex> lock(g_waitMutex, std::adopt_lock);
    g_waitCondition.wait(lock);
    // Gives up ownership without unlocking; otherwise the mutex would be unlocked here and again
    // by the guard's destructor.
    lock.release();
}

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    std::lock_guard<std::mutex> lock(g_waitMutex);
    // Runs only when a new state is needed, so manualReset and initialState have no effect on an
    // existing named event.
    auto state = NamedState<EventState>(Kind::Event, name, [&] {
        auto made = std::make_shared<EventState>();
        made->manualReset = manualReset != FALSE;
        made->signaled = initialState != FALSE;
        return made;
    });
    if (!state)
        return nullptr;
    return HandleFromObject(new EventObject(state));
}

BOOL SetEvent(HANDLE event)
{
    EventObject* object = ObjectOf<EventObject>(event);
    if (!object)
        return FALSE;
    {
        // Changing the flag under the lock means a waiter cannot test it, miss the change and then
        // sleep through the notification.
        std::lock_guard<std::mutex> lock(g_waitMutex);
        object->GetState().signaled = true;
    }
    NotifyWaiters();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    EventObject* object = ObjectOf<EventObject>(event);
    if (!object)
        return FALSE;
    // No notification follows, since clearing the flag cannot satisfy a wait.
    std::lock_guard<std::mutex> lock(g_waitMutex);
    object->GetState().signaled = false;
    return TRUE;
}

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name)
{
    DWORD self = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(g_waitMutex);
    // Tells a new mutex from an existing named one; only a new one is listed and may be taken at
    // once.
    bool made = false;
    auto state = NamedState<MutexState>(Kind::Mutex, name, [&] {
        made = true;
        return std::make_shared<MutexState>();
    });
    if (!state)
        return nullptr;
    auto* object = new MutexObject(state);
    if (made) {
        // Sweeping at each new mutex stops the list from growing with dead entries.
        for (auto it = g_mutexes.begin(); it != g_mutexes.end();) {
            if (it->expired())
                it = g_mutexes.erase(it);
            else
                ++it;
        }
        g_mutexes.push_back(state);
        // An existing named mutex is not taken, as on Windows.
        if (initialOwner)
            object->Acquire(self);
    }
    return HandleFromObject(object);
}

BOOL ReleaseMutex(HANDLE mutex)
{
    MutexObject* object = ObjectOf<MutexObject>(mutex);
    if (!object)
        return FALSE;
    // Only the last release frees the mutex: with count 2, the first release leaves count 1 and
    // the same owner, so nobody is woken.
    bool freed = false;
    {
        std::lock_guard<std::mutex> lock(g_waitMutex);
        MutexState& state = object->GetState();
        if (state.owner != GetCurrentThreadId() || state.count <= 0) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        if (--state.count == 0) {
            state.owner = 0;
            freed = true;
        }
    }
    if (freed)
        NotifyWaiters();
    return TRUE;
}

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name)
{
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_waitMutex);
    auto state = NamedState<SemaphoreState>(Kind::Semaphore, name, [&] {
        auto made = std::make_shared<SemaphoreState>();
        made->count = initialCount;
        made->maximum = maximumCount;
        return made;
    });
    if (!state)
        return nullptr;
    return HandleFromObject(new SemaphoreObject(state));
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount)
{
    SemaphoreObject* object = ObjectOf<SemaphoreObject>(semaphore);
    if (!object)
        return FALSE;
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(g_waitMutex);
        SemaphoreState& state = object->GetState();
        // Subtracting instead of adding avoids overflow with a large releaseCount. With maximum 3
        // and count 2 there is room for 1, so releasing 2 is refused and the count stays 2.
        if (releaseCount > state.maximum - state.count) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
        if (previousCount)
            *previousCount = state.count;
        state.count += releaseCount;
    }
    NotifyWaiters();
    return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<WaitableObject*> objects(count);
    // All handles are resolved before anything is tested, so one bad handle fails the wait even if
    // an earlier object is signaled.
    for (DWORD i = 0; i < count; ++i) {
        objects[i] = HandleAs<WaitableObject>(handles[i]);
        if (!objects[i]) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    if (waitAll) {
        // Each object is tested once per slot before any is taken. A semaphore with count 1 listed
        // twice would pass both tests and then drop to -1.
        for (DWORD i = 0; i < count; ++i)
            for (DWORD j = i + 1; j < count; ++j)
                if (objects[i]->Identity() == objects[j]->Identity()) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
    }

    const DWORD self = GetCurrentThreadId();
    // Fixed once before the loop, so wake-ups meant for other objects do not extend the timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> lock(g_waitMutex);
    for (;;) {
        if (waitAll) {
            bool all = true;
            // Tests without taking, so a wait-all that cannot finish leaves every object as it
            // was.
            for (WaitableObject* object : objects)
                all = all && object->IsSignaledFor(self);
            if (all) {
                DWORD result = WAIT_OBJECT_0;
                // Acquire stands first in the condition so that it runs for each object, even once
                // the result is settled. With abandoned mutexes at 1 and 2, both are taken and the
                // answer is WAIT_ABANDONED_0 + 1.
                for (DWORD i = 0; i < count; ++i)
                    if (objects[i]->Acquire(self) && result == WAIT_OBJECT_0)
                        result = WAIT_ABANDONED_0 + i;
                return result;
            }
        } else {
            for (DWORD i = 0; i < count; ++i)
                if (objects[i]->IsSignaledFor(self))
                    return (objects[i]->Acquire(self) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
        }
        // A zero timeout is a poll: the objects got one test above and the thread never sleeps.
        if (milliseconds == 0)
            return WAIT_TIMEOUT;
        if (milliseconds == INFINITE) {
            g_waitCondition.wait(lock);
        } else {
            // Comes after the test, so an object signaled just as time runs out still satisfies
            // the wait.
            if (std::chrono::steady_clock::now() >= deadline)
                return WAIT_TIMEOUT;
            g_waitCondition.wait_until(lock, deadline);
        }
    }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

// Frees the mutexes whatever their recursion depth, since the ended thread can make no more
// releases. Must be called without the wait lock, which it takes itself.
void AbandonMutexesOfThread(DWORD threadId)
{
    bool any = false;
    {
        std::lock_guard<std::mutex> lock(g_waitMutex);
        for (auto it = g_mutexes.begin(); it != g_mutexes.end();) {
            std::shared_ptr<MutexState> state = it->lock();
            if (!state) {
                it = g_mutexes.erase(it);
                continue;
            }
            if (state->owner == threadId) {
                state->owner = 0;
                state->count = 0;
                state->abandoned = true;
                any = true;
            }
            ++it;
        }
    }
    if (any)
        NotifyWaiters();
}

// Critical sections.

namespace {
std::recursive_mutex* SectionMutex(LPCRITICAL_SECTION section)
{
    return static_cast<std::recursive_mutex*>(section->impl);
}
} // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    // Allocated here and freed by DeleteCriticalSection, so the two calls must be paired and no
    // other section call may come before this one.
    section->impl = new std::recursive_mutex;
    section->recursionCount = 0;
    section->owningThread = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD)
{
    InitializeCriticalSection(section);
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    SectionMutex(section)->lock();
    // Written only once the mutex is held, so entering threads do not overwrite each other's
    // fields.
    section->owningThread = GetCurrentThreadId();
    ++section->recursionCount;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    if (!SectionMutex(section)->try_lock())
        return FALSE;
    section->owningThread = GetCurrentThreadId();
    ++section->recursionCount;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    // Leaving a section the thread does not hold would break the mutex: ignored.
    if (section->owningThread != GetCurrentThreadId() || section->recursionCount <= 0)
        return;
    // The owner is cleared before the unlock; afterwards another thread may already have entered
    // and stored its own id.
    if (--section->recursionCount == 0)
        section->owningThread = 0;
    SectionMutex(section)->unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    delete SectionMutex(section);
    section->impl = nullptr;
    section->recursionCount = 0;
    section->owningThread = 0;
}

LONG InterlockedIncrement(LONG volatile* target)
{
    return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedDecrement(LONG volatile* target)
{
    return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchange(LONG volatile* target, LONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand)
{
    // On a mismatch the builtin stores the value it found in expected; on a match expected still
    // equals the old value. Either way it ends up as the previous value. The false argument asks
    // for the strong form, which does not fail spuriously.
    LONG expected = comparand;
    __atomic_compare_exchange_n(target, &expected, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}

LONG InterlockedExchangeAdd(LONG volatile* target, LONG value)
{
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
