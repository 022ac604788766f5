// Damaged UNIX volumes, each a named patch of a good image made here: the
// mount refuses cleanly or the listing stops short, and nothing hangs or
// reads past a buffer (fsprobe runs under the sanitizers, within a timeout).
#include "unixfs/UnixTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace unixtest;

namespace {

bool HaveTools()
{
    return RunTool("command -v makefs >/dev/null && command -v mke2fs >/dev/null") == 0;
}

enum Expect { REFUSED, PARTIAL, LISTS };

struct Case {
    const char* name;
    bool ufs;
    // Python over b (the image bytes as a bytearray); helpers: u32(o, v),
    // u16(o, v), entry(name) = offset of that directory entry.
    const char* patch;
    Expect expect;
    const char* missing; // PARTIAL: a path that must not be listed
};

const Case kCases[] = {
    {"fragment shift of 31", true, "u32(8192 + 84, 31)", REFUSED, ""},
    {"zero fragments per group", true, "u32(8192 + 188, 0)", REFUSED, ""},
    {"more groups than fit", true, "u32(8192 + 44, 5000)", REFUSED, ""},
    {"UFS record length 0", true, "u16(entry(b'bbb.txt') + 4, 0)", PARTIAL, "bbb.txt"},
    {"UFS record length 65535", true, "u16(entry(b'bbb.txt') + 4, 65535)", LISTS, ""},
    {"UFS name length past its record", true, "b[entry(b'bbb.txt') + 7] = 250", PARTIAL, "bbb.txt"},
    {"UFS inode number above the count", true, "u32(entry(b'bbb.txt'), 0x7ffffff0)", PARTIAL, "bbb.txt"},
    {"UFS folder without dot entries", true, "entry2(b'sub')", PARTIAL, "sub/inner.txt"},
    {"ext2 record length 0", false, "u16(entry(b'bbb.txt') + 4, 0)", PARTIAL, "bbb.txt"},
    {"ext2 record length 65535", false, "u16(entry(b'bbb.txt') + 4, 65535)", LISTS, ""},
    {"ext2 name length past its record", false, "b[entry(b'bbb.txt') + 6] = 250", PARTIAL, "bbb.txt"},
    {"ext2 inode number above the count", false, "u32(entry(b'bbb.txt'), 0x7ffffff0)", PARTIAL, "bbb.txt"},
    {"ext2 folder without dot entries", false, "entry2(b'sub')", PARTIAL, "sub/inner.txt"},
    {"ext2 inodes per group 0", false, "u32(1024 + 40, 0)", REFUSED, ""},
    {"ext2 block size shift 20", false, "u32(1024 + 24, 20)", REFUSED, ""},
    {"ext2 groups past the volume", false, "u32(1024 + 4, 0x7fffffff); u32(1024 + 32, 8)", REFUSED, ""},
};

// A small tree: three files in the root, a folder with one file, a file
// with a single indirect block.
std::string MakeImage(const TempDir& dir, bool ufs)
{
    std::string script = "set -e; cd " + Quote(dir.Path()) +
                         "; mkdir -p src/sub; printf 'a\\n' > src/aaa.txt; printf 'b\\n' > src/bbb.txt;"
                         " printf 'c\\n' > src/ccc.txt; printf 'i\\n' > src/sub/inner.txt;"
                         " head -c 200000 /dev/urandom > src/indirect.bin";
    if (RunTool(script) != 0)
        return "";
    std::string image = dir.File("good.img");
    std::string make = ufs ? "makefs -t ffs -s 2m -o version=1,bsize=8192,fsize=1024 " + Quote(image) + " " +
                                 Quote(dir.File("src"))
                           : "mke2fs -q -F -t ext2 -b 1024 -d " + Quote(dir.File("src")) + " " + Quote(image) + " 2M";
    return RunTool(make + " >/dev/null 2>&1") == 0 ? image : "";
}

bool Patch(const TempDir& dir, const std::string& image, const std::string& code)
{
    std::string py = "import struct, sys\n"
                     "p = sys.argv[1]\n"
                     "b = bytearray(open(p, 'rb').read())\n"
                     "def u32(o, v): struct.pack_into('<I', b, o, v)\n"
                     "def u16(o, v): struct.pack_into('<H', b, o, v)\n"
                     "def entry(n):\n"
                     "    at = b.find(n)\n"
                     "    while at >= 0 and b[at - 2] != len(n) and b[at - 1] != len(n):\n"
                     "        at = b.find(n, at + 1)\n"
                     "    return at - 8\n"
                     "def entry2(n):\n"
                     "    # The '.' entry of the folder named n: its inode's first directory block.\n"
                     "    ino = struct.unpack_from('<I', b, entry(n))[0]\n"
                     "    at = 0\n"
                     "    while True:\n"
                     "        at = b.find(struct.pack('<I', ino) + b'\\x0c\\x00', at + 1)\n"
                     "        if at < 0: return 0\n"
                     "        if b[at + 8] == 0x2e and b[at + 9] == 0 and b[at + 20] == 0x2e and b[at + 21] == 0x2e:\n"
                     "            b[at + 8] = ord('x'); return at\n"
                     + std::string(code) + "\n"
                     "open(p, 'wb').write(b)\n";
    std::ofstream(dir.File("patch.py")) << py;
    return RunTool("python3 " + Quote(dir.File("patch.py")) + " " + Quote(image)) == 0;
}

TEST(UnixDamage, NamedPatchesGiveCleanRefusalsOrPartialListings)
{
    if (!HaveTools())
        GTEST_SKIP() << "makefs or mke2fs missing";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string image = MakeImage(dir, c.ufs);
        ASSERT_FALSE(image.empty());
        Listing good = FsprobeListing(image, "-r");
        ASSERT_TRUE(good.count("bbb.txt"));
        ASSERT_TRUE(good.count("sub/inner.txt"));
        ASSERT_TRUE(Patch(dir, image, c.patch));
        std::string out = Capture("timeout 60 " + kFsprobe + " ls -r " + Quote(image) + " 2>&1; echo \"exit=$?\"");
        EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
        EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
        EXPECT_EQ(out.find("exit=124"), std::string::npos) << "hung";
        Listing after = FsprobeListing(image, "-r");
        switch (c.expect) {
        case REFUSED:
            EXPECT_TRUE(after.empty());
            EXPECT_NE(out.find("cannot open the source"), std::string::npos) << out;
            break;
        case PARTIAL:
            EXPECT_FALSE(after.empty());
            EXPECT_FALSE(after.count(c.missing)) << c.missing;
            EXPECT_TRUE(after.count("aaa.txt"));
            break;
        case LISTS:
            EXPECT_TRUE(after.count("aaa.txt"));
            break;
        }
        // Every file still listed reads to its end without a fault.
        for (const auto& [path, l] : after) {
            if (l.type != 'r')
                continue;
            std::string cat = Capture("timeout 60 " + kFsprobe + " cat " + Quote(image) + " ino:" +
                                      std::to_string(l.inode) + " 2>&1 >/dev/null; echo \"exit=$?\"");
            EXPECT_EQ(cat.find("Sanitizer"), std::string::npos) << path << cat;
            EXPECT_EQ(cat.find("exit=124"), std::string::npos) << path;
        }
    }
}

// An indirect block whose entries all point at itself, and inode numbers
// past the last: reads end, nothing loops.
TEST(UnixDamage, IndirectBlockPointingAtItself)
{
    if (!HaveTools())
        GTEST_SKIP() << "makefs or mke2fs missing";
    for (bool ufs : {true, false}) {
        SCOPED_TRACE(ufs ? "UFS" : "ext2");
        TempDir dir;
        std::string image = MakeImage(dir, ufs);
        ASSERT_FALSE(image.empty());
        Listing good = FsprobeListing(image, "-r");
        ASSERT_TRUE(good.count("indirect.bin"));
        std::string ino = std::to_string(good["indirect.bin"].inode);
        std::string inode = Capture(kFsprobe + " inode " + Quote(image) + " " + ino);
        size_t at = inode.find("indirect\t");
        ASSERT_NE(at, std::string::npos);
        unsigned long single = std::stoul(inode.substr(at + 9));
        ASSERT_NE(single, 0u);
        unsigned long unit = ufs ? 1024 : 1024, bytes = ufs ? 8192 : 1024;
        std::string code = "for k in range(" + std::to_string(bytes / 4) + "): u32(" + std::to_string(single * unit) +
                           " + 4 * k, " + std::to_string(single) + ")";
        ASSERT_TRUE(Patch(dir, image, code));
        std::string out = Capture("timeout 60 " + kFsprobe + " cat " + Quote(image) + " ino:" + ino +
                                  " 2>&1 >/dev/null; echo \"exit=$?\"");
        EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
        EXPECT_EQ(out.find("exit=124"), std::string::npos);
        for (const char* n : {"0", "4294967295", "99999999"}) {
            out = Capture(kFsprobe + " cat " + Quote(image) + " ino:" + n + " 2>&1; echo \"exit=$?\"");
            EXPECT_NE(out.find("exit=1"), std::string::npos) << n << out;
            EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
        }
    }
}

} // namespace
