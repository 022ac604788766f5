// The encoded-word choice of the text views once the MIME decoder serves it:
// subjects encoded by Python's email package read back as their text.
#include "mail/mime/EncodedWordsText.h"

#include "core/CodePageText.h"
#include "platform/win32/CodePage.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Capture(const std::string& command)
{
    std::string out;
    // A command that cannot be started gives an empty string, the same as one that prints nothing.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

const char* Convert(const std::string& bytes, CString& text)
{
    // The text is asked for in code page 932, and a null result means that nothing was converted.
    return ConvertTextByCodePage(TEXT_CHOICE_ENCODED_WORDS, reinterpret_cast<const BYTE*>(bytes.data()),
                                 (int)bytes.size(), text, 932);
}

} // namespace

TEST(EncodedWordsText, SubjectsEncodedByPythonReadBackAsText)
{
    if (RunTool("command -v python3 >/dev/null") != 0)
        GTEST_SKIP() << "python3 missing";
    TempDir dir;
    const std::string subject = "日本語の件名 test";
    // The script encodes the subject in the charset given as its second argument, so one file
    // serves the three charsets below.
    ASSERT_TRUE(WriteHostFile(dir.File("make.py"),
                              "import sys\nfrom email.header import Header\n"
                              "s = open(sys.argv[1], encoding='utf-8').read()\n"
                              "print(Header(s, sys.argv[2]).encode())\n"));
    ASSERT_TRUE(WriteHostFile(dir.File("subject.txt"), subject));
    // The registration outlives a test, so it is cleared here to start from a known state and
    // again at the end for whatever runs next.
    RegisterEncodedWordsFunction(nullptr);
    CString text;
    EXPECT_EQ(Convert("=?utf-8?b?44GC?=", text), nullptr) << "unregistered: none";

    RegisterEncodedWordsDecoder();
    for (const char* charset : {"iso-2022-jp", "utf-8", "shift_jis"}) {
        std::string encoded = Capture("python3 '" + dir.File("make.py") + "' '" + dir.File("subject.txt") + "' " + charset);
        // print ends the encoded subject with a newline that is not part of it.
        while (!encoded.empty() && (encoded.back() == '\n' || encoded.back() == '\r'))
            encoded.pop_back();
        // Without this check a subject left unencoded would not exercise the decoder at all.
        ASSERT_NE(encoded.find("=?"), std::string::npos) << charset;
        CString out;
        const char* result = Convert(encoded, out);
        ASSERT_NE(result, nullptr) << encoded;
        EXPECT_EQ(std::string(result), Utf8ToAnsi(subject)) << encoded;
    }
    // A malformed word gives none, as an unregistered choice does.
    EXPECT_EQ(Convert("=?UTF-8?X?abc?=", text), nullptr);
    RegisterEncodedWordsFunction(nullptr);
}
