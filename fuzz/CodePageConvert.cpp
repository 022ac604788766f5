// Fuzz target: code page conversions both ways and the 932 text walkers.
// The first byte chooses the code page, the second the flags; the rest is
// the text (narrow, and the same bytes read as UTF-16).
#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Mbcs.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const UINT kCodePages[] = {932, 936, 949, 950, 1250, 1252, 437, CP_JOHAB, CP_UTF8, CP_UTF7, CP_ACP};

void Check(bool ok)
{
    if (!ok)
        abort();
}

void NarrowToWide(UINT cp, DWORD flags, const char* s, int len)
{
    int n = MultiByteToWideChar(cp, flags, s, len, nullptr, 0);
    if (n <= 0)
        return;
    std::vector<WCHAR> wide((size_t)n);
    Check(MultiByteToWideChar(cp, flags, s, len, wide.data(), n) == n);
    if (n > 1) {
        Check(MultiByteToWideChar(cp, flags, s, len, wide.data(), n - 1) == 0);
        Check(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
    }
    BOOL used = FALSE;
    bool utf = cp == CP_UTF8 || cp == CP_UTF7;
    int m = WideCharToMultiByte(cp, 0, wide.data(), n, nullptr, 0, nullptr, utf ? nullptr : &used);
    Check(m > 0);
    std::vector<char> back((size_t)m);
    Check(WideCharToMultiByte(cp, 0, wide.data(), n, back.data(), m, nullptr, utf ? nullptr : &used) == m);
}

void WideToNarrow(UINT cp, const uint8_t* data, size_t size)
{
    std::vector<WCHAR> wide(size / 2);
    for (size_t k = 0; k < wide.size(); ++k)
        wide[k] = (WCHAR)(data[2 * k] | data[2 * k + 1] << 8);
    if (wide.empty())
        return;
    bool utf = cp == CP_UTF8 || cp == CP_UTF7;
    BOOL used = FALSE;
    int n = WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS & (utf ? 0 : ~0u), wide.data(), (int)wide.size(), nullptr,
                                0, nullptr, utf ? nullptr : &used);
    if (n <= 0)
        return;
    std::vector<char> narrow((size_t)n);
    Check(WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS & (utf ? 0 : ~0u), wide.data(), (int)wide.size(),
                              narrow.data(), n, nullptr, utf ? nullptr : &used) == n);
    IsTextUnicode(data, (int)size, nullptr);
}

void Walk(const uint8_t* data, size_t size)
{
    std::string s((const char*)data, size);
    const char* p = s.c_str();
    size_t len = strlen(p);
    const char* end = p + len;
    size_t steps = 0;
    for (const char* q = p; q < end; q = CharNextA(q))
        Check(++steps <= len);
    Check(_mbslen(p) == steps);
    for (const char* q = end; q > p; q = CharPrevA(p, q))
        Check(steps-- > 0);
    const char* slash = _mbsrchr(p, '\\');
    Check(!slash || (slash >= p && slash < end && *slash == '\\'));
    const char* first = _mbschr(p, '\\');
    Check((first == nullptr) == (slash == nullptr));
    Check(_mbsstr(p, "\\") == first);
    Check(lstrcmpiA(p, p) == 0);
    std::string upper = s;
    _mbsupr(upper.data());
    Check(lstrcmpiA(upper.c_str(), p) == 0);
    std::vector<char> copy(len + 1);
    lstrcpynA(copy.data(), p, (int)copy.size());
    Check(strcmp(copy.data(), p) == 0);
    _mbsnbcpy((unsigned char*)copy.data(), (const unsigned char*)p, len / 2);
    AnsiToUtf8(s);
    Utf8ToAnsi(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    UINT cp = kCodePages[data[0] % (sizeof kCodePages / sizeof kCodePages[0])];
    DWORD flags = (cp == CP_UTF7) ? 0 : (data[1] & 1 ? MB_ERR_INVALID_CHARS : 0);
    const char* text = (const char*)data + 2;
    size_t n = size - 2;
    if (n > 0)
        NarrowToWide(cp, flags, text, (int)n);
    std::string terminated(text, n);
    NarrowToWide(cp, flags, terminated.c_str(), -1);
    WideToNarrow(cp, data + 2, n);
    Walk(data + 2, n);
    return 0;
}
