// The base64 codec: encoder output against Python's base64 with CRLF lines,
// the decoder's table of cases, progress, cancel and the label; every line
// length and padding through both encoder outputs and back through the
// attachment decoder.
#include "mail/mime/Base64Codec.h"

#include "core/CancelPump.h"
#include "mail/mime/AttachmentDecoding.h"
#include "mail/mime/MimeDecoder.h"
#include "platform/win32/CodePage.h"
#include "resources/ProgramResources.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Encode(const std::string& data, int lineLength = 76)
{
    CBlockBuffer out;
    CBase64Codec codec;
    codec.Encode(nullptr, (const BYTE*)data.data(), (int)data.size(), lineLength, out);
    CString s;
    out.GetString(s);
    return std::string(s.GetString(), (size_t)s.GetLength());
}

TEST(Base64Codec, EncoderMatchesPythonWithCrlfLines)
{
    TempDir dir;
    std::mt19937 rng(41);
    for (int n : {1, 2, 3, 4, 56, 57, 58, 114, 171, 1000, 4096 * 3 + 5}) {
        std::string data(n, '\0');
        for (char& c : data)
            c = (char)(rng() & 0xFF);
        WriteHostFile(dir.File("in"), data);
        ASSERT_EQ(RunTool("python3 -c \"import base64,sys; d=open(sys.argv[1],'rb').read();"
                          " sys.stdout.buffer.write(base64.encodebytes(d).replace(b'\\n', b'\\r\\n'))\" " +
                          dir.File("in") + " > " + dir.File("out")),
                  0);
        std::string expected = ReadHostFile(dir.File("out"));
        // A text that fills its last line ends with an empty line.
        if (n % 57 == 0)
            expected += "\r\n";
        EXPECT_EQ(Encode(data), expected) << n;
    }
}

TEST(Base64Codec, EncodeOfNothingAppendsNothing)
{
    CBlockBuffer out;
    CBase64Codec codec;
    EXPECT_EQ(codec.Encode("a", nullptr, 5, 76, out), 0);
    EXPECT_EQ(codec.Encode("a", (const BYTE*)"x", 0, 76, out), 0);
    EXPECT_EQ(out.GetLength(), 0);
    EXPECT_EQ(Encode("M"), "TQ==\r\n");
    EXPECT_EQ(Encode("Ma"), "TWE=\r\n");
}

TEST(Base64Codec, DecodeCases)
{
    struct Case {
        const char* text;
        int count;
        std::string bytes;
    } cases[] = {
        {"QUJD", 3, "ABC"},     {"QUJDREVG", 6, "ABCDEF"}, {"QQ==", 1, "A"}, {"QUI=", 2, "AB"},
        {"QUJ", 2, "AB"},       {"", 0, ""},               {"QU JD", 0, ""}, {"QUJD\r\n", 0, ""},
        {"\xD1\xD5\xCA\xC4", 3, "ABC"}, // bit 7 is ignored
    };
    for (const Case& c : cases) {
        std::vector<BYTE> out(strlen(c.text) + 1, 0xAA);
        CBase64Codec codec;
        EXPECT_EQ(codec.Decode(c.text, out.data()), c.count) << c.text;
        if (c.count)
            EXPECT_EQ(std::string((char*)out.data(), (size_t)c.count), c.bytes) << c.text;
    }
    CBase64Codec codec;
    BYTE b[4];
    EXPECT_EQ(codec.Decode(nullptr, b), 0);
    EXPECT_EQ(codec.Decode("QUJD", nullptr), 0);
}

class RecordingTarget : public CProgressTarget {
public:
    int SetRange(int, int upper) override { return upper; }
    int SetPos(int pos) override
    {
        positions.push_back(pos);
        if (cancelAt && (int)positions.size() == cancelAt)
            *flag = flagValue;
        return 0;
    }
    void SetText(LPCSTR text, BOOL) override { label = text; }
    void SetDisplayMode(int) override {}
    std::vector<int> positions;
    std::string label;
    int cancelAt = 0;
    int32_t* flag = nullptr;
    int32_t flagValue = 1;
};

class CountingBar : public CProgressTarget {
public:
    int SetRange(int, int upper) override { return upper; }
    int SetPos(int) override { return ++calls; }
    void SetText(LPCSTR, BOOL) override {}
    void SetDisplayMode(int) override {}
    int calls = 0;
};

// The attachment decoder's result for a base64 text, with a progress bar
// (its report count in *reports) or without.
int DecodeBase64Attachment(const std::string& text, bool progress, std::string& bytes, int* reports = nullptr)
{
    CountingBar bar;
    int32_t cancel = 0;
    CMimeDecoder decoder;
    if (progress) {
        decoder.m_progress = &bar;
        decoder.m_cancelFlag = &cancel;
    }
    const int result = DecodeAttachmentText(text.data(), (int)text.size(), MIME_ENCODING_BASE64, decoder, bytes);
    if (reports)
        *reports = bar.calls;
    return result;
}

TEST(Base64Codec, ProgressOncePerBlockAndCancelOnlyOnOne)
{
    RegisterProgramResources();
    std::string data(100000, 'x');
    for (int32_t value : {1, 2}) {
        RecordingTarget bar;
        int32_t flag = 0;
        bar.cancelAt = 3;
        bar.flag = &flag;
        bar.flagValue = value;
        SetBase64Progress(&bar, &flag, 61434);
        CBlockBuffer out;
        CBase64Codec codec;
        bool cancelled = false;
        try {
            codec.Encode("a.bin", (const BYTE*)data.data(), (int)data.size(), 76, out);
        } catch (CFinishException* e) {
            e->Delete();
            cancelled = true;
        }
        ClearBase64Progress();
        EXPECT_EQ(cancelled, value == 1);
        if (value == 1) {
            EXPECT_EQ(bar.positions.size(), 3u);
            // What was appended until then stays.
            EXPECT_GT(out.GetLength(), 0);
            EXPECT_LT(out.GetLength(), 3 * 4096 * 2);
        } else {
            EXPECT_LE(bar.positions.size(), data.size() / 4096 + 1);
            EXPECT_EQ(bar.positions.back(), 98); // at 98,305 bytes
            EXPECT_EQ(out.GetLength(), (LONG)Encode(data).size());
        }
        EXPECT_EQ(AnsiToUtf8(bar.label), "a.bin を BASE64 に変換中");
    }
    // Without the enable value there is no label.
    RecordingTarget bar;
    SetBase64Progress(&bar, nullptr, 0);
    CBlockBuffer out;
    CBase64Codec codec;
    codec.Encode("a.bin", (const BYTE*)"abc", 3, 76, out);
    ClearBase64Progress();
    EXPECT_TRUE(bar.label.empty());
    EXPECT_EQ(bar.positions.size(), 1u);
}

// Texts of every line length and padding: both outputs of the encoder hold
// the lines the format asks for (Python's unbroken text cut into lines of
// the line length, the padding behind the last characters), with progress
// reports or without; the attachment decoder gives the bytes back from the
// CR LF and the LF forms, with and without its progress.
TEST(Base64Codec, EveryLineLengthAndPaddingRoundTrips)
{
    RegisterProgramResources();
    TempDir dir;
    std::mt19937 rng(7);
    std::string all;
    std::vector<size_t> sizes = {1, 2, 3, 4, 5, 6, 7, 56, 57, 58, 59, 114, 4095, 4096, 4097, 12289, 100003};
    std::vector<std::string> inputs;
    for (size_t n : sizes) {
        std::string data(n, '\0');
        for (char& c : data)
            c = (char)(rng() & 0xFF);
        inputs.push_back(data);
        all += data;
    }
    WriteHostFile(dir.File("in"), all);
    ASSERT_EQ(RunTool("python3 -c \"import base64,sys; d=open(sys.argv[1],'rb').read(); s=[int(x) for x in "
                      "sys.argv[3:]]; o=open(sys.argv[2],'wb'); p=0\nfor n in s: o.write(base64.b64encode(d[p:p+n])"
                      "+b'\\n'); p+=n\" " +
                      dir.File("in") + " " + dir.File("out") +
                      [&] {
                          std::string list;
                          for (size_t n : sizes)
                              list += " " + std::to_string(n);
                          return list;
                      }()),
              0);
    const std::string plainAll = ReadHostFile(dir.File("out"));
    std::vector<std::string> plain;
    for (size_t at = 0, end; (end = plainAll.find('\n', at)) != std::string::npos; at = end + 1)
        plain.push_back(plainAll.substr(at, end - at));
    ASSERT_EQ(plain.size(), sizes.size());
    for (size_t k = 0; k < inputs.size(); ++k) {
        const std::string& data = inputs[k];
        const std::string chars = plain[k].substr(0, plain[k].find('='));
        const std::string padding = plain[k].substr(chars.size());
        for (int lineLength : {0, 1, 2, 3, 4, 5, 7, 8, 60, 64, 72, 76, 77, 256, 300}) {
            std::string expected;
            for (size_t at = 0; at < chars.size(); at += (size_t)lineLength) {
                const size_t n = lineLength > 0 ? std::min((size_t)lineLength, chars.size() - at) : chars.size();
                expected += chars.substr(at, n);
                if (lineLength > 0 && n == (size_t)lineLength)
                    expected += "\r\n";
                if (lineLength <= 0)
                    break;
            }
            expected += padding + "\r\n";
            for (bool progress : {false, true}) {
                RecordingTarget bar;
                int32_t flag = 0;
                if (progress)
                    SetBase64Progress(&bar, &flag, 61434);
                CBlockBuffer blocks;
                CBase64Codec first;
                first.Encode("a.bin", (const BYTE*)data.data(), (int)data.size(), lineLength, blocks);
                CString text;
                blocks.GetString(text);
                CString appended = "head";
                CBase64Codec second;
                second.Encode("a.bin", (const BYTE*)data.data(), (int)data.size(), lineLength, appended);
                ClearBase64Progress();
                const std::string label = std::to_string(data.size()) + " bytes, lines of " +
                                          std::to_string(lineLength) + (progress ? ", progress" : "");
                ASSERT_EQ(text.Str(), expected) << label;
                ASSERT_EQ(appended.Str(), "head" + expected) << label;
                // One report per 4,096 bytes from each of the two encodes.
                if (progress)
                    EXPECT_EQ(bar.positions.size(), 2 * ((data.size() - 1) / 4096 + 1)) << label;

                std::string lf = expected;
                for (size_t at; (at = lf.find("\r\n")) != std::string::npos;)
                    lf.replace(at, 2, "\n");
                for (const std::string* form : {&expected, &lf}) {
                    std::string bytes;
                    int reports = 0;
                    ASSERT_EQ(DecodeBase64Attachment(*form, progress, bytes, &reports), ATTACHMENT_DECODED) << label;
                    ASSERT_EQ(bytes, data) << label << (form == &lf ? ", LF" : ", CR LF");
                    if (progress)
                        EXPECT_EQ(reports, (int)(form->size() / 4096)) << label;
                }
            }
        }
    }
}

// Characters outside the alphabet are passed over one at a time, so a text
// with a line end after every character decodes as the text itself does:
// the decoder's runs of four give what it gives character by character,
// for damaged texts too (pads inside groups, bytes with bit 7, stray
// signs), with its progress or without.
TEST(Base64Codec, DecodingInRunsEqualsDecodingByCharacter)
{
    std::mt19937 rng(11);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string damage = "=\r\n -\x80\xC1\xFF*";
    for (int round = 0; round < 200; ++round) {
        const int damageEvery = 1 + (int)(rng() % 400);
        std::string text((size_t)(rng() % 20000), '\0');
        for (char& c : text)
            c = rng() % (unsigned)damageEvery == 0 ? damage[rng() % damage.size()] : alphabet[rng() % 64];
        std::string spread;
        for (char c : text)
            spread += std::string(1, c) + "\n";
        std::string bytes[2][2];
        for (int progress = 0; progress < 2; ++progress)
            for (int form = 0; form < 2; ++form)
                ASSERT_EQ(DecodeBase64Attachment(form ? spread : text, progress, bytes[progress][form]),
                          ATTACHMENT_DECODED);
        EXPECT_EQ(bytes[0][0], bytes[0][1]) << "round " << round;
        EXPECT_EQ(bytes[0][0], bytes[1][0]) << "round " << round;
        EXPECT_EQ(bytes[0][0], bytes[1][1]) << "round " << round;
    }
}

} // namespace
