// Camera raw files over a medium in memory: the first input byte chooses
// the identification mode (bit 0) and whether the picture is decoded (bit
// 1); the rest is the file. Identification, the embedded JPEG, the loaders
// and the pipeline run on what the walks found, on one thread. Files whose
// image would be larger than 640 x 480 or so are loaded without the
// pipeline (which takes seconds on one in this build), larger ones still
// identified only.
#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "fuzz/InputVolume.h"
#include "preview/CameraRawDecoder.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {
const long long kMaxLoadPixels = 1500000;
const long long kMaxPipelinePixels = 400000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    CEndedInputVolume volume(data + 1, size - 1);
    volume.m_fsCode = FS_NONE;
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(size - 1, 0, 0))
        return 0;
    const int mode = data[0] & 1;
    CCameraRawDecoder decoder;
    int width = 0, height = 0;
    char make[64], model[64];
    const int kind = decoder.GetImageInfo(&reader, &width, &height, make, model, mode);
    if (kind != -1 && (width <= 0 || height <= 0))
        std::abort();
    // The embedded picture, in a buffer of its stated size.
    CCameraRawDecoder preview;
    preview.Attach(&reader);
    if (preview.FindEmbeddedPreview()) {
        const size_t capacity = (size_t)preview.GetWidth() * preview.GetHeight() * 3;
        std::vector<BYTE> buffer(capacity);
        const int n = preview.ReadEmbeddedPreview(buffer.data(), (int)capacity);
        if (n > (int)capacity || (n >= 0 && (ULONGLONG)preview.GetThumbnailOffset() + n > size - 1))
            std::abort();
    }
    CCameraRawDecoder full;
    full.m_rowThreads = 1;
    full.Attach(&reader);
    if (full.Identify() != 0)
        return 0;
    const long long pixels = (long long)full.GetWidth() * full.GetHeight();
    if (pixels > kMaxLoadPixels)
        return 0;
    if ((data[0] & 2) && pixels <= kMaxPipelinePixels) {
        const int w = full.GetWidth() * full.XMag(), h = full.GetHeight() * full.YMag();
        const size_t pitch = ((size_t)24 * w + 31) / 32 * 4;
        std::unique_ptr<BYTE[]> rows(new (std::nothrow) BYTE[pitch * h]);
        if (rows)
            full.DecodeToDib(rows.get(), pitch * h);
    } else if (full.LoadSensor()) {
        if (pixels <= kMaxPipelinePixels)
            full.ProcessImage();
        full.FreeImage();
    }
    return 0;
}
