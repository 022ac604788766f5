// fsprobe identify -f and carve -f over .CFL files the test writes from the
// record layout: sizes of 2^32 and more by their low 32 bits, a deleted file
// of such a format carved from a FAT image made by mkfs.fat and mtools at
// that size, unknown connectives and encodings loaded, a file cut inside a
// record using the formats before it, and names with control characters
// kept inside their field.
#include "filetypes/FileTypeTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {
std::string Le32(DWORD v)
{
    return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
}

// A format record of one signature at offset 0 (connective, encoding as given).
std::string Format(const std::string& name, ULONGLONG size, const std::string& pattern, LONG connective = -1,
                   LONG encoding = 1)
{
    std::string n = name;
    n.resize(16, '\0');
    std::string p = pattern;
    p.resize(512, '\0');
    return Le32(1) + Le32(0) + n + Le32((DWORD)size) + Le32((DWORD)(size >> 32)) + p + Le32((DWORD)pattern.size()) +
           Le32((DWORD)connective) + Le32(0) + Le32((DWORD)encoding) + Le32(0);
}

std::vector<std::string> Split(const std::string& line, char by)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, by))
        out.push_back(field);
    return out;
}

const std::string& Fsprobe()
{
    static const std::string path = std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe";
    return path;
}

struct Case {
    std::string name;
    ULONGLONG size;
    std::string pattern;
    LONG connective;
    LONG encoding;
    std::string extension; // as the probe prints it
    std::string reported;
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"big777", (1ull << 32) + 777, "BIG1", -1, 1, ".big777", "777"},
        {"two33", (1ull << 33) + 5, "BIG2", -1, 1, ".two33", "5"},
        {"two40", (1ull << 40) + 5, "BIG3", -1, 1, ".two40", "5"},
        {"two63", (1ull << 63) + 9, "BIG4", -1, 1, ".two63", "9"},
        {"all", ~0ull, "BIG5", -1, 1, ".all", "4294967295"},
        {"four", 1ull << 32, "BIG6", -1, 1, ".four", "0"},
        {"unknown7", 1000, "UNK1", 7, 99, ".unknown7", "1000"},
        {"unknownMin", 1000, "UNK2", (LONG)0x80000000, 0, ".unknownMin", "1000"},
        {"a\tb\rc\nd\x01", 1000, "CTRL", -1, 1, ".a\\tb\\rc\\nd\\x01", "1000"},
    };
    return cases;
}
}

TEST(CustomFormatProbe, IdentifyUsesEveryFormatThatLoaded)
{
    TempDir dir;
    std::string records;
    for (const Case& c : Cases())
        records += Format(c.name, c.size, c.pattern, c.connective, c.encoding);
    const int n = (int)Cases().size();
    // Whole, and cut inside a last record that the count announces.
    ASSERT_TRUE(WriteHostFile(dir.File("whole.cfl"), Le32((DWORD)n) + records));
    ASSERT_TRUE(WriteHostFile(dir.File("cut.cfl"), Le32((DWORD)n + 1) + records +
                                                       Format("lost", 5, "LOST").substr(0, 100)));
    std::string files;
    for (size_t i = 0; i < Cases().size(); ++i) {
        std::string file = dir.File("f" + std::to_string(i) + ".bin");
        ASSERT_TRUE(WriteHostFile(file, Cases()[i].pattern + std::string(2000, 'z')));
        files += " '" + file + "'";
    }
    for (const char* cfl : {"whole.cfl", "cut.cfl"}) {
        SCOPED_TRACE(cfl);
        int status = 0;
        std::string out = Capture(Fsprobe() + " identify -f '" + dir.File(cfl) + "'" + files + " 2>'" +
                                      dir.File("err.txt") + "'",
                                  &status);
        std::vector<std::string> lines = Split(out, '\n');
        ASSERT_EQ(lines.size(), Cases().size()) << out;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Case& c = Cases()[i];
            SCOPED_TRACE(c.extension);
            std::vector<std::string> f = Split(lines[i], '\t');
            ASSERT_EQ(f.size(), 6u) << lines[i];
            EXPECT_EQ(f[2], c.extension);
            EXPECT_EQ(f[3], c.reported);
        }
        std::string err = ReadHostFile(dir.File("err.txt"));
        if (std::string(cfl) == "whole.cfl") {
            EXPECT_EQ(status, 0) << err;
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(status, 0);
            EXPECT_NE(err.find("format " + std::to_string(n + 1) + " of " + std::to_string(n + 1) + " refused"),
                      std::string::npos)
                << err;
            EXPECT_NE(err.find("the " + std::to_string(n) + " before used"), std::string::npos) << err;
        }
    }
    // A file that cannot be opened runs nothing.
    int status = 0;
    EXPECT_EQ(Capture(Fsprobe() + " identify -f '" + dir.File("absent.cfl") + "'" + files + " 2>/dev/null", &status),
              "");
    EXPECT_NE(status, 0);
}

TEST(CustomFormatProbe, ADeletedFileOfASizeAbove4GiBIsCarvedAtItsLow32Bits)
{
    if (Capture("for t in mkfs.fat mcopy mdel; do command -v $t >/dev/null || echo $t; done") != "")
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    TempDir dir;
    std::string body = "BIG1";
    for (int i = 0; body.size() < 20000; ++i)
        body += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(WriteHostFile(dir.File("BIG.DAT"), body));
    ASSERT_TRUE(WriteHostFile(dir.File("formats.cfl"), Le32(1) + Format("big777", (1ull << 32) + 777, "BIG1")));
    const std::string image = dir.File("fat.img");
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && mkfs.fat -C -F 16 -s 4 fat.img 16000 >/dev/null && "
                      "MTOOLS_SKIP_CHECK=1 mcopy -i fat.img BIG.DAT ::/ && MTOOLS_SKIP_CHECK=1 mdel -i fat.img ::/BIG.DAT"),
              0);
    ASSERT_EQ(RunTool("mkdir '" + dir.File("out") + "'"), 0);
    int status = 0;
    std::string out = Capture(Fsprobe() + " carve -f '" + dir.File("formats.cfl") + "' '" + image + "' '" +
                                  dir.File("out") + "'",
                              &status);
    EXPECT_EQ(status, 0) << out;
    int finds = 0;
    for (const std::string& line : Split(out, '\n')) {
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() != 5 || f[1] != ".big777")
            continue;
        ++finds;
        EXPECT_EQ(f[3], "777") << line;
        std::string recovered = ReadHostFile(dir.File("out/" + f[4]));
        EXPECT_EQ(recovered, body.substr(0, 777)) << f[4];
    }
    EXPECT_EQ(finds, 1) << out;
}
