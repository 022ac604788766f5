// The decoder against Python's email package: encoded words made by
// email.header, and the base64 and quoted-printable parts of CPython's
// test_email messages and of messages made by email.message.
#include "mail/mime/MimeDecoder.h"

#include "platform/win32/CodePage.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

std::string Unhex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    return out;
}

std::string Script(const char* name)
{
    return std::string(CORVESSA_SOURCE_DIR) + "/mail/mime/testdata/" + name;
}

std::string WithoutFolds(std::string s)
{
    for (size_t at; (at = s.find("\r\n ")) != std::string::npos;)
        s.erase(at, 3);
    return s;
}

TEST(MimeWitness, EncodedWordsDecodeAsPythonDecodesThem)
{
    std::istringstream lines(Capture("python3 " + Script("words.py")));
    std::string line;
    int count = 0, folded = 0;
    while (std::getline(lines, line)) {
        size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        ASSERT_NE(t2, std::string::npos);
        std::string header = Unhex(line.substr(0, t1));
        char mode = line[t1 + 1];
        std::string expected = Unhex(line.substr(t2 + 1));
        std::vector<char> out(4096);
        CMimeDecoder d;
        ASSERT_EQ(d.DecodeEncodedWords(header.c_str(), out.data(), (int)out.size()), 1) << header;
        // The blanks between adjacent words stay; the words' text must match.
        std::string ours = WithoutFolds(out.data());
        // email.header may start the value with a fold.
        while (!ours.empty() && (ours[0] == ' ' || ours[0] == '\r' || ours[0] == '\n'))
            ours.erase(0, 1);
        if (mode == 'a')
            EXPECT_EQ(AnsiToUtf8(ours), expected) << header;
        else
            EXPECT_EQ(ours, expected) << header;
        folded += header.find("\r\n ") != std::string::npos;
        ++count;
    }
    EXPECT_GE(count, 40);
    EXPECT_GE(folded, 10);
}

// LF line ends and no blanks at line ends (quoted-printable decoding drops them).
std::string Lf(std::string s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            continue;
        if (s[i] == '\n')
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
                out.pop_back();
        out += s[i];
    }
    return out;
}

TEST(MimeWitness, BodiesDecodeToPythonsBytes)
{
    TempDir dir;
    int parts = std::stoi("0" + Capture("python3 " + Script("bodies.py") + " " + dir.Path()));
    ASSERT_GE(parts, 12);
    int base64 = 0, qp = 0;
    for (int i = 0; i < parts; ++i) {
        std::string base = dir.File(std::to_string(i));
        std::string raw = ReadHostFile(base + ".raw");
        std::string expected = ReadHostFile(base + ".dec");
        bool isBase64 = ReadHostFile(base + ".kind") == "b";
        CMimeDecoder d;
        int n = 0;
        if (isBase64) {
            std::vector<BYTE> out(raw.size() + 1);
            ASSERT_EQ(d.DecodeBase64(raw.data(), (int)raw.size(), (int)raw.size(), out.data(), &n), 1) << i;
            std::string ours((char*)out.data(), (size_t)n);
            int symbols = 0;
            for (char c : raw)
                symbols += Base64CharValue((BYTE)c) != -2;
            if (symbols % 4) {
                // Python completes a group cut short; it is dropped here.
                EXPECT_EQ(expected.compare(0, ours.size(), ours), 0) << i;
                continue;
            }
            EXPECT_EQ(ours, expected) << i;
            ++base64;
        } else {
            std::vector<char> out(raw.size() * 2 + 2);
            EXPECT_EQ(d.DecodeQuotedPrintable(raw.data(), (int)raw.size(), out.data(), (int)out.size(), &n), 0) << i;
            // Lines end in CR LF here and as in the message there.
            EXPECT_EQ(Lf(std::string(out.data(), (size_t)n)), Lf(expected)) << i;
            ++qp;
        }
    }
    EXPECT_GE(base64, 6);
    EXPECT_GE(qp, 6);
}

} // namespace
