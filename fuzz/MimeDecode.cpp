// Fuzz target: the MIME decoders and the Japanese converters. The first
// byte chooses the operation and, in its high bits, the output capacity; the
// rest is the input. Outputs go into exact-size heap buffers so that a write
// past one is caught.
#include "mail/mime/Base64Codec.h"
#include "mail/mime/MimeDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    int op = data[0] & 15;
    int capacityChoice = data[0] >> 4;
    std::string text((const char*)data + 1, size - 1);
    int length = (int)text.size();
    int textLength = (int)strlen(text.c_str());
    int capacity = capacityChoice == 0 ? 3 * length + 1 : capacityChoice;
    CMimeDecoder d;
    switch (op) {
    case 0: {
        std::vector<char> out((size_t)capacity);
        if (d.DecodeEncodedWords(text.c_str(), out.data(), capacity))
            Check(strlen(out.data()) < (size_t)capacity);
        break;
    }
    case 1: {
        std::vector<BYTE> out((size_t)capacity + 1);
        int n = -1;
        if (d.DecodeBase64(text.data(), length, capacity, out.data(), &n))
            Check(n >= 0 && n <= capacity && n <= length);
        break;
    }
    case 2: {
        std::vector<char> out((size_t)capacity);
        int n = -1;
        d.DecodeQuotedPrintable(text.data(), length, out.data(), capacity, &n);
        Check(n >= 0 && n < capacity && out[(size_t)n] == 0);
        break;
    }
    case 3:
        Check(d.DetectJapaneseEncoding(text.c_str()) >= 0 && d.DetectJapaneseEncoding(text.c_str()) <= 5);
        break;
    case 4:
    case 5:
    case 6: {
        std::vector<char> out((size_t)textLength * 2 + 1);
        CString s;
        if (op == 4) {
            d.JisToSjisBuffer(text.c_str(), out.data());
            d.JisToSjisString(text.c_str(), s);
        } else if (op == 5) {
            d.EucJpToSjisBuffer(text.c_str(), out.data());
            d.EucJpToSjisString(text.c_str(), s);
        } else {
            d.Utf8ToSjisBuffer(text.c_str(), out.data());
            d.Utf8ToSjisString(text.c_str(), s);
        }
        Check(strlen(out.data()) == (size_t)s.GetLength());
        break;
    }
    case 7: {
        std::vector<char> out((size_t)capacity);
        char* p = out.data();
        int n = 0;
        if (ConvertUtf8ToAnsi(text.data(), length, &p, &n, capacity))
            Check(n < capacity - 1);
        char* allocated = nullptr;
        ConvertUtf7ToAnsi(text.data(), length, &allocated, &n, 0);
        free(allocated);
        break;
    }
    case 8: {
        std::vector<BYTE> out((size_t)textLength + 1);
        CBase64Codec codec;
        Check(codec.Decode(text.c_str(), out.data()) <= textLength);
        break;
    }
    case 9: {
        std::vector<char> out((size_t)capacity);
        int n = 0;
        if (EncodeBase64Lines((const BYTE*)text.data(), length, capacity, out.data(), &n))
            Check(n < capacity);
        CBlockBuffer buffer;
        CBase64Codec codec;
        codec.Encode("x", (const BYTE*)text.data(), length, 76, buffer);
        break;
    }
    default: {
        std::vector<char> out((size_t)textLength * 2 + 1);
        int n = 0;
        d.DecodeQuotedPrintableUnbounded(text.c_str(), out.data(), &n);
        Check(n <= textLength * 2);
        break;
    }
    }
    return 0;
}
