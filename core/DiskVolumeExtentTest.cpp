// Where a drive letter lies on a physical drive: the volume extents the drive
// table declares for letters on an sfdisk disk image, found at their starts
// and nowhere else, and the format, media-type and dismount requests, which
// the device does not support, failing cleanly.
#include "core/DiskVolumeNT.h"

#include "platform/win32/Devices.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Returns what the command writes to its standard output. The exit status is lost, so a command
// that fails shows up only as missing text, here as a wrong partition count.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

struct Slot {
    unsigned long long start, length;
};

// The partitions mmls lists (start and length in sectors), in order.
std::vector<Slot> MmlsPartitions(const std::string& image)
{
    std::vector<Slot> slots;
    std::istringstream in(Shell("mmls '" + image + "'"));
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long start, end, length;
        char slot[16];
        // A partition line looks like "002:  000:000  0000002048  0000022527  0000020480  Linux
        // (0x83)". The first column is skipped, and the colon in the second tells partitions from
        // the "Meta" and "-------" rows. The end is read only to reach the length.
        if (sscanf(line.c_str(), "%*s %15s %llu %llu %llu", slot, &start, &end, &length) == 4 &&
            std::string(slot).find(':') != std::string::npos && std::string(slot).find("-") == std::string::npos &&
            line.find("Linux") != std::string::npos)
            slots.push_back({start, length});
    }
    return slots;
}

TEST(DiskVolumeExtent, DeclaredLettersAreFoundAtTheirStartsOnly)
{
    if (RunTool("command -v sfdisk >/dev/null && command -v mmls >/dev/null && command -v dd >/dev/null") != 0)
        GTEST_SKIP() << "sfdisk, sleuthkit or dd missing";
    TempDir dir;
    std::string disk = dir.File("disk.img");
    // Type 83 makes mmls print "Linux", which MmlsPartitions looks for. The second partition ends
    // at sector 24576 + 30720 = 55296, inside the 81920 sectors of the 40 MB image.
    ASSERT_EQ(RunTool("set -e; truncate -s 40M '" + disk + "'; printf 'label: dos\\nstart=2048, size=20480, type=83\\n"
                      "start=24576, size=30720, type=83\\n' | sfdisk -q '" + disk + "' >/dev/null"),
              0);
    std::vector<Slot> parts = MmlsPartitions(disk);
    ASSERT_EQ(parts.size(), 2u);
    // Each partition is copied to an image of its own, so the letter declared on it has the
    // partition's length. The block size of 512 matches the sectors mmls counts in.
    for (size_t i = 0; i < parts.size(); ++i)
        ASSERT_EQ(RunTool("dd if='" + disk + "' of='" + dir.File("p" + std::to_string(i) + ".img") +
                          "' bs=512 skip=" + std::to_string(parts[i].start) + " count=" +
                          std::to_string(parts[i].length) + " status=none"),
                  0);
    // Disk 0 of the table is drive 1 in the calls below. G shares the image of F but declares no
    // disk or start, and H is a CD drive (type 5) at the start of disk 1.
    ScopedDriveTable table(dir.File("drives.txt"),
                           "disk 0 image=" + disk + "\ndisk 1 image=" + disk + "\ndrive E type=3 image=" +
                               dir.File("p0.img") + " disk=0 start=" + std::to_string(parts[0].start) +
                               "\ndrive F type=3 image=" + dir.File("p1.img") + " disk=0 start=" +
                               std::to_string(parts[1].start) + "\ndrive G type=3 image=" + dir.File("p1.img") +
                               "\ndrive H type=5 image=" + dir.File("p0.img") + " disk=1 start=0");
    ULONGLONG start = 0, count = 0;
    ASSERT_TRUE(GetVolumeExtentOnDisk(1, "E:\\", 512, start, count));
    EXPECT_EQ(start, parts[0].start);
    EXPECT_EQ(count, parts[0].length);
    ASSERT_TRUE(GetVolumeExtentOnDisk(1, "F:\\", 2048, start, count));
    // Four 512-byte sectors make one of 2048, so the start 24576 becomes 6144.
    EXPECT_EQ(start, parts[1].start / 4) << "in sectors of the size asked for";
    struct Case {
        int drive;
        ULONGLONG sector;
        const char* root;
        BOOL at;
    };
    // Covers the exact start, one sector past it, the start of the other partition, the right
    // sector on the wrong drive, a letter without a declared place and a letter that does not
    // exist.
    const Case cases[] = {
        {1, parts[0].start, "E:\\", 1},     {1, parts[0].start + 1, "E:\\", 0}, {1, parts[1].start, "E:\\", 0},
        {2, parts[0].start, "E:\\", 0},     {1, parts[1].start, "F:\\", 1},     {1, parts[1].start, "G:\\", 0},
        {1, 0, "Q:\\", 0},                  {2, 0, "H:\\", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsVolumeAtDiskSector(c.drive, c.sector, 512, c.root), c.at) << c.root << " " << c.sector;
    EXPECT_FALSE(IsVolumeAtDiskSector(1, parts[0].start, 0, "E:\\")) << "no sector size";
    char letter = 0;
    ASSERT_TRUE(FindDriveLetterAtDiskSector(1, parts[0].start, 512, letter));
    EXPECT_EQ(letter, 'E');
    ASSERT_TRUE(FindDriveLetterAtDiskSector(1, parts[1].start, 512, letter));
    EXPECT_EQ(letter, 'F');
    EXPECT_FALSE(FindDriveLetterAtDiskSector(1, 0, 512, letter));
    // H does lie at this sector, as the last case above shows, so the search must pass over it
    // because of its drive type.
    EXPECT_FALSE(FindDriveLetterAtDiskSector(2, 0, 512, letter)) << "a CD drive is not asked";
    EXPECT_FALSE(FindDriveLetterAtDiskSector(1, parts[0].start, 0, letter));

    // The device supports no format, media-type or dismount request.
    HANDLE h = CreateFile("\\\\.\\E:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                          nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetSupportedMediaTypesNT(h), 0);
    DISK_GEOMETRY g = {};
    g.Cylinders.QuadPart = 3;
    g.TracksPerCylinder = 2;
    g.SectorsPerTrack = 18;
    g.BytesPerSector = 512;
    g.MediaType = FixedMedia;
    EXPECT_EQ(GetGeometryMediaType(g), FixedMedia);
    // Cleared so that the code checked next can only come from FormatTracksNT.
    SetLastError(0);
    EXPECT_FALSE(FormatTracksNT(h, g));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(DismountVolumeNT(h));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
    BYTE ex[40];
    // The same handle does answer a geometry request, which shows that the refusals above concern
    // the requests and not the handle.
    EXPECT_TRUE(GetDiskGeometryExNT(h, ex));
    CloseHandle(h);
}

} // namespace
