// The second camera raw decoder over a medium in memory: the first input
// byte chooses the preview mode (bit 0), camera white balance (bit 1), the
// output colour space (bits 2-4), four-colour RGB (bit 5) and a second,
// adaptive-homogeneity interpolation after decoding (bit 6); the rest is
// the file. Files whose image would be larger than 640 x 480 or so are
// identified only (the decode of one takes seconds in this build).
#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "fuzz/InputVolume.h"
#include "preview/CameraRawDecoderEx.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    CEndedInputVolume volume(data + 1, size - 1);
    volume.m_fsCode = FS_NONE;
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(size - 1, 0, 0))
        return 0;
    CCameraRawDecoderEx decoder(&reader);
    decoder.m_cameraWhiteBalance = data[0] >> 1 & 1;
    decoder.m_outputColour = (data[0] >> 2 & 7) % 6;
    decoder.m_fourColourRgb = data[0] >> 5 & 1;
    decoder.Identify(data[0] & 1);
    if ((long long)decoder.GetWidth() * decoder.GetHeight() > 400000)
        return 0;
    const int code = decoder.Decode(nullptr);
    if (code != 1 && code != 2 && code != 3 && code != 4)
        std::abort();
    if (code == 1 && (data[0] & 0x40))
        decoder.InterpolateAhd();
    if (code == 1) {
        const int width = decoder.GetWidth(), height = decoder.GetHeight();
        const size_t pitch = ((size_t)3 * width + 3) / 4 * 4;
        std::vector<BYTE> rows(pitch * (size_t)height);
        decoder.WriteDib(rows.data(), rows.size(), width, height);
    }
    return 0;
}
