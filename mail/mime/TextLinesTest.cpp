// Lines, address lists, RTF escapes and the upper-case copy, as tables; the
// address lists also over the To and Cc headers of CPython's test messages.
#include "mail/mime/TextLines.h"
#include "mail/mime/UpperTextBuffer.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <sstream>
#include <string>

namespace {

std::string S(const CString& s)
{
    return std::string(s.GetString(), (size_t)s.GetLength());
}

TEST(TextLines, ExtractLineCases)
{
    struct Case {
        const char* text;
        int offset;
        std::string line;
        int next;
    } cases[] = {
        {"ab\r\ncd", 0, "ab", 4},    {"ab\r\ncd", 4, "cd", 6},      {"ab\ncd", 0, "ab", 3},
        {"ab\ncd\r\n", 0, "ab\ncd", 7}, {"ab\rcd", 0, "ab", 3},     {"abc", 0, "abc", 3},
        {"abc", 3, "", 3},           {"abc", 9, "", 9},             {"\r\n", 0, "", 2},
        {"", 0, "", 0},
    };
    for (const Case& c : cases) {
        int next = c.offset;
        EXPECT_EQ(S(ExtractLine(c.text, c.offset, &next)), c.line) << c.text << " " << c.offset;
        EXPECT_EQ(next, c.next) << c.text << " " << c.offset;
        EXPECT_EQ(S(ExtractLineAt(c.text, c.offset)), c.line);
    }
    EXPECT_EQ(S(ExtractLine(nullptr, 0, nullptr)), "");
    EXPECT_EQ(S(ExtractLine("abc", -1, nullptr)), "");

    struct EndCase {
        const char* text;
        std::string withEnd;
        std::string ensured;
    } ends[] = {{"ab\n", "ab\n", "ab\n"}, {"ab", "ab", "ab\r\n"}, {"ab\r\nx", "ab\r\n", "ab\r\n"},
                {"ab\rx", "ab\r", "ab\r"}, {"", "", ""}};
    for (const EndCase& c : ends) {
        int next = 0;
        EXPECT_EQ(S(ExtractLineWithEnd(c.text, 0, &next)), c.withEnd) << c.text;
        EXPECT_EQ(S(ExtractLineEnsureEnd(c.text, 0, &next)), c.ensured) << c.text;
    }
    int next = 0;
    EXPECT_EQ(S(ExtractLineWithout("a\tb\tc\r\nd", 0, &next, '\t')), "abc");
    EXPECT_EQ(next, 7);
    EXPECT_EQ(S(GetLine("x\r\ny", 3)), "y");
}

TEST(TextLines, AddressListCases)
{
    struct Pop {
        const char* list;
        std::string item;
        std::string rest;
    } pops[] = {
        {"a; b, c", "a; b", " c"},
        {"  \"Taro Yamada\" <taro@example.jp>, b@x", "Taro Yamada", " b@x"},
        {"\"\" <a@b>", "", ""},
        {"\"open <a@b>", "\"open <a@b>", ""},
        {"a;b", "a", "b"},
        {"", "", ""},
        {"one", "one", ""},
    };
    for (const Pop& p : pops) {
        CString list(p.list);
        EXPECT_EQ(S(PopAddressItem(list)), p.item) << p.list;
        EXPECT_EQ(S(list), p.rest) << p.list;
    }
    struct Header {
        const char* header;
        const char* keyword;
        std::string list;
    } headers[] = {
        {"From: x\r\nTo: \"Taro\" <t@example.jp>, bare@example.jp\r\nCc: c@x\r\n", "\nTo:",
         "Taro; bare@example.jp"},
        {"\nTo: a@x,\r\n b@x,\r\n c@x\r\nSubject: s\r\n", "\nTo:", "a@x; b@x; c@x"},
        {"\nCc: =?ISO-2022-JP?B?GyRCJCIbKEI=?= <a@x>\r\n", "\nCc:", "\x82\xA0 <a@x>"},
        {"From: x\r\n", "\nTo:", ""},
        {"\nTo:\r\n", "\nTo:", ""},
        {"\nTo: a@x,", "\nTo:", "a@x"},
    };
    for (const Header& h : headers)
        EXPECT_EQ(S(GetHeaderAddressList(h.header, h.keyword, 4096)), h.list) << h.header;
    // The header is cut to the maximum length first.
    EXPECT_EQ(S(GetHeaderAddressList("\nTo: abcdef\r\n", "\nTo:", 8)), "abc");
}

TEST(TextLines, AddressListsOfRealHeaders)
{
    // Python names the addresses of each To and Cc header; the list holds
    // one item per address, the display name when one is quoted.
    std::string script = "import email,glob,email.utils\n"
                         "for p in sorted(glob.glob('/usr/lib/python3*/test/test_email/data/msg_*.txt')):\n"
                         "  m=email.message_from_bytes(open(p,'rb').read())\n"
                         "  for k in ('To','Cc'):\n"
                         "    v=m.get(k)\n"
                         "    if not v or '\"' in str(v) or '=?' in str(v) or '\\n' in str(v) or ':' in str(v): continue\n"
                         "    a=email.utils.getaddresses([str(v)])\n"
                         "    print(p+'\\t'+k+'\\t'+str(len([x for x in a if x[1]])))\n";
    TempDir dir;
    WriteHostFile(dir.File("a.py"), script);
    FILE* pipe = popen(("python3 " + dir.File("a.py")).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[4096];
    int checked = 0;
    while (fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string path, key;
        int count = 0;
        std::getline(fields, path, '\t');
        std::getline(fields, key, '\t');
        fields >> count;
        std::string message = ReadHostFile(path);
        size_t end = std::min(message.find("\n\n"), message.find("\r\n\r\n"));
        std::string header = "\n" + message.substr(0, end == std::string::npos ? message.size() : end + 1);
        CString list = GetHeaderAddressList(header.c_str(), ("\n" + key + ":").c_str(), 4096);
        int items = list.IsEmpty() ? 0 : 1;
        for (int i = 0; i + 1 < list.GetLength(); ++i)
            items += list[i] == ';' && list[i + 1] == ' ';
        EXPECT_EQ(items, count) << path << " " << key << ": " << S(list);
        ++checked;
    }
    pclose(pipe);
    EXPECT_GE(checked, 10);
}

TEST(TextLines, RtfEscapeCases)
{
    struct Case {
        std::string bytes;
        std::string rtf;
    } cases[] = {
        {"\x82\xA0\x5C", "\\'82\\'a0\\\\"},
        {"a\x82", "a\\'82"},
        {"{x}", "\\{x\\}"},
        {"\x81\x05", "\\'81\\' 5"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(RtfEscapeBytes((const BYTE*)c.bytes.data(), (int)c.bytes.size())), c.rtf) << c.bytes;
    EXPECT_EQ(S(RtfEscapeString(CString("\\"))), "\\\\");
}

TEST(UpperTextBuffer, CopyUpperCaseAndFind)
{
    CUpperTextBuffer b;
    EXPECT_EQ(b.SetText("abc", 0), 0);
    EXPECT_EQ(b.m_data, nullptr);
    EXPECT_EQ(b.Find("A"), -1);
    EXPECT_EQ(b.GetLength(), 0);
    EXPECT_EQ(b.SetText("Content-Type: x; name=\x82\x61.txt tail", 28), 1);
    b.MakeUpper();
    EXPECT_EQ(std::string(b.m_data), "CONTENT-TYPE: X; NAME=\x82\x41.TXT");
    EXPECT_EQ(b.Find("NAME="), 17);
    EXPECT_EQ(b.Find("name="), -1);
    EXPECT_EQ(b.Find("TAIL"), -1);
    EXPECT_EQ(b.GetLength(), 28);
    EXPECT_EQ(b.SetText(nullptr, 5), 0);
    b.Free();
    EXPECT_EQ(b.m_data, nullptr);
}

TEST(TextLines, LoneLineFeedsBecomeCrLf)
{
    struct Case {
        const char* text;
        const char* crLf;
    } cases[] = {
        {"", ""},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"a\r\n\nb\rc\n", "a\r\n\r\nb\rc\r\n"},
        {"no end", "no end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithCrLfLineEnds(c.text), c.crLf) << c.text;
}

} // namespace
