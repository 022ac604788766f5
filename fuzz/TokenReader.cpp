// Any bytes through the buffered reader over a memory source: tokens, text
// tokens, lines, skips (both ways), put-backs and windows chosen by the
// input's first byte; only the end-of-data exception may leave the reader.
#include "core/ByteStream.h"
#include "core/MemoryStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    BYTE mode = data[0];
    CMemoryStream s(size - 1);
    if (!s.Open())
        return 0;
    s.Fill(data + 1, size - 1);
    s.SetExtraWordChar(mode & 0x80 ? ':' : 0);
    char line[64];
    try {
        for (int step = 0; step < 5000; ++step) {
            ULONGLONG before = s.Tell();
            switch ((mode + step) % 6) {
            case 0: {
                const char* token = s.ReadToken();
                Check(strlen(token) < s.GetTokenSize() - 1);
                break;
            }
            case 1:
                Check(s.ReadLine(line, sizeof line) < sizeof line);
                break;
            case 2:
                s.Skip((LONGLONG)(data[step % size] % 40) - 20);
                break;
            case 3:
                s.UngetByte(s.ReadByte());
                Check(s.Tell() == before);
                s.ReadByte();
                break;
            case 4: {
                ULONGLONG at = data[step % size] * 131u;
                const BYTE* w = s.GetWindowAt(at, 16);
                (void)w;
                break;
            }
            default: {
                std::string text((const char*)data + 1, size - 1);
                const char* p = text.c_str();
                std::string token(s.GetTokenSize(), '\0');
                for (int k = 0; k < 1000 && *p; ++k) {
                    const char* q = p;
                    s.ReadTokenFromText(p, token.data());
                    Check(strlen(token.c_str()) < s.GetTokenSize() - 1);
                    if (p == q)
                        ++p;
                }
                break;
            }
            }
        }
    } catch (int e) {
        Check(e == BYTESTREAM_END_OF_DATA);
    }
    return 0;
}
