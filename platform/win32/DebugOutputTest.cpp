// The debug sink: dropped unless CORVESSA_DEBUG is 1, then on standard
// error; collected for tests while collecting is on, from any thread.
#include "platform/win32/DebugOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

TEST(DebugOutput, TextGoesToStandardErrorOnlyWhenAskedFor)
{
    // Only the exact text "1" turns the output on; "yes" does not count as a yes.
    struct Row {
        const char* value; // null: unset
        bool shown;
    } rows[] = {{nullptr, false}, {"0", false}, {"yes", false}, {"1", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value ? r.value : "unset");
        if (r.value)
            setenv("CORVESSA_DEBUG", r.value, 1);
        else
            unsetenv("CORVESSA_DEBUG");
        testing::internal::CaptureStderr();
        OutputDebugStringA("sink line\n");
        // A null text must be ignored and add nothing to the captured output. This call also goes
        // through the inline wrapper.
        OutputDebugString(nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, r.shown ? "sink line\n" : "");
    }
    unsetenv("CORVESSA_DEBUG");
}

TEST(DebugOutput, TestsCollectWhatEveryThreadSent)
{
    OutputDebugStringA("before\n");
    SetDebugOutputCollect(true);
    // The text sent above came before collecting was on, so it must not turn up here.
    EXPECT_EQ(TakeDebugOutput(), "") << "nothing kept before collecting";
    std::thread a([] {
        for (int i = 0; i < 100; ++i)
            OutputDebugStringA("a");
    });
    std::thread b([] {
        for (int i = 0; i < 100; ++i)
            OutputDebugStringA("b");
    });
    // Both threads must have finished before the text is taken, or the counts could fall short.
    a.join();
    b.join();
    const std::string got = TakeDebugOutput();
    // The order in which the two threads' letters mix is not fixed, so only totals are compared.
    EXPECT_EQ(got.size(), 200u);
    EXPECT_EQ(std::count(got.begin(), got.end(), 'a'), 100);
    EXPECT_EQ(TakeDebugOutput(), "") << "taken once";
    OutputDebugStringA("kept");
    SetDebugOutputCollect(false);
    EXPECT_EQ(TakeDebugOutput(), "") << "dropped when collecting stops";
}
