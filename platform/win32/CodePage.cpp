#include "platform/win32/CodePage.h"

#include "platform/win32/LastError.h"

#include <cstring>
#include <iconv.h>
#include <vector>

namespace {
// Provisional: straight iconv with '?' for what it refuses.
std::string Convert(std::string_view text, const char* from, const char* to)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1)
        return std::string(text);
    std::string out;
    std::vector<char> buf(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char* o = buf.data();
        size_t oLeft = buf.size();
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf.data(), (size_t)(o - buf.data()));
        if (r == (size_t)-1 && errno != E2BIG) {
            out += '?';
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}
}

std::string AnsiToUtf8(std::string_view text)
{
    return Convert(text, "CP932", "UTF-8");
}

std::string Utf8ToAnsi(std::string_view text)
{
    return Convert(text, "UTF-8", "CP932");
}
