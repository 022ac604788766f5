// Conversion speed of code page 932 text to UTF-16 (64 KiB of mixed
// Japanese and ASCII, as file names and listings look).
#include "platform/win32/CodePage.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::string MakeCp932Text(size_t size)
{
    const std::u16string line = u"C:\\復元したファイル\\ソフト表示\\data_001.txt サイズ 12,345 バイト ｶﾀｶﾅ\r\n";
    const std::string narrow = WideToAnsiString(line, 932);
    std::string text;
    while (text.size() + narrow.size() <= size)
        text += narrow;
    text.append(size - text.size(), 'x');
    return text;
}

void BM_Cp932ToUtf16(benchmark::State& state)
{
    const std::string text = MakeCp932Text(64 * 1024);
    const int units = MultiByteToWideChar(932, 0, text.data(), (int)text.size(), nullptr, 0);
    std::vector<WCHAR> wide((size_t)units);
    for (auto _ : state) {
        int n = MultiByteToWideChar(932, 0, text.data(), (int)text.size(), wide.data(), units);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(wide.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_Cp932ToUtf16);

void BM_Cp932ToUtf16WithSizeQuery(benchmark::State& state)
{
    const std::string text = MakeCp932Text(64 * 1024);
    for (auto _ : state) {
        std::u16string wide = AnsiToWide(text, 932);
        benchmark::DoNotOptimize(wide.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_Cp932ToUtf16WithSizeQuery);

} // namespace
