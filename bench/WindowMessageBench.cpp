// Window messages: posted to a window and dispatched to its procedure, and
// PumpOneMessage with nothing pending while the Qt event dispatcher is idle.
#include "core/CancelPump.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinUser.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Counts WM_USER and hands other messages to the default procedure. The volatile counter gives
// each message a small effect that cannot be optimised away.
LRESULT CALLBACK CountProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    static volatile LRESULT count = 0;
    if (message == WM_USER)
        return count = count + 1;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Starts the UI and creates the window on the first call; the benchmarks then share that one
// window. Those that ignore the result call it just for the start-up.
HWND Window()
{
    static HWND hwnd = [] {
        // The final 0 keeps a platform the user has already set. It has to come before the UI
        // starts, when Qt reads it.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Static because Qt needs argc and argv to stay valid as long as the application object
        // lives.
        static int argc = 1;
        static char arg0[] = "bench";
        static char* argv[] = {arg0, nullptr};
        winui::StartUi(argc, argv);
        WNDCLASS wc{};
        wc.lpfnWndProc = CountProc;
        wc.lpszClassName = "BenchWindow";
        RegisterClass(&wc);
        return CreateWindowEx(0, "BenchWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }();
    return hwnd;
}

void BM_PostAndDispatchToWindow(benchmark::State& state)
{
    HWND hwnd = Window();
    const int batch = 1000;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            PostMessage(hwnd, WM_USER, (WPARAM)i, 0);
        // As many pumps as posts, so the queue does not build up from one iteration to the next.
        for (int i = 0; i < batch; ++i)
            benchmark::DoNotOptimize(PumpOneMessage(nullptr));
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PostAndDispatchToWindow);

void BM_PumpOneMessageIdleQt(benchmark::State& state)
{
    Window();
    for (auto _ : state)
        benchmark::DoNotOptimize(PumpOneMessage(nullptr));
}
BENCHMARK(BM_PumpOneMessageIdleQt);

void BM_QtProcessEventsIdle(benchmark::State& state)
{
    Window();
    // Qt's own idle pass, as a baseline for the idle PumpOneMessage above.
    for (auto _ : state)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}
BENCHMARK(BM_QtProcessEventsIdle);

void BM_SendMessageToWindow(benchmark::State& state)
{
    HWND hwnd = Window();
    // Sent rather than posted, so the loop needs no pump.
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessage(hwnd, WM_USER, 0, 0));
}
BENCHMARK(BM_SendMessageToWindow);

} // namespace
