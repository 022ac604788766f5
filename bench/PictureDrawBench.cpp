// The BMP, GIF, PCX and Photoshop drawing routines on the pictures that
// bench/picture-draw-compare.sh makes (PICTURE_BENCH_DIR), each file an
// entry on a medium in memory, drawn into a memory DC of its size.
#include "filetypes/FileTypeTestSupport.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "preview/ui/BmpDraw.h"
#include "preview/ui/GifDraw.h"
#include "preview/ui/PcxDraw.h"
#include "preview/ui/PsdDraw.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {
typedef int (*DrawRoutine)(CEntryReader*, CDC*, CBitmap*, int, int);

void Draw(benchmark::State& state, const char* name, DrawRoutine routine)
{
    const char* dir = getenv("PICTURE_BENCH_DIR");
    const std::string path = std::string(dir ? dir : "/tmp/corvessa-picture-bench") + "/" + name;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const int width = getenv("PICTURE_BENCH_WIDTH") ? atoi(getenv("PICTURE_BENCH_WIDTH")) : 6000;
    const int height = getenv("PICTURE_BENCH_HEIGHT") ? atoi(getenv("PICTURE_BENCH_HEIGHT")) : 4000;
    if (bytes.empty()) {
        state.SkipWithError(("missing " + path).c_str());
        return;
    }
    filetypetest::MemoryMedium medium((bytes.size() + 511) / 512 + 1);
    medium.Put(0, bytes);
    CEntryReader reader(&medium.volume);
    reader.OpenAtCluster(bytes.size(), 0, 0);
    HDC screen = GetDC(nullptr);
    CDC dc;
    dc.Attach(CreateCompatibleDC(screen));
    CBitmap bitmap;
    bitmap.Attach(CreateCompatibleBitmap(screen, width, height));
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), (HBITMAP)bitmap);
    for (auto _ : state) {
        if (routine(&reader, &dc, &bitmap, width, height) != 1) {
            state.SkipWithError("not drawn");
            break;
        }
        // Reading one pixel makes the layer finish the drawing.
        benchmark::DoNotOptimize(GetPixel(dc.GetSafeHdc(), width / 2, height / 2));
    }
    ::SelectObject(dc.GetSafeHdc(), old);
    state.counters["MP/s"] =
        benchmark::Counter((double)width * height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
}

BENCHMARK_CAPTURE(Draw, Bmp, "draw.bmp", DrawBmpToDc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Draw, Gif, "draw.gif", DrawGifToBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Draw, Pcx, "draw.pcx", DrawPcxToBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Draw, Psd, "draw.psd", DrawPsdToBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
