// Printable and ASCII byte runs: the rules as a table, the run sets of
// strings -n N over the same bytes, counting against buffer mode.
#include "sectortools/ByteRuns.h"

#include "core/MemoryStream.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs the same bytes twice, each time from a fresh stream because a pass uses the stream up. The
// first pass only counts; the second must return the same number.
std::string Collect(const std::string& bytes, int minRun, ByteRunKind kind)
{
    CMemoryStream counting(bytes.size());
    EXPECT_TRUE(counting.Open());
    counting.Fill(bytes.data(), bytes.size());
    const int size = CollectByteRuns(counting, nullptr, 1, minRun, kind);
    // Four bytes beyond the counted size hold a marker, so a write past the count shows up in the
    // loop below.
    std::vector<char> buffer((size_t)size + 4, '\x5A');
    CMemoryStream filling(bytes.size());
    EXPECT_TRUE(filling.Open());
    filling.Fill(bytes.data(), bytes.size());
    EXPECT_EQ(CollectByteRuns(filling, buffer.data(), 0, minRun, kind), size);
    for (size_t i = (size_t)size; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '\x5A');
    return std::string(buffer.data(), (size_t)size);
}

// Splits the text at the separator and drops empty pieces, so "\r\na" gives just "a". A multiset
// ignores the order of the runs but still notices one that is missing or doubled.
std::multiset<std::string> RunSet(const std::string& text, const char* separator)
{
    std::multiset<std::string> runs;
    size_t at = 0;
    const size_t step = strlen(separator);
    while (at <= text.size()) {
        size_t end = text.find(separator, at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            runs.insert(text.substr(at, end - at));
        at = end + step;
    }
    return runs;
}

} // namespace

TEST(ByteRuns, RulesTable)
{
    struct Case {
        const char* name;
        std::string bytes;
        int minRun;
        ByteRunKind kind;
        std::string text;
    };
    // In the third row the 0 has a blank after it, so it passes the look-ahead and writes the line
    // end; the blanks are then skipped one by one. In the fifth row 0x81 and 0xFE vanish without
    // splitting the run.
    const Case cases[] = {
        {"two runs, one line end between", std::string("hello\0\0\0world", 13), 2, BYTE_RUNS_PRINTABLE,
         "hello\r\nworld"},
        {"a run shorter than minRun + 1 is dropped", std::string("ab\0cdef", 7), 2, BYTE_RUNS_PRINTABLE, "cdef"},
        {"blanks at a run start are skipped", std::string("\0  \tabc", 7), 1, BYTE_RUNS_PRINTABLE, "\r\nabc"},
        {"high bytes are printable", "\x82\xA0\x82\xA2", 1, BYTE_RUNS_PRINTABLE, "\x82\xA0\x82\xA2"},
        {"ASCII keeps 32 to 128 and skips the rest", "ab\x80\x81\xFE" "cd", 1, BYTE_RUNS_ASCII, "ab\x80" "cd"},
        {"0xFF is a control byte", "ab\xFF" "cd", 0, BYTE_RUNS_PRINTABLE, "ab\r\ncd"},
        {"minRun 0: the first control byte gives a line end", std::string("\0a", 2), 0, BYTE_RUNS_PRINTABLE, "\r\na"},
        {"empty", std::string(), 3, BYTE_RUNS_ASCII, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Collect(c.bytes, c.minRun, c.kind), c.text) << c.name;
}

TEST(ByteRuns, RunSetsOfStrings)
{
    if (RunTool("command -v strings >/dev/null") != 0)
        GTEST_SKIP() << "strings missing";
    TempDir dir;
    std::string bytes;
    const char* words[] = {"a", "ab", "abc", "abcd", "abcde", "Sector editor", "x=1;y=2", "(ok)", "The last line."};
    unsigned seed = 3;
    for (const char* w : words) {
        bytes += w;
        seed = seed * 1103515245 + 12345;
        // One to three bytes below 32 follow each word. A 9 is turned into 0 because strings
        // counts a tab as part of a run and would join two words.
        for (unsigned i = 0; i <= (seed >> 16) % 3; ++i)
            bytes += (char)((seed >> (8 + i)) % 32 == 9 ? 0 : (seed >> (8 + i)) % 32);
    }
    const std::string file = dir.File("bytes.bin");
    ASSERT_TRUE(WriteHostFile(file, bytes));
    for (int n = 1; n <= 10; ++n) {
        std::string listed;
        FILE* p = popen(("strings -n " + std::to_string(n) + " '" + file + "'").c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[512];
        while (fgets(line, sizeof line, p))
            listed += line;
        pclose(p);
        // A run needs minRun + 1 bytes, so strings -n 4 is compared with minRun 3. The ten lengths
        // cover minRun 0 to 9, the whole range that is not clamped.
        EXPECT_EQ(RunSet(Collect(bytes, n - 1, BYTE_RUNS_PRINTABLE), "\r\n"), RunSet(listed, "\n")) << "-n " << n;
        EXPECT_EQ(RunSet(Collect(bytes, n - 1, BYTE_RUNS_ASCII), "\r\n"), RunSet(listed, "\n")) << "-n " << n;
    }
}

TEST(ByteRuns, CancelGivesNothing)
{
    CMemoryStream s(16);
    ASSERT_TRUE(s.Open());
    s.Fill("some text here", 14);
    int asked = 0;
    char buffer[32];
    // The fifth question is answered with true after four bytes were already stored, and the
    // result is still 0. The count of questions shows that nothing is asked after the cancel.
    EXPECT_EQ(CollectByteRuns(s, buffer, 0, 1, BYTE_RUNS_PRINTABLE, [&] { return ++asked == 5; }), 0);
    EXPECT_EQ(asked, 5);
}
