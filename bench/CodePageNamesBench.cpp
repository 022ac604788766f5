// One million typical file names (mostly code page 932 text, one in twenty
// with characters outside it) through the 932 conversions both ways, beside
// the conversion as it was before characters outside 932 got run-local
// codes (built from the project's history into this binary when the
// history is there). Report the ratio Current/Baseline of one run.
#include "platform/win32/CodePage.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#ifdef CORVESSA_BASELINE_CODEPAGE
int BaselineMultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int cbMultiByte, WCHAR* wide,
                                int cchWideChar);
int BaselineWideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int cchWideChar, char* multiByte,
                                int cbMultiByte, const char* defaultChar, BOOL* usedDefaultChar);
#endif

namespace {

const size_t kNames = 1000000;

const std::vector<std::u16string>& Names()
{
    static const std::vector<std::u16string> names = [] {
        const char16_t* words[] = {u"報告書", u"議事録", u"写真", u"データ", u"report", u"IMG", u"final",
                                   u"見積もり", u"ﾃｽﾄ", u"backup", u"請求書_2023", u"新しいフォルダー"};
        const char16_t* foreign[] = {u"Café", u"회의록", u"这是", u"\U0001F389", u"Müller", u"naïve"};
        const char16_t* extensions[] = {u".docx", u".xlsx", u".jpg", u".txt", u".pdf", u".zip"};
        std::vector<std::u16string> out;
        out.reserve(kNames);
        unsigned x = 12345;
        auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7FFF; };
        for (size_t i = 0; i < kNames; ++i) {
            std::u16string n = words[next() % 12];
            n += u' ';
            if (next() % 20 == 0)
                n += foreign[next() % 6];
            else
                n += words[next() % 12];
            n += u'_';
            n += (char16_t)(u'0' + next() % 10);
            n += (char16_t)(u'0' + next() % 10);
            n += extensions[next() % 6];
            out.push_back(std::move(n));
        }
        return out;
    }();
    return names;
}

template <typename Encode>
void ToCp932(benchmark::State& state, Encode encode)
{
    const std::vector<std::u16string>& names = Names();
    char out[512];
    for (auto _ : state) {
        for (const std::u16string& n : names) {
            BOOL used = FALSE;
            int k = encode(932, 0, n.data(), (int)n.size(), out, (int)sizeof out, nullptr, &used);
            benchmark::DoNotOptimize(k);
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)names.size());
}

// The names as the encoder gives them, made once per encoder.
template <typename Encode>
std::vector<std::string> Narrow(Encode encode)
{
    std::vector<std::string> narrow;
    narrow.reserve(kNames);
    char buf[512];
    for (const std::u16string& n : Names()) {
        int k = encode(932, 0, n.data(), (int)n.size(), buf, (int)sizeof buf, nullptr, nullptr);
        narrow.emplace_back(buf, (size_t)(k > 0 ? k : 0));
    }
    return narrow;
}

template <typename Decode>
void FromCp932(benchmark::State& state, const std::vector<std::string>& narrow, Decode decode)
{
    WCHAR out[512];
    for (auto _ : state) {
        for (const std::string& n : narrow) {
            int k = decode(932, 0, n.data(), (int)n.size(), out, 512);
            benchmark::DoNotOptimize(k);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)narrow.size());
}

void BM_NamesToCp932_Current(benchmark::State& state)
{
    ToCp932(state, WideCharToMultiByte);
}
BENCHMARK(BM_NamesToCp932_Current)->Unit(benchmark::kMillisecond);

void BM_NamesFromCp932_Current(benchmark::State& state)
{
    static const std::vector<std::string> narrow = Narrow(WideCharToMultiByte);
    FromCp932(state, narrow, MultiByteToWideChar);
}
BENCHMARK(BM_NamesFromCp932_Current)->Unit(benchmark::kMillisecond);

#ifdef CORVESSA_BASELINE_CODEPAGE
void BM_NamesToCp932_Baseline(benchmark::State& state)
{
    ToCp932(state, BaselineWideCharToMultiByte);
}
BENCHMARK(BM_NamesToCp932_Baseline)->Unit(benchmark::kMillisecond);

void BM_NamesFromCp932_Baseline(benchmark::State& state)
{
    static const std::vector<std::string> narrow = Narrow(BaselineWideCharToMultiByte);
    FromCp932(state, narrow, BaselineMultiByteToWideChar);
}
BENCHMARK(BM_NamesFromCp932_Baseline)->Unit(benchmark::kMillisecond);
#endif

} // namespace
