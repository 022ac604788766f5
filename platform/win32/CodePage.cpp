#include "platform/win32/CodePage.h"

#include "platform/win32/LastError.h"
#include "platform/win32/UserDefinedCodes.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr WCHAR kNoWide = 0xFFFF;    // a noncharacter: never the value of a mapped byte
constexpr uint16_t kNoNarrow = 0xFFFF; // lead 0xFF never starts a pair in these code pages
constexpr WCHAR kLoneLead = 0xFFFE;  // a noncharacter too: a lead byte without its second byte
constexpr WCHAR kUserCode = 0xFFFD;  // in 932's pair table: a code of the user-defined area

struct CodePageInfo {
    UINT codePage;
    const char* iconvName;
    WCHAR unicodeDefault; // what an undefined byte sequence becomes
};

// 932's Unicode default character is U+30FB (katakana middle dot): an
// undefined sequence in Japanese text reads as "・". The other code pages use
// '?', which is what their default character is in either direction.
const CodePageInfo kCodePages[] = {
    {932, "CP932", 0x30FB},   {936, "CP936", 0x003F},   {949, "CP949", 0x003F},
    {950, "CP950", 0x003F},   {1250, "CP1250", 0x003F}, {1252, "CP1252", 0x003F},
    {437, "IBM437", 0x003F},  {CP_JOHAB, "JOHAB", 0x003F},
};
constexpr size_t kCodePageCount = sizeof(kCodePages) / sizeof(kCodePages[0]);

// Single bytes glibc refuses and Windows maps. 932 maps 0x80 to U+0080 and
// gives the bytes 0xA0 and 0xFD-0xFF private-use characters; the Windows
// Western and Central European code pages pass their undefined bytes through
// as the C1 control of the same value. Both directions use this table.
struct ByteMapping {
    UINT codePage;
    BYTE byte;
    WCHAR wide;
};
const ByteMapping kExtraBytes[] = {
    {932, 0x80, 0x0080},  {932, 0xA0, 0xF8F0},  {932, 0xFD, 0xF8F1},  {932, 0xFE, 0xF8F2},
    {932, 0xFF, 0xF8F3},  {1252, 0x81, 0x0081}, {1252, 0x8D, 0x008D}, {1252, 0x8F, 0x008F},
    {1252, 0x90, 0x0090}, {1252, 0x9D, 0x009D}, {1250, 0x81, 0x0081}, {1250, 0x83, 0x0083},
    {1250, 0x88, 0x0088}, {1250, 0x90, 0x0090}, {1250, 0x98, 0x0098},
};

// One code page's tables, built once from iconv: bytes and byte pairs to
// UTF-16 and every BMP character back. Conversion itself is table look-ups.
struct CodePageTable {
    const CodePageInfo* info = nullptr;
    bool dbcs = false;
    bool userCodes = false; // 932: run-local codes for characters it cannot hold
    WCHAR single[256];
    bool lead[256];
    bool trail[256];       // second byte of at least one defined pair
    std::vector<WCHAR> pair;       // [lead << 8 | trail]
    std::vector<uint16_t> narrow;  // [wide]: byte, or lead << 8 | trail
};

// Converts one short input with a reset descriptor; the number of UTF-16
// units or bytes produced, or -1 when iconv refuses or leaves input.
int IconvOnce(iconv_t cd, const void* in, size_t inSize, void* out, size_t outSize)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* i = (char*)in;
    size_t il = inSize;
    char* o = (char*)out;
    size_t ol = outSize;
    if (iconv(cd, &i, &il, &o, &ol) == (size_t)-1 || il != 0)
        return -1;
    return (int)(outSize - ol);
}

// The back mapping of one character from the bytes iconv gave (n of them,
// -1 when it refused).
void SetNarrow(CodePageTable& t, WCHAR w, const BYTE* out, int n)
{
    if (n == 1)
        t.narrow[w] = out[0];
    else if (n == 2 && t.lead[out[0]])
        t.narrow[w] = (uint16_t)(out[0] << 8 | out[1]);
}

// Every BMP character but the surrogates back to bytes in a few iconv
// calls instead of one per character: each is followed by U+0000, so its
// bytes end at the next zero byte (these code pages are stateless), and a
// character iconv refuses, passed over, leaves nothing before its zero.
// False, with the table partly filled, when the output does not split into
// exactly one piece per character.
bool BuildNarrowInOnePass(const CodePageInfo& info, CodePageTable& t)
{
    const std::string name = std::string(info.iconvName) + "//IGNORE";
    iconv_t cd = iconv_open(name.c_str(), "UTF-16LE");
    if (cd == (iconv_t)-1)
        return false;
    std::vector<BYTE> input;
    std::vector<WCHAR> order;
    input.reserve(65536 * 4);
    order.reserve(65536);
    for (int w = 1; w < 65536; ++w) {
        if (w >= 0xD800 && w <= 0xDFFF)
            continue;
        const BYTE unit[4] = {(BYTE)w, (BYTE)(w >> 8), 0, 0};
        input.insert(input.end(), unit, unit + 4);
        order.push_back((WCHAR)w);
    }
    std::vector<BYTE> output(order.size() * 8);
    char* in = (char*)input.data();
    size_t inLeft = input.size();
    char* out = (char*)output.data();
    size_t outLeft = output.size();
    bool ok = true;
    // Skipping refused characters, iconv may stop early with EILSEQ; it is
    // called again as long as it gets on.
    while (ok && inLeft > 0) {
        const size_t before = inLeft;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == (size_t)-1 && (errno != EILSEQ || inLeft == before))
            ok = false;
    }
    iconv_close(cd);
    if (!ok)
        return false;
    const BYTE* end = (const BYTE*)out;
    size_t pieces = 0;
    for (const BYTE* p = output.data(); p < end; ++p)
        pieces += *p == 0 ? 1 : 0;
    if (pieces != order.size())
        return false;
    const BYTE* p = output.data();
    for (WCHAR w : order) {
        const BYTE* zero = (const BYTE*)memchr(p, 0, (size_t)(end - p));
        SetNarrow(t, w, p, zero - p > 2 ? -1 : (int)(zero - p));
        p = zero + 1;
    }
    return true;
}

std::unique_ptr<CodePageTable> BuildTable(const CodePageInfo& info)
{
    iconv_t toWide = iconv_open("UTF-16LE", info.iconvName);
    if (toWide == (iconv_t)-1)
        return nullptr;
    iconv_t toNarrow = iconv_open(info.iconvName, "UTF-16LE");
    if (toNarrow == (iconv_t)-1) {
        iconv_close(toWide);
        return nullptr;
    }
    auto t = std::make_unique<CodePageTable>();
    t->info = &info;
    for (int b = 0; b < 256; ++b) {
        t->single[b] = kNoWide;
        t->lead[b] = IsDBCSLeadByteEx(info.codePage, (BYTE)b);
        t->trail[b] = false;
        t->dbcs = t->dbcs || t->lead[b];
    }
    for (int b = 0; b < 256; ++b) {
        if (t->lead[b])
            continue;
        BYTE in = (BYTE)b;
        BYTE out[8];
        if (IconvOnce(toWide, &in, 1, out, sizeof out) == 2)
            t->single[b] = (WCHAR)(out[0] | out[1] << 8);
    }
    for (const ByteMapping& m : kExtraBytes) {
        if (m.codePage == info.codePage && t->single[m.byte] == kNoWide)
            t->single[m.byte] = m.wide;
    }
    if (t->dbcs) {
        t->pair.assign(65536, kNoWide);
        for (int l = 0; l < 256; ++l) {
            if (!t->lead[l])
                continue;
            for (int r = 0; r < 256; ++r) {
                BYTE in[2] = {(BYTE)l, (BYTE)r};
                BYTE out[8];
                if (IconvOnce(toWide, in, 2, out, sizeof out) == 2) {
                    t->pair[l << 8 | r] = (WCHAR)(out[0] | out[1] << 8);
                    t->trail[r] = true;
                }
            }
        }
    }
    t->narrow.assign(65536, kNoNarrow);
    if (!BuildNarrowInOnePass(info, *t)) {
        t->narrow.assign(65536, kNoNarrow);
        for (int w = 1; w < 65536; ++w) {
            if (w >= 0xD800 && w <= 0xDFFF)
                continue;
            BYTE in[2] = {(BYTE)w, (BYTE)(w >> 8)};
            BYTE out[8];
            SetNarrow(*t, (WCHAR)w, out, IconvOnce(toNarrow, in, 2, out, sizeof out));
        }
    }
    t->narrow[0] = 0;
    // Characters that a byte or pair gives but iconv does not convert back
    // (the extra bytes above) map back to their first byte form.
    for (int b = 0; b < 256; ++b) {
        WCHAR w = t->single[b];
        if (w != kNoWide && t->narrow[w] == kNoNarrow)
            t->narrow[w] = (uint16_t)b;
    }
    for (size_t p = 0; p < t->pair.size(); ++p) {
        WCHAR w = t->pair[p];
        if (w != kNoWide && t->narrow[w] == kNoNarrow)
            t->narrow[w] = (uint16_t)p;
    }
    if (info.codePage == 932) {
        // No best fit: a character whose bytes read back as another one
        // (U+00A5 as 0x5C, U+2212 as U+FF0D) is a character 932 lacks.
        for (int w = 1; w < 65536; ++w) {
            uint16_t v = t->narrow[w];
            if (v != kNoNarrow && (v < 0x100 ? t->single[v] : t->pair[v]) != (WCHAR)w)
                t->narrow[w] = kNoNarrow;
        }
        // The user-defined area belongs to the run-local codes: private-use
        // characters keep no fixed form.
        t->userCodes = true;
        for (int k = 0; k < kUserDefinedCodeCount; ++k) {
            BYTE lead, trail;
            UserDefinedCodeBytes(k, lead, trail);
            t->pair[lead << 8 | trail] = kUserCode; // read through the run-local table
            t->narrow[0xE000 + k] = kNoNarrow;
        }
    }
    iconv_close(toWide);
    iconv_close(toNarrow);
    return t;
}

const CodePageInfo* FindInfo(UINT codePage)
{
    for (const CodePageInfo& i : kCodePages) {
        if (i.codePage == codePage)
            return &i;
    }
    return nullptr;
}

// The table of a resolved code page, or null when it is not one of ours.
const CodePageTable* GetTable(UINT codePage)
{
    static std::once_flag once[kCodePageCount];
    static std::unique_ptr<CodePageTable> tables[kCodePageCount];
    const CodePageInfo* info = FindInfo(codePage);
    if (!info)
        return nullptr;
    size_t index = (size_t)(info - kCodePages);
    std::call_once(once[index], [&] { tables[index] = BuildTable(*info); });
    return tables[index].get();
}

// Collects output up to a capacity; a capacity of 0 only counts.
template <typename T>
struct Sink {
    T* dst;
    size_t cap;
    size_t count = 0;
    bool overflow = false;

    Sink(T* d, int c) : dst(d), cap(c > 0 ? (size_t)c : 0) {}
    bool Put(T c)
    {
        if (dst && cap) {
            if (count >= cap) {
                overflow = true;
                return false;
            }
            dst[count] = c;
        }
        ++count;
        return true;
    }
};

enum class Result { Ok, Invalid, Overflow, UserCode };

// The character of a run-local code (an unassigned one reads as the
// private-use character of its place); 0 for bytes outside the area.
[[gnu::noinline]] uint32_t UserDefinedCharacter(BYTE lead, BYTE trail)
{
    int index = UserDefinedCodeIndex(lead, trail);
    if (index < 0)
        return 0;
    uint32_t c = UserDefinedCharacterAt(index);
    return c ? c : 0xE000 + (uint32_t)index;
}

// The run-local code of a character 932 cannot hold, kNoNarrow when none is left.
[[gnu::noinline]] uint16_t EncodeUserDefined(uint32_t character)
{
    int index = UserDefinedCodeFor(character);
    if (index < 0)
        return kNoNarrow;
    BYTE lead, trail;
    UserDefinedCodeBytes(index, lead, trail);
    return (uint16_t)(lead << 8 | trail);
}

// Narrow to wide through a table from *at, up to a run-local code of 932's
// user-defined area, where it stops with Result::UserCode and *at on the
// code. invalidAs replaces an undefined sequence unless failInvalid. kWrite:
// the sink has room to write to (otherwise it only counts); the count is
// kept in a local so that it stays in a register.
template <bool kWrite>
[[gnu::always_inline]] inline Result DecodeRun(const CodePageTable& t, const BYTE* s, size_t n, size_t* at,
                                               bool failInvalid, WCHAR invalidAs, Sink<WCHAR>& out)
{
    size_t i = *at;
    size_t count = out.count;
    WCHAR* dst = out.dst;
    const size_t cap = out.cap;
    Result r = Result::Ok;
    while (i < n) {
        BYTE b = s[i];
        WCHAR w;
        if (t.lead[b]) {
            if (i + 1 < n && t.trail[s[i + 1]]) {
                w = t.pair[b << 8 | s[i + 1]];
                i += 2;
            } else {
                // A lone lead byte, or one followed by a byte that is no
                // second byte (a 0, a control, a space): the lead byte alone
                // is undefined and the next byte starts a new character.
                w = kLoneLead;
                i += 1;
            }
        } else {
            w = t.single[b];
            i += 1;
        }
        if (w >= kUserCode) {
            if (w == kUserCode) {
                // 932's user-defined area: a run-local code (in other code
                // pages U+FFFD as it is).
                if (t.userCodes) {
                    *at = i - 2;
                    r = Result::UserCode;
                    break;
                }
            } else if (failInvalid) {
                r = Result::Invalid;
                break;
            } else {
                w = invalidAs;
            }
        }
        if (kWrite) {
            if (count >= cap) {
                out.overflow = true;
                r = Result::Overflow;
                break;
            }
            dst[count] = w;
        }
        ++count;
    }
    out.count = count;
    return r;
}

// Narrow to wide through a table; a run-local code gives its character back.
[[gnu::always_inline]] inline Result DecodeTable(const CodePageTable& t, const BYTE* s, size_t n, bool failInvalid,
                                                 WCHAR invalidAs, Sink<WCHAR>& out)
{
    size_t i = 0;
    bool write = out.dst && out.cap;
    for (;;) {
        Result r = write ? DecodeRun<true>(t, s, n, &i, failInvalid, invalidAs, out)
                         : DecodeRun<false>(t, s, n, &i, failInvalid, invalidAs, out);
        if (r != Result::UserCode)
            return r;
        uint32_t c = UserDefinedCharacter(s[i], s[i + 1]);
        i += 2;
        if (c >= 0x10000) {
            if (!out.Put((WCHAR)(0xD800 + ((c - 0x10000) >> 10))))
                return Result::Overflow;
            c = 0xDC00 + (c & 0x3FF);
        }
        if (!out.Put((WCHAR)c))
            return Result::Overflow;
    }
}

// invalidAs replaces an invalid sequence unless failInvalid.
Result DecodeUtf8(const BYTE* s, size_t n, bool failInvalid, Sink<WCHAR>& out, WCHAR invalidAs = 0xFFFD)
{
    size_t i = 0;
    while (i < n) {
        BYTE b = s[i];
        uint32_t cp;
        size_t len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else {
            size_t need;
            BYTE lo = 0x80, hi = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                need = 1;
                cp = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                need = 2;
                cp = b & 0x0F;
                if (b == 0xE0)
                    lo = 0xA0;
                else if (b == 0xED)
                    hi = 0x9F; // no encoded surrogates
            } else if (b >= 0xF0 && b <= 0xF4) {
                need = 3;
                cp = b & 0x07;
                if (b == 0xF0)
                    lo = 0x90;
                else if (b == 0xF4)
                    hi = 0x8F;
            } else {
                need = 0;
                cp = 0;
            }
            // Take continuation bytes while they are valid; a sequence cut
            // short is replaced as one unit (the maximal subpart).
            len = 1;
            bool ok = need > 0;
            for (size_t k = 0; ok && k < need; ++k) {
                if (i + len >= n) {
                    ok = false;
                    break;
                }
                BYTE c = s[i + len];
                if (c < lo || c > hi) {
                    ok = false;
                    break;
                }
                cp = cp << 6 | (c & 0x3F);
                ++len;
                lo = 0x80;
                hi = 0xBF;
            }
            if (!ok) {
                if (failInvalid)
                    return Result::Invalid;
                cp = invalidAs;
            }
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            if (!out.Put((WCHAR)(0xD800 + (cp >> 10))) || !out.Put((WCHAR)(0xDC00 + (cp & 0x3FF))))
                return Result::Overflow;
        } else if (!out.Put((WCHAR)cp)) {
            return Result::Overflow;
        }
    }
    return Result::Ok;
}

Result EncodeUtf8(const WCHAR* s, size_t n, bool failInvalid, Sink<char>& out)
{
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (failInvalid)
                return Result::Invalid;
            cp = 0xFFFD;
        }
        char buf[4];
        int len;
        if (cp < 0x80) {
            buf[0] = (char)cp;
            len = 1;
        } else if (cp < 0x800) {
            buf[0] = (char)(0xC0 | cp >> 6);
            buf[1] = (char)(0x80 | (cp & 0x3F));
            len = 2;
        } else if (cp < 0x10000) {
            buf[0] = (char)(0xE0 | cp >> 12);
            buf[1] = (char)(0x80 | (cp >> 6 & 0x3F));
            buf[2] = (char)(0x80 | (cp & 0x3F));
            len = 3;
        } else {
            buf[0] = (char)(0xF0 | cp >> 18);
            buf[1] = (char)(0x80 | (cp >> 12 & 0x3F));
            buf[2] = (char)(0x80 | (cp >> 6 & 0x3F));
            buf[3] = (char)(0x80 | (cp & 0x3F));
            len = 4;
        }
        for (int k = 0; k < len; ++k) {
            if (!out.Put(buf[k]))
                return Result::Overflow;
        }
    }
    return Result::Ok;
}

// Wide to narrow through a table. defaultChar holds one or two bytes.
[[gnu::always_inline]] inline Result EncodeTable(const CodePageTable& t, const WCHAR* s, size_t n, bool noBestFit,
                                                 const BYTE* defaultChar, size_t defaultLen, bool* usedDefault,
                                                 Sink<char>& out)
{
    for (size_t i = 0; i < n; ++i) {
        WCHAR w = s[i];
        uint32_t character = w;
        uint16_t v = kNoNarrow;
        if (w >= 0xD800 && w <= 0xDFFF) {
            // Characters outside the BMP have no form here; a surrogate pair
            // is one character, a lone surrogate none.
            if (w <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                character = 0x10000 + ((uint32_t)(w - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
                ++i;
            } else {
                character = 0;
            }
        } else {
            v = t.narrow[w];
            // Without best fit only characters that convert back to
            // themselves are kept (U+00A5 is not 0x5C then).
            if (v != kNoNarrow && noBestFit) {
                WCHAR back = v < 0x100 ? t.single[v] : t.pair[v];
                if (back != w)
                    v = kNoNarrow;
            }
        }
        if (v == kNoNarrow && t.userCodes)
            v = EncodeUserDefined(character);
        if (v == kNoNarrow) {
            *usedDefault = true;
            for (size_t k = 0; k < defaultLen; ++k) {
                if (!out.Put((char)defaultChar[k]))
                    return Result::Overflow;
            }
        } else if (v < 0x100) {
            if (!out.Put((char)v))
                return Result::Overflow;
        } else if (!out.Put((char)(v >> 8)) || !out.Put((char)(v & 0xFF))) {
            return Result::Overflow;
        }
    }
    return Result::Ok;
}

// UTF-7 goes through iconv; the descriptors are kept per thread.
struct Utf7Descriptors {
    iconv_t toWide = (iconv_t)-1;
    iconv_t toNarrow = (iconv_t)-1;
    ~Utf7Descriptors()
    {
        if (toWide != (iconv_t)-1)
            iconv_close(toWide);
        if (toNarrow != (iconv_t)-1)
            iconv_close(toNarrow);
    }
};

iconv_t Utf7Descriptor(bool toWide)
{
    thread_local Utf7Descriptors d;
    iconv_t& cd = toWide ? d.toWide : d.toNarrow;
    if (cd == (iconv_t)-1)
        cd = toWide ? iconv_open("UTF-16LE", "UTF-7") : iconv_open("UTF-7", "UTF-16LE");
    return cd;
}

// Runs the whole input through a stateful descriptor. A unit iconv refuses
// is skipped and replaced: with `replacement` appended to the output, or,
// when feedReplacement, with `replacement` converted as input (so that it
// is written in the descriptor's current shift state). A sequence cut short
// at the end is dropped.
void IconvAll(iconv_t cd, const char* in, size_t inSize, size_t unit, const char* replacement,
              size_t replacementSize, bool feedReplacement, std::string& out)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buf[1024];
    auto run = [&](char** i, size_t* il) -> int {
        for (;;) {
            char* o = buf;
            size_t ol = sizeof buf;
            size_t r = iconv(cd, i, il, &o, &ol);
            int err = errno;
            out.append(buf, (size_t)(o - buf));
            if (r != (size_t)-1)
                return 0;
            if (err != E2BIG)
                return err;
        }
    };
    char* i = const_cast<char*>(in);
    size_t il = inSize;
    while (il > 0) {
        int err = run(&i, &il);
        if (err == 0 || err == EINVAL || il < unit)
            break;
        i += unit;
        il -= unit;
        if (feedReplacement) {
            char* ri = const_cast<char*>(replacement);
            size_t rl = replacementSize;
            run(&ri, &rl);
        } else {
            out.append(replacement, replacementSize);
        }
    }
    run(nullptr, nullptr);
}

bool ValidLength(int n)
{
    return n == -1 || n > 0;
}

size_t LengthOf(const char* s, int n)
{
    return n == -1 ? strlen(s) + 1 : (size_t)n;
}

size_t LengthOf(const WCHAR* s, int n)
{
    if (n != -1)
        return (size_t)n;
    size_t k = 0;
    while (s[k])
        ++k;
    return k + 1;
}

bool Overlap(const void* a, size_t aBytes, const void* b, size_t bBytes)
{
    uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
    return aBytes && bBytes && x < y + bBytes && y < x + aBytes;
}

int Finish(Result r, size_t count)
{
    if (r == Result::Invalid) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (r == Result::Overflow) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (count > (size_t)INT_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return (int)count;
}

} // namespace

BOOL IsValidCodePage(UINT codePage)
{
    codePage = ResolveCodePage(codePage);
    return codePage == CP_UTF8 || codePage == CP_UTF7 || GetTable(codePage) != nullptr;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int cbMultiByte, WCHAR* wide,
                        int cchWideChar)
{
    if (!multiByte || !ValidLength(cbMultiByte) || cchWideChar < 0 || (!wide && cchWideChar != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = LengthOf(multiByte, cbMultiByte);
    if (cchWideChar > 0 && Overlap(multiByte, n, wide, (size_t)cchWideChar * sizeof(WCHAR))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    codePage = ResolveCodePage(codePage);
    const BYTE* s = (const BYTE*)multiByte;
    Sink<WCHAR> out(wide, cchWideChar);
    bool failInvalid = (flags & MB_ERR_INVALID_CHARS) != 0;
    if (codePage == CP_UTF8) {
        if (flags & ~(DWORD)MB_ERR_INVALID_CHARS) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        Result r = DecodeUtf8(s, n, failInvalid, out);
        return Finish(r, out.count);
    }
    if (codePage == CP_UTF7) {
        if (flags) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        iconv_t cd = Utf7Descriptor(true);
        if (cd == (iconv_t)-1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The terminator is added by hand: iconv's UTF-7 need not pass a 0.
        bool withZero = cbMultiByte == -1;
        std::string units;
        IconvAll(cd, multiByte, withZero ? n - 1 : n, 1, "\xFD\xFF", 2, false, units);
        Result r = Result::Ok;
        for (size_t k = 0; k + 1 < units.size() && r == Result::Ok; k += 2) {
            if (!out.Put((WCHAR)((BYTE)units[k] | (BYTE)units[k + 1] << 8)))
                r = Result::Overflow;
        }
        if (r == Result::Ok && withZero && !out.Put(0))
            r = Result::Overflow;
        return Finish(r, out.count);
    }
    const CodePageTable* t = GetTable(codePage);
    if (!t) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DWORD allowed = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    if ((flags & ~allowed) || ((flags & MB_PRECOMPOSED) && (flags & MB_COMPOSITE))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    Result r = DecodeTable(*t, s, n, failInvalid, t->info->unicodeDefault, out);
    return Finish(r, out.count);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int cchWideChar, char* multiByte,
                        int cbMultiByte, const char* defaultChar, BOOL* usedDefaultChar)
{
    if (!wide || !ValidLength(cchWideChar) || cbMultiByte < 0 || (!multiByte && cbMultiByte != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = LengthOf(wide, cchWideChar);
    if (cbMultiByte > 0 && Overlap(wide, n * sizeof(WCHAR), multiByte, (size_t)cbMultiByte)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    codePage = ResolveCodePage(codePage);
    Sink<char> out(multiByte, cbMultiByte);
    if (codePage == CP_UTF8 || codePage == CP_UTF7) {
        if (defaultChar || usedDefaultChar) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (codePage == CP_UTF8) {
            if (flags & ~(DWORD)WC_ERR_INVALID_CHARS) {
                SetLastError(ERROR_INVALID_FLAGS);
                return 0;
            }
            Result r = EncodeUtf8(wide, n, (flags & WC_ERR_INVALID_CHARS) != 0, out);
            return Finish(r, out.count);
        }
        if (flags) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        iconv_t cd = Utf7Descriptor(false);
        if (cd == (iconv_t)-1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        bool withZero = cchWideChar == -1;
        std::string bytes;
        // A lone surrogate is written as U+FFFD.
        IconvAll(cd, (const char*)wide, (withZero ? n - 1 : n) * sizeof(WCHAR), sizeof(WCHAR), "\xFD\xFF", 2,
                 true, bytes);
        Result r = Result::Ok;
        for (size_t k = 0; k < bytes.size() && r == Result::Ok; ++k) {
            if (!out.Put(bytes[k]))
                r = Result::Overflow;
        }
        if (r == Result::Ok && withZero && !out.Put(0))
            r = Result::Overflow;
        return Finish(r, out.count);
    }
    const CodePageTable* t = GetTable(codePage);
    if (!t) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DWORD allowed = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
    if (flags & ~allowed) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    BYTE def[2] = {'?', 0};
    size_t defLen = 1;
    if (defaultChar) {
        def[0] = (BYTE)defaultChar[0];
        if (t->lead[def[0]] && defaultChar[1] != 0) {
            def[1] = (BYTE)defaultChar[1];
            defLen = 2;
        }
    }
    bool used = false;
    Result r = EncodeTable(*t, wide, n, (flags & WC_NO_BEST_FIT_CHARS) != 0, def, defLen, &used, out);
    if (usedDefaultChar)
        *usedDefaultChar = used ? TRUE : FALSE;
    return Finish(r, out.count);
}

int NativeUnitBytes(UINT codePage, WCHAR unit, BYTE* bytes)
{
    const CodePageTable* t = GetTable(ResolveCodePage(codePage));
    if (!t)
        return -1;
    if (!bytes || (unit >= 0xD800 && unit <= 0xDFFF))
        return 0;
    uint16_t v = t->narrow[unit];
    if (v == kNoNarrow || (v < 0x100 ? t->single[v] : t->pair[v]) != unit)
        return 0;
    if (v < 0x100) {
        bytes[0] = (BYTE)v;
        return 1;
    }
    bytes[0] = (BYTE)(v >> 8);
    bytes[1] = (BYTE)(v & 0xFF);
    return 2;
}

std::u16string AnsiToWide(std::string_view text, UINT codePage)
{
    if (text.empty())
        return {};
    if (text.size() > (size_t)INT_MAX)
        text = text.substr(0, INT_MAX);
    int n = MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), nullptr, 0);
    std::u16string out((size_t)n, u'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), out.data(), n);
    return out;
}

std::string WideToAnsiString(std::u16string_view text, UINT codePage)
{
    if (text.empty())
        return {};
    if (text.size() > (size_t)INT_MAX / 4)
        text = text.substr(0, INT_MAX / 4);
    int n = WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out((size_t)n, '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), out.data(), n, nullptr, nullptr);
    return out;
}

std::string AnsiToUtf8(std::string_view text)
{
    const CodePageTable* t = GetTable(GetACP());
    if (!t || text.empty())
        return std::string(text);
    std::u16string wide(text.size(), u'\0');
    Sink<WCHAR> w(wide.data(), (int)std::min(text.size(), (size_t)INT_MAX));
    DecodeTable(*t, (const BYTE*)text.data(), std::min(text.size(), (size_t)INT_MAX), false, u'?', w);
    std::string out(w.count * 3, '\0');
    Sink<char> o(out.data(), (int)std::min(out.size(), (size_t)INT_MAX));
    EncodeUtf8(wide.data(), w.count, false, o);
    out.resize(o.count);
    return out;
}

std::string Utf8ToAnsi(std::string_view text)
{
    const CodePageTable* t = GetTable(GetACP());
    if (!t || text.empty())
        return std::string(text);
    size_t n = std::min(text.size(), (size_t)INT_MAX / 2);
    std::u16string wide(n, u'\0');
    Sink<WCHAR> w(wide.data(), (int)n);
    // An invalid sequence becomes a lone surrogate, which has no code and so
    // gives the default character.
    DecodeUtf8((const BYTE*)text.data(), n, false, w, 0xDFFF);
    std::string out(w.count * 2, '\0');
    Sink<char> o(out.data(), (int)out.size());
    const BYTE def = '?';
    bool used = false;
    EncodeTable(*t, wide.data(), w.count, false, &def, 1, &used, o);
    out.resize(o.count);
    return out;
}

namespace {
bool IsControlUnit(WCHAR c)
{
    return c == 0x000D || c == 0x000A || c == 0x0009 || c == 0x0020 || c == 0x3000 || c == 0xFEFF;
}
}

BOOL IsTextUnicode(const void* buffer, int size, int* result)
{
    const int all = 0xFFFF;
    int asked = result ? *result : all;
    int passed = 0;
    const BYTE* p = (const BYTE*)buffer;
    if (!p || size < 2) {
        if (result)
            *result = 0;
        return FALSE;
    }
    size_t n = (size_t)size;
    size_t units = n / 2;
    if (n % 2)
        passed |= IS_TEXT_UNICODE_ODD_LENGTH;
    if (p[0] == 0xFF && p[1] == 0xFE)
        passed |= IS_TEXT_UNICODE_SIGNATURE;
    if (p[0] == 0xFE && p[1] == 0xFF)
        passed |= IS_TEXT_UNICODE_REVERSE_SIGNATURE;

    bool ascii16 = true, reverseAscii16 = true;
    bool controls = false, reverseControls = false, illegal = false;
    size_t zeroHigh = 0, zeroLow = 0; // zero bytes at odd and at even offsets
    bool seenHigh[256] = {}, seenLow[256] = {};
    size_t distinctHigh = 0, distinctLow = 0;
    for (size_t k = 0; k < units; ++k) {
        BYTE lo = p[2 * k], hi = p[2 * k + 1];
        WCHAR le = (WCHAR)(lo | hi << 8), be = (WCHAR)(hi | lo << 8);
        if (hi != 0 || lo < 0x09 || lo >= 0x7F || (lo > 0x0D && lo < 0x20))
            ascii16 = false;
        if (lo != 0 || hi < 0x09 || hi >= 0x7F || (hi > 0x0D && hi < 0x20))
            reverseAscii16 = false;
        controls = controls || IsControlUnit(le);
        reverseControls = reverseControls || IsControlUnit(be);
        // A reversed byte-order mark inside, 0xFFFF, a UTF-16 NUL before the
        // end, or CR LF packed into one unit cannot be UTF-16 text.
        if ((le == 0xFFFE && k > 0) || le == 0xFFFF || (le == 0 && k + 1 < units) || le == 0x0A0D)
            illegal = true;
        zeroHigh += hi == 0;
        zeroLow += lo == 0;
        if (!seenHigh[hi]) {
            seenHigh[hi] = true;
            ++distinctHigh;
        }
        if (!seenLow[lo]) {
            seenLow[lo] = true;
            ++distinctLow;
        }
    }
    if (ascii16)
        passed |= IS_TEXT_UNICODE_ASCII16;
    if (reverseAscii16)
        passed |= IS_TEXT_UNICODE_REVERSE_ASCII16;
    if (controls)
        passed |= IS_TEXT_UNICODE_CONTROLS;
    if (reverseControls)
        passed |= IS_TEXT_UNICODE_REVERSE_CONTROLS;
    if (illegal)
        passed |= IS_TEXT_UNICODE_ILLEGAL_CHARS;
    // Statistics: in UTF-16LE text the high bytes repeat (0 for Latin, a few
    // row values for kana and kanji) while the low bytes vary.
    bool leZeros = zeroHigh * 4 >= units && zeroHigh > zeroLow * 4;
    bool beZeros = zeroLow * 4 >= units && zeroLow > zeroHigh * 4;
    bool leSpread = units >= 8 && zeroLow * 8 < units && distinctHigh * 2 < distinctLow;
    bool beSpread = units >= 8 && zeroHigh * 8 < units && distinctLow * 2 < distinctHigh;
    if (leZeros || (leSpread && !beZeros))
        passed |= IS_TEXT_UNICODE_STATISTICS;
    else if (beZeros || beSpread)
        passed |= IS_TEXT_UNICODE_REVERSE_STATISTICS;
    bool nullBytes = false;
    for (size_t k = 0; k < n && !nullBytes; ++k)
        nullBytes = p[k] == 0;
    if (nullBytes)
        passed |= IS_TEXT_UNICODE_NULL_BYTES;
    // Valid code page 932 text with at least one double-byte character, no
    // zero bytes and no UTF-16 statistics reads as narrow text.
    if (!nullBytes && !(passed & IS_TEXT_UNICODE_STATISTICS)) {
        bool valid = true, pair = false;
        for (size_t k = 0; k < n && valid;) {
            if (IsCp932LeadByte(p[k])) {
                if (k + 1 < n && IsCp932TrailByte(p[k + 1])) {
                    pair = true;
                    k += 2;
                } else {
                    valid = false;
                }
            } else {
                ++k;
            }
        }
        if (valid && pair)
            passed |= IS_TEXT_UNICODE_DBCS_LEADBYTE;
    }
    passed &= asked;
    if (result)
        *result = passed;
    if (passed & IS_TEXT_UNICODE_SIGNATURE)
        return TRUE;
    if (!(asked & IS_TEXT_UNICODE_UNICODE_MASK) && (asked & IS_TEXT_UNICODE_REVERSE_MASK))
        return (passed & IS_TEXT_UNICODE_REVERSE_MASK) ? TRUE : FALSE;
    if (passed & (IS_TEXT_UNICODE_REVERSE_SIGNATURE | IS_TEXT_UNICODE_NOT_UNICODE_MASK))
        return FALSE;
    if ((passed & IS_TEXT_UNICODE_REVERSE_MASK) && !(passed & IS_TEXT_UNICODE_UNICODE_MASK))
        return FALSE;
    return (passed & IS_TEXT_UNICODE_UNICODE_MASK) ? TRUE : FALSE;
}
