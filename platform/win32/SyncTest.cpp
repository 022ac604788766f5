/*
 * Tests the synchronisation calls through their public functions, checking wait results, last
 * errors and the state left behind. Since ownership belongs to threads, OnOtherThread runs a step
 * on a short-lived second thread, whose end also serves to abandon a mutex. Handles closes what a
 * test created, even when an expectation fails. Many checks use a zero or 5 ms timeout to ask
 * whether an object is free, and a successful one takes the object, so the order of lines within a
 * test matters.
 */
#include "platform/win32/Sync.h"

#include "platform/win32/LastError.h"
#include "platform/win32/Threads.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

// Runs fn on another thread and answers its result.
DWORD OnOtherThread(const std::function<DWORD()>& fn)
{
    DWORD result = 0;
    // Joined before returning, so result is complete and the thread has ended. A mutex that fn
    // took and did not release is abandoned by then.
    std::thread([&] { result = fn(); }).join();
    return result;
}

struct Handles {
    std::vector<HANDLE> list;
    ~Handles()
    {
        for (HANDLE h : list)
            CloseHandle(h);
    }
    // A null handle is recorded as a failure but does not stop the test.
    HANDLE Add(HANDLE h)
    {
        EXPECT_NE(h, nullptr);
        list.push_back(h);
        return h;
    }
};

} // namespace

TEST(Sync, AutoAndManualResetEvents)
{
    Handles h;
    HANDLE autoEvent = h.Add(CreateEvent(nullptr, FALSE, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    // The wait above used up the initial signal, so the same call now times out.
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    // A nonzero timeout also covers the path that sleeps until the deadline.
    EXPECT_EQ(WaitForSingleObject(autoEvent, 5), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(autoEvent));
    EXPECT_EQ(WaitForSingleObject(autoEvent, INFINITE), WAIT_OBJECT_0);

    HANDLE manualEvent = h.Add(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(manualEvent));
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    // A second success shows that a wait does not reset a manual event.
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manualEvent));
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_TIMEOUT);
}

// Passes whichever thread runs first: if SetEvent comes before the wait, the event stays signaled
// until the waiter takes it.
TEST(Sync, EventReleasesWaitingThread)
{
    Handles h;
    HANDLE event = h.Add(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    DWORD seen = 0;
    std::thread waiter([&] { seen = WaitForSingleObject(event, INFINITE); });
    EXPECT_TRUE(SetEvent(event));
    waiter.join();
    EXPECT_EQ(seen, WAIT_OBJECT_0);
    // The auto-reset event was taken by the waiter.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST(Sync, WrongOrMissingHandles)
{
    Handles h;
    HANDLE mutex = h.Add(CreateMutex(nullptr, FALSE, nullptr));
    SetLastError(0);
    // The handle is valid but belongs to a mutex, so this checks the kind of object and not just
    // the handle.
    EXPECT_FALSE(SetEvent(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReleaseSemaphore(mutex, 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
}

// Does not use Handles, because the test closes the event itself and the helper would close it
// once more.
TEST(Sync, ClosedHandlesAreNoObjects)
{
    // A handle closed twice, or used after its close, is refused instead of
    // freed or read again.
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(CloseHandle(event));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(SetEvent(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
}

TEST(Sync, MutexIsRecursiveAndOwnedByThread)
{
    Handles h;
    // Created already owned, so the count starts at 1 and the wait below raises it.
    HANDLE mutex = h.Add(CreateMutex(nullptr, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); // count 2
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mutex, 5); }), WAIT_TIMEOUT);
    EXPECT_EQ(OnOtherThread([&] {
                  // The error is cleared and read on the thread whose release fails, and returned
                  // as the result; 0 would mean that the release succeeded.
                  SetLastError(0);
                  return ReleaseMutex(mutex) ? 0u : GetLastError();
              }),
              static_cast<DWORD>(ERROR_NOT_OWNER));
    // Brings the count from 2 to 1, so the other thread must still time out.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mutex, 0); }), WAIT_TIMEOUT);
    // Brings the count to 0 and frees the mutex; one more release has no owner to match.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_EQ(OnOtherThread([&] {
                  DWORD r = WaitForSingleObject(mutex, 0);
                  // Released before the thread ends, otherwise the mutex would be left abandoned.
                  ReleaseMutex(mutex);
                  return r;
              }),
              WAIT_OBJECT_0);
}

TEST(Sync, MutexOfEndedOwnerIsAbandoned)
{
    Handles h;
    HANDLE mutex = h.Add(CreateMutex(nullptr, FALSE, nullptr));
    // A plain std::thread (not CreateThread) that ends holding the mutex.
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mutex, INFINITE); }), WAIT_OBJECT_0);
    // The abandoned answer still grants ownership, with a count of 1.
    EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_ABANDONED_0);
    // Now owned normally.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    // Two releases match the two waits above, which shows that abandonment left nothing over in
    // the count; the third must fail.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
}

TEST(Sync, SemaphoreCounts)
{
    Handles h;
    // Starts at 2 of 3. Two waits bring the count to 0, so the third times out.
    HANDLE semaphore = h.Add(CreateSemaphore(nullptr, 2, 3, nullptr));
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 5), WAIT_TIMEOUT);
    LONG previous = -1;
    // Goes from 0 to 2 and reports the count before the release.
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(previous, 0);
    // With 2 of 3 in use there is room for only 1, so the whole release is refused and no part of
    // it is added.
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    // A previous count of 2 confirms that the refused release changed nothing.
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(previous, 2);
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // One case for each rule: a negative start, a start above the maximum, a zero maximum and a
    // negative maximum.
    const struct {
        LONG initial, maximum;
    } bad[] = {{-1, 3}, {4, 3}, {0, 0}, {0, -2}};
    for (const auto& c : bad) {
        SetLastError(0);
        EXPECT_EQ(CreateSemaphore(nullptr, c.initial, c.maximum, nullptr), nullptr) << c.initial << "/" << c.maximum;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(Sync, WaitAnyAnswersLowestSignalledIndex)
{
    Handles h;
    HANDLE events[3] = {h.Add(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
                        h.Add(CreateEvent(nullptr, FALSE, TRUE, nullptr)),
                        h.Add(CreateEvent(nullptr, FALSE, TRUE, nullptr))};
    // Events 1 and 2 are both signaled, but only the lower index is taken. That leaves event 2 for
    // the next wait and nothing for the third.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 5), WAIT_TIMEOUT);

    HANDLE mutex = h.Add(CreateMutex(nullptr, FALSE, nullptr));
    // The result is not needed; the thread ends while owning the mutex, which leaves it abandoned
    // for the wait below.
    OnOtherThread([&] { return WaitForSingleObject(mutex, INFINITE); });
    HANDLE withMutex[2] = {events[0], mutex};
    // Event 0 is not signaled, so the answer comes from the mutex and carries its index, 1.
    EXPECT_EQ(WaitForMultipleObjects(2, withMutex, FALSE, INFINITE), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(Sync, WaitAllTakesAllOrNothing)
{
    Handles h;
    HANDLE a = h.Add(CreateEvent(nullptr, FALSE, TRUE, nullptr));
    HANDLE b = h.Add(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    HANDLE semaphore = h.Add(CreateSemaphore(nullptr, 1, 1, nullptr));
    HANDLE all[3] = {a, b, semaphore};
    // Only b is missing, which is enough to hold back the whole wait.
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 5), WAIT_TIMEOUT);
    // Nothing was taken by the failed wait.
    HANDLE firstAndLast[2] = {a, semaphore};
    // Succeeds only if the timed-out wait left both the event and the semaphore's single count in
    // place.
    EXPECT_EQ(WaitForMultipleObjects(2, firstAndLast, TRUE, 0), WAIT_OBJECT_0);
    // Puts back what the last wait took, so that b is again the only object missing.
    EXPECT_TRUE(SetEvent(a));
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, nullptr));

    DWORD seen = 0;
    std::thread waiter([&] { seen = WaitForMultipleObjects(3, all, TRUE, INFINITE); });
    // Completes the set, whether the waiter is already asleep or has not started yet.
    EXPECT_TRUE(SetEvent(b));
    waiter.join();
    EXPECT_EQ(seen, WAIT_OBJECT_0);
    // These three polls show that the wait-all took every object.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
}

TEST(Sync, WaitParametersAreChecked)
{
    Handles h;
    HANDLE event = h.Add(CreateEvent(nullptr, TRUE, TRUE, nullptr));
    HANDLE twice[2] = {event, event};
    SetLastError(0);
    // The repeated object is refused only for wait-all; the same array is accepted for wait-any
    // below.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);

    // One handle more than the limit, which must fail, while exactly MAXIMUM_WAIT_OBJECTS is
    // accepted further down.
    std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, event);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(many.size()), many.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(0, many.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), FALSE, 0), WAIT_OBJECT_0);
    HANDLE withBad[2] = {event, nullptr};
    SetLastError(0);
    // The event at index 0 is signaled, yet the null handle after it still fails the wait.
    EXPECT_EQ(WaitForMultipleObjects(2, withBad, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Sync, NamedObjectsAreSharedInProcess)
{
    Handles h;
    HANDLE first = h.Add(CreateEvent(nullptr, TRUE, FALSE, "CorvessaTestEvent"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // Asks for auto-reset and signaled, the opposite of the first create, so the checks below can
    // tell whose settings apply.
    HANDLE second = h.Add(CreateEvent(nullptr, FALSE, TRUE, "CorvessaTestEvent"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The second create kept the first one's state (manual, not signalled).
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(first));
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    // Succeeding twice shows that the shared event is still manual-reset.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);

    SetLastError(0);
    // The name is held by a live event, so a mutex cannot take it.
    EXPECT_EQ(CreateMutex(nullptr, FALSE, "CorvessaTestEvent"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // Once every handle is closed the name is free again.
    CloseHandle(first);
    CloseHandle(second);
    // The handles were closed by hand, so they are removed to keep the destructor from closing
    // them again.
    h.list.clear();
    HANDLE mutex = h.Add(CreateMutex(nullptr, FALSE, "CorvessaTestEvent"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    (void)mutex;
}

TEST(Sync, CriticalSectionIsRecursive)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    EXPECT_EQ(section.recursionCount, 2);
    // Has to run on another thread, since the owner's own try would succeed by recursion.
    EXPECT_EQ(OnOtherThread([&] { return static_cast<DWORD>(TryEnterCriticalSection(&section)); }), 0u);
    LeaveCriticalSection(&section);
    // One of the two entries is still open, so the section remains closed to others.
    EXPECT_EQ(OnOtherThread([&] { return static_cast<DWORD>(TryEnterCriticalSection(&section)); }), 0u);
    LeaveCriticalSection(&section);
    // Leaves again on success, so that the section is free when it is deleted.
    EXPECT_EQ(OnOtherThread([&] {
                  BOOL entered = TryEnterCriticalSection(&section);
                  if (entered)
                      LeaveCriticalSection(&section);
                  return static_cast<DWORD>(entered);
              }),
              1u);
    DeleteCriticalSection(&section);
}

TEST(Sync, CriticalSectionExcludesThreads)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    long plain = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                EnterCriticalSection(&section);
                // The nested entry checks that the inner leave does not let another thread in
                // early.
                EnterCriticalSection(&section);
                // A plain variable, so the total of 4 x 10000 depends on the section keeping the
                // threads apart.
                ++plain;
                LeaveCriticalSection(&section);
                LeaveCriticalSection(&section);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(plain, 40000);
    DeleteCriticalSection(&section);
}

TEST(Sync, InterlockedOperations)
{
    LONG volatile value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 8), 9); // no match: unchanged
    EXPECT_EQ(value, 9);
    // The comparand matches, so 1 is stored, but the answer is still the previous value, 9.
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
    EXPECT_EQ(value, 1);
    // Returns the value before the addition, unlike InterlockedIncrement, which returns the one
    // after it.
    EXPECT_EQ(InterlockedExchangeAdd(&value, 10), 1);
    EXPECT_EQ(value, 11);

    // Four threads add 10000 each without a lock, so a lost update would show as a total below
    // 40000.
    LONG volatile counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                InterlockedIncrement(&counter);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
}
