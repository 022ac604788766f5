// fsprobe parts and DISK@N on a disk made by sfdisk, mkfs.fat --offset and
// mkntfs (tools/fsprobe/make-parts-disk.sh), presented as physical drive 0:
// the list agrees with mmls, every partition lists and reads like the same
// partition cut out of the disk, and a looping extended chain ends.
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {
const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";
const std::string kDisk0 = "'\\\\.\\PHYSICALDRIVE0'";

// Physical drive 0 with a partition choice, quoted for the shell.
std::string Disk0At(const std::string& choice)
{
    return "'\\\\.\\PHYSICALDRIVE0@" + choice + "'";
}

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

std::vector<std::vector<std::string>> Rows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t'))
            fields.push_back(cell);
        rows.push_back(fields);
    }
    return rows;
}

struct Partition {
    unsigned long long start = 0, size = 0;
    unsigned type = 0;
    bool operator==(const Partition& o) const { return start == o.start && size == o.size && type == o.type; }
    bool operator<(const Partition& o) const { return start < o.start; }
};

std::ostream& operator<<(std::ostream& os, const Partition& p)
{
    return os << p.start << "+" << p.size << " type " << std::hex << p.type << std::dec;
}

// mmls rows of allocated partitions ("000:001" slots; extended ones are Meta).
std::vector<Partition> MmlsPartitions(const std::string& text)
{
    std::vector<Partition> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        unsigned a, b;
        unsigned long long start, end, length;
        char slot[16];
        if (sscanf(line.c_str(), "%*u: %15s %llu %llu %llu", slot, &start, &end, &length) != 4 ||
            sscanf(slot, "%u:%u", &a, &b) != 2)
            continue;
        size_t type = line.rfind("(0x");
        if (type == std::string::npos)
            continue;
        out.push_back({start, length, (unsigned)strtoul(line.c_str() + type + 1, nullptr, 16)});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// ls lines without their ids (FAT ids count sectors from the volume's
// start, on the disk from the disk's): kind, deleted, size, path.
std::vector<std::string> ListingWithoutIds(const std::string& text)
{
    std::vector<std::string> out;
    for (const auto& r : Rows(text))
        if (r.size() == 5)
            out.push_back(r[1] + " " + r[2] + " " + r[3] + " " + r[4]);
    return out;
}

class PartitionListing : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (RunTool("command -v sfdisk mkfs.fat mkntfs ntfscp mmd mcopy mmls >/dev/null") != 0)
            GTEST_SKIP() << "sfdisk, mkfs.fat, mkntfs, mtools or mmls missing";
        std::string script = std::string(CORVESSA_SOURCE_DIR) + "/tools/fsprobe/make-parts-disk.sh";
        ASSERT_EQ(RunTool("sh '" + script + "' '" + m_dir.Path() + "' >/dev/null 2>&1"), 0);
        m_disk = m_dir.File("disk.img");
    }
    TempDir m_dir;
    std::string m_disk;
};

TEST_F(PartitionListing, PartsAgreeWithMmlsAndEveryPartitionListsLikeItsOwnImage)
{
    ScopedDriveTable table(m_dir.File("drives.txt"), "disk 0 image=" + m_disk);
    int status = -1;
    auto rows = Rows(Capture(kFsprobe + " parts " + kDisk0, &status));
    ASSERT_EQ(status, 0);
    std::vector<Partition> listed;
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 7u);
        listed.push_back({std::stoull(r[1]), std::stoull(r[2]), (unsigned)std::stoul(r[3], nullptr, 16)});
    }
    std::vector<Partition> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Partition> mmls = MmlsPartitions(ReadHostFile(m_dir.File("mmls.txt")));
    ASSERT_EQ(mmls.size(), 5u);
    EXPECT_EQ(sorted, mmls);

    std::vector<std::string> fsNames;
    for (size_t i = 0; i < rows.size(); ++i) {
        fsNames.push_back(rows[i][5]);
        if (rows[i][4] == "0")
            continue; // no file system fsprobe reads
        std::string n = std::to_string(i + 1);
        std::string cut = m_dir.File("part" + n + ".img");
        ASSERT_EQ(RunTool("dd if='" + m_disk + "' of='" + cut + "' bs=512 skip=" + rows[i][1] + " count=" +
                          rows[i][2] + " status=none"),
                  0);
        std::string own = Capture(kFsprobe + " ls -r '" + cut + "'", &status);
        ASSERT_EQ(status, 0) << cut;
        std::string onDisk = Capture(kFsprobe + " ls -r " + Disk0At(n), &status);
        ASSERT_EQ(status, 0) << "partition " << n;
        EXPECT_FALSE(ListingWithoutIds(own).empty()) << "partition " << n;
        EXPECT_EQ(ListingWithoutIds(onDisk), ListingWithoutIds(own)) << "partition " << n;
        // The same file read both ways.
        auto ownRows = Rows(own), diskRows = Rows(onDisk);
        for (size_t k = 0; k < ownRows.size() && k < diskRows.size(); ++k) {
            if (ownRows[k][1] != "r")
                continue;
            std::string a = Capture(kFsprobe + " cat '" + cut + "' '" + ownRows[k][0] + "'");
            std::string b = Capture(kFsprobe + " cat " + Disk0At(n) + " '" + diskRows[k][0] + "'");
            EXPECT_EQ(a.size(), std::stoull(ownRows[k][3])) << ownRows[k][4];
            EXPECT_TRUE(a == b) << "partition " << n << " " << ownRows[k][4];
        }
    }
    std::vector<std::string> wantFs = {"FAT16", "", "NTFS", "FAT32", "FAT12"};
    EXPECT_EQ(fsNames, wantFs);
    // The disk image itself as DISK, and a number past the end of its list.
    Capture(kFsprobe + " info '" + m_disk + "@6' 2>/dev/null", &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(Rows(Capture(kFsprobe + " info '" + m_disk + "@4'")),
              Rows(Capture(kFsprobe + " info " + Disk0At("s24576"))));
    EXPECT_EQ(Rows(Capture(kFsprobe + " parts '" + m_disk + "'")), rows);
}

TEST_F(PartitionListing, LoopingExtendedChainEnds)
{
    // The third (last) extended record gets a link in its second entry:
    // type 5, 6,144 sectors long, back at the second record 6,144 sectors
    // into the extended partition.
    std::string patch = "printf '\\000\\000\\000\\000\\005\\000\\000\\000\\000\\030\\000\\000\\000\\030\\000\\000' | "
                        "dd of='" + m_disk + "' bs=1 seek=" + std::to_string(22528ull * 512 + 446 + 16) +
                        " conv=notrunc status=none";
    ASSERT_EQ(RunTool(patch), 0);
    ScopedDriveTable table(m_dir.File("drives.txt"), "disk 0 image=" + m_disk);
    int status = -1;
    auto rows = Rows(Capture(kFsprobe + " parts " + kDisk0, &status));
    ASSERT_EQ(status, 0);
    std::vector<std::string> starts;
    for (const auto& r : rows)
        starts.push_back(r.at(1));
    std::vector<std::string> want = {"2048", "12288", "18432", "24576", "210944"};
    EXPECT_EQ(starts, want);
}
}
