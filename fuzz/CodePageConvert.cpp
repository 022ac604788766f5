// Fuzz target: code page conversions both ways and the 932 text walkers.
// The first byte chooses the code page, the second the flags (bit 0
// MB_ERR_INVALID_CHARS, bit 1 forget the run-local codes of 932 first, bit
// 2 take them all first); the rest is the text (narrow, and the same bytes
// read as UTF-16).
#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/UserDefinedCodes.h"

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
    if (ResolveCodePage(cp) == 932 && !used) {
        // Nothing lost: every character, run-local codes too, comes back, and
        // the host form is the UTF-8 of the original.
        std::vector<WCHAR> back(wide.size() + 1);
        int k = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, narrow.data(), n, back.data(), (int)back.size());
        Check(k == (int)wide.size() && std::memcmp(back.data(), wide.data(), wide.size() * sizeof(WCHAR)) == 0);
        int u = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
        std::string utf8((size_t)u, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), utf8.data(), u, nullptr, nullptr);
        Check(AnsiToUtf8(std::string(narrow.data(), (size_t)n)) == utf8);
    }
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
    if (data[1] & 2)
        ResetUserDefinedCodesForTest();
    if (data[1] & 4) {
        for (int k = 0; k < kUserDefinedCodeCount; ++k) {
            char16_t w = (char16_t)(0xAC00 + k);
            char b[4];
            WideCharToMultiByte(932, 0, &w, 1, b, 4, nullptr, nullptr);
        }
    }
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
