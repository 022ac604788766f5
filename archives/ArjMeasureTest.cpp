// The ARJ length finder over hand-made headers and, with the gzip and TAR
// length finders, over real archives carved from a FAT image.
#include "archives/ArjMeasure.h"
#include "archives/Crc32.h"
#include "engine/StreamTestSupport.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using streamtest::HaveTools;

namespace {
class MemorySource : public IArjByteSource {
public:
    explicit MemorySource(const std::string& data) : m_data(data) {}
    size_t ReadAt(ULONGLONG offset, void* buffer, size_t count) override
    {
        if (offset >= m_data.size())
            return 0;
        size_t n = std::min<size_t>(count, m_data.size() - offset);
        memcpy(buffer, m_data.data() + offset, n);
        return n;
    }

private:
    std::string m_data;
};

void Le(std::string& s, unsigned long long v, int n)
{
    for (int i = 0; i < n; ++i)
        s += (char)((v >> (8 * i)) & 0xFF);
}

// A header with its CRC-32 (spoiled by crcDelta) and extended headers of
// the given sizes.
std::string Header(const std::string& name, unsigned compressed, unsigned crcDelta = 0,
                   const std::vector<int>& extended = {})
{
    std::string basic;
    basic += (char)30;
    basic += std::string("\x0b\x01\x02\x00\x01\x00\x00", 7);
    Le(basic, 0x5A5A5A5A, 4);
    Le(basic, compressed, 4);
    Le(basic, compressed * 2, 4);
    Le(basic, 0x12345678, 4);
    Le(basic, 0, 6);
    basic += name + '\0' + "a comment" + '\0';
    std::string h;
    Le(h, 0xEA60, 2);
    Le(h, basic.size(), 2);
    h += basic;
    Le(h, UpdateCrc32(0, basic.data(), basic.size()) + crcDelta, 4);
    for (int size : extended) {
        Le(h, (unsigned)size, 2);
        h += std::string((size_t)size, 'E');
        Le(h, 0, 4);
    }
    Le(h, 0, 2);
    return h;
}

std::string Output(const std::string& command, const TempDir& dir)
{
    std::string out = dir.File("command.out");
    RunTool(command + " > '" + out + "' 2>/dev/null");
    return ReadHostFile(out);
}

std::string Tool(const char* name) { return std::string(CORVESSA_BINARY_DIR) + "/tools/" + name + "/" + name; }
}

// A basic header size of 2,601 fails at once; a main header whose CRC-32
// differs fails with the position reached; two members of 100 and 250 bytes
// (one with an extended header of 10 bytes) measure to the end header.
TEST(ArjMeasure, HandMadeHeaders)
{
    char name[100];
    ULONGLONG length = 99;
    {
        MemorySource s(std::string("\x60\xEA\x29\x0A", 4) + std::string(3000, 'x'));
        EXPECT_FALSE(MeasureArjSource(s, &length, name, sizeof name));
        EXPECT_EQ(length, 4u);
    }
    {
        std::string main = Header("main.arj", 0, 1);
        MemorySource s(main + std::string(100, 'x'));
        EXPECT_FALSE(MeasureArjSource(s, &length, name, sizeof name));
        // id, size, basic header and its CRC-32.
        EXPECT_EQ(length, main.size() - 2);
    }
    std::string archive = Header("main.arj", 0) + Header("one", 100) + std::string(100, 'a') +
                          Header("two", 250, 0, {10}) + std::string(250, 'b');
    archive += std::string("\x60\xEA\x00\x00", 4);
    {
        MemorySource s(archive + std::string(777, 'z'));
        EXPECT_TRUE(MeasureArjSource(s, &length, name, sizeof name));
        EXPECT_EQ(length, archive.size());
        EXPECT_STREQ(name, "main.arj");
    }
    {
        // A member header that fails its CRC ends the walk before it.
        std::string cut = Header("main.arj", 0) + Header("one", 100) + std::string(100, 'a');
        MemorySource s(cut + Header("two", 250, 1) + std::string(250, 'b'));
        EXPECT_TRUE(MeasureArjSource(s, &length, name, sizeof name));
        EXPECT_EQ(length, cut.size());
    }
    EXPECT_TRUE(IsArjHeaderId((const BYTE*)"\x60\xEA"));
    EXPECT_FALSE(IsArjHeaderId((const BYTE*)"\xEA\x60"));
}

// Real .gz, .tar, .tar.gz and ARJ archives copied into a FAT image and
// deleted: the length finders on their records give the files' sizes, the
// gzip name and the ARJ archive name arj l shows.
TEST(ArjMeasure, CarvedArchivesMeasureToTheirTrueSizes)
{
    if (!HaveTools("gzip tar arj mkfs.fat mcopy mdel"))
        GTEST_SKIP() << "gzip, tar, arj or mtools missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && export MTOOLS_SKIP_CHECK=1 && mkdir t && seq 1 30000 > t/notes.txt &&"
                      " head -c 5000 /dev/urandom > t/noise && gzip -c t/notes.txt > notes.gz &&"
                      " tar cf tree.tar -C t . && tar czf tree.tgz -C t . &&"
                      " (cd t && arj a -y ../several.arj notes.txt noise >/dev/null) && echo 'a comment' > cm &&"
                      " arj c -y several.arj -zcm >/dev/null && mkfs.fat -C fat.img 16384 >/dev/null &&"
                      " mcopy -i fat.img notes.gz ::/GN.GZ && mcopy -i fat.img tree.tar ::/TT.TAR &&"
                      " mcopy -i fat.img tree.tgz ::/TG.TGZ && mcopy -i fat.img several.arj ::/AS.ARJ &&"
                      " mdel -i fat.img ::/GN.GZ ::/TT.TAR ::/TG.TGZ ::/AS.ARJ"),
              0);
    std::string archiveName = Output("arj l '" + dir.File("several.arj") + "' | sed -n 's/^Processing archive: //p'", dir);
    ASSERT_EQ(archiveName, dir.File("several.arj") + "\n");
    struct Case {
        const char* kind;
        const char* record;
        const char* file;
        std::string rest;
    };
    const Case cases[] = {
        {"gzip", "_N.GZ", "notes.gz", "\tnotes.txt\t-"},
        {"tar", "_T.TAR", "tree.tar", ""},
        {"gzip", "_G.TGZ", "tree.tgz", "\t\ttar"},
        {"arj", "_S.ARJ", "several.arj", "\tseveral.arj"},
    };
    std::string image = dir.File("fat.img");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string id = Output("'" + Tool("fsprobe") + "' ls '" + image + "' | awk -F'\\t' '$5 == \"" + c.record +
                                    "\" {print $1}'",
                                dir);
        ASSERT_FALSE(id.empty());
        id.pop_back();
        std::string size = Output("stat -c %s '" + dir.File(c.file) + "'", dir);
        size.pop_back();
        EXPECT_EQ(Output("'" + Tool("arcprobe") + "' measure " + c.kind + " '" + image + "' " + id, dir),
                  size + c.rest + "\n");
    }
}
