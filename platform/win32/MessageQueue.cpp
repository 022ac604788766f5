/*
 * Gives each thread a message queue, created on its first queue call and listed in a registry so
 * that other threads can post to it. Posting appends under the queue's mutex and wakes the owner;
 * retrieval by the owner looks at posted messages, then the quit flag, then due timers, and
 * GetMessage sleeps when none of them matches. WM_QUIT and WM_TIMER are not stored but made up at
 * the moment they are retrieved. Window ownership, window procedures and input come from hooks. A
 * clock that tests can replace drives time stamps and timers.
 */
#include "platform/win32/MessageQueue.h"

#include "platform/win32/LastError.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Due time that stands for "no timer"; being the largest value, it also starts each search for a
// minimum.
constexpr ULONGLONG kNever = ~0ull;
// Timers one thread may hold.
constexpr size_t kTimerLimit = 10000;

// A timer is identified by hwnd and id together. elapse is the period and due the absolute time of
// the next message, both in milliseconds of Clock().
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    ULONGLONG elapse;
    ULONGLONG due;
    TIMERPROC proc;
};

// One thread's queue. Posted messages are shared with other threads under
// the mutex; quit and timers belong to the owning thread alone, so the
// empty-queue check needs no lock.
struct ThreadQueue {
    DWORD threadId = 0;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<MSG> posted;                // under mutex
    // Cleared when the thread ends, so that a poster still holding the queue is refused.
    bool alive = true;                     // under mutex
    IMessagePumpHook* pumpHook = nullptr;  // written by the owner under mutex
    // Lets the owner skip the mutex when nothing is posted; each change to posted must update it.
    std::atomic<size_t> postedCount{0};    // posted.size()
    // A waiter compares this with the number it read before looking at the queue, and so notices a
    // post made in between.
    std::atomic<uint64_t> postSeq{0};      // bumped by every post, under mutex
    // Owner thread only.
    bool quitPending = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    // The smallest due in timers, kNever when there are none. RecomputeNextDue must follow each
    // change to timers, or a due timer may be overlooked.
    ULONGLONG nextDue = kNever;
    UINT_PTR nextTimerId = 1;
};

// Never destroyed: threads may still leave after static destruction began.
struct Registry {
    // Where both locks are held, this one is taken before a queue's mutex, as in WakeAllQueues.
    // Taking them the other way round could deadlock.
    std::mutex mutex;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

std::atomic<IWindowMessageHook*> g_windowHook{nullptr};
std::atomic<DialogMessageHook> g_dialogHook{nullptr};
std::atomic<bool> g_fakeClock{false};
std::atomic<ULONGLONG> g_fakeNow{0};

// Quick access to the queue that t_holder owns.
thread_local ThreadQueue* t_queue = nullptr;

// Its destructor runs when the thread ends. The queue leaves the registry first, so no new poster
// finds it, and is then marked dead for posters that already hold a reference.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder()
    {
        if (!queue)
            return;
        {
            Registry& r = TheRegistry();
            std::lock_guard<std::mutex> lock(r.mutex);
            auto it = r.queues.find(queue->threadId);
            // Erases only this very queue, not another one registered under the same id.
            if (it != r.queues.end() && it->second == queue)
                r.queues.erase(it);
        }
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            queue->alive = false;
            queue->posted.clear();
            queue->postedCount.store(0, std::memory_order_release);
            queue->pumpHook = nullptr;
        }
        t_queue = nullptr;
    }
};
thread_local QueueHolder t_holder;

ThreadQueue& CreateQueue()
{
    auto queue = std::make_shared<ThreadQueue>();
    queue->threadId = GetCurrentThreadId();
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.queues[queue->threadId] = queue;
    }
    t_holder.queue = queue;
    t_queue = queue.get();
    return *queue;
}

inline ThreadQueue& CurrentQueue()
{
    ThreadQueue* q = t_queue;
    if (__builtin_expect(q != nullptr, 1))
        return *q;
    return CreateQueue();
}

ULONGLONG Clock()
{
    if (g_fakeClock.load(std::memory_order_relaxed))
        return g_fakeNow.load(std::memory_order_relaxed);
    using namespace std::chrono;
    // WaitForWork turns due times back into steady_clock time points, so both must use this clock
    // and its epoch.
    return (ULONGLONG)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A sum that would wrap is held at kNever - 1; wrapped, it would be a small number and look long
// overdue. With b = 10 and a = kNever - 5 the result is kNever - 1.
ULONGLONG AddSaturated(ULONGLONG a, ULONGLONG b)
{
    return a > kNever - b ? kNever - 1 : a + b;
}

void WakeAllQueues()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& entry : r.queues) {
        ThreadQueue& q = *entry.second;
        {
            // A waiter checks the clock and goes to sleep under this mutex. Taking it here means
            // the notify cannot fall between that check and the sleep.
            std::lock_guard<std::mutex> qlock(q.mutex);
            if (q.pumpHook)
                q.pumpHook->WakeUp();
        }
        q.cv.notify_all();
    }
}

bool Matches(HWND messageHwnd, UINT message, HWND hwnd, UINT min, UINT max)
{
    if (message == WM_QUIT)
        return true;
    // (HWND)-1 asks for messages without a window, a null hwnd for those of any window.
    if (hwnd == (HWND)(intptr_t)-1) {
        if (messageHwnd)
            return false;
    } else if (hwnd && messageHwnd != hwnd) {
        return false;
    }
    // Only two zeros switch the range off. With min 0x100 and max 0 nothing but WM_QUIT passes.
    if (min == 0 && max == 0)
        return true;
    return message >= min && message <= max;
}

// A window filter must name a live window (when the window layer can tell).
bool FilterWindowValid(HWND hwnd)
{
    if (!hwnd || hwnd == (HWND)(intptr_t)-1)
        return true;
    IWindowMessageHook* hook = g_windowHook.load(std::memory_order_acquire);
    if (hook && hook->GetWindowThreadId(hwnd) == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

void RecomputeNextDue(ThreadQueue& q)
{
    ULONGLONG next = kNever;
    for (const Timer& t : q.timers)
        next = std::min(next, t.due);
    q.nextDue = next;
}

// The pointer goes into the vector and holds only until a timer is added or erased.
Timer* FindTimer(ThreadQueue& q, HWND hwnd, UINT_PTR id)
{
    for (Timer& t : q.timers) {
        if (t.hwnd == hwnd && t.id == id)
            return &t;
    }
    return nullptr;
}

bool TakePosted(ThreadQueue& q, MSG& out, HWND hwnd, UINT min, UINT max, bool remove)
{
    std::lock_guard<std::mutex> lock(q.mutex);
    // Takes the oldest match; messages that the filter rejects keep their place and order.
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!Matches(it->hwnd, it->message, hwnd, min, max))
            continue;
        out = *it;
        if (remove) {
            q.posted.erase(it);
            q.postedCount.store(q.posted.size(), std::memory_order_release);
        }
        return true;
    }
    return false;
}

// The earliest due timer that matches; at most one message per timer, and the
// next one comes a whole period after it was taken however late it was.
bool TakeTimer(ThreadQueue& q, MSG& out, HWND hwnd, UINT min, UINT max, bool remove)
{
    ULONGLONG now = Clock();
    if (now < q.nextDue)
        return false;
    Timer* best = nullptr;
    for (Timer& t : q.timers) {
        // When two timers are due at the same time, the one earlier in the vector wins.
        if (t.due <= now && Matches(t.hwnd, WM_TIMER, hwnd, min, max) && (!best || t.due < best->due))
            best = &t;
    }
    if (!best)
        return false;
    // The callback travels in lParam, where DispatchMessage compares it with the live timer.
    out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), (DWORD)now, {0, 0}};
    if (remove) {
        // Periods that were missed are not made up: a timer of 100 ms due at 1000 but taken at
        // 1350 is next due at 1450.
        best->due = AddSaturated(now, best->elapse);
        RecomputeNextDue(q);
    }
    return true;
}

bool PeekCore(ThreadQueue& q, MSG& out, HWND hwnd, UINT min, UINT max, bool remove)
{
    if (q.postedCount.load(std::memory_order_acquire) != 0 && TakePosted(q, out, hwnd, min, max, remove))
        return true;
    // Posted messages that fail the filter do not hold WM_QUIT back; it comes as soon as no posted
    // message matches.
    if (q.quitPending) {
        out = MSG{nullptr, WM_QUIT, (WPARAM)(intptr_t)q.quitCode, 0, (DWORD)Clock(), {0, 0}};
        if (remove)
            q.quitPending = false;
        return true;
    }
    if (q.nextDue != kNever && TakeTimer(q, out, hwnd, min, max, remove))
        return true;
    return false;
}

// Unlike nextDue this counts only timers the filter lets through. Otherwise a wait for one window
// would end at once for another window's due timer, and GetMessage would spin.
ULONGLONG NextMatchingDue(ThreadQueue& q, HWND hwnd, UINT min, UINT max)
{
    ULONGLONG next = kNever;
    for (const Timer& t : q.timers) {
        if (Matches(t.hwnd, WM_TIMER, hwnd, min, max))
            next = std::min(next, t.due);
    }
    return next;
}

// Blocks until a post arrived after seenSeq was read, or a matching timer is due.
void WaitForWork(ThreadQueue& q, uint64_t seenSeq, HWND hwnd, UINT min, UINT max)
{
    if (q.quitPending)
        return;
    ULONGLONG due = NextMatchingDue(q, hwnd, min, max);
    if (q.pumpHook) {
        DWORD timeout = INFINITE;
        // Fake time moves only by a call that wakes the queues, so under the fake clock there is
        // no timeout to work out.
        if (due != kNever && !g_fakeClock.load()) {
            ULONGLONG now = Clock();
            // Kept below INFINITE, so that a finite due time cannot turn into a wait without end.
            timeout = due <= now ? 0 : (DWORD)std::min<ULONGLONG>(due - now, INFINITE - 1);
        }
        // Skips the wait if a post came after seenSeq was read. A WakeUp that arrives between this
        // check and WaitForInput must still end that wait, so the hook has to remember it.
        if (q.postSeq.load(std::memory_order_acquire) == seenSeq && (due == kNever || Clock() < due))
            q.pumpHook->WaitForInput(timeout);
        return;
    }
    // The checks and the start of the wait share the mutex under which posts are made, so no post
    // can slip in between. The loop absorbs wake-ups without cause and picks the wait anew when
    // the clock was switched.
    std::unique_lock<std::mutex> lock(q.mutex);
    for (;;) {
        if (q.postSeq.load(std::memory_order_relaxed) != seenSeq)
            return;
        if (due != kNever && Clock() >= due)
            return;
        if (due != kNever && !g_fakeClock.load()) {
            using namespace std::chrono;
            q.cv.wait_until(lock, steady_clock::time_point(milliseconds(due)));
        } else {
            q.cv.wait(lock);
        }
    }
}

BOOL PostToQueue(ThreadQueue& q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG m{hwnd, message, wParam, lParam, (DWORD)Clock(), {0, 0}};
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (!q.alive) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        // With the limit of 10000, the 10000th message is still accepted and the next one is
        // refused.
        if (q.posted.size() >= MESSAGE_QUEUE_LIMIT) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return FALSE;
        }
        q.posted.push_back(m);
        q.postedCount.store(q.posted.size(), std::memory_order_release);
        // Must come after the update of postedCount. In the other order the owner could read the
        // new number, still see an empty queue and go to sleep on the message.
        q.postSeq.fetch_add(1, std::memory_order_release);
        // Called under the mutex so that the hook cannot be replaced during the call. WakeUp must
        // therefore not post to this queue or take its mutex in any other way. The owner needs no
        // waking for its own post.
        if (q.pumpHook && q.threadId != GetCurrentThreadId())
            q.pumpHook->WakeUp();
    }
    q.cv.notify_all();
    return TRUE;
}

BOOL PostToThread(DWORD threadId, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A thread posting to itself gets a queue if it has none; another thread must already have
    // one.
    if (threadId == GetCurrentThreadId())
        return PostToQueue(CurrentQueue(), hwnd, message, wParam, lParam);
    // The shared reference keeps the queue in existence after the registry is unlocked, even if
    // its thread ends meanwhile.
    std::shared_ptr<ThreadQueue> q;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.queues.find(threadId);
        if (it != r.queues.end())
            q = it->second;
    }
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return PostToQueue(*q, hwnd, message, wParam, lParam);
}

} // namespace

void SetWindowMessageHook(IWindowMessageHook* hook)
{
    g_windowHook.store(hook, std::memory_order_release);
}

IWindowMessageHook* GetWindowMessageHook()
{
    return g_windowHook.load(std::memory_order_acquire);
}

void SetMessagePumpHook(IMessagePumpHook* hook)
{
    ThreadQueue& q = CurrentQueue();
    // Waits for a WakeUp that another thread is just making, so after the return no poster calls
    // the old hook any more.
    std::lock_guard<std::mutex> lock(q.mutex);
    q.pumpHook = hook;
}

void SetDialogMessageHook(DialogMessageHook hook)
{
    g_dialogHook.store(hook, std::memory_order_release);
}

DialogMessageHook GetDialogMessageHook()
{
    return g_dialogHook.load(std::memory_order_acquire);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD threadId = GetCurrentThreadId();
    if (hwnd) {
        IWindowMessageHook* hook = g_windowHook.load(std::memory_order_acquire);
        if (hook) {
            // The owner is looked up at the time of posting; without a hook the message goes to
            // the calling thread.
            threadId = hook->GetWindowThreadId(hwnd);
            if (threadId == 0) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
        }
    }
    return PostToThread(threadId, hwnd, message, wParam, lParam);
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostToThread(threadId, nullptr, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    ThreadQueue& q = CurrentQueue();
    // A flag, not a queue entry: it is not subject to the queue limit, and a second call before
    // retrieval just replaces the exit code.
    q.quitPending = true;
    q.quitCode = exitCode;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeMsg)
{
    ThreadQueue& q = CurrentQueue();
    if (q.pumpHook)
        q.pumpHook->PumpInput();
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!FilterWindowValid(hwnd))
        return FALSE;
    // Only the PM_REMOVE bit counts; without it the message is copied out and stays, and a timer
    // stays due.
    return PeekCore(q, *msg, hwnd, msgFilterMin, msgFilterMax, (removeMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax)
{
    ThreadQueue& q = CurrentQueue();
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!FilterWindowValid(hwnd))
        return -1;
    for (;;) {
        if (q.pumpHook)
            q.pumpHook->PumpInput();
        // Read after pumping but before looking at the queue. A post that PeekCore just misses
        // then changes the number, and WaitForWork returns without sleeping.
        uint64_t seen = q.postSeq.load(std::memory_order_acquire);
        if (PeekCore(q, *msg, hwnd, msgFilterMin, msgFilterMax, true))
            return msg->message == WM_QUIT ? 0 : 1;
        WaitForWork(q, seen, hwnd, msgFilterMin, msgFilterMax);
    }
}

BOOL WaitMessage()
{
    ThreadQueue& q = CurrentQueue();
    if (q.pumpHook)
        q.pumpHook->PumpInput();
    uint64_t seen = q.postSeq.load(std::memory_order_acquire);
    MSG msg;
    // Looks without removing, so the message is left for the next retrieval; if one is already
    // there, the call returns at once.
    if (!PeekCore(q, msg, nullptr, 0, 0, false))
        WaitForWork(q, seen, nullptr, 0, 0);
    return TRUE;
}

BOOL TranslateMessage(const MSG*)
{
    return FALSE;
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only a callback of a live timer of this thread is ever called.
        ThreadQueue& q = CurrentQueue();
        TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        Timer* t = FindTimer(q, msg->hwnd, msg->wParam);
        // The pointer in lParam is called only if the timer still exists with that same callback.
        // A message kept past KillTimer, or posted with some other lParam, is dropped. t must not
        // be used after the call, as the callback may add or kill timers and so move the elements.
        if (t && t->proc == proc)
            proc(msg->hwnd, WM_TIMER, msg->wParam, (DWORD)Clock());
        return 0;
    }
    if (msg->hwnd) {
        IWindowMessageHook* hook = g_windowHook.load(std::memory_order_acquire);
        if (hook)
            return hook->DispatchWindowMessage(*msg);
    }
    return 0;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    IWindowMessageHook* hook = g_windowHook.load(std::memory_order_acquire);
    if (!hook)
        return 0;
    return hook->SendWindowMessage(hwnd, message, wParam, lParam);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapse, TIMERPROC timerFunc)
{
    ThreadQueue& q = CurrentQueue();
    if (hwnd) {
        IWindowMessageHook* hook = g_windowHook.load(std::memory_order_acquire);
        if (hook) {
            DWORD owner = hook->GetWindowThreadId(hwnd);
            if (owner == 0) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
            // Timers live in the queue of the calling thread without a lock, so a window of
            // another thread is refused.
            if (owner != q.threadId) {
                SetLastError(ERROR_ACCESS_DENIED);
                return 0;
            }
        }
    }
    // An elapse of 0 becomes 10 ms.
    ULONGLONG period = std::clamp<ULONGLONG>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    ULONGLONG due = AddSaturated(Clock(), period);
    // A null window with id 0 names no timer, so that call goes on to create a new one.
    Timer* existing = (hwnd || idEvent) ? FindTimer(q, hwnd, idEvent) : nullptr;
    if (existing) {
        existing->elapse = period;
        // Resetting starts a whole new period from now; the time already waited is lost.
        existing->due = due;
        existing->proc = timerFunc;
        RecomputeNextDue(q);
        return hwnd ? (idEvent ? idEvent : 1) : idEvent;
    }
    if (q.timers.size() >= kTimerLimit) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return 0;
    }
    UINT_PTR id = idEvent;
    if (!hwnd) {
        // A fresh id for a thread timer; the limit keeps this search short.
        do {
            // The caller's id is not used for a new thread timer. Ids in use are skipped, and so
            // is 0 after the counter wraps, since 0 means failure.
            id = q.nextTimerId++;
            if (q.nextTimerId == 0)
                q.nextTimerId = 1;
        } while (id == 0 || FindTimer(q, nullptr, id));
    }
    q.timers.push_back(Timer{hwnd, id, period, due, timerFunc});
    RecomputeNextDue(q);
    // A window timer with id 0 is reported as 1, because 0 would read as failure. It is still
    // stored as 0, which is the id WM_TIMER carries and KillTimer has to be given.
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR idEvent)
{
    ThreadQueue& q = CurrentQueue();
    auto it = std::find_if(q.timers.begin(), q.timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == idEvent; });
    if (it == q.timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    q.timers.erase(it);
    RecomputeNextDue(q);
    return TRUE;
}

void RemoveWindowMessages(HWND hwnd)
{
    // A null hwnd would otherwise match the thread's own messages and timers and remove them.
    if (!hwnd)
        return;
    ThreadQueue& q = CurrentQueue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == hwnd; });
        q.postedCount.store(q.posted.size(), std::memory_order_release);
    }
    std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    RecomputeNextDue(q);
}

ULONGLONG GetMessageClock()
{
    return Clock();
}

void UseFakeMessageClockForTest(ULONGLONG startMs)
{
    // Due times of existing timers are kept as numbers and not converted to the new clock.
    g_fakeNow.store(startMs);
    g_fakeClock.store(true);
    WakeAllQueues();
}

void AdvanceMessageClockForTest(ULONGLONG ms)
{
    // Time moves before the queues are woken; the other way round a waiter could check the old
    // time and sleep on. A big step still gives one message per timer: 500 ms over a period of 100
    // yields a single WM_TIMER.
    g_fakeNow.fetch_add(ms);
    WakeAllQueues();
}

void UseRealMessageClockForTest()
{
    g_fakeClock.store(false);
    WakeAllQueues();
}

bool IsFakeMessageClockForTest()
{
    return g_fakeClock.load(std::memory_order_relaxed);
}

std::vector<TimerStateForTest> ThreadTimersForTest()
{
    std::vector<TimerStateForTest> out;
    // Ids appear as stored, so a window timer set with id 0 shows 0 and not the 1 that SetTimer
    // returned.
    for (const Timer& t : CurrentQueue().timers)
        out.push_back(TimerStateForTest{t.hwnd, t.id, t.elapse, t.due});
    return out;
}
