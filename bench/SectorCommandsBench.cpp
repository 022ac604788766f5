// The sector editor's selection saves and the text runs, each against a
// peer timed over the same bytes in the same run (best of three):
// - a 1 GiB selection of a disk pane saved as raw bytes, against
//   `dd bs=1M`, and as dump text, against `xxd` (all output to /dev/null);
// - the text runs of 100 MB of UTF-16 text (minimum 4 characters), against
//   `strings -e l`;
// - the Word repair's text-run pass (code page 932, minimum run 2) over a
//   100 MB damaged .doc (a LibreOffice document repeated, with sectors of
//   it overwritten by random bytes), against `strings -n 3`.
//
// Counters: mb_s (ours), peer_mb_s, ratio (ours / peer's MB/s). The input
// files are deleted at the end of each benchmark.
#include "bench/SectorPaneBenchSetup.h"

#include "core/CheckedFile.h"
#include "core/FileHandleStream.h"
#include "core/TextRuns.h"
#include "platform/win32/Files.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const ULONGLONG kGiB = 1ULL << 30;
const ULONGLONG kTextBytes = 100ULL * 1000 * 1000;

void Report(benchmark::State& state, double bytes, double seconds, double peerSeconds)
{
    const double mb = bytes / 1e6;
    state.counters["mb_s"] = seconds > 0 ? mb / seconds : 0;
    state.counters["peer_mb_s"] = peerSeconds > 0 ? mb / peerSeconds : 0;
    state.counters["ratio"] = seconds > 0 && peerSeconds > 0 ? peerSeconds / seconds : 0;
}

template <typename Run>
double BestOf(benchmark::State& state, int runs, Run run)
{
    double best = 1e9;
    for (auto _ : state) {
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            run();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    return best;
}

// A 1 GiB selection of a disk pane saved as raw bytes (against dd) or as
// dump text (against xxd).
void SaveSelectionOf1GiB(benchmark::State& state, bool dump)
{
    SectorPaneBenchSetup s("head -c 1073741824 /dev/urandom > f.img", 800, 600);
    if (!s.ok) {
        state.SkipWithError("no source");
        return;
    }
    s.pane.SetSelection(0, kGiB - 1, 1);
    ULONGLONG startLine, endLine;
    s.pane.ComputeSelectionGeometry(startLine, endLine);
    const double ours = BestOf(state, 3, [&] {
        if (dump)
            s.pane.FormatSelectionText(nullptr, "N:\\null", startLine, endLine, 0);
        else
            s.pane.SaveSelectionBinary("N:\\null", startLine);
    });
    const std::string image = "'" + s.File("f.img") + "'";
    const double peer = dump ? BestSeconds("xxd " + image + " > /dev/null", 3)
                             : BestSeconds("dd if=" + image + " of=/dev/null bs=1M count=1024 status=none", 3);
    Report(state, (double)kGiB, ours, peer);
    RunTool("rm -f " + image);
}

void BM_SelectionAsBinary1GiB(benchmark::State& state)
{
    SaveSelectionOf1GiB(state, false);
}
BENCHMARK(BM_SelectionAsBinary1GiB)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SelectionAsDumpText1GiB(benchmark::State& state)
{
    SaveSelectionOf1GiB(state, true);
}
BENCHMARK(BM_SelectionAsDumpText1GiB)->Unit(benchmark::kMillisecond)->Iterations(1);

// ExtractTextRuns over the file into /dev/null.
double TextRunSeconds(SectorPaneBenchSetup& s, const char* name, int minRun, const TextRunOptions& options)
{
    HANDLE h = CreateFile((std::string("S:\\") + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    const auto start = std::chrono::steady_clock::now();
    CFileHandleStream stream(h);
    CCheckedFile out;
    if (stream.Open() && out.Open("N:\\null", CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        ExtractTextRuns(&stream, nullptr, &out, 0, minRun, options);
    out.Close();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CloseHandle(h);
    return seconds;
}

void BM_TextRunsOfUtf16Text100MB(benchmark::State& state)
{
    // English and Japanese lines with runs of zeros and control units between.
    SectorPaneBenchSetup s("for i in $(seq 1 200); do printf 'Line %d of English text, with numbers 12345.\\n"
                           "日本語の行です。漢字とかなを含みます。\\n\\0\\0\\0\\1\\2' $i; done | "
                           "iconv -f UTF-8 -t UTF-16LE > block && "
                           "while [ $(stat -c %s t.bin 2>/dev/null || echo 0) -lt 100000000 ]; do cat block block block "
                           "block block block block block >> t.bin; done && truncate -s 100000000 t.bin && "
                           "head -c 512 /dev/zero > f.img",
                           200, 200);
    if (!s.ok) {
        state.SkipWithError("no source");
        return;
    }
    TextRunOptions options;
    options.codePage = 932;
    const double ours = BestOf(state, 3, [&] { TextRunSeconds(s, "t.bin", 3, options); });
    const double peer = BestSeconds("strings -e l '" + s.File("t.bin") + "' > /dev/null", 3);
    Report(state, (double)kTextBytes, ours, peer);
    RunTool("rm -f '" + s.File("t.bin") + "'");
}
BENCHMARK(BM_TextRunsOfUtf16Text100MB)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WordTextRunPassOverADamagedDoc100MB(benchmark::State& state)
{
    // A LibreOffice .doc of Japanese and English paragraphs, repeated to
    // 100 MB, with every 37th 512-byte sector overwritten by random bytes.
    SectorPaneBenchSetup s(
        "for i in $(seq 1 300); do echo \"段落 $i の本文です。Paragraph $i of the document.\"; done > d.txt && "
        "HOME=\"$PWD\" soffice --headless --infilter='Text (encoded):UTF8,LF,,,' --convert-to 'doc:MS Word 97' "
        "d.txt >/dev/null 2>&1 && while [ $(stat -c %s big.doc 2>/dev/null || echo 0) -lt 100000000 ]; do "
        "cat d.doc d.doc d.doc d.doc d.doc d.doc d.doc d.doc >> big.doc; done && truncate -s 100000000 big.doc && "
        "n=0; while [ $n -lt 195000 ]; do dd if=/dev/urandom of=big.doc bs=512 seek=$n count=1 conv=notrunc "
        "status=none; n=$((n + 3700)); done && head -c 512 /dev/zero > f.img",
        200, 200);
    if (!s.ok) {
        state.SkipWithError("no source (LibreOffice missing?)");
        return;
    }
    TextRunOptions options;
    options.codePage = 932;
    options.acceptHangul = 1;
    options.acceptHanja = 1;
    const double ours = BestOf(state, 3, [&] { TextRunSeconds(s, "big.doc", 2, options); });
    const double peer = BestSeconds("strings -n 3 '" + s.File("big.doc") + "' > /dev/null", 3);
    Report(state, (double)kTextBytes, ours, peer);
    RunTool("rm -f '" + s.File("big.doc") + "'");
}
BENCHMARK(BM_WordTextRunPassOverADamagedDoc100MB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
