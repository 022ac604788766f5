// Rebuilding an Outlook-style message with a large attachment: the message
// writer's header, text part and base64 attachment with a registered
// progress bar, as the save-messages dialog runs it. The size comes from
// CORVESSA_WRITER_BENCH_MB (default 20); bench/mail-save-bench.sh times
// coreutils base64 over the same number of bytes.
#include "mail/mime/Base64Codec.h"
#include "mail/mime/MessageWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

class CountingBar : public CProgressTarget {
public:
    int SetRange(int, int upper) override { return upper; }
    int SetPos(int pos) override
    {
        int old = m_pos;
        m_pos = pos;
        return old;
    }
    void SetText(LPCSTR, BOOL) override {}
    void SetDisplayMode(int) override {}
    int m_pos = 0;
};

void BM_RebuildMessageWithAttachment(benchmark::State& state)
{
    const char* mb = getenv("CORVESSA_WRITER_BENCH_MB");
    const size_t size = (size_t)(mb ? atoi(mb) : 20) << 20;
    std::string data(size, '\0');
    std::mt19937 rng(5);
    for (char& c : data)
        c = (char)(rng() & 0xFF);
    CountingBar bar;
    int32_t cancel = 0;
    for (auto _ : state) {
        SetBase64Progress(&bar, &cancel, IDS_BASE64_CONVERTING);
        CMimeMessageWriter writer;
        writer.m_from = "Taro Yamada";
        writer.AddRecipients("Hanako; Jiro");
        writer.m_subject = "Quarterly figures";
        writer.m_dateFlag = 1;
        writer.m_dateTime = {2004, 1, 1, 5, 9, 3, 7, 0};
        writer.m_body = "See the attached figures.\r\n";
        writer.AddPart("figures.bin", (const BYTE*)data.data(), (DWORD)data.size(), MAIL_PART_ATTACHMENT, "", 4, 1);
        writer.Prepare();
        ClearBase64Progress();
        benchmark::DoNotOptimize(writer.m_body.GetLength());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}
BENCHMARK(BM_RebuildMessageWithAttachment)->Unit(benchmark::kMillisecond);

} // namespace

