// Johab to KS conversion and raw bytes as code-page text, each beside glibc's
// iconv converting the same bytes in the same run.
#include "core/CodePageText.h"
#include "core/KoreanText.h"

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <string>
#include <vector>

namespace {

// Builds two inputs of just under this many bytes, once each, and runs the program's converters
// and iconv over them. JohabText feeds the Johab to KS pair, MixedBytes the code-page group. The
// iconv side goes through IconvAll, which steps over input it cannot convert so that a pass covers
// the whole text. All the rates are given in input bytes, so they compare directly even where the
// output sizes differ.
const size_t kBytes = 64u << 20;

// Korean text in Johab: KS syllables, Hanja, symbols and ASCII words,
// converted once by iconv.
const std::string& JohabText()
{
    static const std::string text = [] {
        std::string ks;
        ks.reserve(kBytes);
        unsigned n = 0;
        // A round adds at most 4 bytes, so the 8 spare ones keep the string within what was
        // reserved.
        while (ks.size() + 8 < kBytes) {
            // Multiplying a counter scatters the choices but gives the same text in every run. n =
            // 0 gives k = 0 and the ASCII word; n = 1 gives k = 10,368,889, which is divisible by
            // neither 9 nor 17 and yields the syllable B5 E4.
            const unsigned k = (n++ * 2654435761u) >> 8;
            if (k % 9 == 0) {
                ks += "ab1 ";
            } else if (k % 17 == 0) {
                // Lead bytes CA to FD are the Hanja rows of KS; the syllables below use B0 to C8.
                // The trail byte runs from A1 to FE in both cases.
                ks += char(0xCA + (k >> 4) % 52);
                ks += char(0xA1 + (k >> 10) % 94);
            } else {
                ks += char(0xB0 + (k >> 4) % 25);
                ks += char(0xA1 + (k >> 10) % 94);
            }
        }
        std::string johab(ks.size() * 2, '\0');
        iconv_t cd = iconv_open("JOHAB", "EUC-KR");
        char* in = ks.data();
        size_t inLeft = ks.size();
        char* out = johab.data();
        size_t outLeft = johab.size();
        iconv(cd, &in, &inLeft, &out, &outLeft);
        iconv_close(cd);
        // iconv counts outLeft down as it writes, so this trims the buffer to what was produced.
        johab.resize(johab.size() - outLeft);
        return johab;
    }();
    return text;
}

// Alternating stretches of CP932 text and UTF-16 text.
const std::string& MixedBytes()
{
    static const std::string bytes = [] {
        const std::string sjis = "\x83\x66\x81\x5B\x83\x5E\x95\x9C\x8C\xB3 data 0123 ";
        const std::u16string wide = u"\u30C7\u30FC\u30BF\u5FA9\u5143 data 0123 ";
        std::string b;
        b.reserve(kBytes);
        // A round adds 159 bytes, 63 of CP932 and 96 of UTF-16, well below the 256 spare. As 159
        // is odd, the UTF-16 stretches start at odd and even offsets by turns.
        while (b.size() + 256 < kBytes) {
            for (int i = 0; i < 3; ++i)
                b += sjis;
            for (int i = 0; i < 3; ++i)
                for (char16_t c : wide) {
                    // Low byte first, which is the UTF-16LE that BM_IconvUtf16ToCp932 names as its
                    // source.
                    b += char(c & 0xFF);
                    b += char(c >> 8);
                }
        }
        return b;
    }();
    return bytes;
}

void IconvAll(benchmark::State& state, const char* to, const char* from, const std::string& input)
{
    iconv_t cd = iconv_open(to, from);
    std::string output(input.size() * 2, '\0');
    for (auto _ : state) {
        // A call without input puts the converter back in its initial state, so a pass does not
        // depend on how the last one ended.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char* out = output.data();
        size_t outLeft = output.size();
        // Skip what does not convert, as the views do.
        while (inLeft > 0 && iconv(cd, &in, &inLeft, &out, &outLeft) == size_t(-1) && inLeft > 0) {
            // iconv leaves the pointer at the sequence that failed, so stepping one byte and
            // calling again resumes right behind it, with the output so far kept.
            ++in;
            --inLeft;
        }
        benchmark::DoNotOptimize(output.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_JohabToKs(benchmark::State& state)
{
    const std::string& johab = JohabText();
    std::vector<BYTE> out(johab.size() + 1);
    for (auto _ : state) {
        ConvertKoreanText(int(johab.size()), reinterpret_cast<const BYTE*>(johab.data()), out.data(), false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(johab.size()));
}
BENCHMARK(BM_JohabToKs)->Unit(benchmark::kMillisecond);

void BM_IconvJohabToEucKr(benchmark::State& state)
{
    IconvAll(state, "EUC-KR", "JOHAB", JohabText());
}
BENCHMARK(BM_IconvJohabToEucKr)->Unit(benchmark::kMillisecond);

// Per visible line of the sector editor (32 bytes), as the views call it.
void BM_BytesToCodePageTextPerLine(benchmark::State& state)
{
    const std::string& bytes = MixedBytes();
    const BYTE* data = reinterpret_cast<const BYTE*>(bytes.data());
    for (auto _ : state) {
        // Called once per pass and not per line: what the conversion carries from one line to the
        // next stays in effect within a pass, and the passes begin alike.
        ClearCodePageTextCarry();
        for (size_t off = 0; off + 32 <= bytes.size(); off += 32) {
            std::string line = BytesToCodePageText(932, data + off, 32);
            benchmark::DoNotOptimize(line.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_BytesToCodePageTextPerLine)->Unit(benchmark::kMillisecond);

void BM_BytesToCodePageTextWhole(benchmark::State& state)
{
    const std::string& bytes = MixedBytes();
    for (auto _ : state) {
        ClearCodePageTextCarry();
        // The whole text goes through in one call, to set against the cost of many 32-byte calls.
        // 64 MiB fits in an int.
        std::string text = BytesToCodePageText(932, reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_BytesToCodePageTextWhole)->Unit(benchmark::kMillisecond);

void BM_IconvUtf16ToCp932(benchmark::State& state)
{
    // Bytes that are no UTF-16 or have no CP932 form are skipped inside iconv.
    IconvAll(state, "CP932//IGNORE", "UTF-16LE", MixedBytes());
}
BENCHMARK(BM_IconvUtf16ToCp932)->Unit(benchmark::kMillisecond);

} // namespace
