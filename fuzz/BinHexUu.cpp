// Fuzz target: the BinHex and uudecode decoders over any text. The first
// byte chooses the decoder.
#include "mail/mime/BinHexDecoder.h"
#include "mail/mime/UuDecoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    CString text((const char*)data + 1, (int)size - 1);
    if (data[0] & 1) {
        CBinHexDecoder d;
        d.m_source = text;
        int n = d.Decode();
        if (n < 0 && (!d.m_dataFork.IsEmpty() || !d.m_resourceFork.IsEmpty()))
            abort();
        if (n >= 0 && d.m_dataFork.GetLength() != n)
            abort();
    } else {
        CUuDecoder d;
        d.m_input = text;
        int n = d.UuDecodeBlock();
        if (n < 0 || n > ((int)size + 3) / 4 * 3)
            abort();
    }
    return 0;
}
