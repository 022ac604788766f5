// The base64 codec: encoder output against Python's base64 with CRLF lines,
// the decoder's table of cases, progress, cancel and the label.
#include "mail/mime/Base64Codec.h"

#include "core/CancelPump.h"
#include "platform/win32/CodePage.h"
#include "resources/ProgramResources.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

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

} // namespace
