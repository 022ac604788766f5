// File-system backup files written by fsprobe backup over FAT images made by
// mkfs.fat and mtools and over a copy of the NTFS fixture, then read back
// with fsprobe ls/cat --backup: section 1 lists what the volume lists, later
// sections follow mdel, mcopy, mren, mmd and mdeltree, and deleted files
// read back through their stored extents.
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {
const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";

// The shell returns 0 only if all three lookups succeed; mcopy stands in for the other mtools
// commands and fls for istat.
bool HaveTools()
{
    return RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v fls >/dev/null") == 0;
}

// Collects standard output byte for byte, so it also serves for file contents. The status is the
// raw value of pclose, good for a comparison with 0. If popen fails the status is left untouched,
// which is why callers start it at -1.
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

// Keeps the shell from splitting or expanding a path; s itself must hold no single quote.
std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

// fsprobe ls lines as "type size path" of the live entries, in a multiset so
// that an entry listed twice shows.
std::multiset<std::string> LiveEntries(const std::string& listing)
{
    std::multiset<std::string> out;
    std::stringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t'))
            f.push_back(field);
        // A line has five tab-separated fields: id, type, status, size and path. Status 0 marks a
        // live entry.
        if (f.size() != 5 || f[2] != "0")
            continue;
        // Folder sizes are flattened to 0 so that only file sizes take part in the comparison. A
        // live file of 1500 bytes gives "r 1500 a/s1".
        out.insert(f[1] + " " + (f[1] == "d" ? "0" : f[3]) + " " + f[4]);
    }
    return out;
}

// fls -r -p live entries as "type path" (no metadata files, no label).
std::set<std::string> FlsLive(const std::string& text)
{
    std::set<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        // fls puts a star between type and address of a deleted entry, as in "r/r * 7:", so such
        // lines are left out.
        if (tab == std::string::npos || line.find(" * ") != std::string::npos)
            continue;
        std::string path = line.substr(tab + 1);
        if (path.empty() || path[0] == '$' || line[0] == 'v')
            continue;
        // The third character is the type taken from the metadata: "d/d 5:" followed by a tab and
        // "a" gives "d a".
        out.insert(std::string(1, line[2] == 'd' ? 'd' : 'r') + " " + path);
    }
    return out;
}

// Drops the size so that the result compares with FlsLive. The search starts at index 2, behind
// the type and its space: in "r 1500 a/s1" it finds the space at 6 and yields "r a/s1". Spaces
// inside a path survive. Duplicates collapse here, so only the multiset comparison can show them.
std::set<std::string> TypePaths(const std::multiset<std::string>& entries)
{
    std::set<std::string> out;
    for (const std::string& e : entries) {
        size_t space = e.find(' ', 2);
        out.insert(e.substr(0, 1) + " " + e.substr(space + 1));
    }
    return out;
}

// The id fsprobe ls --backup gives the entry at path.
std::string IdOf(const std::string& listing, const std::string& path)
{
    std::stringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        // The path follows the last tab and the id precedes the first. The first matching line
        // wins, and an empty result means that the path is not listed.
        size_t tab = line.rfind('\t');
        if (tab != std::string::npos && line.substr(tab + 1) == path)
            return line.substr(0, line.find('\t'));
    }
    return "";
}

// One volume to build: the FAT width for mkfs.fat -F and the image size in units of 1024 bytes.
struct FatCase {
    int bits;
    int kilobytes;
};

class BackupFatTest : public ::testing::TestWithParam<FatCase> {};

// Runs the backup command again and again on one backup file while the volume changes, and after
// each run compares the listing from the backup with that of the volume. The order matters: each
// section is the difference from the sections before it.
TEST_P(BackupFatTest, SectionsFollowTheVolumeAndDeletedFilesReadThroughStoredExtents)
{
    if (!HaveTools())
        GTEST_SKIP() << "mtools, mkfs.fat or sleuthkit missing";
    TempDir dir;
    const std::string img = dir.File("v.img"), bup = dir.File("v.bup");
    // An environment assignment put before each mtools command, so that mtools skips most of its
    // sanity checks on the image.
    const std::string m = "MTOOLS_SKIP_CHECK=1 ";
    const FatCase c = GetParam();
    // One sector per cluster keeps the hole small: at 512 bytes, s2 with its 1500 bytes frees 3
    // clusters, while big with 40000 bytes needs 79 and has to continue elsewhere.
    ASSERT_EQ(RunTool("mkfs.fat -C -F " + std::to_string(c.bits) + " -s 1 " + Quote(img) + " " +
                      std::to_string(c.kilobytes) + " >/dev/null"),
              0);
    // small files first, then a large one written into the hole of a deleted one: fragmented
    ASSERT_EQ(RunTool("cd " + Quote(dir.Path()) +
                      " && head -c 1500 /dev/urandom > s1 && head -c 1500 /dev/urandom > s2 && head -c 1500 "
                      "/dev/urandom > s3 && head -c 40000 /dev/urandom > big && head -c 700 /dev/urandom > t1"
                      " && " + m + "mmd -i v.img ::/a ::/a/b ::/gone ::/gone/deep"
                      " && " + m + "mcopy -i v.img s1 s2 s3 ::/a/ && " + m + "mdel -i v.img ::/a/s2" +
                      // FAT32: the FSInfo hint sent back to cluster 2, so the hole is filled first
                      (c.bits == 32 ? " && python3 -c \"import struct; f = open('v.img', 'r+b'); b = f.read(512); "
                                      "f.seek(struct.unpack('<H', b[48:50])[0] * 512 + 492); "
                                      "f.write(struct.pack('<I', 2))\""
                                    : "") +
                      " && " + m + "mcopy -i v.img big ::/a/ && " + m + "mcopy -i v.img t1 ::/gone/deep/"
                      " && " + m + "mcopy -i v.img t1 ::/a/b/LongFileName_With_Case.txt && " + m +
                      "mcopy -i v.img s1 ::/keep.bin"),
              0);
    ASSERT_EQ(Capture(kFsprobe + " backup " + Quote(img) + " " + Quote(bup)).find("section\t1"), 0u);
    std::string live = Capture(kFsprobe + " ls -r " + Quote(img));
    std::string fromBackup = Capture(kFsprobe + " ls -r --backup " + Quote(bup) + " " + Quote(img));
    EXPECT_EQ(LiveEntries(fromBackup), LiveEntries(live));
    // fls is an independent reader, so an error shared by both fsprobe listings would still show
    // here.
    EXPECT_EQ(TypePaths(LiveEntries(fromBackup)), FlsLive(Capture("fls -r -p " + Quote(img))));

    // The fragmented file, deleted after the backup, reads back whole.
    std::string bigId = IdOf(fromBackup, "a/big");
    // The id is taken while a/big still exists; after the deletion it is the handle by which cat
    // finds the stored entry.
    ASSERT_FALSE(bigId.empty());
    // istat shows its sectors in more than one run: the file is fragmented.
    std::string sectors = Capture("istat " + Quote(img) + " $(fls -r -p " + Quote(img) +
                                  " | awk -F'\\t' '$2==\"a/big\"{split($1,x,\" \"); sub(\":\",\"\",x[2]); print x[2]}')"
                                  " | sed -n '/^Sectors:/,$p' | tail -n +2 | tr -s ' \\n' '\\n' | awk 'NF && p != \"\" && "
                                  "$1 != p + 1 {runs++} NF {p = $1} END {print runs + 1}'");
    // The awk script counts breaks in the sector sequence and adds one: 10 11 12 20 21 has one
    // break, hence 2 runs. Empty output becomes 0, because stoi would throw on it.
    EXPECT_GT(std::stoi(sectors.empty() ? "0" : sectors), 1) << "a/big is fragmented";
    // Deleting frees the cluster chain in the FAT, so the positions of all pieces of big are now
    // known only from the backup.
    ASSERT_EQ(RunTool("cd " + Quote(dir.Path()) + " && " + m + "mdel -i v.img ::/a/big"), 0);
    int status = -1;
    std::string bytes = Capture(kFsprobe + " cat --backup " + Quote(bup) + " " + Quote(img) + " " + bigId, &status);
    EXPECT_EQ(status, 0);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 40000 random bytes.
    EXPECT_TRUE(bytes == ReadHostFile(dir.File("big"))) << "deleted fragmented file through stored extents";

    // Section 2: deletion, new file, rename, new folder, removed tree.
    ASSERT_EQ(RunTool("cd " + Quote(dir.Path()) + " && " + m + "mdel -i v.img ::/a/s1 && " + m +
                      "mcopy -i v.img s2 ::/a/new.bin && " + m + "mren -i v.img ::/keep.bin ::/renamed.bin && " + m +
                      "mmd -i v.img ::/fresh && " + m + "mdeltree -i v.img ::/gone"),
              0);
    EXPECT_NE(Capture(kFsprobe + " backup " + Quote(img) + " " + Quote(bup)).find("section\t2"), std::string::npos);
    live = Capture(kFsprobe + " ls -r " + Quote(img));
    fromBackup = Capture(kFsprobe + " ls -r --backup " + Quote(bup) + " " + Quote(img));
    EXPECT_EQ(LiveEntries(fromBackup), LiveEntries(live));
    // The rename leaves location and size alone, so WriteDeltaFolder lists no removal and just
    // stores the entry again under its new name. The old name must vanish through the shared
    // location.
    EXPECT_EQ(fromBackup.find("keep.bin"), std::string::npos) << "the renamed file shadows its old name";

    // Section 3, then an append with nothing changed.
    ASSERT_EQ(RunTool("cd " + Quote(dir.Path()) + " && " + m + "mcopy -i v.img s3 ::/fresh/x.bin && " + m +
                      "mren -i v.img ::/a/new.bin ::/a/NEW2.BIN"),
              0);
    EXPECT_NE(Capture(kFsprobe + " backup " + Quote(img) + " " + Quote(bup)).find("section\t3"), std::string::npos);
    live = Capture(kFsprobe + " ls -r " + Quote(img));
    fromBackup = Capture(kFsprobe + " ls -r --backup " + Quote(bup) + " " + Quote(img));
    EXPECT_EQ(LiveEntries(fromBackup), LiveEntries(live));

    std::string before = ReadHostFile(bup);
    EXPECT_EQ(RunTool(kFsprobe + " backup " + Quote(img) + " " + Quote(bup) + " >/dev/null"), 0);
    std::string after = ReadHostFile(bup);
    // The unchanged run writes a header and a folder index before it finds nothing to keep, then
    // cuts the file back to one block; hence exactly 512 bytes of growth.
    ASSERT_EQ(after.size(), before.size() + 512);
    EXPECT_EQ(after.substr(before.size()), std::string(512, '\0')) << "an unchanged append zeroes its header block";
    EXPECT_EQ(LiveEntries(Capture(kFsprobe + " ls -r --backup " + Quote(bup) + " " + Quote(img))), LiveEntries(live));
    ASSERT_EQ(RunTool("cd " + Quote(dir.Path()) + " && " + m + "mcopy -i v.img t1 ::/late.txt"), 0);
    EXPECT_NE(Capture(kFsprobe + " backup " + Quote(img) + " " + Quote(bup)).find("section\t4"), std::string::npos);
    std::string last = ReadHostFile(bup);
    // Makes sure that the header bytes read next lie within the file.
    ASSERT_GT(last.size(), before.size() + 52);
    // The section number stands at offset 48 of a header, so finding 4 at the old end shows that
    // the zero block was overwritten and not skipped.
    EXPECT_EQ(last[before.size() + 48], 4) << "the next append starts at the zeroed block";
    EXPECT_EQ(LiveEntries(Capture(kFsprobe + " ls -r --backup " + Quote(bup) + " " + Quote(img))),
              LiveEntries(Capture(kFsprobe + " ls -r " + Quote(img))));
}

// The sizes fit the FAT widths by cluster count: 1440 KB gives fewer than 2880 clusters, below the
// FAT12 limit of 4085; 20000 KB gives fewer than 40000, below the FAT16 limit of 65525; 70000 KB
// gives well over that.
INSTANTIATE_TEST_SUITE_P(Fat, BackupFatTest,
                         ::testing::Values(FatCase{12, 1440}, FatCase{16, 20000}, FatCase{32, 70000}),
                         [](const auto& info) { return "Fat" + std::to_string(info.param.bits); });

TEST(BackupNtfsTest, ListingMatchesAndOnlyPlainDataReadsThroughStoredExtents)
{
    const std::string kFixtures = SharedFixtureDir();
    const std::string fixture = kFixtures + "/ntfs-basic.img";
    if (kFixtures.empty() || !HostFileExists(fixture))
        GTEST_SKIP() << "fixture missing";
    TempDir dir;
    const std::string img = dir.File("n.img"), bup = dir.File("n.bup");
    // The commands work on a copy, which leaves the shared fixture as it is.
    ASSERT_EQ(RunTool("cp " + Quote(fixture) + " " + Quote(img)), 0);
    ASSERT_EQ(RunTool(kFsprobe + " backup " + Quote(img) + " " + Quote(bup) + " >/dev/null"), 0);
    std::string fromBackup = Capture(kFsprobe + " ls -r --backup " + Quote(bup) + " " + Quote(img));
    EXPECT_EQ(LiveEntries(fromBackup), LiveEntries(Capture(kFsprobe + " ls -r " + Quote(img))));
    std::string truth = ReadHostFile(kFixtures + "/ntfs-basic.truth.txt");
    // Paths with the expected outcome: true where BuildEntryMap is to store extents, false where
    // it is to store none, so that cat has nothing to follow.
    struct Row {
        const char* path;
        bool readable;
    } rows[] = {{"docs/frag-a.bin", true}, {"many/f001.txt", false}, {"docs/keep.txt", false},
                {"compressed/c1.txt", false}, {"sparse/s.bin", false}};
    for (const Row& r : rows) {
        std::string id = IdOf(fromBackup, r.path);
        ASSERT_FALSE(id.empty()) << r.path;
        int status = -1;
        std::string sha = Capture(kFsprobe + " cat --backup " + Quote(bup) + " " + Quote(img) + " " + id +
                                      " 2>/dev/null | sha1sum | cut -c1-40",
                                  &status);
        // A readable file must match its truth line as digest, tab and path together, so a digest
        // belonging to another path does not count. The other rows must all give one fixed digest,
        // whatever the file holds.
        if (r.readable)
            EXPECT_NE(truth.find(sha.substr(0, 40) + "\t" + r.path), std::string::npos) << r.path;
        else
            EXPECT_EQ(sha.substr(0, 40), "da39a3ee5e6b4b0d3255bfef95601890afd80709") << r.path << " is unreadable";
    }
}
}
