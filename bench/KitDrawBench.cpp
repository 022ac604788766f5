// The imaging kit's drawing routines against the libraries' own whole-image
// reads of the same bytes in this process: DrawPngWithKit against libpng's
// png_read_image, DrawTiffWithKit against libtiff's TIFFReadRGBAImage, on
// the 24 MP pictures of bench/kit-bench.sh (KIT_BENCH_DIR); and
// DrawMpegFirstFrame on its video, against ffmpeg's command in the script.
#include "filetypes/FileTypeTestSupport.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "preview/mpeg/MpegDecode.h"
#include "preview/ui/MpegFirstFrame.h"
#include "preview/ui/PreviewWnd.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Loads the generated pictures and video whole, then times the kit and the plain library on the
// same bytes. The kit's side reads through an Entry, which puts the bytes on a medium in memory
// and supplies a bitmap to draw into; the library's side reads through callbacks that share a
// Memory cursor. Loading and finding the picture size happen before the timing loops. An input
// that cannot be opened comes back as an empty string, which the benchmarks turn into a skip.
std::string Input(const char* name)
{
    const char* dir = getenv("KIT_BENCH_DIR");
    std::ifstream in(std::string(dir ? dir : "/tmp/corvessa-kit-bench") + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads four bytes, high byte first: 00 00 17 70 gives 6,000. The caller must make sure that at +
// 3 lies inside the string.
unsigned Be32(const std::string& s, size_t at)
{
    return (unsigned char)s[at] << 24 | (unsigned char)s[at + 1] << 16 | (unsigned char)s[at + 2] << 8 |
           (unsigned char)s[at + 3];
}

// A file as an entry on a medium in memory, drawn into a bitmap of its size.
struct Entry {
    // The division drops a partial last sector and the 2 makes up for it with room to spare: 1,000
    // bytes give 3.
    explicit Entry(const std::string& bytes, int w, int h) : medium(bytes.size() / 512 + 2), width(w), height(h)
    {
        medium.Put(0, bytes);
        CDC screen;
        screen.Attach(GetDC(nullptr));
        dc.CreateCompatibleDC(&screen);
        // Made from the screen DC and not from dc: a new memory DC holds a 1 by 1 monochrome
        // bitmap, and a bitmap compatible with that would be monochrome too.
        bitmap.CreateCompatibleBitmap(&screen, w, h);
        // Without this the CDC destructor would delete a handle that came from GetDC.
        screen.Detach();
        dc.SelectObject(&bitmap);
        size = bytes.size();
    }
    filetypetest::MemoryMedium medium;
    CDC dc;
    CBitmap bitmap;
    int width, height;
    size_t size;
};

// The read position for the library callbacks. It borrows the string, which must outlive it, and a
// new one is made for each decode so that reading starts at byte 0.
struct Memory {
    const std::string* bytes;
    size_t at;
};

void PngRead(png_structp png, png_bytep out, png_size_t n)
{
    auto* m = static_cast<Memory*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp in BM_LibpngReadImage, so the copy below
    // never runs on a short input.
    if (m->at + n > m->bytes->size())
        png_error(png, "short");
    memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
}

void BM_DrawPngWithKit(benchmark::State& state)
{
    const std::string png = Input("big.png");
    // A PNG has an 8-byte signature and a 25-byte IHDR chunk at the least. This also makes the
    // reads of width at 16 and height at 20 below stay in range.
    if (png.size() < 33) {
        state.SkipWithError("run bench/kit-bench.sh");
        return;
    }
    Entry e(png, (int)Be32(png, 16), (int)Be32(png, 20));
    for (auto _ : state) {
        // A new reader for each pass, so each one starts at the beginning of the entry.
        CEntryReader reader(&e.medium.volume);
        reader.OpenAtCluster(e.size, 0, 0);
        // Held around the draw call and taken inside the loop, so the cost of locking is part of
        // the measured time.
        std::lock_guard<std::mutex> lock(KitDecodeLock());
        benchmark::DoNotOptimize(DrawPngWithKit(&reader, &e.dc, &e.bitmap, e.width, e.height));
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)e.size);
}

void BM_LibpngReadImage(benchmark::State& state)
{
    const std::string png = Input("big.png");
    if (png.size() < 33) {
        state.SkipWithError("run bench/kit-bench.sh");
        return;
    }
    for (auto _ : state) {
        Memory m{&png, 0};
        png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(p);
        // Both vectors are constructed before setjmp, so a jump back from png_error does not pass
        // over their destructors.
        std::vector<png_byte> pixels;
        std::vector<png_bytep> rows;
        if (setjmp(png_jmpbuf(p)) == 0) {
            png_set_read_fn(p, &m, PngRead);
            png_read_info(p, info);
            // Palette, low-bit grey and transparency data become full samples, and the filler
            // brings an RGB pixel to four bytes.
            png_set_expand(p);
            png_set_filler(p, 0xFF, PNG_FILLER_AFTER);
            // Has to follow the transformations and precede png_get_rowbytes, which otherwise
            // would give the row size of the stored format and make the buffer too small.
            png_read_update_info(p, info);
            const size_t rowBytes = png_get_rowbytes(p, info), h = png_get_image_height(p, info);
            pixels.resize(rowBytes * h);
            rows.resize(h);
            for (size_t y = 0; y < h; ++y)
                rows[y] = pixels.data() + rowBytes * y;
            png_read_image(p, rows.data());
        }
        // Reached after a good read and after an error jump alike, so the libpng structures are
        // freed on both paths.
        png_destroy_read_struct(&p, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)png.size());
}

tmsize_t TiffRead(thandle_t h, void* out, tmsize_t n)
{
    auto* m = static_cast<Memory*>(h);
    // Cuts a request down to what is left: 100 bytes asked for with 10 remaining gives 10, which
    // libtiff sees as a short read.
    const size_t left = m->bytes->size() - m->at, take = (size_t)n < left ? (size_t)n : left;
    memcpy(out, m->bytes->data() + m->at, take);
    m->at += take;
    return (tmsize_t)take;
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<Memory*>(h);
    // toff_t is unsigned, so a backward offset arrives wrapped around; the cast to long long gives
    // it back its sign before it is added to the base.
    const long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (long long)m->at : (long long)m->bytes->size();
    m->at = (size_t)(base + (long long)off);
    return m->at;
}
// There is nothing to close, as the Memory belongs to the function that opened the TIFF.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<Memory*>(h)->bytes->size(); }
// Returning 0 says that the file cannot be mapped. Together with the "m" in the open mode it makes
// libtiff fetch its data through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

// Shares its name with the size callback above; where TiffSize is passed to TIFFClientOpen, the
// parameter types pick the callback. Returns false if the bytes do not open as a TIFF or lack a
// width or height.
bool TiffSize(const std::string& bytes, int& w, int& h)
{
    Memory m{&bytes, 0};
    TIFF* t = TIFFClientOpen("size", "rm", &m, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap);
    uint32_t width = 0, height = 0;
    const bool ok = t && TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    if (t)
        TIFFClose(t);
    w = (int)width;
    h = (int)height;
    return ok;
}

void BM_DrawTiffWithKit(benchmark::State& state)
{
    const std::string tiff = Input("big.tif");
    int w = 0, h = 0;
    if (!TiffSize(tiff, w, h)) {
        state.SkipWithError("run bench/kit-bench.sh");
        return;
    }
    Entry e(tiff, w, h);
    for (auto _ : state) {
        CEntryReader reader(&e.medium.volume);
        reader.OpenAtCluster(e.size, 0, 0);
        benchmark::DoNotOptimize(DrawTiffWithKit(&reader, &e.dc, e.width, e.height));
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)e.size);
}

void BM_LibtiffReadRgbaImage(benchmark::State& state)
{
    const std::string tiff = Input("big.tif");
    int w = 0, h = 0;
    if (!TiffSize(tiff, w, h)) {
        state.SkipWithError("run bench/kit-bench.sh");
        return;
    }
    for (auto _ : state) {
        Memory m{&tiff, 0};
        TIFF* t = TIFFClientOpen("rgba", "rm", &m, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                 TiffUnmap);
        // Four bytes per pixel, allocated within the timed loop. The cast makes the product of
        // width and height a size_t.
        std::vector<uint32_t> raster((size_t)w * h);
        // The last argument 0 tells libtiff to carry on after a read error instead of stopping.
        benchmark::DoNotOptimize(TIFFReadRGBAImage(t, (uint32_t)w, (uint32_t)h, raster.data(), 0));
        TIFFClose(t);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)tiff.size());
}

void BM_DrawMpegFirstFrame(benchmark::State& state)
{
    const std::string video = Input("video.m1v");
    if (video.size() < 20) {
        state.SkipWithError("run bench/kit-bench.sh");
        return;
    }
    // These three calls come before the loop, so the time they take is not counted against the
    // first frame.
    RegisterMpegDecodeModule();
    ResetMpegLibrary();
    MpegLibrary();
    Entry e(video, 720, 480);
    for (auto _ : state) {
        CEntryReader reader(&e.medium.volume);
        reader.OpenAtCluster(e.size, 0, 0);
        // The result is checked here, so a pass that draws nothing ends the benchmark instead of
        // counting as a fast one. The size must match the one given to Entry.
        if (!DrawMpegFirstFrame(&reader, &e.dc, &e.bitmap, 720, 480, 2)) {
            state.SkipWithError("the frame was not drawn");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_DrawPngWithKit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngReadImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawTiffWithKit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffReadRgbaImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMpegFirstFrame)->Unit(benchmark::kMillisecond);
