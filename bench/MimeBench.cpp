// Mail decoding throughput on the inputs that bench/mime-bench.sh writes
// into CORVESSA_MIME_BENCH_DIR (the script times the peers on the same
// files): base64 and quoted-printable decoding, base64 encoding with a
// registered progress bar, UTF-8 to Shift_JIS, and rendering whole messages.
#include "mail/mime/Base64Codec.h"
#include "mail/mime/MimeDecoder.h"
#include "mail/mime/MimeRenderer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Input(const char* name)
{
    const char* dir = getenv("CORVESSA_MIME_BENCH_DIR");
    if (!dir)
        return std::string();
    std::ifstream in(std::string(dir) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CountingBar : public CProgressTarget {
public:
    int SetRange(int, int upper) override { return upper; }
    int SetPos(int pos) override
    {
        int old = m_pos;
        m_pos = pos;
        ++m_calls;
        return old;
    }
    void SetText(LPCSTR, BOOL) override {}
    void SetDisplayMode(int) override {}
    int m_pos = 0;
    long m_calls = 0;
};

void Base64Decode(benchmark::State& state)
{
    static const std::string text = Input("att.b64");
    if (text.empty())
        return state.SkipWithError("CORVESSA_MIME_BENCH_DIR/att.b64 is missing");
    std::vector<BYTE> out(text.size() + 1);
    for (auto _ : state) {
        CMimeDecoder d;
        int n = 0;
        d.DecodeBase64(text.data(), (int)text.size(), (int)text.size(), out.data(), &n);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void QuotedPrintableDecode(benchmark::State& state)
{
    static const std::string text = Input("att.qp");
    if (text.empty())
        return state.SkipWithError("CORVESSA_MIME_BENCH_DIR/att.qp is missing");
    std::vector<char> out(text.size() + 1);
    for (auto _ : state) {
        CMimeDecoder d;
        int n = 0;
        d.DecodeQuotedPrintable(text.data(), (int)text.size(), out.data(), (int)out.size(), &n);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void Base64EncodeWithProgress(benchmark::State& state)
{
    static const std::string data = Input("att.bin");
    if (data.empty())
        return state.SkipWithError("CORVESSA_MIME_BENCH_DIR/att.bin is missing");
    CountingBar bar;
    int32_t cancel = 0;
    SetBase64Progress(&bar, &cancel, 1);
    for (auto _ : state) {
        CBlockBuffer out;
        CBase64Codec codec;
        codec.Encode("att.bin", (const BYTE*)data.data(), (int)data.size(), 76, out);
        benchmark::DoNotOptimize(out.GetLength());
    }
    ClearBase64Progress();
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
    state.SetLabel(std::to_string(bar.m_calls / (long)state.iterations()) + " reports per run");
}

void Utf8ToShiftJis(benchmark::State& state)
{
    static const std::string text = Input("text.utf8");
    if (text.empty())
        return state.SkipWithError("CORVESSA_MIME_BENCH_DIR/text.utf8 is missing");
    int64_t characters = 0;
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80;
    std::vector<char> out(text.size() * 2 + 1);
    for (auto _ : state) {
        CMimeDecoder d;
        benchmark::DoNotOptimize(d.Utf8ToSjisBuffer(text.c_str(), out.data()));
    }
    state.SetItemsProcessed((int64_t)state.iterations() * characters);
}

void RenderMessages(benchmark::State& state)
{
    static const std::vector<CString> messages = [] {
        std::vector<CString> out;
        std::string all = Input("corpus.bin");
        size_t at = 0;
        while (at < all.size()) {
            size_t end = all.find('\0', at);
            if (end == std::string::npos)
                end = all.size();
            out.emplace_back(all.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }();
    if (messages.empty())
        return state.SkipWithError("CORVESSA_MIME_BENCH_DIR/corpus.bin is missing");
    int64_t bytes = 0;
    for (const CString& m : messages)
        bytes += m.GetLength();
    for (auto _ : state) {
        for (const CString& m : messages) {
            CMimeRenderer r(m, m.GetLength(), 1, 0, 1, 0);
            benchmark::DoNotOptimize(r.m_bodyLength);
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)messages.size());
    state.SetBytesProcessed((int64_t)state.iterations() * bytes);
}

} // namespace

BENCHMARK(Base64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(QuotedPrintableDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64EncodeWithProgress)->Unit(benchmark::kMillisecond);
BENCHMARK(Utf8ToShiftJis)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderMessages)->Unit(benchmark::kMillisecond)->Iterations(2);
