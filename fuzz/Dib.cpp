// Any bytes as a .bmp file and as a packed DIB: decoding either succeeds
// with exactly width x height pixels or fails; nothing is read outside the
// input. The first byte also selects palette indices for the info parse.
#include "platform/winui/Dib.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckDecoded(bool ok, const winui::DibInfo& info, const std::vector<uint32_t>& pixels)
{
    if (!ok)
        return;
    Check(info.width > 0 && info.height > 0);
    Check((long long)info.width * info.height <= winui::kMaxDibPixels);
    Check(pixels.size() == (size_t)info.width * (size_t)info.height);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exact-size copy: the sanitizer sees any read past the input.
    std::vector<BYTE> copy(data, data + size);
    winui::DibInfo info;
    std::vector<uint32_t> pixels;
    CheckDecoded(winui::DecodeBmpFile(copy.data(), copy.size(), info, pixels, nullptr), info, pixels);
    CheckDecoded(winui::DecodePackedDib(copy.data(), copy.size(), info, pixels, nullptr), info, pixels);
    if (size > 1 && winui::ParseDibInfo(copy.data() + 1, size - 1, (data[0] & 1) != 0, info, nullptr)) {
        Check(info.infoSize <= size - 1);
        std::vector<uint32_t> out;
        CheckDecoded(winui::DecodeDibBits(info, copy.data() + 1 + info.infoSize, size - 1 - info.infoSize, out,
                                          nullptr),
                     info, out);
    }
    return 0;
}
