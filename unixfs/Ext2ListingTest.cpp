// ext2 and ext3 images made by mke2fs from a tree written here, with files
// removed by debugfs: fsprobe's listing against fls and debugfs, deleted
// entries against fls -d and debugfs ls -d, content against icat, inode
// positions against debugfs imap; ext3-style deletions read back through the
// guessed runs; colon-hex and EUC-JP names; ext4 refused; the real sample.
#include "testsupport/Fixtures.h"
#include "unixfs/UnixTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

using namespace unixtest;

namespace {

bool HaveTools()
{
    return RunTool("command -v mke2fs >/dev/null && command -v debugfs >/dev/null && command -v fls >/dev/null"
                   " && command -v icat >/dev/null") == 0;
}

std::string Debugfs(const std::string& image, const std::string& request, bool write = false)
{
    return Capture(std::string("debugfs ") + (write ? "-w " : "") + "-R " + Quote(request) + " " + Quote(image) +
                   " 2>/dev/null");
}

bool WriteTree(const std::string& dir, int bsize, bool many)
{
    std::string py = "import os, random\n"
                     "r = random.Random(11)\n"
                     "def put(p, n):\n"
                     "    os.makedirs(os.path.dirname(p) or '.', exist_ok=True)\n"
                     "    open(p, 'wb').write(r.randbytes(n))\n"
                     "b = " + std::to_string(bsize) + "\n"
                     "os.chdir('" + dir + "')\n"
                     "put('src/empty', 0)\n"
                     "put('src/small.txt', 100)\n"
                     "put('src/twelve_blocks', 12 * b)\n"
                     "put('src/single_indirect', 12 * b + 1)\n"
                     "put('src/double_indirect', (12 + b // 4 + 20) * b + 3)\n"
                     "put('src/gone/removed.bin', 5 * b + 17)\n"
                     "put('src/gone/second.txt', 40)\n"
                     "put('src/gone/kept.txt', 41)\n"
                     "put('src/ext3/one_piece', (12 + b // 4 + 30) * b + 9)\n"
                     "put('src/日本語/ファイル.txt', 20)\n"
                     "p = 'src/deep'\n"
                     "for i in range(10): p += '/d%d' % i\n"
                     "put(p + '/leaf', 3)\n"
                     "os.symlink('small.txt', 'src/link')\n"
                     "os.symlink('y' * 100, 'src/long_link')\n";
    if (many)
        py += "for i in range(5000): put('src/many/entry_%05d' % i, 0)\n";
    std::ofstream(dir + "/tree.py") << py;
    return RunTool("python3 " + Quote(dir + "/tree.py")) == 0;
}

// debugfs writes bytes above 0x7F as \xhh.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out += (char)std::stoi(s.substr(i + 2, 2), nullptr, 16);
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct Config {
    const char* type;
    int bsize, isize;
    bool dirIndex;
};

// Deleted entries by debugfs ls -d of a folder: name to inode.
std::map<std::string, unsigned long> DebugfsDeleted(const std::string& image, const std::string& folder)
{
    std::map<std::string, unsigned long> out;
    std::string text = Debugfs(image, "ls -d " + folder);
    std::regex entry("<\\s*(\\d+)>\\s+\\((\\d+)\\)\\s+(\\S+)");
    for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
        out[Unescape((*it)[3])] = std::stoul((*it)[1]);
    return out;
}

// Live entries of debugfs ls -l: name to {inode, size}.
std::map<std::string, std::pair<unsigned long, unsigned long long>> DebugfsLive(const std::string& image,
                                                                             const std::string& folder)
{
    std::map<std::string, std::pair<unsigned long, unsigned long long>> out;
    for (const std::string& line : Lines(Debugfs(image, "ls -l " + folder))) {
        unsigned long ino = 0, mode = 0;
        unsigned long long size = 0;
        char name[512];
        if (sscanf(line.c_str(), " %lu %lo (%*d) %*d %*d %llu %*s %*s %511s", &ino, &mode, &size, name) == 4 &&
            ((mode & 0xF000) == 0x8000 || (mode & 0xF000) == 0x4000) && strcmp(name, ".") && strcmp(name, ".."))
            out[Unescape(name)] = {ino, size};
    }
    return out;
}

void CheckListings(const std::vector<Config>& configs)
{
    for (const Config& c : configs) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.bsize) + " " + std::to_string(c.isize) +
                     (c.dirIndex ? " dir_index" : ""));
        TempDir dir;
        ASSERT_TRUE(WriteTree(dir.Path(), c.bsize, c.dirIndex));
        std::string image = dir.File("e.img");
        std::string make = std::string("mke2fs -q -F -t ") + c.type + " -b " + std::to_string(c.bsize) + " -I " +
                           std::to_string(c.isize) + (c.dirIndex ? " -N 8192" : " -O ^dir_index") + " -d " +
                           Quote(dir.File("src")) + " " + Quote(image) + (c.dirIndex ? " 32M" : " 16M") + " >/dev/null 2>&1";
        ASSERT_EQ(RunTool(make), 0);
        if (c.dirIndex) {
            ASSERT_LE(RunTool("e2fsck -fyD " + Quote(image) + " >/dev/null 2>&1"), 1);
        }
        Debugfs(image, "rm /gone/removed.bin", true);
        Debugfs(image, "rm /gone/second.txt", true);
        std::string sha = Sha1(image);
        std::string info = Capture(kFsprobe + " info " + Quote(image));
        EXPECT_NE(info.find(std::string("unix\t") + c.type + "\n"), std::string::npos) << info;

        Listing ours = FsprobeListing(image, "-r");
        Listing theirs = FlsListing(image, "");
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(ours.size(), 28u + (c.dirIndex ? 5001u : 0u));
        ExpectLinks(image, ours, {{"link", "small.txt"}, {"long_link", std::string(100, 'y')}}, "");
        // Live entries against debugfs, in the root and one folder.
        for (const std::string folder : {"/", "/gone", "/deep/d0"}) {
            for (const auto& [name, value] : DebugfsLive(image, folder)) {
                std::string path = folder == "/" ? name : folder.substr(1) + "/" + name;
                ASSERT_TRUE(ours.count(path)) << path;
                EXPECT_EQ(ours[path].inode, value.first) << path;
                EXPECT_EQ(ours[path].size, value.second) << path;
                EXPECT_FALSE(ours[path].deleted) << path;
            }
        }
        // Deleted entries as debugfs ls -d and fls -d show them.
        auto deleted = DebugfsDeleted(image, "/gone");
        EXPECT_EQ(deleted.size(), 2u);
        for (const auto& [name, inode] : deleted) {
            ASSERT_TRUE(ours.count("gone/" + name)) << name;
            EXPECT_TRUE(ours["gone/" + name].deleted);
            EXPECT_EQ(ours["gone/" + name].inode, inode);
        }
        EXPECT_EQ(FsprobeListing(image, "-r -d"), FlsListing(image, "-d"));
        // Content, deleted files included, and the inode positions.
        for (const std::string name : {"small.txt", "twelve_blocks", "single_indirect", "double_indirect",
                                       "gone/removed.bin", "gone/second.txt", "日本語/ファイル.txt"}) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(ours.count(name));
            std::string ino = std::to_string(ours[name].inode);
            std::string bytes = Capture(kFsprobe + " cat " + Quote(image) + " ino:" + ino);
            EXPECT_EQ(bytes, ReadHostFile(dir.File("src/" + name)));
            EXPECT_EQ(bytes, Capture("icat " + Quote(image) + " " + ino));
            std::string imap = Debugfs(image, "imap <" + ino + ">");
            unsigned long block = 0, offset = 0;
            size_t at = imap.find("located at block ");
            ASSERT_NE(at, std::string::npos);
            ASSERT_EQ(sscanf(imap.c_str() + at, "located at block %lu, offset 0x%lx", &block, &offset), 2);
            std::string inode = Capture(kFsprobe + " inode " + Quote(image) + " " + ino);
            EXPECT_NE(inode.find("position\t" + std::to_string((unsigned long long)block * c.bsize + offset) + "\n"),
                      std::string::npos)
                << inode;
        }
        EXPECT_EQ(Sha1(image), sha);
    }
}

std::vector<Config> PlainConfigs(const char* type)
{
    std::vector<Config> configs;
    for (int bsize : {1024, 2048, 4096})
        for (int isize : {128, 256})
            configs.push_back({type, bsize, isize, false});
    return configs;
}

TEST(Ext2Listing, Ext2MatchesTheSleuthKitAndDebugfs)
{
    if (!HaveTools())
        GTEST_SKIP() << "e2fsprogs or The Sleuth Kit missing";
    CheckListings(PlainConfigs("ext2"));
}

TEST(Ext2Listing, Ext3MatchesTheSleuthKitAndDebugfs)
{
    if (!HaveTools())
        GTEST_SKIP() << "e2fsprogs or The Sleuth Kit missing";
    CheckListings(PlainConfigs("ext3"));
}

// e2fsck -D turns the 5,000-entry folder into a hashed tree.
TEST(Ext2Listing, HashedFoldersMatchTheSleuthKit)
{
    if (!HaveTools())
        GTEST_SKIP() << "e2fsprogs or The Sleuth Kit missing";
    CheckListings({{"ext2", 1024, 128, true}, {"ext3", 4096, 256, true}});
}

// The way ext3 leaves a deleted file: its indirect pointers zeroed, its
// blocks freed, its name unlinked; a file written in one piece reads back
// whole through the guessed runs.
TEST(Ext2Listing, Ext3DeletionsReadThroughGuessedRuns)
{
    if (!HaveTools())
        GTEST_SKIP() << "e2fsprogs or The Sleuth Kit missing";
    for (int bsize : {1024, 4096}) {
        SCOPED_TRACE(bsize);
        TempDir dir;
        ASSERT_TRUE(WriteTree(dir.Path(), bsize, false));
        std::string image = dir.File("e.img");
        ASSERT_EQ(RunTool("mke2fs -q -F -t ext3 -b " + std::to_string(bsize) + " -d " + Quote(dir.File("src")) + " " +
                          Quote(image) + " 16M >/dev/null 2>&1"),
                  0);
        std::string ino = Lines(Debugfs(image, "stat /ext3/one_piece"))[0];
        unsigned long n = 0;
        ASSERT_EQ(sscanf(ino.c_str(), "Inode: %lu", &n), 1);
        std::string id = "<" + std::to_string(n) + ">";
        // Pointers zeroed, then the inode freed and the name unlinked.
        Debugfs(image, "sif " + id + " block[IND] 0", true);
        Debugfs(image, "sif " + id + " block[DIND] 0", true);
        Debugfs(image, "kill_file " + id, true);
        Debugfs(image, "unlink /ext3/one_piece", true);
        Listing ours = FsprobeListing(image, "-r -d");
        ASSERT_TRUE(ours.count("ext3/one_piece"));
        EXPECT_TRUE(ours["ext3/one_piece"].deleted);
        EXPECT_EQ(Capture(kFsprobe + " cat " + Quote(image) + " ino:" + std::to_string(n)),
                  ReadHostFile(dir.File("src/ext3/one_piece")));
    }
}

TEST(Ext2Listing, ColonHexAndEucJpNames)
{
    if (!HaveTools())
        GTEST_SKIP() << "e2fsprogs or The Sleuth Kit missing";
    TempDir dir;
    std::string py = "import os\nos.chdir('" + dir.Path() + "')\nos.makedirs('src')\n"
                     "for n in [b':83:41.txt', b'x:2fy', b'end:', b'\\xc6\\xfc\\xcb\\xdc.txt', b'\\xa5\\xd5\\xa5\\xa1\\xa5\\xa4\\xa5\\xeb']:\n"
                     "    open(b'src/' + n, 'wb').write(n)\n";
    std::ofstream(dir.File("names.py")) << py;
    ASSERT_EQ(RunTool("python3 " + Quote(dir.File("names.py"))), 0);
    std::string image = dir.File("e.img");
    ASSERT_EQ(RunTool("mke2fs -q -F -t ext2 -d " + Quote(dir.File("src")) + " " + Quote(image) + " 2M >/dev/null 2>&1"), 0);
    Listing ours = FsprobeListing(image, "-r");
    for (const char* name : {"ア.txt", "x:2fy", "end#", "日本.txt", "ファイル"})
        EXPECT_TRUE(ours.count(name)) << name;
}

TEST(Ext2Listing, DescriptorBlocksFollowTheSuperblock)
{
    if (!HaveTools())
        GTEST_SKIP() << "e2fsprogs or The Sleuth Kit missing";
    for (int bsize : {1024, 4096}) {
        SCOPED_TRACE(bsize);
        TempDir dir;
        std::string image = dir.File("e.img");
        ASSERT_EQ(RunTool("mke2fs -q -F -t ext2 -b " + std::to_string(bsize) + " " + Quote(image) + " 8M >/dev/null 2>&1"), 0);
        std::string dump = Capture("dumpe2fs " + Quote(image) + " 2>/dev/null");
        std::string expected = bsize == 1024 ? "Group descriptors at 2-2" : "Group descriptors at 1-1";
        ASSERT_NE(dump.find(expected), std::string::npos);
        ASSERT_FALSE(FsprobeListing(image, "").empty());
        // Zeroing that block leaves no inode table to read.
        int block = bsize == 1024 ? 2 : 1;
        ASSERT_EQ(RunTool("dd if=/dev/zero of=" + Quote(image) + " bs=" + std::to_string(bsize) + " seek=" +
                          std::to_string(block) + " count=1 conv=notrunc status=none"),
                  0);
        EXPECT_TRUE(FsprobeListing(image, "").empty());
    }
}

TEST(Ext2Listing, Ext4IsRefusedNamingItsFeatures)
{
    if (!HaveTools())
        GTEST_SKIP() << "e2fsprogs or The Sleuth Kit missing";
    TempDir dir;
    std::string image = dir.File("e4.img");
    ASSERT_EQ(RunTool("mke2fs -q -F -t ext4 " + Quote(image) + " 8M >/dev/null 2>&1"), 0);
    std::string out = Capture(kFsprobe + " info " + Quote(image) + " 2>&1");
    EXPECT_NE(out.find("unsupported features:"), std::string::npos) << out;
    EXPECT_NE(out.find("extent"), std::string::npos) << out;
}

TEST(Ext2Listing, RealSampleImage)
{
    std::string image = SharedFixturePath("real/ext2_ext3/dfvfs_ext2.raw");
    if (!HaveTools() || image.empty())
        GTEST_SKIP() << "no sample image or tools";
    std::string sha = Sha1(image);
    Listing ours = FsprobeListing(image, "-r");
    EXPECT_EQ(ours, FlsListing(image, ""));
    EXPECT_EQ(ours.size(), 6u); // fls -r lists six entries, the symbolic link among them
    for (const auto& [name, value] : DebugfsLive(image, "/")) {
        ASSERT_TRUE(ours.count(name)) << name;
        EXPECT_EQ(ours[name].inode, value.first);
    }
    for (const auto& [path, l] : ours) {
        if (l.type != 'r')
            continue;
        std::string ino = std::to_string(l.inode);
        EXPECT_EQ(Capture(kFsprobe + " cat " + Quote(image) + " ino:" + ino), Capture("icat " + Quote(image) + " " + ino))
            << path;
    }
    EXPECT_EQ(Sha1(image), sha);
}

TEST(Ext2Listing, InfoSaysWhenTheJournalIsNotReplayed)
{
    if (!HaveTools())
        GTEST_SKIP() << "e2fsprogs or The Sleuth Kit missing";
    TempDir dir;
    std::string image = dir.File("e3.img");
    ASSERT_EQ(RunTool("mke2fs -q -F -t ext3 " + Quote(image) + " 8M >/dev/null 2>&1"), 0);
    std::string info = Capture(kFsprobe + " info " + Quote(image));
    EXPECT_NE(info.find("unix\text3\n"), std::string::npos) << info;
    // The superblock's incompatible features (byte 1,024 + 96) gain RECOVER.
    ASSERT_EQ(RunTool("python3 -c \"import sys; f = open(sys.argv[1], 'r+b'); f.seek(1120); b = f.read(1); "
                      "f.seek(1120); f.write(bytes([b[0] | 4]))\" " + Quote(image)),
              0);
    info = Capture(kFsprobe + " info " + Quote(image));
    EXPECT_NE(info.find("unix\text3 (journal not replayed)\n"), std::string::npos) << info;
    EXPECT_FALSE(FsprobeListing(image, "-r").empty());
}

} // namespace
