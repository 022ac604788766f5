// Damaged copies of the made Word documents (fixed seed): truncated, piece
// table and bin tables overwritten or pointing past the end, random bytes.
// Every copy ends in text or a refusal, without faults (the sanitizers
// watch the reads) and with text no longer than a bound of the input.
#include "doctext/WordDocument.h"
#include "doctext/WordTestSupport.h"
#include "doctext/WordTextConverter.h"
#include "engine/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <random>
#include <sstream>

using namespace streamtest;
using namespace wordtest;

namespace {

std::vector<BYTE> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t ConvertedLength(const std::vector<BYTE>& bytes, int* opened)
{
    MemoryFile m(bytes);
    CWordTextConverter c;
    *opened = c.Open(m.File());
    CString text;
    if (*opened)
        EXPECT_EQ(c.Convert(text), 1);
    return (size_t)text.GetLength();
}

DWORD Le32(const std::vector<BYTE>& b, size_t at)
{
    return at + 4 <= b.size() ? (DWORD)b[at] | ((DWORD)b[at + 1] << 8) | ((DWORD)b[at + 2] << 16) |
                                    ((DWORD)b[at + 3] << 24)
                              : 0;
}

}

TEST(WordDamage, DamagedCopiesEndInTextOrARefusal)
{
    if (!HaveTools("soffice"))
        GTEST_SKIP() << "soffice missing";
    std::string corpus = std::string(CORVESSA_BINARY_DIR) + "/word-fixtures";
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/doctext/make-word-fixtures.py' '" +
                      corpus + "' >/dev/null 2>&1"),
              0);
    std::vector<std::string> docs;
    if (DIR* d = opendir(corpus.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".doc")
                docs.push_back(n);
        }
        closedir(d);
    }
    std::sort(docs.begin(), docs.end());
    ASSERT_FALSE(docs.empty());
    std::mt19937 random(58);
    int opened = 0, refused = 0;
    for (const std::string& name : docs) {
        SCOPED_TRACE(name);
        std::vector<BYTE> original = ReadBytes(corpus + "/" + name);
        // Where the header, the piece table and the bin table lie in the file.
        MemoryFile m(original);
        CWordDocument doc(m.File(), (LONGLONG)original.size());
        ASSERT_EQ(doc.Open(), 8);
        const std::vector<BYTE>& fib = doc.Header();
        const WordStream& table = (doc.Flags() & 0x0200) ? doc.Streams().table1 : doc.Streams().table0;
        LONGLONG fibAt = doc.StreamByteToFile(doc.Streams().wordDocument, 0);
        LONGLONG clxAt = doc.StreamByteToFile(table, Le32(fib, 0x1A2));
        LONGLONG binAt = doc.StreamByteToFile(table, Le32(fib, 0x102));
        ASSERT_GE(fibAt, 0);
        ASSERT_GE(clxAt, 0);
        ASSERT_GE(binAt, 0);

        std::vector<std::vector<BYTE>> copies;
        for (size_t cut : {original.size() / 2, original.size() - 512, original.size() - 1, (size_t)1600})
            copies.emplace_back(original.begin(), original.begin() + (long)cut);
        for (int k = 0; k < 6; ++k) {
            // Piece table bytes overwritten.
            std::vector<BYTE> c = original;
            for (int i = 0; i < 24; ++i)
                c[(size_t)clxAt + 1 + random() % 40] = (BYTE)random();
            copies.push_back(c);
            // Bin table entries pointing anywhere, past the end among them.
            c = original;
            for (int i = 0; i < 4; ++i)
                Put32(c, (size_t)binAt + 4 * (random() % 4), k & 1 ? 0x7FFFFFu : (unsigned)random());
            copies.push_back(c);
            // Table offsets and lengths in the header pointing past the end.
            c = original;
            for (size_t field : {0x1A2, 0x1A6, 0x102, 0x106, 0xA2, 0xA6, 0xCA, 0xCE, 0x2E2, 0x2EA, 0xAA, 0xAE})
                if (random() % 2)
                    Put32(c, (size_t)fibAt + field, (unsigned)random());
            copies.push_back(c);
            // Random bytes anywhere after the first sector.
            c = original;
            for (int i = 0; i < 40; ++i)
                c[512 + random() % (c.size() - 512)] = (BYTE)random();
            copies.push_back(c);
        }
        for (const std::vector<BYTE>& c : copies) {
            int ok = 0;
            size_t length = ConvertedLength(c, &ok);
            (ok ? opened : refused)++;
            // A character gives at most a line of output.
            EXPECT_LE(length, c.size() * 80 + 4096);
        }
    }
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}
