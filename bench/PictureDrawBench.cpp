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
// The shared signature lets Draw time all four formats; it takes a result of 1 as drawn.
typedef int (*DrawRoutine)(CEntryReader*, CDC*, CBitmap*, int, int);

// The casts keep bytes from 0x80 up from being sign-extended into the higher bits. The caller
// makes sure that both bytes exist.
int Le16(const std::string& s, size_t at)
{
    return (unsigned char)s[at] | (unsigned char)s[at + 1] << 8;
}

int Be32(const std::string& s, size_t at)
{
    return (unsigned char)s[at] << 24 | (unsigned char)s[at + 1] << 16 | (unsigned char)s[at + 2] << 8 |
           (unsigned char)s[at + 3];
}

// The picture's size from its header.
bool PictureSize(const std::string& b, int& width, int& height)
{
    // The highest byte read below is at offset 25, so this one check covers every branch. A
    // missing file arrives as an empty string and fails here.
    if (b.size() < 30)
        return false;
    if (b.compare(0, 2, "BM") == 0) {
        // Two 16-bit halves form the 32-bit value: the bytes 70 17 00 00 give 6000. A negative
        // height, as in a top-down bitmap, fails the final test.
        width = Le16(b, 18) | Le16(b, 20) << 16;
        height = Le16(b, 22) | Le16(b, 24) << 16;
    } else if (b.compare(0, 3, "GIF") == 0) {
        width = Le16(b, 6);
        height = Le16(b, 8);
    } else if (b[0] == 10) {
        // The header holds inclusive corners, hence the 1: columns 0 to 639 are 640 pixels.
        width = Le16(b, 8) - Le16(b, 4) + 1;
        height = Le16(b, 10) - Le16(b, 6) + 1;
    } else if (b.compare(0, 4, "8BPS") == 0) {
        // Photoshop stores the height before the width, both big-endian.
        height = Be32(b, 14);
        width = Be32(b, 18);
    } else {
        return false;
    }
    return width > 0 && height > 0;
}

void Draw(benchmark::State& state, const char* name, DrawRoutine routine)
{
    const char* dir = getenv("PICTURE_BENCH_DIR");
    const std::string path = std::string(dir ? dir : "/tmp/corvessa-picture-bench") + "/" + name;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    int width = 0, height = 0;
    if (!PictureSize(bytes, width, height)) {
        state.SkipWithError(("missing or unknown " + path).c_str());
        return;
    }
    // The size is rounded up to whole sectors plus one spare, so 1,000 bytes get 3.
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
    // The previous bitmap is kept so that it can be selected back before bitmap and dc are
    // destroyed.
    HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), (HBITMAP)bitmap);
    for (auto _ : state) {
        if (routine(&reader, &dc, &bitmap, width, height) != 1) {
            // Leaving by break still reaches the code that selects the old bitmap back.
            state.SkipWithError("not drawn");
            break;
        }
        // Reading one pixel makes the layer finish the drawing.
        benchmark::DoNotOptimize(GetPixel(dc.GetSafeHdc(), width / 2, height / 2));
    }
    ::SelectObject(dc.GetSafeHdc(), old);
    // The counter holds one picture's megapixels, which the library multiplies by the iterations
    // and divides by the time. A picture of 6000 by 4000 counts as 24.
    state.counters["MP/s"] =
        benchmark::Counter((double)width * height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
}

// Wall-clock time also counts drawing done on other threads.
BENCHMARK_CAPTURE(Draw, Bmp, "draw.bmp", DrawBmpToDc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Draw, Gif, "draw.gif", DrawGifToBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Draw, Pcx, "draw.pcx", DrawPcxToBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Draw, Psd, "draw.psd", DrawPsdToBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
