// Text runs by code page: the rules as a table, then real text that iconv
// wrote as UTF-16LE (and a .doc that LibreOffice wrote) against what iconv
// decodes, ASCII content against strings -e l, and the file mode's pieces
// and write failures.
#include "core/TextRuns.h"

#include "core/ByteStream.h"
#include "core/CheckedFile.h"
#include "core/CodePageText.h"
#include "core/KoreanText.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// A source over bytes in memory, delivered chunk bytes per raw read.
class StringStream : public ByteStream {
public:
    explicit StringStream(std::string bytes, size_t chunk = 32768) : m_bytes(std::move(bytes)), m_chunk(chunk) {}
    ULONGLONG ReadRaw(BYTE* buffer, ULONGLONG count) override
    {
        const size_t n = std::min({(size_t)count, m_chunk, m_bytes.size() - m_at});
        memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
        return n;
    }

private:
    std::string m_bytes;
    size_t m_chunk;
    size_t m_at = 0;
};

TextRunOptions Options(LONG codePage, LONG hangul = 1, LONG hanja = 1, LONG jamo = 0)
{
    TextRunOptions o;
    o.codePage = codePage;
    o.acceptHangul = hangul;
    o.acceptHanja = hanja;
    o.acceptJamo = jamo;
    return o;
}

// The text of buffer mode, checked against counting mode first.
std::string Runs(const std::string& bytes, int minRun, const TextRunOptions& options, size_t chunk = 32768)
{
    StringStream counting(bytes, chunk);
    EXPECT_TRUE(counting.Open());
    const int size = ExtractTextRuns(&counting, nullptr, nullptr, 1, minRun, options);
    EXPECT_GE(size, 0);
    std::vector<char> buffer((size_t)std::max(size, 0) + 8, '\x5A');
    StringStream filling(bytes, chunk);
    EXPECT_TRUE(filling.Open());
    EXPECT_EQ(ExtractTextRuns(&filling, buffer.data(), nullptr, 0, minRun, options), size);
    // Nothing past the counted size.
    for (size_t i = (size_t)size; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '\x5A');
    return std::string(buffer.data(), (size_t)std::max(size, 0));
}

std::string Utf16(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::vector<std::string> SplitRuns(const std::string& text)
{
    std::vector<std::string> runs;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            runs.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return runs;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

bool Have(const std::string& tool)
{
    return RunTool("command -v " + tool + " >/dev/null 2>&1") == 0;
}

} // namespace

TEST(TextRuns, RulesTable)
{
    struct Case {
        const char* name;
        std::string bytes;
        int minRun;
        TextRunOptions options;
        std::string text;
    };
    const std::string hangul = "\x5C\xD5";  // U+D55C, KS C7 D1
    const std::string hanja = "\x22\x6F";   // U+6F22, KS F9 D3
    const std::string jamo = "\x31\x31";    // U+3131, KS A4 A1
    const Case cases[] = {
        {"UTF-16 ABC", Utf16("ABC"), 2, Options(932), "ABC"},
        {"a zero unit drops the held-back letters", Utf16("AB") + std::string(2, '\0'), 2, Options(932), "\r\n"},
        {"only control bytes: one line end", std::string("\x01\x02\x03\x04\x05\x06", 6), 2, Options(932), "\r\n"},
        {"an odd last byte is ignored", Utf16("ABC") + "D", 2, Options(932), "ABC"},
        {"non-text first: the text starts with a line end", std::string(4, '\0') + Utf16("ABC"), 2, Options(932),
         "\r\nABC"},
        {"runs separated by one line end", Utf16("abc") + std::string(6, '\0') + Utf16("def"), 2, Options(932),
         "abc\r\ndef"},
        {"a short run leaves no trace", Utf16("abc") + std::string(2, '\0') + Utf16("de") + std::string(2, '\0') +
                                            Utf16("fgh"),
         2, Options(932), "abc\r\nfgh"},
        {"minRun 0 keeps single characters", Utf16("a") + std::string(2, '\0') + Utf16("b"), 0, Options(932),
         "a\r\nb"},
        {"TAB is text, CR is not", Utf16("a\tbc\rdef"), 1, Options(932), "a\tbc\r\ndef"},
        {"UTF-16 Japanese as code page 932", "\x42\x30\x44\x30\x46\x30", 2, Options(932), "\x82\xA0\x82\xA2\x82\xA4"},
        {"byte order mark as FF FE", "\xFF\xFE" + Utf16("ab"), 2, Options(932), "\xFF\xFE" "ab"},
        {"8-bit text in 1252 comes out byte by byte", "xyz\x01", 2, Options(1252), "xyz"},
        {"a unit 1252 shows as a single high byte breaks", Utf16("ab") + "\xE9" + std::string(1, '\0') + Utf16("cd"), 1,
         Options(1252), "ab\r\ncd"},
        {"949 Hangul on", hangul, 0, Options(949, 1, 0, 0), "\xC7\xD1"},
        {"949 Hangul off: its first byte alone", hangul, 0, Options(949, 0, 1, 1), "\\"},
        {"949 Hanja on", hanja, 0, Options(949, 0, 1, 0), "\xF9\xD3"},
        {"949 Hanja off", hanja, 0, Options(949, 1, 0, 1), "\""},
        {"949 Jamo on", jamo, 0, Options(949, 0, 0, 1), "\xA4\xA1"},
        {"949 Jamo off", jamo, 0, Options(949, 1, 1, 0), "1"},
        {"949 control units break", Utf16("ab") + std::string("\x7F\x00", 2) + Utf16("cd"), 1, Options(949),
         "ab\r\ncd"},
        {"empty source", std::string(), 2, Options(932), ""},
    };
    // The zero unit converts to a zero byte in every code page (it breaks a
    // run as a character, never as a pair that falls back to its bytes).
    for (UINT cp : {932u, 936u, 949u, 950u, 1252u}) {
        BYTE c1 = 1, c2 = 1;
        EXPECT_TRUE(WideCharToCodePagePair(cp, 0, &c1, &c2)) << cp;
        EXPECT_EQ(c1, 0) << cp;
    }
    for (const Case& c : cases) {
        EXPECT_EQ(Runs(c.bytes, c.minRun, c.options), c.text) << c.name;
        // Raw reads of one and seven bytes give the same text.
        EXPECT_EQ(Runs(c.bytes, c.minRun, c.options, 1), c.text) << c.name << " (1-byte reads)";
        EXPECT_EQ(Runs(c.bytes, c.minRun, c.options, 7), c.text) << c.name << " (7-byte reads)";
    }
}

TEST(TextRuns, Utf16TextOfIconvGivesTheTextIconvDecodes)
{
    if (!Have("iconv"))
        GTEST_SKIP() << "iconv missing";
    TempDir dir;
    struct Case {
        LONG codePage;
        const char* charset;
        const char* text;
    };
    const Case cases[] = {
        {932, "CP932",
         "吾輩は猫である。名前はまだ無い。\nどこで生れたかとんと見当がつかぬ。\n何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。\n"
         "全角の記号【】「」・ーと数字１２３、ABC def 123\n"},
        {936, "CP936", "春眠不觉晓，处处闻啼鸟。\n夜来风雨声，花落知多少。\n简体中文的文本 and ASCII 42\n"},
        {950, "CP950", "床前明月光，疑是地上霜。\n舉頭望明月，低頭思故鄉。\n繁體中文的文字 and ASCII 42\n"},
        {1252, "CP1252", "The quick brown fox jumps over the lazy dog.\nPack my box with five dozen liquor jugs!\n"
                         "\tTabbed (and) [bracketed] {text} #42 @home ~ok\n"},
        {949, "CP949", "대한민국의 한글 텍스트입니다\n國漢文混用 韓國語\nㄱㄴㄷㄹㅁㅂㅅ ㅏㅑㅓㅕ\n"},
    };
    for (const Case& c : cases) {
        const std::string utf8 = dir.File("text.txt");
        ASSERT_TRUE(WriteHostFile(utf8, c.text));
        const std::string wide = CommandOutput("iconv -f UTF-8 -t UTF-16LE '" + utf8 + "'");
        const std::string narrow = CommandOutput(std::string("iconv -f UTF-8 -t ") + c.charset + " '" + utf8 + "'");
        ASSERT_FALSE(wide.empty()) << c.charset;
        ASSERT_FALSE(narrow.empty()) << c.charset;
        // Every class of 949 switched on.
        EXPECT_EQ(SplitRuns(Runs(wide, 2, Options(c.codePage, 1, 1, 1))), Lines(narrow)) << c.charset;
    }
}

TEST(TextRuns, KoreanClassesSwitchedOffLeaveTheirCharactersOut)
{
    if (!Have("iconv"))
        GTEST_SKIP() << "iconv missing";
    TempDir dir;
    struct ClassText {
        const char* name;
        const char* text;
        bool (*inClass)(WORD);
        int flag; // 0 Hangul, 1 Hanja, 2 Jamo
    };
    const ClassText classes[] = {
        {"Hangul", "대한민국 사람들\n한국어 문장입니다\n", IsKsHangulCode, 0},
        {"Hanja", "國漢文混用\n韓國語大辭典\n", IsKsHanjaCode, 1},
        {"Jamo", "ㄱㄴㄷㄹㅁㅂㅅ\nㅏㅑㅓㅕㅗㅛ\n", IsKsJamoCode, 2},
    };
    for (const ClassText& k : classes) {
        const std::string utf8 = dir.File("k.txt");
        ASSERT_TRUE(WriteHostFile(utf8, k.text));
        const std::string wide = CommandOutput("iconv -f UTF-8 -t UTF-16LE '" + utf8 + "'");
        const std::string narrow = CommandOutput("iconv -f UTF-8 -t CP949 '" + utf8 + "'");
        for (int on = 0; on < 2; ++on) {
            LONG flags[3] = {1, 1, 1};
            flags[k.flag] = on;
            const std::string text = Runs(wide, 2, Options(949, flags[0], flags[1], flags[2]));
            if (on) {
                EXPECT_EQ(SplitRuns(text), Lines(narrow)) << k.name;
                continue;
            }
            // Off: none of the class's characters is produced.
            int found = 0;
            for (size_t i = 0; i + 1 < text.size(); ++i) {
                const BYTE lead = (BYTE)text[i];
                if (lead < 0x80)
                    continue;
                found += k.inClass((WORD)(lead << 8 | (BYTE)text[i + 1])) ? 1 : 0;
                ++i;
            }
            EXPECT_EQ(found, 0) << k.name;
        }
    }
}

TEST(TextRuns, AsciiContentGivesTheRunsOfStrings)
{
    if (!Have("strings"))
        GTEST_SKIP() << "strings missing";
    TempDir dir;
    // Lines of different lengths between zeros and control units.
    std::string bytes;
    const char* lines[] = {"ab", "abc", "abcd", "Hello, world", "x", "tab\there", "(a) [b] {c} <d> 1+2=3", "no",
                           "The end of it all."};
    unsigned seed = 7;
    for (const char* line : lines) {
        bytes += Utf16(line);
        seed = seed * 1103515245 + 12345;
        const int gap = 1 + (int)(seed >> 16) % 4;
        for (int i = 0; i < gap; ++i)
            bytes += (i % 2) ? std::string("\x01\x00", 2) : std::string(2, '\0');
    }
    const std::string file = dir.File("ascii.bin");
    ASSERT_TRUE(WriteHostFile(file, bytes));
    for (int n = 1; n <= 10; ++n) {
        const std::string listed = CommandOutput("strings -e l -n " + std::to_string(n) + " '" + file + "'");
        std::multiset<std::string> peer;
        for (const std::string& l : Lines(listed))
            peer.insert(l);
        for (LONG cp : {932L, 1252L}) {
            std::multiset<std::string> ours;
            for (const std::string& r : SplitRuns(Runs(bytes, n - 1, Options(cp))))
                ours.insert(r);
            EXPECT_EQ(ours, peer) << "code page " << cp << ", -n " << n;
        }
    }
}

TEST(TextRuns, DocOfLibreOfficeHoldsEveryParagraphAsARun)
{
    if (!Have("soffice") || !Have("iconv"))
        GTEST_SKIP() << "LibreOffice or iconv missing";
    TempDir dir;
    const std::string text = "日本語の文書を作成しました\n二番目の段落には漢字とかなが入っています\n"
                             "三番目の段落、句読点も含みます。\n最後の段落です\n";
    ASSERT_TRUE(WriteHostFile(dir.File("japan.txt"), text));
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && HOME='" + dir.Path() +
                      "' soffice --headless --infilter='Text (encoded):UTF8,LF,,,' --convert-to 'doc:MS Word 97' "
                      "japan.txt >/dev/null 2>&1"),
              0);
    const std::string doc = ReadHostFile(dir.File("japan.doc"));
    ASSERT_GT(doc.size(), 0u);
    const std::string narrow = CommandOutput("iconv -f UTF-8 -t CP932 '" + dir.File("japan.txt") + "'");
    const std::vector<std::string> runs = SplitRuns(Runs(doc, 2, Options(932)));
    for (const std::string& line : Lines(narrow))
        EXPECT_NE(std::find(runs.begin(), runs.end(), line), runs.end()) << "paragraph missing: " << line;
}

// A checked file that records the size of every write.
class RecordingFile : public CCheckedFile {
public:
    std::vector<UINT> writes;

protected:
    void WriteBytes(const void* buffer, UINT count) override
    {
        writes.push_back(count);
        CCheckedFile::WriteBytes(buffer, count);
    }
};

TEST(TextRuns, FileModeWritesPiecesAndReportsAFailedWrite)
{
    TempDir dir;
    ScopedDriveTable drives(dir.File("drives.conf"), "drive X type=3 folder=" + dir.Path());
    ScriptedPrompt prompts;
    prompts.AnswerAll(IDOK);
    std::string bytes;
    for (int i = 0; i < 400; ++i)
        bytes += Utf16("line number " + std::to_string(i)) + std::string(2, '\0');
    const std::string expected = Runs(bytes, 2, Options(932));
    {
        RecordingFile file;
        ASSERT_TRUE(file.Open("X:\\runs.txt", CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        StringStream s(bytes);
        ASSERT_TRUE(s.Open());
        EXPECT_EQ(ExtractTextRuns(&s, nullptr, &file, 0, 2, Options(932)), (int)expected.size());
        file.Close();
        EXPECT_EQ(ReadHostFile(dir.File("runs.txt")), expected);
        // Pieces of a little over 1 KiB, the rest at the end.
        ASSERT_GT(file.writes.size(), 2u);
        for (size_t i = 0; i + 1 < file.writes.size(); ++i) {
            EXPECT_GT(file.writes[i], 1024u);
            EXPECT_LE(file.writes[i], 1024u + 24);
        }
        EXPECT_LE(file.writes.back(), 1024u + 24);
    }
    // The second piece meets a full disk: -1, after the file's own message.
    FaultSpec full;
    full.op = FaultOp::Write;
    full.error = ENOSPC;
    full.skipCalls = 1;
    InjectFaultForPath(dir.File("full.txt"), full);
    {
        RecordingFile file;
        ASSERT_TRUE(file.Open("X:\\full.txt", CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        StringStream s(bytes);
        ASSERT_TRUE(s.Open());
        prompts.Clear();
        EXPECT_EQ(ExtractTextRuns(&s, nullptr, &file, 0, 2, Options(932)), -1);
        EXPECT_EQ(file.writes.size(), 2u);
        EXPECT_FALSE(prompts.Shown().empty());
        file.Close();
    }
    ClearFaults();
}
