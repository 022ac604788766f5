// fsprobe cat against the originals and against The Sleuth Kit's icat, on
// FAT12, FAT16 and FAT32 images made here by mkfs.fat and mtools: plain,
// Japanese and deep-folder files, a file fragmented by filling the volume
// with small files, deleting every other one and copying a large file into
// the holes, and files and folders deleted with mdel and mdeltree.
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

namespace {

bool HaveTools()
{
    return RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && "
                   "command -v fls >/dev/null && command -v icat >/dev/null") == 0;
}

std::string Fsprobe()
{
    return std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe";
}

// stdout of a shell command, and its exit status.
std::string Capture(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    int rc = pclose(p);
    if (status)
        *status = rc;
    return out;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

struct ProbeRecord {
    std::string id, type, path;
    bool deleted = false;
    unsigned long long size = 0;
};

std::vector<ProbeRecord> ParseProbeListing(const std::string& text)
{
    std::vector<ProbeRecord> out;
    for (const std::string& line : SplitLines(text)) {
        std::vector<std::string> f;
        std::istringstream in(line);
        std::string field;
        while (std::getline(in, field, '\t'))
            f.push_back(field);
        if (f.size() < 5)
            continue;
        ProbeRecord r;
        r.id = f[0];
        r.type = f[1];
        r.deleted = f[2] == "1";
        r.size = std::stoull(f[3]);
        r.path = f[4];
        out.push_back(r);
    }
    return out;
}

// fls -r -p lines: "r/r * 123:<TAB>path" (the star marks a deleted name).
struct TskName {
    std::string inode;
    bool deleted = false;
};

std::multimap<std::string, TskName> ParseFls(const std::string& text)
{
    std::multimap<std::string, TskName> out;
    for (const std::string& line : SplitLines(text)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        std::string head = line.substr(0, tab);
        TskName n;
        n.deleted = head.find(" * ") != std::string::npos;
        size_t colon = head.rfind(':');
        size_t space = head.rfind(' ', colon);
        if (colon == std::string::npos || space == std::string::npos)
            continue;
        n.inode = head.substr(space + 1, colon - space - 1);
        out.emplace(line.substr(tab + 1), n);
    }
    return out;
}

// A path with the first character of every component blotted out and ASCII
// lowercased: deleted short names differ from TSK's in their first
// character and may differ in case.
std::string LooseDeletedPath(const std::string& path)
{
    std::string out = path;
    bool start = true;
    for (char& ch : out) {
        if (ch == '/') {
            start = true;
            continue;
        }
        ch = start ? '?' : (char)tolower((unsigned char)ch);
        start = false;
    }
    return out;
}

// The TSK inode of a deleted record: the same path, else the loose path.
std::string FindDeletedInode(const std::multimap<std::string, TskName>& fls, const std::string& path)
{
    for (auto [it, end] = fls.equal_range(path); it != end; ++it)
        if (it->second.deleted)
            return it->second.inode;
    std::string loose = LooseDeletedPath(path);
    for (const auto& [name, n] : fls)
        if (n.deleted && LooseDeletedPath(name) == loose)
            return n.inode;
    return "";
}

struct FatCase {
    const char* name;
    int bits;
    int kilobytes;
    int sectorsPerCluster;
};

class FatContentTest : public testing::TestWithParam<FatCase> {};

TEST_P(FatContentTest, CatGivesOriginalsOfLiveFilesAndIcatOfDeletedOnes)
{
    if (!HaveTools())
        GTEST_SKIP() << "mkfs.fat, mtools or The Sleuth Kit missing";
    const FatCase& c = GetParam();
    TempDir dir;
    const std::string img = dir.File("img");
    const int cluster = c.sectorsPerCluster * 512;
    // live/ mirrors what stays on the image, deleted/ keeps what was removed.
    std::ostringstream s;
    s << "set -e; cd '" << dir.Path() << "'; "
      << "m() { LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 \"$@\" >/dev/null; }; "
      << "rnd() { head -c \"$2\" /dev/urandom > \"$1\"; }; "
      << "mkfs.fat -C -F " << c.bits << " -s " << c.sectorsPerCluster << " img " << c.kilobytes << " >/dev/null; "
      << "mkdir -p live/sub/deep/er/than/that deleted gone; "
      << "rnd live/empty.dat 0; rnd live/one 1; rnd live/SECTOR.BIN 512; rnd live/odd.bin 513; "
      << "rnd live/clusters.bin " << cluster * 3 + 7 << "; rnd live/big.bin 300000; "
      << "rnd 'live/日本語のファイル名.txt' 4000; rnd live/sub/deep/er/than/that/leaf.bin 9000; "
      << "rnd 'live/" << std::string(200, 'n') << ".bin' 700; "
      << "rnd gone/alpha.bin 5000; rnd gone/beta.bin 12345; "
      << "m mcopy -s -i img live/* ::/; m mmd -i img ::/gone; m mcopy -i img gone/alpha.bin gone/beta.bin ::/gone/; "
      // Deleted files, one with a short name only.
      << "rnd deleted/DEL1.BIN 20000; rnd deleted/long_deleted_name.dat 7777; "
      << "m mcopy -i img deleted/DEL1.BIN deleted/long_deleted_name.dat ::/; "
      // Fragmented live file: small files, every other one deleted, a large file into the holes.
      << "for i in $(seq 1 40); do rnd live/s$i.bin " << cluster << "; m mcopy -i img live/s$i.bin ::/; done; "
      << "for i in $(seq 1 2 40); do m mdel -i img ::/s$i.bin; rm live/s$i.bin; done; "
      << "rnd live/fragmented.bin " << cluster * 30 + 100 << "; m mcopy -i img live/fragmented.bin ::/; "
      // Fragmented deleted file, the same way.
      << "for i in $(seq 41 80); do rnd live/s$i.bin " << cluster << "; m mcopy -i img live/s$i.bin ::/; done; "
      << "for i in $(seq 41 2 80); do m mdel -i img ::/s$i.bin; rm live/s$i.bin; done; "
      << "rnd deleted/fragdel.bin " << cluster * 30 + 100 << "; m mcopy -i img deleted/fragdel.bin ::/; "
      << "m mdel -i img ::/fragdel.bin; "
      // Deleted last, so that no later copy takes their entries or clusters.
      << "m mdel -i img ::/DEL1.BIN ::/long_deleted_name.dat; m mdeltree -i img ::/gone; ";
    ASSERT_EQ(RunTool(s.str()), 0);

    int status = 0;
    std::vector<ProbeRecord> records = ParseProbeListing(Capture(Fsprobe() + " ls -r '" + img + "'", &status));
    ASSERT_EQ(status, 0);
    auto fls = ParseFls(Capture("fls -r -p '" + img + "'"));
    ASSERT_FALSE(fls.empty());

    int live = 0, deleted = 0;
    bool sawFragmented = false, sawFragDel = false, sawDeletedInFolder = false;
    for (const ProbeRecord& r : records) {
        if (r.type != "r")
            continue;
        SCOPED_TRACE(r.path + " (" + r.id + ")");
        std::string err = dir.File("err");
        std::string got = Capture(Fsprobe() + " cat '" + img + "' " + r.id + " 2>'" + err + "'", &status);
        EXPECT_EQ(status, 0) << ReadHostFile(err);
        EXPECT_EQ(ReadHostFile(err), "");
        EXPECT_EQ(got.size(), r.size);
        if (!r.deleted) {
            std::string host = dir.File("live/" + r.path);
            ASSERT_TRUE(HostFileExists(host));
            EXPECT_TRUE(got == ReadHostFile(host));
            ++live;
            sawFragmented |= r.path == "fragmented.bin";
        } else {
            std::string inode = FindDeletedInode(fls, r.path);
            ASSERT_FALSE(inode.empty()) << "not in fls";
            EXPECT_TRUE(got == Capture("icat '" + img + "' " + inode)) << "differs from icat " << inode;
            ++deleted;
            if (strcasecmp(r.path.c_str() + 1, "ragdel.bin") == 0) {
                sawFragDel = true;
                // Its holes stayed free, so the free-cluster walk finds it whole.
                EXPECT_TRUE(got == ReadHostFile(dir.File("deleted/fragdel.bin")));
            }
            sawDeletedInFolder |= r.path.find('/') != std::string::npos;
        }
    }
    EXPECT_TRUE(sawFragmented);
    EXPECT_TRUE(sawFragDel);
    EXPECT_TRUE(sawDeletedInFolder);
    EXPECT_GE(live, 30);
    EXPECT_GE(deleted, 24);
    if (HasFailure())
        for (const ProbeRecord& r : records)
            printf("%s\t%s\t%d\t%llu\t%s\n", r.id.c_str(), r.type.c_str(), r.deleted, r.size, r.path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Images, FatContentTest,
                         testing::Values(FatCase{"Fat12", 12, 8192, 8}, FatCase{"Fat16", 16, 32768, 4},
                                         FatCase{"Fat32", 32, 81920, 1}),
                         [](const testing::TestParamInfo<FatCase>& info) { return std::string(info.param.name); });

} // namespace
