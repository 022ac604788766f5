// The LHA size scanner over LZH archives copied onto a FAT image with mtools
// (one of them deleted), measured through arcprobe measure lha SOURCE ID.
#include "engine/StreamTestSupport.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>

using streamtest::HaveTools;

namespace {
std::string Tool(const char* name) { return std::string(CORVESSA_BINARY_DIR) + "/tools/" + name + "/" + name; }

std::string Output(const std::string& command, const TempDir& dir)
{
    std::string out = dir.File("command.out");
    RunTool(command + " > '" + out + "' 2>/dev/null");
    std::string text = ReadHostFile(out);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

std::string IdOf(const std::string& image, const std::string& name, const TempDir& dir)
{
    return Output("'" + Tool("fsprobe") + "' ls '" + image + "' | awk -F'\\t' '$5 == \"" + name + "\" {print $1}'", dir);
}
}

TEST(LhaSizeScanner, CarvedArchivesOfAFatImageMeasureToTheirEnd)
{
    if (!HaveTools("lha mkfs.fat mcopy mdel"))
        GTEST_SKIP() << "jlha-utils or mtools missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && mkdir -p src/sub && seq 1 30000 > src/nums.txt && "
                      "head -c 20000 /dev/urandom > src/sub/noise.bin && "
                      "lha c0o5 l0.lzh src/nums.txt src/sub/noise.bin >/dev/null 2>&1 && "
                      "lha c1o6 l1.lzh src/nums.txt src/sub/noise.bin >/dev/null 2>&1 && "
                      "lha c2o7 l2.lzh src/nums.txt src/sub/noise.bin >/dev/null 2>&1"),
              0);
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && export MTOOLS_SKIP_CHECK=1 && mkfs.fat -C fat.img 8192 >/dev/null && "
                      "mcopy -i fat.img l0.lzh ::/L0.LZH && mcopy -i fat.img l1.lzh ::/GONE1.LZH && "
                      "mcopy -i fat.img l2.lzh ::/L2.LZH && mcopy -i fat.img l0.lzh ::/GONE0.LZH && "
                      "mdel -i fat.img ::/GONE1.LZH ::/GONE0.LZH"),
              0);
    std::string image = dir.File("fat.img");
    std::string before = Output("sha1sum < '" + image + "'", dir);
    struct Case {
        const char* name;
        const char* archive;
        bool measured;
    };
    // Every level ends after the closing zero byte + 1 (the file's size).
    for (const Case& c : {Case{"L0.LZH", "l0.lzh", true}, Case{"_ONE1.LZH", "l1.lzh", true},
                          Case{"_ONE0.LZH", "l0.lzh", true}, Case{"L2.LZH", "l2.lzh", true}}) {
        SCOPED_TRACE(c.name);
        std::string id = IdOf(image, c.name, dir);
        ASSERT_FALSE(id.empty());
        std::string size = Output("stat -c %s '" + dir.File(c.archive) + "'", dir);
        EXPECT_EQ(Output("'" + Tool("arcprobe") + "' measure lha '" + image + "' " + id, dir), c.measured ? size : "0");
    }
    EXPECT_EQ(Output("sha1sum < '" + image + "'", dir), before);
}
