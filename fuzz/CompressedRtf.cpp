// Any bytes as a compressed RTF body and as an RTF document: nothing may
// fault or hang, and the body never gives more than it announces.
#include "mail/stores/CompressedRtf.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string rtf;
    if (DecompressRtf(data, size, rtf)) {
        uint32_t announced = 0;
        memcpy(&announced, data + 4, 4);
        if (rtf.size() > announced)
            std::abort();
        RtfToPlainText(rtf);
    }
    RtfToPlainText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
