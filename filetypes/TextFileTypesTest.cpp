// The text, markup and word-processor recognisers: HTML pages of the
// system's documentation and of LibreOffice, pages with Japanese titles
// re-encoded by iconv, RTF by LibreOffice, shortcuts, C headers of the
// system, and the Korean word-processor heads (written here from their
// signatures).
#include "filetypes/CFileType.h"
#include "filetypes/DocumentTextService.h"
#include "filetypes/FileTypeTestSupport.h"
#include "filetypes/GulFileType.h"
#include "filetypes/HtmFileType.h"
#include "filetypes/HwdFileType.h"
#include "filetypes/HwpFileType.h"
#include "filetypes/RtfFileType.h"
#include "filetypes/TxtFileType.h"
#include "filetypes/UrlFileType.h"

#include <cctype>
#include <gtest/gtest.h>
#include <random>

#include <string>
#include <strings.h>
#include <vector>

using namespace filetypetest;

namespace {
bool HaveTools(const char* tools)
{
    return RunTool(std::string("for t in ") + tools + "; do command -v $t >/dev/null || exit 1; done") == 0;
}

struct Answer {
    int match = 0;
    DWORD size = 0;
    std::string name;
};

// One recogniser asked for bytes at sector 0 of a medium of zeros.
Answer Ask(CFileTypeBase& type, const std::string& bytes, int measure = 1, bool withName = true)
{
    MemoryMedium m((bytes.size() + 8192) / 512 + 1);
    m.Put(0, bytes);
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, bytes.data(), std::min(bytes.size(), sizeof header));
    char name[FILETYPE_NAME_BYTES] = {};
    Answer a;
    a.match = type.Match(&m.doc, nullptr, 0, 0, header, &a.size, measure, withName ? name : nullptr);
    a.name = name;
    return a;
}

std::string Page(const std::string& title, const std::string& tail = "</html>\n")
{
    return "<html><head><title>" + title + "</title></head>\n<body><p>" + std::string(300, 'w') + "</p></body>" +
           tail;
}

// The HTML end rule written out for well-formed pages: the first closing
// tag, and up to two line-end bytes after it.
size_t HtmlEnd(const std::string& page)
{
    size_t at = std::string::npos;
    for (size_t i = 0; i + 7 <= page.size(); ++i)
        if (strncasecmp(page.c_str() + i, "</html>", 7) == 0) {
            at = i;
            break;
        }
    if (at == std::string::npos)
        return 0;
    size_t end = at + 7;
    for (int k = 0; k < 2 && end < page.size() && (page[end] == '\r' || page[end] == '\n'); ++k)
        ++end;
    return end;
}

std::string ToCp932(const std::string& utf8)
{
    TempDir dir;
    WriteHostFile(dir.File("in"), utf8);
    return Capture("iconv -f UTF-8 -t CP932 '" + dir.File("in") + "'");
}
}

TEST(HtmFileType, StartTestCases)
{
    struct Row {
        std::string text;
        int match;
    } rows[] = {
        {"   <!-- a comment -->", 1},
        {std::string(500, ' ') + "<html>", 0},
        {std::string(498, ' ') + "<html>", 1},
        {"\r\n\t<!DOCTYPE html PUBLIC>", 1},
        {"<SCRIPT>", 1},
        {"<pre>text", 1},
        {"<body>", 0},
        {"x<html>", 0},
        {std::string(512, ' '), 0},
    };
    CHtmFileType html;
    for (const Row& row : rows)
        EXPECT_EQ(Ask(html, row.text, 0).match, row.match) << row.text.size();
}

TEST(HtmFileType, PagesOfTheSystemDocumentationEndAtTheirClosingTag)
{
    std::string list = Capture("find /usr/share/doc -type f -name '*.html' -size -400k 2>/dev/null | sort | head -400");
    CHtmFileType html;
    int checked = 0;
    size_t at = 0;
    while (checked < 25 && at < list.size()) {
        size_t nl = list.find('\n', at);
        std::string path = list.substr(at, nl - at);
        at = nl == std::string::npos ? list.size() : nl + 1;
        std::string page = ReadHostFile(path);
        bool text = true;
        for (unsigned char c : page)
            text = text && c > 8;
        size_t end = HtmlEnd(page);
        if (!text || end == 0 || !Ask(html, page, 0).match)
            continue;
        SCOPED_TRACE(path);
        Answer a = Ask(html, page);
        EXPECT_EQ(a.match, 1);
        EXPECT_EQ(a.size, end);
        ++checked;
    }
    EXPECT_GT(checked, 5) << "too few pages in /usr/share/doc";
}

TEST(HtmFileType, LibreOfficePageIsMeasuredAndNamedFromItsTitle)
{
    if (!HaveTools("soffice"))
        GTEST_SKIP() << "soffice missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && printf 'Quarterly report\\n\\nSome text.\\n' > q.txt && "
                      "soffice -env:UserInstallation=file://'" + dir.Path() +
                          "'/profile --headless --convert-to html q.txt >/dev/null 2>&1 && test -s q.html"),
              0);
    std::string page = ReadHostFile(dir.File("q.html"));
    CHtmFileType html;
    Answer a = Ask(html, page);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, page.size());
    EXPECT_EQ(a.size, HtmlEnd(page));
    EXPECT_FALSE(a.name.empty());
    EXPECT_EQ(a.name.substr(a.name.size() - 4), ".htm");
}

TEST(HtmFileType, JapaneseTitlesBecomeShiftJisNames)
{
    if (!HaveTools("iconv"))
        GTEST_SKIP() << "iconv missing";
    // "ソ" ends in the byte 0x5C in Shift_JIS: a trail byte that stays.
    const std::string title = "日本語のソフト: a/b";
    const std::string expected = ToCp932("日本語のソフト_ a_b.htm");
    ASSERT_FALSE(expected.empty());
    TempDir dir;
    WriteHostFile(dir.File("page.html"), Page(title));
    CHtmFileType html;
    for (const char* encoding : {"UTF-8", "SHIFT_JIS", "EUC-JP", "ISO-2022-JP"}) {
        SCOPED_TRACE(encoding);
        std::string page =
            Capture(std::string("iconv -f UTF-8 -t ") + encoding + " '" + dir.File("page.html") + "'");
        ASSERT_FALSE(page.empty());
        Answer a = Ask(html, page);
        EXPECT_EQ(a.match, 1);
        EXPECT_EQ(a.size, page.size());
        EXPECT_EQ(a.name, expected);
    }
}

TEST(HtmFileType, TitlesAndEnds)
{
    struct Row {
        std::string page;
        DWORD size; // 0: the page's length
        std::string name;
    } rows[] = {
        {Page("a/b:c"), 0, "a_b_c.htm"},
        {Page("q\"%*,-.<>?^|x"), 0, "q___________x.htm"},
        {Page("tab\there\\x"), 0, "tab_here_x.htm"},
        {Page(""), 0, "no_name.htm"},
        {Page(std::string(160, 'a') + " " + std::string(39, 'b')), 0, ""},
        {Page("t", "</HTML>\r\n"), 0, "t.htm"},
        {Page("t", "</html>\n\n\n"), (DWORD)Page("t", "</html>\n\n").size(), "t.htm"},
        {Page("t", "</html>x"), (DWORD)Page("t", "</html>").size(), "t.htm"},
        // No end tag: the page ends before its first byte that is not text.
        {Page("t", ""), 0, "t.htm"},
        // The closing tag before the title: no name.
        {"<html></html><title>late</title>" + std::string(40, ' '), 13, ""},
    };
    CHtmFileType html;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.page.substr(0, 60));
        Answer a = Ask(html, row.page);
        EXPECT_EQ(a.match, 1);
        EXPECT_EQ(a.size, row.size ? row.size : row.page.size());
        EXPECT_EQ(a.name, row.name);
    }
    // Without the measure flag nothing is read and no name is proposed.
    Answer quick = Ask(html, Page("a"), 0);
    EXPECT_EQ(quick.match, 1);
    EXPECT_EQ(quick.size, 0u);
    EXPECT_EQ(quick.name, "");
}

TEST(HtmFileType, MeasuringStopsAfterTwoThousandSectors)
{
    std::string page = "<html>" + std::string(2100 * 512, 'x');
    CHtmFileType html;
    Answer a = Ask(html, page);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 0u) << "neither end within 2,048 sectors: the default size";
}

TEST(TextFileTypes, RtfOfLibreOfficeIsTyped)
{
    if (!HaveTools("soffice"))
        GTEST_SKIP() << "soffice missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && printf 'Minutes\\n' > m.txt && "
                      "soffice -env:UserInstallation=file://'" + dir.Path() +
                          "'/profile --headless --convert-to rtf m.txt >/dev/null 2>&1 && test -s m.rtf"),
              0);
    std::string rtf = ReadHostFile(dir.File("m.rtf"));
    CRtfFileType type;
    Answer a = Ask(type, rtf);
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 0u);
    EXPECT_EQ(Ask(type, "{\\rtf2" + std::string(600, ' ')).match, 0);
}

TEST(TextFileTypes, InternetShortcutsMeasureTheirText)
{
    std::string body300 = "[InternetShortcut]\r\nURL=http://example.invalid/";
    body300 += std::string(300 - body300.size(), 'a');
    std::string body900 = "[DEFAULT]\r\nBASEURL=http://example.invalid/";
    body900 += std::string(900 - body900.size(), 'b');
    struct Row {
        std::string bytes;
        int measure;
        int match;
        DWORD size;
    } rows[] = {
        {body300, 1, 1, 300},
        {body300, 0, 1, 0},
        {body900, 1, 1, 900},
        {"[Internetshortcut]" + std::string(100, 'x'), 1, 0, 0},
    };
    CUrlFileType url;
    for (const Row& row : rows) {
        Answer a = Ask(url, row.bytes, row.measure);
        EXPECT_EQ(a.match, row.match) << row.bytes.size();
        EXPECT_EQ(a.size, row.size) << row.bytes.size();
    }
}

TEST(TextFileTypes, SystemHeadersAreCSourcesAndText)
{
    CCFileType c;
    CTxtFileType txt;
    // glibc's small headers include others early; stdio.h's licence text
    // fills its first 502 bytes.
    struct Header {
        const char* path;
        int c;
    } headers[] = {
        {"/usr/include/poll.h", 1},   {"/usr/include/syscall.h", 1}, {"/usr/include/syslog.h", 1},
        {"/usr/include/termio.h", 1}, {"/usr/include/wait.h", 1},    {"/usr/include/stdio.h", 0},
    };
    int checked = 0;
    for (const Header& h : headers) {
        std::string header = ReadHostFile(h.path);
        if (header.size() < FILETYPE_HEADER_BYTES)
            continue;
        ++checked;
        EXPECT_EQ(Ask(c, header).match, h.c) << h.path;
        EXPECT_EQ(Ask(txt, header).match, 1) << h.path;
    }
    EXPECT_GT(checked, 0);
    struct Row {
        std::string text;
        int c;
        int txt;
    } rows[] = {
        {"#include <windows.h>\n" + std::string(600, ' '), 1, 1},
        {std::string(502, ' ') + "include" + std::string(100, ' '), 0, 1},
        {std::string(494, ' ') + "include" + std::string(100, ' '), 1, 1},
        {"Include DEFINED" + std::string(600, ' '), 0, 1},
        {std::string("#include\x01") + std::string(600, ' '), 1, 0},
        {std::string("\x01#include") + std::string(600, ' '), 0, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Ask(c, row.text).match, row.c) << row.text.substr(0, 20);
        EXPECT_EQ(Ask(txt, row.text).match, row.txt) << row.text.substr(0, 20);
    }
}

namespace {
// A document walk that answers as told.
class CScriptedDocumentText : public IDocumentTextService {
public:
    bool MeasureHwpDocument(CCorvessaDoc*, CEntryReader*, DWORD, ULONGLONG* length, char* name) override
    {
        *length = m_length;
        if (name)
            strcpy(name, "Title.HWP");
        return m_isDocument;
    }
    int LoadHwpDocument(CCorvessaDoc*, CEntryReader*, DWORD, DWORD* used) override
    {
        *used = 3;
        return 0;
    }
    bool m_isDocument = true;
    ULONGLONG m_length = 0;
};
}

// Heads written here from the formats' signatures.
TEST(TextFileTypes, KoreanWordProcessorHeads)
{
    const std::string hwp = "HWP Document File V3.00 \x1A\x01\x02\x03\x04\x05" + std::string(600, '\0');
    CHwpFileType type;
    Answer unregistered = Ask(type, hwp);
    EXPECT_EQ(unregistered.match, 1) << "no walk registered: the default size";
    EXPECT_EQ(unregistered.size, 0u);

    CScriptedDocumentText walk;
    ASSERT_EQ(RegisterRecogniserService(SERVICE_DOCUMENT_TEXT, &walk), nullptr);
    walk.m_length = 4321;
    Answer measured = Ask(type, hwp);
    EXPECT_EQ(measured.match, 1);
    EXPECT_EQ(measured.size, 4321u);
    EXPECT_EQ(measured.name, "Title.HWP");
    walk.m_length = 0;
    EXPECT_EQ(Ask(type, hwp).size, 0u) << "an incomplete walk: the default size";
    walk.m_isDocument = false;
    EXPECT_EQ(Ask(type, hwp).match, 0);
    EXPECT_EQ(Ask(type, hwp, 0).match, 1) << "not measured: not walked";
    RegisterRecogniserService(SERVICE_DOCUMENT_TEXT, nullptr);
    EXPECT_EQ(Ask(type, "HWP Document Filx" + std::string(600, ' ')).match, 0);

    CHwdFileType hwd;
    Answer a = Ask(hwd, "HandySoft Arirang" + std::string(600, '\0'));
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 0u);
    CGulFileType gul;
    a = Ask(gul, std::string("SAMSUNG \xC8\xC6\xB9\xCE\xC1\xA4\xC0\xBD") + std::string(600, '\0'));
    EXPECT_EQ(a.match, 1);
    EXPECT_EQ(a.size, 2097152u);
    EXPECT_EQ(Ask(gul, "SAMSUNG " + std::string(600, ' ')).match, 0);
}

namespace {
// The end rule byte by byte, as the scanner keeps it across pieces.
ULONGLONG ByteWiseHtmlEnd(const std::string& text)
{
    static const char tag[] = "</html>";
    int marker = 0;
    int lineEnds = -1;
    ULONGLONG length = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        BYTE c = (BYTE)text[i];
        if (lineEnds >= 0) {
            if (lineEnds == 0 || (c != '\r' && c != '\n'))
                return length;
            length = i + 1;
            if (--lineEnds == 0)
                return length;
            continue;
        }
        if (c <= 8)
            return i;
        if ((BYTE)tolower(c) != (BYTE)tag[marker]) {
            marker = 0;
            continue;
        }
        if (++marker == 7) {
            length = i + 1;
            lineEnds = 2;
        }
    }
    return length;
}
}

TEST(HtmFileType, EndScannerMatchesTheByteWiseRuleOnMixedBytes)
{
    // Texts dense in '<', '/', tag letters, line ends and binary bytes.
    const char alphabet[] = "<<<//htmlHTML>a \r\n\x01";
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text(1 + random() % 90, ' ');
        for (char& c : text)
            c = alphabet[random() % (sizeof alphabet - 1)];
        if (random() % 2)
            text.insert(random() % text.size(), "</html>");
        ULONGLONG expected = ByteWiseHtmlEnd(text);
        for (size_t piece : {1, 7, 16, 17, 33, 4096}) {
            CHtmlEndScanner scanner;
            for (size_t at = 0; at < text.size() && !scanner.IsDone(); at += piece)
                scanner.Scan((const BYTE*)text.data() + at, std::min(piece, text.size() - at), at);
            ASSERT_EQ(scanner.GetLength(), expected) << testing::PrintToString(text) << " in pieces of " << piece;
        }
    }
}

TEST(HtmFileType, EndScannerGivesTheSameEndForEveryPieceSize)
{
    struct Row {
        std::string text;
        ULONGLONG end;
    } rows[] = {
        // The '<' that breaks a started tag is not tried again; the page
        // ends before its first byte that is not text.
        {std::string("ab<</html>\n") + '\0', 11},
        {"ab<x</html>\n\nz", 13},
        {"ab</htm</html>\r\r\r", 0},
        {"ab</htm<</html>\r\r\r", 17},
        {std::string("ab</HTML\x01</html>"), 8},
        {std::string(40, 'a') + "</HtMl>" + std::string(30, 'b'), 47},
        {"no end at all", 0},
        // Runs of '<' before the tag, across the 16-byte blocks of the fast
        // pass: an odd run swallows the tag's own '<'.
        {std::string(15, 'a') + "<</html>\n", 0},
        {std::string(14, 'a') + "<<</html>\n", 24},
        {std::string(13, 'a') + "<<<</html>\nz", 0},
        {std::string(30, 'a') + "<<<</html>" + std::string(20, 'z'), 0},
        {std::string(31, 'a') + "<<</html>" + std::string(20, 'z'), 40},
        {std::string(30, 'a') + "<<</html>" + std::string(20, 'z'), 39},
        {std::string(29, 'a') + "<<<<<</html>" + std::string(20, 'z'), 0},
        {std::string(29, 'a') + "<<<<<</html>" + std::string(20, 'z') + "</html>", 68},
        {std::string(20, 'a') + "</h</html>" + std::string(20, 'z'), 0},
        {std::string(20, 'a') + "</hx</html>" + std::string(20, 'z'), 31},
        {std::string(20, 'a') + "</</html>" + std::string(20, 'z'), 0},
        {std::string(20, 'a') + "<<" + std::string(1, '\x02') + std::string(20, 'z'), 22},
        // A page without its closing tag and final line end, zeros after it.
        {"<html><body>text</body>" + std::string(9, '\0'), 23},
        {std::string(40, 'a') + "<", 0},
    };
    for (const Row& row : rows) {
        for (size_t piece : {1, 2, 5, 16, 17, 4096}) {
            CHtmlEndScanner scanner;
            const BYTE* bytes = (const BYTE*)row.text.data();
            for (size_t at = 0; at < row.text.size() && !scanner.IsDone(); at += piece)
                scanner.Scan(bytes + at, std::min(piece, row.text.size() - at), at);
            EXPECT_EQ(scanner.GetLength(), row.end) << row.text << " in pieces of " << piece;
        }
    }
    std::string page = ReadHostFile("/usr/share/doc/bc/bc.html");
    if (page.empty())
        return;
    CHtmlEndScanner whole;
    whole.Scan((const BYTE*)page.data(), page.size(), 0);
    EXPECT_EQ(whole.GetLength(), HtmlEnd(page));
    for (size_t piece : {3, 31, 512, 4096}) {
        CHtmlEndScanner scanner;
        for (size_t at = 0; at < page.size() && !scanner.IsDone(); at += piece)
            scanner.Scan((const BYTE*)page.data() + at, std::min(piece, page.size() - at), at);
        EXPECT_EQ(scanner.GetLength(), whole.GetLength()) << piece;
    }
}
