// The preview's JPEG drawing of a 24 MP picture, beside libjpeg-turbo
// decoding the same bytes in process with jpeg_read_scanlines into a
// buffer, and the JPEG length measure. The file comes from
// CORVESSA_PICTURE_DIR (bench/picture-decode-bench.sh makes plasma.jpg), on a
// volume in memory, drawn into a bitmap of its size; MP/s counts the
// picture's pixels, MB/s the measured bytes. (The other formats' drawing is
// timed by PictureDrawBench.)
#include "core/DiskVolume.h"
#include "core/MemoryVolumeForTest.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "preview/PictureMeasures.h"
#include "preview/ui/JpegDraw.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <memory>
#include <string>
#include <vector>

namespace {
std::string Load(const char* name)
{
    const char* dir = getenv("CORVESSA_PICTURE_DIR");
    std::ifstream in(std::string(dir ? dir : ".") + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file at sector 1 of a volume in memory, read as a record of its size.
struct OnVolume {
    TestEngine engine;
    CMemoryVolume volume;
    CFileRecord record;
    std::vector<DWORD> clusters;
    CEntryReader reader;
    explicit OnVolume(const std::string& bytes) : volume(&engine, bytes.size() / 512 + 3), reader(&volume)
    {
        std::fill(volume.m_data.begin(), volume.m_data.end(), 0);
        memcpy(&volume.m_data[512], bytes.data(), bytes.size());
        volume.m_fsCode = FS_NONE;
        volume.m_sectorsPerCluster = 1;
        volume.m_clusterSize = 512;
        for (DWORD c = 1; c < volume.m_data.size() / 512; ++c)
            clusters.push_back(c);
        record.m_size = bytes.size();
        reader.OpenClusterList(&record, (DWORD)clusters.size(), clusters.data(), TRUE);
    }
};

// The bitmap the pictures are drawn into, in a memory DC.
class CTarget {
public:
    CTarget(int w, int h)
    {
        HDC screen = GetDC(nullptr);
        m_dc.Attach(CreateCompatibleDC(screen));
        m_bitmap.Attach(CreateCompatibleBitmap(screen, w, h));
        ::SelectObject(m_dc.GetSafeHdc(), m_bitmap.GetSafeHandle());
    }
    CDC* Dc() { return &m_dc; }
    CBitmap* Bitmap() { return &m_bitmap; }

private:
    CDC m_dc;
    CBitmap m_bitmap;
};

const int kWidth = 6000, kHeight = 4000;

void BM_DrawJpegToBitmap(benchmark::State& state)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string bytes = Load("plasma.jpg");
    if (bytes.empty()) {
        state.SkipWithError("no picture: set CORVESSA_PICTURE_DIR");
        return;
    }
    OnVolume file(bytes);
    CTarget target(kWidth, kHeight);
    for (auto _ : state) {
        if (DrawJpegToBitmap(&file.reader, target.Dc(), target.Bitmap(), kWidth, kHeight, kWidth, kHeight) != 1) {
            state.SkipWithError("not drawn");
            return;
        }
    }
    state.counters["MP/s"] =
        benchmark::Counter((double)kWidth * kHeight / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
    // What the decode holds beside the bitmap: one source row and a band.
    state.counters["row_bytes"] = kWidth * 3;
    state.counters["band_bytes"] = ((24.0 * kWidth + 31) / 32) * 4 * JPEG_BAND_ROWS;
}

// libjpeg-turbo on its own: the same bytes from memory into a buffer.
void BM_LibjpegReadScanlines(benchmark::State& state)
{
    const std::string bytes = Load("plasma.jpg");
    if (bytes.empty()) {
        state.SkipWithError("no picture: set CORVESSA_PICTURE_DIR");
        return;
    }
    long long pixels = 0;
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, (const unsigned char*)bytes.data(), (unsigned long)bytes.size());
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        std::vector<JSAMPLE> row((size_t)cinfo.output_width * cinfo.output_components);
        JSAMPROW rows[1] = {row.data()};
        while (cinfo.output_scanline < cinfo.output_height)
            jpeg_read_scanlines(&cinfo, rows, 1);
        pixels = (long long)cinfo.output_width * cinfo.output_height;
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(row.data());
    }
    state.counters["MP/s"] = benchmark::Counter((double)pixels / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_MeasureJpegLength(benchmark::State& state)
{
    const std::string bytes = Load("plasma.jpg");
    if (bytes.empty()) {
        state.SkipWithError("no picture: set CORVESSA_PICTURE_DIR");
        return;
    }
    OnVolume file(bytes);
    for (auto _ : state) {
        int complete = 0;
        benchmark::DoNotOptimize(MeasureJpegLength(&file.reader, &complete));
    }
    state.SetBytesProcessed((int64_t)bytes.size() * state.iterations());
}
}

BENCHMARK(BM_DrawJpegToBitmap)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LibjpegReadScanlines)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_MeasureJpegLength)->Unit(benchmark::kMillisecond)->MinTime(2);
