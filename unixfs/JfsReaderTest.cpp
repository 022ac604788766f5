// The AIX JFS probe: the magic and version rules over project-written
// superblocks (testsupport/ForeignImages.h), and a Linux JFS made by
// mkfs.jfs, which is another file system and must be refused.
#include "unixfs/JfsReader.h"

#include "core/MemoryVolumeForTest.h"
#include "testsupport/ForeignImages.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JfsProbe, TakesTheFourMagicsByTheirVersionRules)
{
    struct Case {
        BYTE magic[4];
        DWORD version;
        bool taken;
    } cases[] = {
        {{0x67, 0x29, 0xCF, 0x91}, 7, true},
        {{0x91, 0xCF, 0x29, 0x67}, 1, true},
        {{0x91, 0xCF, 0x29, 0x67}, 2, true},
        {{0x91, 0xCF, 0x29, 0x67}, 3, false},
        {{0x65, 0x87, 0x21, 0x43}, 0, true},
        {{0x43, 0x21, 0x87, 0x65}, 2, true},
        {{0x4A, 0x46, 0x53, 0x31}, 1, false}, // "JFS1"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.magic[0] << " version " << c.version);
        foreign::Image image(64);
        image.JfsSuperblock(16, c.magic, c.version, 123456, "lvhome");
        TestEngine engine;
        CMemoryVolume volume(&engine, 64);
        volume.m_data = image.bytes;
        char name[30] = {};
        ULONGLONG size = 0;
        EXPECT_EQ(ProbeJfsSuperblock(volume, 16, name, sizeof name, &size) != 0, c.taken);
        if (c.taken) {
            EXPECT_STREQ(name, "lvhome");
            EXPECT_EQ(size, 123456u);
        }
        // The name is cut to the buffer.
        char shortName[4] = {};
        EXPECT_EQ(ProbeJfsSuperblock(volume, 16, shortName, sizeof shortName, nullptr) != 0, c.taken);
        if (c.taken)
            EXPECT_STREQ(shortName, "lvh");
    }
}

TEST(JfsProbe, RefusesLinuxJfs)
{
    if (RunTool("command -v mkfs.jfs >/dev/null") != 0)
        GTEST_SKIP() << "jfsutils missing";
    TempDir dir;
    ASSERT_EQ(RunTool("truncate -s 32M '" + dir.File("j.img") + "' && mkfs.jfs -q '" + dir.File("j.img") +
                      "' >/dev/null 2>&1"),
              0);
    std::string bytes = ReadHostFile(dir.File("j.img"));
    ASSERT_GE(bytes.size(), 65536u);
    ASSERT_EQ(bytes.compare(32768, 4, "JFS1"), 0);
    TestEngine engine;
    CMemoryVolume volume(&engine, 128);
    memcpy(volume.m_data.data(), bytes.data(), 65536);
    char name[30] = {};
    for (ULONGLONG start : {0ull, 56ull})
        EXPECT_FALSE(ProbeJfsSuperblock(volume, start, name, sizeof name, nullptr)) << start;
}

} // namespace
