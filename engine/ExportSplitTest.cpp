// Splitting an export dump built here: a header, three table markers (the
// first across the search's block boundary, the second across a copy block's
// boundary), the end marker; hostile table names stay inside the folder.
#include "engine/ExportSplit.h"

#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

class MemorySource : public IExportSplitSource {
public:
    explicit MemorySource(std::string data) : m_data(std::move(data)) {}
    size_t ReadAt(void* buffer, ULONGLONG offset, size_t count) override
    {
        if (offset >= m_data.size())
            return 0;
        const size_t n = std::min(count, m_data.size() - (size_t)offset);
        memcpy(buffer, m_data.data() + offset, n);
        ++reads;
        return n;
    }
    std::string m_data;
    int reads = 0;
};

std::string Filler(size_t size, char seed)
{
    std::string s(size, ' ');
    for (size_t i = 0; i < size; ++i)
        s[i] = (char)('a' + (seed + i * 7) % 26);
    return s;
}

std::set<std::string> HostFiles(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, ".."))
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

class ExportSplit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RunTool("mkdir -p '" + dir.File("out/inner") + "'"), 0);
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive T folder=" + dir.File("out"));
    }
    // Header, filler, the marker of each name at the given offsets, the end marker, trailing bytes.
    struct Dump {
        std::string bytes;
        std::vector<size_t> marks;
        size_t end = 0;
    };
    static Dump Build(const std::vector<std::pair<size_t, std::string>>& tables, size_t endAt)
    {
        Dump d;
        d.bytes.assign((const char*)CExportSplitter::Header(), CExportSplitter::kHeaderSize);
        for (const auto& [at, name] : tables) {
            d.bytes += Filler(at - d.bytes.size(), (char)d.marks.size());
            d.marks.push_back(d.bytes.size());
            d.bytes += "\nTABLE \"" + name + "\"\nCREATE TABLE \"" + name + "\" (\"ID\" NUMBER)\n";
        }
        if (endAt) {
            d.bytes += Filler(endAt - d.bytes.size(), 9);
            d.end = d.bytes.size();
            d.bytes += "\xAENDTABLE";
            d.bytes += Filler(700, 3); // after the end: not copied
        }
        return d;
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
};

TEST_F(ExportSplit, ThreeTablesSplitIntoThreeFilesWithTheHeader)
{
    // The first marker crosses 5,120 (the search's first block ends its scan
    // at 5,110); the second crosses the end of its table's first copy block.
    const size_t first = 5115;
    const size_t second = first + 5117;
    const Dump d = Build({{first, "EMP"}, {second, "DEPT"}, {second + 300, "Bonus"}}, second + 900);
    MemorySource source(d.bytes);
    CExportSplitter splitter;
    EXPECT_EQ(splitter.Split(source, "T:\\"), CExportSplitter::End::EndMarker);
    EXPECT_EQ(splitter.Files(), (std::vector<std::string>{"T:\\emp.dmp", "T:\\dept.dmp", "T:\\bonus.dmp"}));
    const std::string header((const char*)CExportSplitter::Header(), 128);
    EXPECT_EQ(header.substr(0, 20), std::string("\x03\x03HEXPORT:V07.02.03\n", 20));
    EXPECT_EQ(header[43], '\0');
    EXPECT_EQ(header.substr(104), "Mon Sep  6 20:32:47 1999");
    // Each file: the header, then from its marker to the next marker's line
    // feed, or to the end marker's first byte.
    EXPECT_EQ(ReadHostFile(dir.File("out/emp.dmp")), header + d.bytes.substr(first, second - first + 1));
    EXPECT_EQ(ReadHostFile(dir.File("out/dept.dmp")), header + d.bytes.substr(second, 301));
    EXPECT_EQ(ReadHostFile(dir.File("out/bonus.dmp")), header + d.bytes.substr(second + 300, d.end - second - 300 + 1));
    EXPECT_EQ(HostFiles(dir.File("out")), (std::set<std::string>{"bonus.dmp", "dept.dmp", "emp.dmp", "inner"}));

    // A folder given with its backslash or without makes the same files.
    CExportSplitter again;
    EXPECT_EQ(again.Split(source, "T:\\inner"), CExportSplitter::End::EndMarker);
    EXPECT_EQ(again.Files().front(), "T:\\inner\\emp.dmp");
}

TEST_F(ExportSplit, HostileNamesStayInsideAndOddDumpsEndCleanly)
{
    const Dump d = Build({{200, "..\\..\\x"}, {400, "a/b"}, {600, "C:NUL"}}, 0);
    MemorySource source(d.bytes);
    CExportSplitter splitter;
    EXPECT_EQ(splitter.Split(source, "T:\\inner"), CExportSplitter::End::EndOfData);
    ASSERT_EQ(splitter.Files().size(), 3u);
    for (const std::string& path : splitter.Files())
        EXPECT_EQ(path.rfind("T:\\inner\\", 0), 0u) << path;
    EXPECT_EQ(HostFiles(dir.File("out")), (std::set<std::string>{"inner"}));
    EXPECT_EQ(HostFiles(dir.File("out/inner")).size(), 3u);
    // The last table runs to the end of the data.
    const std::string last = ReadHostFile(dir.File("out/inner/") + splitter.Files().back().substr(9));
    EXPECT_EQ(last.substr(128), d.bytes.substr(600));

    struct Case {
        const char* what;
        std::string bytes;
        CExportSplitter::End end;
        size_t files;
    } cases[] = {
        {"no marker", Filler(12000, 1), CExportSplitter::End::NoMarker, 0},
        {"empty", "", CExportSplitter::End::NoMarker, 0},
        {"marker in the last ten bytes", Filler(100, 2) + "\nTABLE \"", CExportSplitter::End::NoMarker, 0},
        {"end marker first", Filler(100, 2) + "\xAENDTABLE\nTABLE \"T\"\n" + Filler(50, 1),
         CExportSplitter::End::EndOfData, 1},
        {"no closing quote", Filler(50, 2) + "\nTABLE \"" + std::string(60, 'Q'), CExportSplitter::End::EndOfData, 1},
    };
    for (const Case& c : cases) {
        RunTool("rm -rf '" + dir.File("out/inner") + "' && mkdir '" + dir.File("out/inner") + "'");
        MemorySource s(c.bytes);
        CExportSplitter split;
        EXPECT_EQ(split.Split(s, "T:\\inner"), c.end) << c.what;
        EXPECT_EQ(split.Files().size(), c.files) << c.what;
        EXPECT_EQ(HostFiles(dir.File("out/inner")).size(), c.files) << c.what;
    }
    // A name without a closing quote ends at the 30th byte after the marker.
    EXPECT_TRUE(HostFileExists(dir.File("out/inner/") + "qqqqqqqqqqqqqqqqqqqqqq.dmp"));
}

TEST_F(ExportSplit, ExistingFilesAreReplacedUnlessProtected)
{
    const Dump d = Build({{200, "EMP"}, {400, "DEPT"}}, 600);
    MemorySource source(d.bytes);
    ASSERT_TRUE(WriteHostFile(dir.File("out/emp.dmp"), "old"));
    ASSERT_TRUE(WriteHostFile(dir.File("out/dept.dmp"), "kept"));
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    CExportSplitter splitter([](const char* path) { return strcmp(path, "T:\\dept.dmp") == 0; });
    EXPECT_EQ(splitter.Split(source, "T:\\"), CExportSplitter::End::Protected);
    EXPECT_EQ(ReadHostFile(dir.File("out/emp.dmp")).size(), 128 + 201u);
    EXPECT_EQ(ReadHostFile(dir.File("out/dept.dmp")), "kept");
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51830u);

    // A folder that does not exist: the first file cannot be made.
    CExportSplitter none;
    EXPECT_EQ(none.Split(source, "T:\\missing"), CExportSplitter::End::CreateFailed);
    EXPECT_TRUE(none.Files().empty());
}

} // namespace
