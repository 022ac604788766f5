#include "platform/win32/CodePage.h"

#include "platform/win32/LastError.h"
#include "platform/win32/UserDefinedCodes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iconv.h>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace {

struct CodePageName {
    UINT codePage;
    const char* iconvName;
};

const CodePageName kCodePages[] = {
    {932, "WINDOWS-31J"}, {936, "GBK"},     {949, "UHC"},     {950, "BIG5"},
    {1250, "CP1250"},     {1252, "CP1252"}, {437, "IBM437"},  {CP_JOHAB, "JOHAB"},
};

// An independent iconv descriptor for the test's reference answers.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (m_cd != (iconv_t)-1)
            iconv_close(m_cd);
    }
    bool Ok() const { return m_cd != (iconv_t)-1; }

    // The whole output, or nothing when iconv refuses or leaves input;
    // incomplete is set when iconv wants more input.
    std::optional<std::string> Convert(const void* in, size_t size, bool* incomplete = nullptr)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* i = (char*)in;
        size_t il = size;
        char buf[64];
        char* o = buf;
        size_t ol = sizeof buf;
        size_t r = iconv(m_cd, &i, &il, &o, &ol);
        if (incomplete)
            *incomplete = r == (size_t)-1 && errno == EINVAL;
        if (r == (size_t)-1 || il)
            return std::nullopt;
        return std::string(buf, (size_t)(o - buf));
    }

private:
    iconv_t m_cd;
};

std::u16string Units(const std::string& le)
{
    std::u16string out;
    for (size_t k = 0; k + 1 < le.size(); k += 2)
        out += (char16_t)((unsigned char)le[k] | (unsigned char)le[k + 1] << 8);
    return out;
}

std::u16string ToWide(UINT cp, const std::string& s, DWORD flags = 0)
{
    WCHAR buf[64];
    int n = MultiByteToWideChar(cp, flags, s.data(), (int)s.size(), buf, 64);
    return std::u16string(buf, (size_t)(n > 0 ? n : 0));
}

std::string ToNarrow(UINT cp, const std::u16string& w, BOOL* used = nullptr, DWORD flags = 0,
                     const char* def = nullptr)
{
    char buf[64];
    int n = WideCharToMultiByte(cp, flags, w.data(), (int)w.size(), buf, 64, def, used);
    return std::string(buf, (size_t)(n > 0 ? n : 0));
}

// Bytes glibc refuses and Windows maps; the table in the code must hold
// exactly these answers.
struct ExtraByte {
    UINT codePage;
    unsigned char byte;
    char16_t wide;
};
const ExtraByte kExtraBytes[] = {
    {932, 0x80, 0x0080},  {932, 0xA0, 0xF8F0},  {932, 0xFD, 0xF8F1},  {932, 0xFE, 0xF8F2},
    {932, 0xFF, 0xF8F3},  {1252, 0x81, 0x0081}, {1252, 0x8D, 0x008D}, {1252, 0x8F, 0x008F},
    {1252, 0x90, 0x0090}, {1252, 0x9D, 0x009D}, {1250, 0x81, 0x0081}, {1250, 0x83, 0x0083},
    {1250, 0x88, 0x0088}, {1250, 0x90, 0x0090}, {1250, 0x98, 0x0098},
};

const ExtraByte* FindExtra(UINT cp, unsigned char b)
{
    for (const ExtraByte& e : kExtraBytes) {
        if (e.codePage == cp && e.byte == b)
            return &e;
    }
    return nullptr;
}

// Takes every run-local code of 932 with Hangul syllables, which 932 lacks.
void TakeEveryUserDefinedCode()
{
    for (int k = 0; k < kUserDefinedCodeCount; ++k) {
        char16_t w = (char16_t)(0xAC00 + k);
        char buf[4];
        WideCharToMultiByte(932, 0, &w, 1, buf, 4, nullptr, nullptr);
    }
}

} // namespace

// Every single byte and every lead/trail pair against iconv: where iconv
// converts, the same character; where it refuses, an invalid sequence
// (or a byte of the exception table).
TEST(CodePage, NarrowToWideAgreesWithIconvOverWholeTables)
{
    for (const CodePageName& cp : kCodePages) {
        SCOPED_TRACE(cp.codePage);
        Iconv ref("UTF-16LE", cp.iconvName);
        ASSERT_TRUE(ref.Ok());
        size_t compared = 0;
        for (int b = 0; b < 256; ++b) {
            unsigned char c = (unsigned char)b;
            bool incomplete = false;
            std::optional<std::string> r = ref.Convert(&c, 1, &incomplete);
            // Lead bytes: iconv asks for a second byte, or the byte is one of
            // Windows' lead bytes of an empty row.
            if (incomplete) {
                EXPECT_TRUE(IsDBCSLeadByteEx(cp.codePage, c)) << b;
            }
            if (r) {
                EXPECT_FALSE(IsDBCSLeadByteEx(cp.codePage, c)) << b;
            }
            if (IsDBCSLeadByteEx(cp.codePage, c))
                continue;
            std::string one(1, (char)c);
            if (r) {
                EXPECT_EQ(ToWide(cp.codePage, one, MB_ERR_INVALID_CHARS), Units(*r)) << b;
                ++compared;
            } else if (const ExtraByte* e = FindExtra(cp.codePage, c)) {
                EXPECT_EQ(ToWide(cp.codePage, one, MB_ERR_INVALID_CHARS), std::u16string(1, e->wide)) << b;
            } else {
                SetLastError(0);
                EXPECT_EQ(MultiByteToWideChar(cp.codePage, MB_ERR_INVALID_CHARS, one.data(), 1, nullptr, 0), 0) << b;
                EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
            }
        }
        for (int l = 0; l < 256; ++l) {
            if (!IsDBCSLeadByteEx(cp.codePage, (BYTE)l))
                continue;
            for (int t = 1; t < 256; ++t) {
                char pair[2] = {(char)l, (char)t};
                std::optional<std::string> r = ref.Convert(pair, 2);
                WCHAR out[4];
                int n = MultiByteToWideChar(cp.codePage, MB_ERR_INVALID_CHARS, pair, 2, out, 4);
                if (r && r->size() == 2) {
                    ASSERT_EQ(n, 1) << l << " " << t;
                    EXPECT_EQ(out[0], Units(*r)[0]) << l << " " << t;
                    ++compared;
                } else if (!r) {
                    EXPECT_EQ(n, 0) << l << " " << t;
                }
            }
        }
        EXPECT_GT(compared, cp.codePage == 1250 || cp.codePage == 1252 || cp.codePage == 437 ? 250u : 8000u);
    }
}

// Every BMP character iconv maps converts to iconv's bytes (932's NEC and
// IBM duplicates to iconv's chosen form); one iconv does not map becomes the
// default character, unless the code page has a byte form that converts back
// to it (the exception table).
TEST(CodePage, WideToNarrowAgreesWithIconvForEveryBmpCharacter)
{
    ResetUserDefinedCodesForTest();
    for (const CodePageName& cp : kCodePages) {
        SCOPED_TRACE(cp.codePage);
        Iconv ref(cp.iconvName, "UTF-16LE");
        ASSERT_TRUE(ref.Ok());
        for (int w = 1; w < 0x10000; ++w) {
            if (w >= 0xD800 && w <= 0xDFFF)
                continue;
            unsigned char in[2] = {(unsigned char)w, (unsigned char)(w >> 8)};
            std::optional<std::string> r = ref.Convert(in, 2);
            std::u16string one(1, (char16_t)w);
            BOOL used = TRUE;
            std::string got = ToNarrow(cp.codePage, one, &used);
            // 932's user-defined area holds run-local codes: private-use
            // characters have no fixed form there.
            bool userArea = cp.codePage == 932 && r && r->size() == 2 && (unsigned char)(*r)[0] >= 0xF0 &&
                            (unsigned char)(*r)[0] <= 0xF9;
            // 932 keeps no best fit: bytes that read back as another
            // character are no form of this one.
            bool lookAlike = cp.codePage == 932 && r && ToWide(932, *r) != one;
            if (r && !userArea && !lookAlike) {
                ASSERT_EQ(got, *r) << std::hex << w;
                EXPECT_FALSE(used);
            } else if (used) {
                EXPECT_EQ(got, "?") << std::hex << w;
            } else {
                EXPECT_EQ(ToWide(cp.codePage, got, MB_ERR_INVALID_CHARS), one) << std::hex << w;
            }
        }
    }
}

TEST(CodePage, ExceptionTableCoversBytesGlibcRefuses)
{
    for (const ExtraByte& e : kExtraBytes) {
        SCOPED_TRACE(testing::Message() << e.codePage << " " << (int)e.byte);
        const char* name = e.codePage == 932 ? "CP932" : e.codePage == 1250 ? "CP1250" : "CP1252";
        Iconv ref("UTF-16LE", name);
        EXPECT_FALSE(ref.Convert(&e.byte, 1)) << "iconv maps it: not an exception";
        std::string one(1, (char)e.byte);
        EXPECT_EQ(ToWide(e.codePage, one, MB_ERR_INVALID_CHARS), std::u16string(1, e.wide));
        BOOL used = TRUE;
        EXPECT_EQ(ToNarrow(e.codePage, std::u16string(1, e.wide), &used), one);
        EXPECT_FALSE(used);
    }
}

TEST(CodePage, Cp932DuplicatesConvertBackToOneForm)
{
    ResetUserDefinedCodesForTest();
    struct Case {
        const char* narrow;
        char16_t wide;
        const char* back;
    };
    const Case cases[] = {
        {"\x87\x90", 0x2252, "\x81\xE0"}, // NEC row 13 duplicate of a JIS symbol
        {"\xED\x40", 0x7E8A, "\xFA\x5C"}, // NEC-selected IBM kanji to the IBM form
        {"\xEE\xF9", 0xFFE2, "\x81\xCA"}, // NOT SIGN
        {"\xFA\x54", 0xFFE2, "\x81\xCA"},
        {"\xF0\x40", 0xE000, "\xF0\x40"}, // user-defined area to private use and back
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToWide(932, c.narrow), std::u16string(1, c.wide)) << c.narrow;
        EXPECT_EQ(ToNarrow(932, std::u16string(1, c.wide)), c.back);
    }
}

// Characters 932 has only as look-alikes get run-local codes of their own,
// so neither member of a pair turns into the other, in either direction.
TEST(CodePage, Cp932LookAlikesKeepTheirOwnCharacters)
{
    ResetUserDefinedCodesForTest();
    struct Case {
        char16_t character;
        char16_t lookAlike;
        const char* lookAlikeBytes;
    };
    const Case cases[] = {
        {0x00A2, 0xFFE0, "\x81\x91"}, {0x00A3, 0xFFE1, "\x81\x92"}, {0x00A5, 0x005C, "\x5C"},
        {0x00AC, 0xFFE2, "\x81\xCA"}, {0x2014, 0x2015, "\x81\x5C"}, {0x2016, 0x2225, "\x81\x61"},
        {0x203E, 0x007E, "\x7E"},     {0x2212, 0xFF0D, "\x81\x7C"}, {0x301C, 0xFF5E, "\x81\x60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.character);
        const std::u16string one(1, c.character), other(1, c.lookAlike);
        BOOL used = TRUE;
        const std::string narrow = ToNarrow(932, one, &used);
        EXPECT_FALSE(used);
        ASSERT_EQ(narrow.size(), 2u);
        EXPECT_GE((BYTE)narrow[0], 0xF0);
        EXPECT_LE((BYTE)narrow[0], 0xF9);
        EXPECT_EQ(ToNarrow(932, one, &used, WC_NO_BEST_FIT_CHARS), narrow) << "one code per character";
        EXPECT_EQ(ToWide(932, narrow), one);
        EXPECT_EQ(ToNarrow(932, other), c.lookAlikeBytes);
        EXPECT_EQ(ToWide(932, c.lookAlikeBytes), other);
        BYTE bytes[2];
        EXPECT_EQ(NativeUnitBytes(932, c.character, bytes), 0);
        const std::string utf8 = ToNarrow(CP_UTF8, one);
        EXPECT_EQ(AnsiToUtf8(narrow), utf8);
        EXPECT_EQ(Utf8ToAnsi(utf8), narrow);
        EXPECT_EQ(AnsiToUtf8(c.lookAlikeBytes), ToNarrow(CP_UTF8, other));
    }
}

TEST(CodePage, InvalidSequencesGiveTheDefaultCharacterOrFail)
{
    struct Case {
        UINT codePage;
        std::string in;
        std::u16string out;
    };
    const Case cases[] = {
        {932, "\x81", u"\u30FB"},                          // lone lead byte at the end
        {932, std::string("a\x81\x00", 3), std::u16string(u"a\u30FB\0", 3)}, // the terminator survives
        {932, "\x81\x20" "b", u"\u30FB b"},                // no second byte: the space stays
        {932, "\x81\x7F", u"\u30FB\u007F"},
        {932, "\x85\x40", u"\u30FB"},                      // empty row: one character
        {932, "\x81\xAD", u"\u30FB"},                      // undefined cell
        {949, "\x80" "A", u"?A"},
        {CP_JOHAB, "\xD8\x31", u"?"},                      // user-defined row
        {950, "\x81\x40", u"?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << c.in);
        EXPECT_EQ(ToWide(c.codePage, c.in), c.out);
        SetLastError(0);
        WCHAR buf[8];
        EXPECT_EQ(MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, c.in.data(), (int)c.in.size(), buf, 8), 0);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
    }
}

// Once every run-local code is taken, the default character stands.
TEST(CodePage, UnmappableCharactersBecomeTheDefaultCharacter)
{
    ResetUserDefinedCodesForTest();
    TakeEveryUserDefinedCode();
    BOOL used = FALSE;
    EXPECT_EQ(ToNarrow(932, u"a\u00E9b", &used), "a?b"); // é has no CP932 form
    EXPECT_TRUE(used);
    used = TRUE;
    EXPECT_EQ(ToNarrow(932, u"ab", &used), "ab");
    EXPECT_FALSE(used);
    used = FALSE;
    EXPECT_EQ(ToNarrow(932, u"x\U0001F600y", &used), "x?y"); // a surrogate pair is one character
    EXPECT_TRUE(used);
    EXPECT_EQ(ToNarrow(932, u"\xD800z", &used), "?z");       // lone surrogate
    EXPECT_EQ(ToNarrow(932, u"\u00E9", &used, 0, "*"), "*");
    EXPECT_EQ(ToNarrow(932, u"\u00E9", &used, 0, "\x81\x48"), "\x81\x48"); // double-byte default
    EXPECT_EQ(ToNarrow(1252, u"\u3042", &used), "?");
    // No best fit in 932: U+00A5 is not 0x5C, with or without the flag.
    EXPECT_EQ(ToNarrow(932, u"\u00A5", &used), "?");
    EXPECT_TRUE(used);
    EXPECT_EQ(ToNarrow(932, u"\u00A5", &used, WC_NO_BEST_FIT_CHARS), "?");
    EXPECT_TRUE(used);
    EXPECT_EQ(ToNarrow(932, u"\u30BD", &used, WC_NO_BEST_FIT_CHARS), "\x83\x5C");
    EXPECT_FALSE(used);
}

TEST(CodePage, SizesLengthsAndSmallBuffers)
{
    const char* so = "\x83\x5C\\"; // "ソ\"
    EXPECT_EQ(MultiByteToWideChar(932, 0, so, -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(932, 0, so, 3, nullptr, 0), 2);
    WCHAR w[3];
    EXPECT_EQ(MultiByteToWideChar(932, 0, so, -1, w, 3), 3);
    EXPECT_EQ(std::u16string(w, 3), std::u16string(u"\u30BD\\\0", 3));
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(932, 0, so, -1, w, 2), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);

    const WCHAR* wide = u"\u30BD\\";
    EXPECT_EQ(WideCharToMultiByte(932, 0, wide, -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(932, 0, wide, 1, nullptr, 0, nullptr, nullptr), 2);
    char n[4];
    EXPECT_EQ(WideCharToMultiByte(932, 0, wide, -1, n, 4, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(n, 4), std::string("\x83\x5C\\\0", 4));
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(932, 0, wide, -1, n, 1, nullptr, nullptr), 0); // not even the first character
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr), 5);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, n, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, so, -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(CP_THREAD_ACP, 0, so, -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(CP_OEMCP, 0, so, -1, nullptr, 0), 3);
}

TEST(CodePage, BadArgumentsAndFlags)
{
    WCHAR w[8];
    char n[8];
    const WCHAR* wide = u"a";
    struct Case {
        int result;
        DWORD error;
    };
    auto mb = [&](UINT cp, DWORD flags, const char* s, int len, WCHAR* dst, int cap) {
        SetLastError(0);
        int r = MultiByteToWideChar(cp, flags, s, len, dst, cap);
        return Case{r, GetLastError()};
    };
    auto wc = [&](UINT cp, DWORD flags, const WCHAR* s, int len, char* dst, int cap, const char* def, BOOL* used) {
        SetLastError(0);
        int r = WideCharToMultiByte(cp, flags, s, len, dst, cap, def, used);
        return Case{r, GetLastError()};
    };
    BOOL used;
    const Case cases[] = {
        mb(932, 0, nullptr, 1, w, 8),
        mb(932, 0, "a", 0, w, 8),
        mb(932, 0, "a", -2, w, 8),
        mb(932, 0, "a", 1, nullptr, 8),
        mb(932, 0, "a", 1, w, -1),
        mb(1251, 0, "a", 1, w, 8),
        mb(CP_MACCP, 0, "a", 1, w, 8),
        mb(932, 0, (const char*)w, 2, w, 8), // overlapping buffers
        wc(932, 0, nullptr, 1, n, 8, nullptr, nullptr),
        wc(932, 0, wide, 0, n, 8, nullptr, nullptr),
        wc(932, 0, wide, 1, nullptr, 8, nullptr, nullptr),
        wc(CP_UTF8, 0, wide, 1, n, 8, "?", nullptr),
        wc(CP_UTF8, 0, wide, 1, n, 8, nullptr, &used),
        wc(CP_UTF7, 0, wide, 1, n, 8, nullptr, &used),
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        EXPECT_EQ(cases[k].result, 0) << k;
        EXPECT_EQ(cases[k].error, (DWORD)ERROR_INVALID_PARAMETER) << k;
    }
    const Case flagCases[] = {
        mb(CP_UTF8, MB_PRECOMPOSED, "a", 1, w, 8),
        mb(CP_UTF7, MB_ERR_INVALID_CHARS, "a", 1, w, 8),
        mb(932, MB_PRECOMPOSED | MB_COMPOSITE, "a", 1, w, 8),
        mb(932, 0x100, "a", 1, w, 8),
        wc(932, WC_ERR_INVALID_CHARS, wide, 1, n, 8, nullptr, nullptr),
        wc(CP_UTF8, WC_COMPOSITECHECK, wide, 1, n, 8, nullptr, nullptr),
        wc(CP_UTF7, WC_ERR_INVALID_CHARS, wide, 1, n, 8, nullptr, nullptr),
    };
    for (size_t k = 0; k < sizeof flagCases / sizeof flagCases[0]; ++k) {
        EXPECT_EQ(flagCases[k].result, 0) << k;
        EXPECT_EQ(flagCases[k].error, (DWORD)ERROR_INVALID_FLAGS) << k;
    }
    EXPECT_EQ(MultiByteToWideChar(932, MB_PRECOMPOSED, "a", 1, w, 8), 1);
    EXPECT_EQ(WideCharToMultiByte(932, WC_COMPOSITECHECK | WC_DEFAULTCHAR, wide, 1, n, 8, nullptr, nullptr), 1);
    EXPECT_TRUE(IsValidCodePage(CP_ACP));
    EXPECT_TRUE(IsValidCodePage(CP_JOHAB));
    EXPECT_FALSE(IsValidCodePage(1251));
}

TEST(CodePage, Utf8FollowsTheStandardReplacement)
{
    struct Case {
        std::string in;
        std::u16string out;
    };
    const Case cases[] = {
        {"a\xE3\x81" "b", u"a\uFFFDb"},       // cut short: one replacement
        {"\xC0\xAF", u"\uFFFD\uFFFD"},        // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xE3\x82\xBD\\", u"\u30BD\\"},
        {"\xFF", u"\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToWide(CP_UTF8, c.in), c.out) << c.in;
        bool valid = c.out.find(u'\uFFFD') == std::u16string::npos;
        EXPECT_EQ(ToWide(CP_UTF8, c.in, MB_ERR_INVALID_CHARS).empty(), !valid) << c.in;
    }
    EXPECT_EQ(ToNarrow(CP_UTF8, u"\U0001F600\u30BD"), "\xF0\x9F\x98\x80\xE3\x82\xBD");
    EXPECT_EQ(ToNarrow(CP_UTF8, u"a\xDC00"), "a\xEF\xBF\xBD");
    SetLastError(0);
    EXPECT_EQ(ToNarrow(CP_UTF8, u"a\xDC00", nullptr, WC_ERR_INVALID_CHARS), "");
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);

    // The whole 932 table through UTF-16 and UTF-8 agrees with iconv (the
    // user-defined codes as the code page gives them, none assigned yet).
    ResetUserDefinedCodesForTest();
    Iconv ref("UTF-8", "WINDOWS-31J");
    for (int l = 0x81; l <= 0xFC; ++l) {
        for (int t = 0x40; t <= 0xFC; ++t) {
            char pair[2] = {(char)l, (char)t};
            std::optional<std::string> r = ref.Convert(pair, 2);
            if (r) {
                ASSERT_EQ(AnsiToUtf8(std::string_view(pair, 2)), *r) << l << " " << t;
            }
        }
    }
}

TEST(CodePage, Utf7)
{
    EXPECT_EQ(ToWide(CP_UTF7, "Hi Mom -+Jjo--!"), u"Hi Mom -\u263A-!");
    const std::u16string text = u"ソ\\表 a+b 日本語";
    std::string seven = ToNarrow(CP_UTF7, text);
    EXPECT_EQ(seven.find('\x83'), std::string::npos);
    EXPECT_EQ(ToWide(CP_UTF7, seven), text);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF7, 0, "+MKM-", -1, nullptr, 0), 2);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF7, 0, u"\u30A3", -1, nullptr, 0, nullptr, nullptr), 6); // "+MKM-" and 0
}

TEST(CodePage, HostBoundaryHelpers)
{
    ResetUserDefinedCodesForTest();
    EXPECT_EQ(AnsiToUtf8("\x83\x5C\\\x95\x5C.txt"), "\xE3\x82\xBD\\\xE8\xA1\xA8.txt"); // ソ\表.txt
    EXPECT_EQ(Utf8ToAnsi("\xE3\x82\xBD\\\xE8\xA1\xA8.txt"), "\x83\x5C\\\x95\x5C.txt");
    EXPECT_EQ(AnsiToUtf8("a\x81"), "a?");
    EXPECT_EQ(AnsiToUtf8("\x85\x40z"), "?z");
    EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi("caf\xC3\xA9")), "caf\xC3\xA9");
    EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi("\xF0\x9F\x98\x80!")), "\xF0\x9F\x98\x80!");
    EXPECT_EQ(Utf8ToAnsi("a\xFF" "b"), "a?b");
    EXPECT_EQ(AnsiToUtf8(""), "");
    EXPECT_EQ(AnsiToWide("\x83\x5C"), u"\u30BD");
    EXPECT_EQ(AnsiToWide("\xB0\xA1", 949), u"\uAC00");
    EXPECT_EQ(WideToAnsiString(u"\uAC00", 949), "\xB0\xA1");
    EXPECT_EQ(AnsiToWide(WideToAnsiString(u"\u30BD\u00E9")), u"\u30BD\u00E9");
    ResetUserDefinedCodesForTest();
    TakeEveryUserDefinedCode();
    EXPECT_EQ(Utf8ToAnsi("caf\xC3\xA9"), "caf?");
    EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80!"), "?!");
    EXPECT_EQ(WideToAnsiString(u"\u30BD\u00E9"), "\x83\x5C?");
}

TEST(CodePage, IsTextUnicode)
{
    Iconv le("UTF-16LE", "UTF-8");
    Iconv be("UTF-16BE", "UTF-8");
    Iconv sjis("WINDOWS-31J", "UTF-8");
    const std::string japanese = "日本語のテキストです。復元したファイルの一覧を表示します。";
    const std::string ascii = "Recovered files\r\nname\tsize\r\n";
    struct Case {
        std::string bytes;
        BOOL expected;
        int mustPass;
    };
    std::string bomLe = std::string("\xFF\xFE") + *le.Convert(japanese.data(), japanese.size());
    std::string bomBe = std::string("\xFE\xFF") + *be.Convert(japanese.data(), japanese.size());
    const Case cases[] = {
        {bomLe, TRUE, IS_TEXT_UNICODE_SIGNATURE},
        {bomLe.substr(2), TRUE, IS_TEXT_UNICODE_STATISTICS},
        {*le.Convert(ascii.data(), ascii.size()), TRUE,
         IS_TEXT_UNICODE_ASCII16 | IS_TEXT_UNICODE_STATISTICS | IS_TEXT_UNICODE_CONTROLS},
        {bomBe, FALSE, IS_TEXT_UNICODE_REVERSE_SIGNATURE},
        {*be.Convert(ascii.data(), ascii.size()), FALSE, IS_TEXT_UNICODE_REVERSE_ASCII16},
        {*sjis.Convert(japanese.data(), japanese.size()), FALSE, IS_TEXT_UNICODE_DBCS_LEADBYTE},
        {ascii, FALSE, 0},
        {ascii + "x", FALSE, IS_TEXT_UNICODE_ODD_LENGTH},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const Case& c = cases[k];
        EXPECT_EQ(IsTextUnicode(c.bytes.data(), (int)c.bytes.size(), nullptr), c.expected) << k;
        int flags = 0xFFFF;
        EXPECT_EQ(IsTextUnicode(c.bytes.data(), (int)c.bytes.size(), &flags), c.expected) << k;
        EXPECT_EQ(flags & c.mustPass, c.mustPass) << k << " got " << std::hex << flags;
    }
    // Only the tests asked for run and are reported.
    int flags = IS_TEXT_UNICODE_SIGNATURE;
    EXPECT_FALSE(IsTextUnicode(bomLe.data() + 2, (int)bomLe.size() - 2, &flags));
    EXPECT_EQ(flags, 0);
    flags = IS_TEXT_UNICODE_REVERSE_MASK;
    EXPECT_TRUE(IsTextUnicode(bomBe.data(), (int)bomBe.size(), &flags));
    EXPECT_EQ(flags & IS_TEXT_UNICODE_REVERSE_SIGNATURE, IS_TEXT_UNICODE_REVERSE_SIGNATURE);
    EXPECT_EQ(flags & ~IS_TEXT_UNICODE_REVERSE_MASK, 0);
    EXPECT_FALSE(IsTextUnicode("a", 1, nullptr));
}

// Each test runs in its own process, so the threads here race to build the
// 936 table on first use.
TEST(CodePage, FirstUseFromManyThreads)
{
    std::vector<std::thread> threads;
    std::vector<std::u16string> results(4);
    for (size_t k = 0; k < results.size(); ++k)
        threads.emplace_back([&results, k] { results[k] = AnsiToWide("\xC4\xE3\xBA\xC3", 936); });
    for (std::thread& t : threads)
        t.join();
    for (const std::u16string& r : results)
        EXPECT_EQ(r, u"\u4F60\u597D"); // 你好
}
