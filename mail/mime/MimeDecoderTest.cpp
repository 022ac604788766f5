// The MIME decoder: encoded words, base64, quoted-printable, encoding names,
// progress and cancel, the line encoder and the ANSI conversions.
#include "mail/mime/MimeDecoder.h"

#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs DecodeEncodedWords on a fresh decoder and returns the output up to its first NUL. The text
// means something only when *result is 1.
std::string Words(const char* text, int capacity, int* result)
{
    // The buffer is 8 bytes larger than the capacity the decoder is told. The Z fill means a
    // missing NUL shows up as extra characters in the compared text.
    std::vector<char> out((size_t)capacity + 8, 'Z');
    CMimeDecoder d;
    *result = d.DecodeEncodedWords(text, out.data(), capacity);
    return std::string(out.data());
}

TEST(MimeDecoder, EncodedWordCases)
{
    // The first row's 44GC is E3 81 82, the UTF-8 form of U+3042, which is 82 A0 in CP932. The
    // ISO-2022-JP rows carry the same character as ESC $ B, 24 22, ESC ( B. The ISO-8859-1 byte E9
    // comes through unconverted. The blank between two adjacent encoded words is kept, hence "a b
    // c d". The failing rows have an unknown encoding letter, no closing ?=, or nothing after the
    // charset.
    struct Case {
        const char* text;
        int result;
        std::string out;
    } cases[] = {
        {"=?utf-8?b?44GC?=", 1, "\x82\xA0"},
        {"=?ISO-2022-JP?B?GyRCJCIbKEI=?=", 1, "\x82\xA0"},
        {"=?iso-8859-1?q?caf=E9?=", 1, "caf\xE9"},
        {"a =?us-ascii?Q?b?= =?us-ascii?Q?c?= d", 1, "a b c d"},
        {"=?us-ascii?Q?two_words?=", 1, "two words"},
        {"=?ISO-2022-JP-2?B?GyRCJCIbKEI=?=", 1, "\x82\xA0"},
        {"plain text", 1, "plain text"},
        {"=?UTF-8?X?abc?=", 0, ""},
        {"=?UTF-8?B?abc", 0, ""},
        {"=?UTF-8", 0, ""},
        {"x =?UTF-8?Q?=E3=81=82?= y", 1, "x \x82\xA0 y"},
    };
    for (const Case& c : cases) {
        int result = -1;
        std::string out = Words(c.text, 256, &result);
        EXPECT_EQ(result, c.result) << c.text;
        if (c.result)
            EXPECT_EQ(out, c.out) << c.text;
    }
    // No room for the NUL fails, also without an encoded word.
    int result = -1;
    // Three characters need four bytes with the NUL, so 3 fails and 4 succeeds. The encoded word
    // below also decodes to "abc" and is measured by its decoded length, not its source length.
    Words("abc", 3, &result);
    EXPECT_EQ(result, 0);
    Words("abc", 4, &result);
    EXPECT_EQ(result, 1);
    Words("=?us-ascii?Q?abc?=", 3, &result);
    EXPECT_EQ(result, 0);
}

TEST(MimeDecoder, TransferEncodingKinds)
{
    CMimeDecoder d;
    // Matching is case-sensitive, since " BASE64" gives 0 where " base64" gives 1. A leading blank
    // is accepted, and an unknown or empty name counts as no encoding.
    struct Case {
        const char* name;
        int kind;
    } cases[] = {{" base64", 1}, {" BASE64", 0}, {"x-uuencode", 3}, {"quoted-printable", 2},
                 {"mac-binhex40", 4}, {"7bit", 0}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(d.GetTransferEncodingKind(c.name), c.kind) << c.name;
    // The result is the offset of the encoded text after the second question mark, counted once
    // the leading blank is gone: "utf-8?b?" is 8 characters. The call also leaves the encoding and
    // charset kinds in the decoder's fields, which the next lines read.
    EXPECT_EQ(d.FindEncodedWordStart(" utf-8?b?44GC "), 8);
    EXPECT_EQ(d.m_transferKind, 1);
    EXPECT_EQ(d.m_charsetKind, JAPANESE_UTF8);
    EXPECT_EQ(d.FindEncodedWordStart("iso-8859-1?q?x"), 13);
    EXPECT_EQ(d.m_transferKind, 2);
    EXPECT_EQ(d.m_charsetKind, JAPANESE_OTHER);
    EXPECT_EQ(d.FindEncodedWordStart("nothing"), -1);
}

TEST(MimeDecoder, Base64Cases)
{
    // Line breaks and bytes outside the alphabet are skipped. An incomplete last group such as
    // "QUJ" yields no bytes but still succeeds. The capacity leaves out the NUL, so "QUJD" fits in
    // 3, while "QUJDQUJD" needs 6 and fails.
    struct Case {
        std::string text;
        int capacity;
        int result;
        std::string out;
    } cases[] = {
        {"QUJD\r\nREVG", 100, 1, "ABCDEF"}, {"QQ==", 100, 1, "A"},  {"QUI=", 100, 1, "AB"},
        {"QUJ", 100, 1, ""},                 {"QUJD", 1, 0, ""},     {"QUJDQUJD", 3, 0, ""},
        {"QUJD", 3, 1, "ABC"},               {"QUI=QUJD", 100, 1, "AB"}, // nothing after the pad group
        {"Q\xC3U\x80JD", 100, 1, "ABC"},     {"", 10, 1, ""},
    };
    for (const Case& c : cases) {
        // One byte beyond the capacity is required for the NUL. The AA fill lets the loop at the
        // end detect a write past it.
        std::vector<BYTE> out((size_t)c.capacity + 1, 0xAA);
        int n = -1;
        CMimeDecoder d;
        EXPECT_EQ(d.DecodeBase64(c.text.data(), (int)c.text.size(), c.capacity, out.data(), &n), c.result)
            << c.text;
        if (c.result) {
            EXPECT_EQ(n, (int)c.out.size()) << c.text;
            EXPECT_EQ(std::string((char*)out.data(), (size_t)n), c.out) << c.text;
            EXPECT_EQ(out[(size_t)n], 0) << c.text;
            // Nothing is written after the NUL.
            for (size_t i = (size_t)n + 1; i < out.size(); ++i)
                EXPECT_EQ(out[i], 0xAA) << c.text;
        }
    }
}

TEST(MimeDecoder, QuotedPrintableCases)
{
    // A soft break joins lines and keeps the blank before it, while blanks before a real line end
    // are dropped. A bare LF or a final CR becomes CR LF. In "=ZZ" each digit has the value -1, so
    // the byte is -1 * 16 - 1 = -17, which is EF. With capacity 4, "abcdef" is cut to three
    // characters and a NUL.
    struct Case {
        std::string text;
        int capacity;
        int result;
        std::string out;
    } cases[] = {
        {"a=3Db=\nc\n", 100, 0, "a=bc\r\n"},
        {"a =\nb", 100, 0, "a b"},
        {"x=4", 100, -1, "x4"},
        {"=ZZ", 100, -1, "\xEF"}, // invalid digits still enter the arithmetic
        {"line\r", 100, 0, "line\r\n"},
        {"line\n", 100, 0, "line\r\n"},
        {"a\r\nb\r\n", 100, 0, "a\r\nb\r\n"},
        {"trail  \t\nx", 100, 0, "trail\r\nx"},
        {"\x82\xA0\x82\xA0\n", 100, 0, "\x82\xA0\x82\xA0\r\n"}, // bit 7 and a trailing A0 stay
        {"=82=A0", 100, 0, "\x82\xA0"},
        {"abcdef", 4, -1, "abc"},
        {"ab\0cd", 100, 0, "ab"},
        {"", 10, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<char> out((size_t)c.capacity + 4, 'Z');
        int n = -1;
        CMimeDecoder d;
        EXPECT_EQ(d.DecodeQuotedPrintable(c.text.data(), (int)c.text.size(), out.data(), c.capacity, &n), c.result)
            << c.text;
        // Length, text and NUL are checked for the -1 rows too, because a malformed escape or an
        // overflow still leaves a terminated result.
        EXPECT_EQ(std::string(out.data(), (size_t)n), c.out) << c.text;
        EXPECT_EQ(out[(size_t)n], 0);
    }
    CMimeDecoder d;
    int n;
    char out[4];
    EXPECT_EQ(d.DecodeQuotedPrintable(nullptr, 1, out, 4, &n), -1);
    EXPECT_EQ(d.DecodeQuotedPrintable("a", 1, out, 0, &n), -1);

    char big[64];
    // The CR before the first LF is not doubled, and the soft break joins b and c. The input has
    // 11 characters, so the output needs at most 23 bytes.
    d.DecodeQuotedPrintableUnbounded("a=3D\r\nb=\nc\n", big, &n);
    EXPECT_EQ(std::string(big, (size_t)n), "a=\r\nbc\r\n");
}

// Keeps each position the decoder reports, so a test can tell how often and where it reported.
class CountingTarget : public CProgressTarget {
public:
    int SetRange(int, int upper) override { return upper; }
    int SetPos(int pos) override
    {
        positions.push_back(pos);
        return 0;
    }
    void SetText(LPCSTR, BOOL) override {}
    void SetDisplayMode(int) override {}
    std::vector<int> positions;
};

TEST(MimeDecoder, CancelStopsAtThe4096thCharacter)
{
    // 20,000 characters make 5,000 groups of four, so the complete output is 15,000 bytes. Four
    // multiples of 4,096 fit in the input, hence four progress reports.
    std::string b64(20000, 'Q');
    std::string qp;
    for (int i = 0; i < 2000; ++i)
        qp += "abcdefghi=3D\r\n";
    // The flag is already set before decoding starts, yet one report is still made, because the
    // decoder looks at it only at its progress steps.
    for (bool cancel : {false, true}) {
        CountingTarget bar;
        int32_t flag = cancel ? 1 : 0;
        CMimeDecoder d;
        d.m_progress = &bar;
        d.m_cancelFlag = &flag;
        std::vector<BYTE> out(30000);
        int n = -7;
        EXPECT_EQ(d.DecodeBase64(b64.data(), (int)b64.size(), 20000, out.data(), &n), cancel ? 0 : 1);
        if (cancel) {
            // A cancelled base64 run returns before it stores the length, so the marker -7
            // survives.
            EXPECT_EQ(n, -7);
            ASSERT_EQ(bar.positions.size(), 1u);
            EXPECT_EQ(bar.positions[0], 4095); // the offset of the 4,096th character
        } else {
            EXPECT_EQ(n, 15000);
            EXPECT_EQ(bar.positions.size(), 4u);
        }
        bar.positions.clear();
        std::vector<char> text(30000);
        // The result is 0 with or without a cancel, so only the number of reports tells the two
        // apart. Each 14-character line shrinks to 12 when =3D becomes one character.
        EXPECT_EQ(d.DecodeQuotedPrintable(qp.data(), (int)qp.size(), text.data(), 30000, &n), 0);
        if (cancel) {
            EXPECT_EQ(bar.positions.size(), 1u);
            EXPECT_GE(bar.positions[0], 4096);
        } else {
            EXPECT_EQ(n, 2000 * 12);
        }
    }
    // Without a flag there is no progress at all.
    CountingTarget bar;
    CMimeDecoder d;
    d.m_progress = &bar;
    std::vector<BYTE> out(30000);
    int n;
    EXPECT_EQ(d.DecodeBase64(b64.data(), (int)b64.size(), 20000, out.data(), &n), 1);
    EXPECT_TRUE(bar.positions.empty());
}

TEST(MimeDecoder, LineEncoderAndCapacity)
{
    // 57 bytes fill one line of 76 characters, so 115 bytes give two full lines and a last one for
    // the single remaining byte, padded to "eA==".
    std::string data(57 * 2 + 1, 'x');
    std::vector<char> out(400);
    int n = 0;
    EXPECT_EQ(EncodeBase64Lines((const BYTE*)data.data(), (int)data.size(), 400, out.data(), &n), 1);
    std::string text(out.data(), (size_t)n);
    std::string line = "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4";
    EXPECT_EQ(text, line + "\r\n" + line + "\r\n" + "eA==\r\n");
    EXPECT_EQ(EncodeBase64Lines((const BYTE*)"ab", 2, 400, out.data(), &n), 1);
    EXPECT_EQ(std::string(out.data(), (size_t)n), "YWI=\r\n");
    // "YWI=" with CR LF is 6 characters, and the NUL makes 7, one more than the capacity.
    EXPECT_EQ(EncodeBase64Lines((const BYTE*)"ab", 2, 6, out.data(), &n), 0);
    EXPECT_EQ(EncodeBase64Lines(nullptr, 2, 400, out.data(), &n), 0);
}

// The expected bytes are CP932, so the test depends on that being the ANSI code page.
TEST(MimeDecoder, ConversionToAnsi)
{
    char buffer[16];
    char* out = buffer;
    int n = -1;
    // The 7 input bytes are a byte order mark, one three-byte character and "a". The mark is
    // dropped, which leaves 3 bytes.
    EXPECT_EQ(ConvertUtf8ToAnsi("\xEF\xBB\xBF\xE3\x81\x82" "a", 7, &out, &n, 16), 1);
    EXPECT_EQ(std::string(buffer, (size_t)n), "\x82\xA0" "a");
    // The size must stay below the capacity - 1.
    EXPECT_EQ(ConvertUtf8ToAnsi("abc", 3, &out, &n, 4), 0);
    // The text has 3 bytes: capacity 4 fails because 3 is not below 3, and capacity 5 passes
    // because 3 is below 4.
    EXPECT_EQ(ConvertUtf8ToAnsi("abc", 3, &out, &n, 5), 1);
    char* allocated = nullptr;
    // A null *out makes the converter allocate, so the capacity of 0 does not matter here and the
    // test must free the result.
    EXPECT_EQ(ConvertUtf8ToAnsi("\xE6\x97\xA5", 3, &allocated, &n, 0), 1);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::string(allocated), "\x93\xFA");
    free(allocated);
    EXPECT_EQ(ConvertUtf8ToAnsi("", 0, &out, &n, 16), 0);
    EXPECT_EQ(ConvertUtf8ToAnsi("a", 1, nullptr, &n, 16), 0);
    const WCHAR wide[] = {0x3042, 'b', 0};
    out = buffer;
    EXPECT_EQ(ConvertWideToAnsi(wide, -1, &out, &n, 16), 1);
    EXPECT_EQ(std::string(buffer), "\x82\xA0" "b");
    // In UTF-7 the letters between + and - are base64 of UTF-16 units: MEI holds 3042.
    EXPECT_EQ(ConvertUtf7ToAnsi("+MEI-", 5, &out, &n, 16), 1);
    EXPECT_EQ(std::string(buffer), "\x82\xA0");
}

} // namespace
