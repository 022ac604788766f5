// PumpOneMessage on an empty queue (the once-per-sector call of the scans)
// and with one posted message taken and dispatched per iteration.
#include "core/CancelPump.h"

#include <benchmark/benchmark.h>

namespace {

void BM_PumpOneMessageEmpty(benchmark::State& state)
{
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    for (auto _ : state)
        benchmark::DoNotOptimize(PumpOneMessage(nullptr));
}
BENCHMARK(BM_PumpOneMessageEmpty);

void BM_PumpOneMessageEmptyWithTimer(benchmark::State& state)
{
    // A timer that is not due yet: the pump reads the clock once.
    UINT_PTR id = SetTimer(nullptr, 0, 1000000, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(PumpOneMessage(nullptr));
    KillTimer(nullptr, id);
}
BENCHMARK(BM_PumpOneMessageEmptyWithTimer);

void BM_PostAndPumpOneMessage(benchmark::State& state)
{
    for (auto _ : state) {
        PostMessage(nullptr, WM_USER, 1, 2);
        benchmark::DoNotOptimize(PumpOneMessage(nullptr));
    }
}
BENCHMARK(BM_PostAndPumpOneMessage);

void BM_PumpAndCheckCancelEmpty(benchmark::State& state)
{
    int32_t flag = 0;
    CCancelPump pump(nullptr, &flag);
    for (auto _ : state)
        benchmark::DoNotOptimize(pump.PumpAndCheckCancel());
}
BENCHMARK(BM_PumpAndCheckCancelEmpty);

} // namespace
