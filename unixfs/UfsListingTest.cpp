// UFS1 images made by makefs in both byte orders and three block and
// fragment sizes, from a tree written here: fsprobe's listing against
// fls, its content against the tree and icat, its inode lines against istat
// and fsstat; UFS2 refused; an entry unlinked the BSD way listed as deleted.
#include "testsupport/Fixtures.h"
#include "unixfs/UnixTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

using namespace unixtest;

namespace {

bool HaveTools()
{
    return RunTool("command -v makefs >/dev/null && command -v fls >/dev/null && command -v icat >/dev/null") == 0;
}

struct Config {
    int bsize, fsize;
    const char* order;
};
const Config kConfigs[] = {{4096, 512, "little"}, {4096, 512, "big"},     {8192, 1024, "little"},
                           {8192, 1024, "big"},   {8192, 2048, "little"}, {8192, 2048, "big"}};

// The tree: sizes around the fragment, block and indirect boundaries, a
// 1,000-entry folder, a 20-level tree, links and Japanese names.
bool WriteTree(const std::string& dir, int bsize, int fsize)
{
    std::string py = "import os, random\n"
                     "r = random.Random(7)\n"
                     "def put(p, n):\n"
                     "    os.makedirs(os.path.dirname(p) or '.', exist_ok=True)\n"
                     "    open(p, 'wb').write(r.randbytes(n))\n"
                     "b, f = " + std::to_string(bsize) + ", " + std::to_string(fsize) + "\n"
                     "os.chdir('" + dir + "')\n"
                     "put('src/empty', 0)\n"
                     "put('src/one_fragment', f - 100)\n"
                     "put('src/tail_of_fragments', 2 * b + 3 * f + 7)\n"
                     "put('src/twelve_blocks', 12 * b)\n"
                     "put('src/single_indirect', 12 * b + f)\n"
                     "put('src/double_indirect', (12 + b // 4 + 2) * b + 5)\n"
                     "for i in range(1000): put('src/many/f%04d.txt' % i, i % 37)\n"
                     "p = 'src/deep'\n"
                     "for i in range(20): p += '/d%02d' % i\n"
                     "put(p + '/leaf.txt', 9)\n"
                     "put('src/日本語フォルダ/ファイル名.txt', 33)\n"
                     "os.symlink('one_fragment', 'src/short_link')\n"
                     "os.symlink('x' * 120, 'src/long_link')\n";
    std::ofstream(dir + "/tree.py") << py;
    return RunTool("python3 " + Quote(dir + "/tree.py")) == 0;
}

std::string MakeImage(const TempDir& dir, const Config& c, const std::string& version = "1", const std::string& size = "")
{
    std::string image = dir.File("ufs.img");
    std::string cmd = "makefs -t ffs " + (size.empty() ? std::string("-b 10% -f 10%") : "-s " + size) + " -o version=" + version + ",bsize=" + std::to_string(c.bsize) +
                      ",fsize=" + std::to_string(c.fsize) + " -B " + c.order + " " + Quote(image) + " " +
                      Quote(dir.File("src")) + " >/dev/null 2>&1";
    return RunTool(cmd) == 0 ? image : "";
}

// The file's content by fsprobe cat against the tree and icat; its inode
// number, empty when the listing lacks it.
std::string ExpectContent(const std::string& image, const Listing& ours, const TempDir& dir, const std::string& name)
{
    auto it = ours.find(name);
    EXPECT_NE(it, ours.end());
    if (it == ours.end())
        return "";
    std::string ino = std::to_string(it->second.inode);
    std::string bytes = Capture(kFsprobe + " cat " + Quote(image) + " ino:" + ino);
    EXPECT_EQ(bytes, ReadHostFile(dir.File("src/" + name)));
    EXPECT_EQ(bytes, Capture("icat -f ufs1 " + Quote(image) + " " + ino));
    return ino;
}

void CheckImages(const char* order)
{
    for (const Config& c : kConfigs) {
        if (strcmp(c.order, order) != 0)
            continue;
        SCOPED_TRACE(std::to_string(c.bsize) + "/" + std::to_string(c.fsize) + " " + c.order);
        TempDir dir;
        ASSERT_TRUE(WriteTree(dir.Path(), c.bsize, c.fsize));
        std::string image = MakeImage(dir, c);
        ASSERT_FALSE(image.empty());
        std::string sha = Sha1(image);
        std::string info = Capture(kFsprobe + " info " + Quote(image));
        EXPECT_NE(info.find(std::string("UFS1 ") + (c.order[0] == 'b' ? "big" : "little") + "-endian"),
                  std::string::npos)
            << info;
        EXPECT_NE(info.find("block_size\t" + std::to_string(c.bsize)), std::string::npos);
        EXPECT_NE(info.find("fragment_size\t" + std::to_string(c.fsize)), std::string::npos);

        Listing ours = FsprobeListing(image, "-r");
        Listing theirs = FlsListing(image, "-f ufs1");
        EXPECT_EQ(ours.size(), 1000u + 33u);
        EXPECT_EQ(ours, theirs);
        ExpectLinks(image, ours, {{"short_link", "one_fragment"}, {"long_link", std::string(120, 'x')}}, "-f ufs1 ");

        // Content against the tree and icat; the inode against istat.
        for (const std::string name : {"empty", "one_fragment", "tail_of_fragments", "twelve_blocks",
                                       "single_indirect", "double_indirect", "many/f0036.txt",
                                       "日本語フォルダ/ファイル名.txt",
                                       "deep/d00/d01/d02/d03/d04/d05/d06/d07/d08/d09/d10/d11/d12/d13/d14/d15/d16/"
                                       "d17/d18/d19/leaf.txt"}) {
            SCOPED_TRACE(name);
            std::string ino = ExpectContent(image, ours, dir, name);
            ASSERT_FALSE(ino.empty());
            std::string inode = Capture(kFsprobe + " inode " + Quote(image) + " " + ino);
            std::string istat = Capture("TZ=UTC istat -f ufs1 " + Quote(image) + " " + ino);
            EXPECT_NE(istat.find("size: " + std::to_string(ours[name].size) + "\n"), std::string::npos);
            // Mode as istat writes it, links, owner and group.
            unsigned mode = 0, links = 0, uid = 0, gid = 0;
            ASSERT_EQ(sscanf(inode.c_str() + inode.find("mode\t"), "mode\t%o", &mode), 1);
            ASSERT_EQ(sscanf(inode.c_str() + inode.find("links\t"), "links\t%u\nuid\t%u\ngid\t%u", &links, &uid, &gid), 3);
            std::string text = (mode & 0xF000) == 0x4000 ? "d" : "r";
            for (int shift = 6; shift >= 0; shift -= 3)
                for (int bit = 2; bit >= 0; --bit)
                    text += (mode >> (shift + bit)) & 1 ? "xwr"[bit] : '-';
            EXPECT_NE(istat.find("mode: " + text + "\n"), std::string::npos) << text << istat;
            EXPECT_NE(istat.find("num of links: " + std::to_string(links) + "\n"), std::string::npos);
            EXPECT_NE(istat.find("uid / gid: " + std::to_string(uid) + " / " + std::to_string(gid) + "\n"),
                      std::string::npos);
            for (const char* key : {"atime\t", "mtime\t", "ctime\t"}) {
                size_t at = inode.find(key);
                ASSERT_NE(at, std::string::npos);
                std::string when = inode.substr(at + 6, 19);
                EXPECT_NE(istat.find(when + " (UTC)"), std::string::npos) << key << when;
            }
            // The fragments of the run list are istat's data fragments.
            std::string listed;
            for (const std::string& line : Lines(inode)) {
                std::vector<std::string> f = Split(line, '\t');
                if (f.size() == 3 && f[0] == "run" && f[1] != "0")
                    for (unsigned long long k = 0; k < std::stoull(f[2]); ++k)
                        listed += std::to_string(std::stoull(f[1]) + k) + " ";
            }
            std::string direct;
            size_t at = istat.find("Direct Blocks:\n");
            if (at != std::string::npos) {
                size_t end = istat.find("\n\n", at);
                for (const std::string& word : Split(istat.substr(at + 15, end - at - 15), ' '))
                    for (const std::string& w : Split(word, '\n'))
                        if (!w.empty())
                            direct += w + " ";
            }
            EXPECT_EQ(listed, direct);
            // The indirect blocks, as fragments, are istat's indirect blocks.
            std::string blocks, indirect;
            for (const std::string& line : Lines(inode)) {
                std::vector<std::string> f = Split(line, '\t');
                if (!f.empty() && f[0] == "indirect_blocks")
                    for (size_t k = 1; k < f.size(); ++k)
                        for (int j = 0; j < c.bsize / c.fsize; ++j)
                            blocks += std::to_string(std::stoull(f[k]) + j) + " ";
            }
            at = istat.find("Indirect Blocks:\n");
            if (at != std::string::npos) {
                size_t end = istat.find("\n\n", at);
                for (const std::string& word : Split(istat.substr(at + 17, end == std::string::npos ? std::string::npos : end - at - 17), ' '))
                    for (const std::string& w : Split(word, '\n'))
                        if (!w.empty())
                            indirect += w + " ";
            }
            EXPECT_EQ(blocks, indirect);
            // The inode lies in its group's inode table (group 0 here).
            std::string fsstat = Capture("fsstat -f ufs1 " + Quote(image));
            size_t table = fsstat.find("Inode Table: ");
            ASSERT_NE(table, std::string::npos);
            unsigned long first = 0, last = 0;
            ASSERT_EQ(sscanf(fsstat.c_str() + table, "Inode Table: %lu - %lu", &first, &last), 2);
            size_t pos = inode.find("position\t");
            ASSERT_NE(pos, std::string::npos);
            unsigned long long position = std::stoull(inode.substr(pos + 9));
            if (ours[name].inode < 64) {
                EXPECT_GE(position / c.fsize, first);
                EXPECT_LE(position / c.fsize, last);
            }
        }
        EXPECT_EQ(Sha1(image), sha);
    }
}

TEST(UfsListing, LittleEndianMatchesTheSleuthKit)
{
    if (!HaveTools())
        GTEST_SKIP() << "makefs or The Sleuth Kit missing";
    CheckImages("little");
}

TEST(UfsListing, BigEndianMatchesTheSleuthKit)
{
    if (!HaveTools())
        GTEST_SKIP() << "makefs or The Sleuth Kit missing";
    CheckImages("big");
}

// Blocks of 16, 32 and 64 KiB in eight fragments: a tail of fragments, the
// single indirect block, a 100-entry folder and a link, against fls and icat.
TEST(UfsListing, LargeBlocksMatchTheSleuthKit)
{
    if (!HaveTools())
        GTEST_SKIP() << "makefs or The Sleuth Kit missing";
    for (const Config& c : {Config{16384, 2048, "little"}, Config{32768, 4096, "big"}, Config{65536, 8192, "little"},
                            Config{65536, 8192, "big"}}) {
        SCOPED_TRACE(std::to_string(c.bsize) + "/" + std::to_string(c.fsize) + " " + c.order);
        TempDir dir;
        std::string py = "import os, random\nr = random.Random(5)\nos.chdir('" + dir.Path() + "')\n"
                         "b, f = " + std::to_string(c.bsize) + ", " + std::to_string(c.fsize) + "\n"
                         "os.makedirs('src/many')\n"
                         "open('src/tail', 'wb').write(r.randbytes(b + 3 * f + 1))\n"
                         "open('src/single_indirect', 'wb').write(r.randbytes(12 * b + f + 5))\n"
                         "for i in range(100): open('src/many/f%03d' % i, 'wb').write(r.randbytes(i * 7))\n"
                         "os.symlink('tail', 'src/link')\n";
        ASSERT_TRUE(WriteHostFile(dir.File("tree.py"), py));
        ASSERT_EQ(RunTool("python3 " + Quote(dir.File("tree.py"))), 0);
        std::string image = MakeImage(dir, c, "1", "16m");
        ASSERT_FALSE(image.empty());
        std::string info = Capture(kFsprobe + " info " + Quote(image));
        EXPECT_NE(info.find("block_size\t" + std::to_string(c.bsize) + "\n"), std::string::npos) << info;
        Listing ours = FsprobeListing(image, "-r");
        EXPECT_EQ(ours.size(), 104u);
        EXPECT_EQ(ours, FlsListing(image, "-f ufs1"));
        for (const std::string name : {"tail", "single_indirect", "many/f099"}) {
            SCOPED_TRACE(name);
            ExpectContent(image, ours, dir, name);
        }
        ExpectLinks(image, ours, {{"link", "tail"}}, "-f ufs1 ");
    }
}

TEST(UfsListing, Ufs2IsRefusedWithItsReason)
{
    if (!HaveTools())
        GTEST_SKIP() << "makefs or The Sleuth Kit missing";
    TempDir dir;
    ASSERT_TRUE(WriteTree(dir.Path(), 8192, 1024));
    std::string image = MakeImage(dir, kConfigs[2], "2");
    ASSERT_FALSE(image.empty());
    std::string out = Capture(kFsprobe + " info " + Quote(image) + " 2>&1");
    EXPECT_NE(out.find("UFS2 (little-endian) is not supported"), std::string::npos) << out;
    std::string real = SharedFixturePath("real/ufs/ufs-big.img");
    if (!real.empty()) {
        std::string sha = Sha1(real);
        out = Capture(kFsprobe + " ls " + Quote(real) + " 2>&1");
        EXPECT_NE(out.find("UFS2 (big-endian) is not supported"), std::string::npos) << out;
        EXPECT_EQ(Sha1(real), sha);
    }
}

// Unlinking the way BSD does: the entry's record length is merged into the
// previous entry's, the entry itself and its inode stay as they were.
TEST(UfsListing, MergedRecordListsAsDeletedAndReads)
{
    if (!HaveTools())
        GTEST_SKIP() << "makefs or The Sleuth Kit missing";
    for (const char* order : {"little", "big"}) {
        SCOPED_TRACE(order);
        TempDir dir;
        std::string script = "set -e; cd " + Quote(dir.Path()) +
                             "; mkdir src; printf 'first\\n' > src/aaaa.txt; head -c 3000 /dev/urandom > src/bbb.bin;"
                             " printf 'third\\n' > src/ccc.txt";
        ASSERT_EQ(RunTool(script), 0);
        std::string image = MakeImage(dir, {8192, 1024, order}, "1", "1m");
        ASSERT_FALSE(image.empty());
        Listing before = FsprobeListing(image, "-r");
        ASSERT_TRUE(before.count("bbb.bin"));
        // Patch: find bbb.bin's entry in the root folder's block and add its
        // record length to the entry before it.
        std::string patch = "import struct, sys\n"
                            "p = sys.argv[1]; big = sys.argv[2] == 'big'\n"
                            "b = bytearray(open(p, 'rb').read())\n"
                            "e = '>' if big else '<'\n"
                            "at = b.find(b'bbb.bin')\n"
                            "entry = at - 8\n"
                            "blk = entry - entry % 512\n"
                            "prev = blk\n"
                            "while True:\n"
                            "    rl = struct.unpack_from(e + 'H', b, prev + 4)[0]\n"
                            "    if prev + rl == entry: break\n"
                            "    prev += rl\n"
                            "mine = struct.unpack_from(e + 'H', b, entry + 4)[0]\n"
                            "struct.pack_into(e + 'H', b, prev + 4, rl + mine)\n"
                            "open(p, 'wb').write(b)\n";
        std::ofstream(dir.File("patch.py")) << patch;
        ASSERT_EQ(RunTool("python3 " + Quote(dir.File("patch.py")) + " " + Quote(image) + " " + order), 0);
        Listing after = FsprobeListing(image, "-r");
        ASSERT_TRUE(after.count("bbb.bin"));
        EXPECT_TRUE(after["bbb.bin"].deleted);
        // A name of a multiple of 4 bytes: its zero takes one more word.
        ASSERT_TRUE(after.count("aaaa.txt"));
        EXPECT_FALSE(after["aaaa.txt"].deleted);
        EXPECT_FALSE(after["ccc.txt"].deleted);
        Listing flsDeleted = FlsListing(image, "-f ufs1 -d");
        ASSERT_TRUE(flsDeleted.count("bbb.bin"));
        EXPECT_EQ(flsDeleted["bbb.bin"], after["bbb.bin"]);
        EXPECT_EQ(FsprobeListing(image, "-r -d"), flsDeleted);
        std::string ino = std::to_string(after["bbb.bin"].inode);
        EXPECT_EQ(Capture(kFsprobe + " cat " + Quote(image) + " ino:" + ino), ReadHostFile(dir.File("src/bbb.bin")));
    }
}

} // namespace
