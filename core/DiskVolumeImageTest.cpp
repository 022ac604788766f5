// Images made by real tools, opened as disk images, flat files and drives of
// the drive table, compared with what The Sleuth Kit, isoinfo and udfinfo
// read from them. Every source must be left unchanged.
#include "core/DiskVolumeNT.h"


#include "core/DiskVolumeFields.h"
#include "core/MemoryVolumeForTest.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/FaultHooks.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// Checks how a volume opens and reads sources by comparing it with what host tools report. The
// fixture store builds the images once with command-line tools and keeps each one's hash and
// reference text. Each test's setup publishes a drive table that maps X: to the image folder and
// other letters to single images, then the test opens a source and compares geometry, file system
// and sector bytes. Tests register the images they touch, and teardown hashes those again.
// Injected faults and queued prompt answers drive the error paths.
std::string Output(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    // Appends by count rather than as a C string, so zero bytes survive; the partial-sector test
    // depends on this when it reads a whole image back through cat.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// The first number after "key" in text, or -1.
long long NumberAfter(const std::string& text, const std::string& key)
{
    std::smatch m;
    // The key goes into the pattern as it is, so regex characters in it keep their special
    // meaning. The first match wins: "blocks=" skips "blocksize=" because an "i" follows "blocks"
    // there.
    if (!std::regex_search(text, m, std::regex(key + "\\s*([0-9]+)")))
        return -1;
    return std::stoll(m[1]);
}

// What a test needs to open one fixture and judge the result. The hash and the reference text are
// both taken when the fixture is added, before a volume has opened it.
struct Image {
    std::string path;    // host path
    std::string winPath; // the same file on drive X:, whose folder holds the fixtures
    std::string sha1;
    std::string reference; // fsstat, isoinfo -d or udfinfo output
};

// Fixtures are made once for the whole test binary.
class Fixtures {
public:
    // Built on the first call, which is the first test's SetUp, and then shared by the later
    // tests. A test that altered an image would therefore spoil it for those that follow.
    static Fixtures& Get()
    {
        static Fixtures f;
        return f;
    }
    // Uses at(), so a misspelt name throws instead of adding an empty image.
    const Image& operator[](const std::string& name) { return m_images.at(name); }
    std::string Dir() const { return m_dir.Path(); }
    std::string Sha1(const std::string& path) { return Output("sha1sum '" + path + "' | cut -c1-40"); }
    // Hashes the file again and compares it with the hash taken by Add. Both strings come from the
    // same command, so the newline that ends its output does not matter.
    bool Unchanged(const std::string& name) { return Sha1(m_images.at(name).path) == m_images.at(name).sha1; }
    const std::vector<std::string>& FatNames() const { return m_fats; }

private:
    Fixtures()
    {
        std::string d = m_dir.Path();
        struct Fat {
            // Sizes are in units of 1,024 bytes, as mkfs.fat counts them. The last entry is
            // 300,000 * 1,024 / 4,096 = 75,000 sectors, which leaves room for the more than 65,524
            // clusters that FAT32 needs.
            int bits, sectorSize, kilobytes;
        } fats[] = {{12, 512, 4096}, {12, 4096, 8192}, {16, 1024, 20000}, {16, 2048, 40000}, {32, 512, 40000}, {32, 4096, 300000}};
        for (const Fat& f : fats) {
            std::string name = "fat" + std::to_string(f.bits) + "_" + std::to_string(f.sectorSize);
            std::string path = d + "/" + name + ".img";
            RunTool("mkfs.fat -C -F " + std::to_string(f.bits) + " -S " + std::to_string(f.sectorSize) + " -n TESTVOL '" +
                    path + "' " + std::to_string(f.kilobytes) + " >/dev/null 2>&1");
            Add(name, path, "fsstat '" + path + "'");
            // Only the images of this loop are listed; the damaged ones made from them below are
            // opened by name in tests of their own.
            m_fats.push_back(name);
        }
        // mkntfs formats a file that already exists, so truncate first makes it 16 MB long; -F
        // makes mkntfs accept a plain file in place of a block device.
        RunTool("truncate -s 16M '" + d + "/ntfs.img' && mkntfs -q -F -Q '" + d + "/ntfs.img' >/dev/null 2>&1");
        Add("ntfs", d + "/ntfs.img", "fsstat '" + d + "/ntfs.img'");
        // Both ISO images below are built from this folder, so it has to be filled first.
        RunTool("mkdir -p '" + d + "/tree' && echo hello > '" + d + "/tree/a.txt'");
        RunTool("genisoimage -quiet -J -o '" + d + "/joliet.iso' '" + d + "/tree'");
        Add("joliet", d + "/joliet.iso", "isoinfo -d -i '" + d + "/joliet.iso'");
        RunTool("genisoimage -quiet -udf -o '" + d + "/udf.iso' '" + d + "/tree'");
        Add("udfiso", d + "/udf.iso", "isoinfo -d -i '" + d + "/udf.iso'");
        // 4 MB in 2,048-byte blocks gives a volume of 2,048 blocks.
        RunTool("truncate -s 4M '" + d + "/mkudffs.udf' && mkudffs -b 2048 --media-type=hd '" + d +
                "/mkudffs.udf' >/dev/null 2>&1");
        Add("udf", d + "/mkudffs.udf", "udfinfo '" + d + "/mkudffs.udf'");
        // A FAT32 whose sector 0 is zeroed: only its backup at sector 6 is left.
        std::string zeroed = d + "/fat32_zeroed.img";
        // The copies from here on look up FAT images by name, so they must come after the loop
        // that adds those images.
        RunTool("cp '" + m_images["fat32_512"].path + "' '" + zeroed + "' && dd if=/dev/zero of='" + zeroed +
                "' bs=512 count=1 conv=notrunc status=none");
        // The reference comes from the intact original, so the damaged copy is expected to open
        // with the same geometry as the undamaged file system.
        Add("fat32_zeroed", zeroed, "fsstat -o 0 '" + m_images["fat32_512"].path + "'");
        std::string truncated = d + "/fat16_truncated.img";
        // 2,000 bytes hold one whole 1,024-byte sector and part of a second, or three whole
        // 512-byte sectors and part of a fourth.
        RunTool("head -c 2000 '" + m_images["fat16_1024"].path + "' > '" + truncated + "'");
        Add("truncated", truncated, "true");
        std::string tiny = d + "/tiny.img";
        // 300 bytes are less than one sector of either 512 or 1,024 bytes.
        RunTool("head -c 300 '" + m_images["fat16_1024"].path + "' > '" + tiny + "'");
        Add("tiny", tiny, "true");
        std::string odd = d + "/fat16_520.img";
        // Octal 010 and 002 are the bytes 08 02, stored low byte first at offset 11, the boot
        // sector's bytes-per-sector field: 0x0208 = 520, which is not a power of two.
        RunTool("cp '" + m_images["fat16_1024"].path + "' '" + odd + "' && printf '\\010\\002' | dd of='" + odd +
                "' bs=1 seek=11 conv=notrunc status=none");
        Add("sector520", odd, "true");
    }

    void Add(const std::string& name, const std::string& path, const std::string& reference)
    {
        std::string file = path.substr(path.rfind('/') + 1);
        // The file must be in its final state here, since this hash is what teardown compares
        // with. Where the reference command is "true" the reference text is empty, and the tests
        // of that image compare with fixed numbers instead.
        m_images[name] = Image{path, "X:\\" + file, Sha1(path), Output(reference + " 2>&1")};
    }

    TempDir m_dir;
    std::map<std::string, Image> m_images;
    std::vector<std::string> m_fats;
};

// Gives each test a fresh engine, prompt and drive table over the shared images. Volumes hold a
// pointer to the engine, so they must be gone before the fixture object is; the tests keep them as
// locals.
class ImageSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fixtures& f = Fixtures::Get();
        std::string table = "replace\n";
        // This line makes winPath work: "X:\ntfs.img" leads to ntfs.img in the fixture folder.
        table += "drive X type=3 folder=" + f.Dir() + "\n";
        // Types 3 and 5 are the values Win32 gives fixed and CD-ROM drives. The tests below expect
        // letters of type 5 to turn into a CD source when opened as logical drives.
        table += "drive E type=3 image=" + f["fat32_512"].path + " fs=FAT32\n";
        table += "drive F type=5 image=" + f["joliet"].path + " fs=CDFS\n";
        table += "drive G type=5 image=" + f["udf"].path + " fs=UDF\n";
        table += "drive H type=3 image=" + f["fat12_4096"].path + " fs=FAT\n";
        table += "drive I type=3 image=" + f["sector520"].path + " fs=FAT\n";
        table += "disk 0 image=" + f["fat16_1024"].path + "\n";
        std::string path = f.Dir() + "/drives.txt";
        WriteHostFile(path, table);
        setenv("CORVESSA_DRIVES", path.c_str(), 1);
        // Must follow both the file write and setenv, because the tables are loaded again from the
        // path that the variable names.
        ReloadDriveTablesForTest();
    }
    void TearDown() override
    {
        unsetenv("CORVESSA_DRIVES");
        // The variable is removed before the reload, so this test's table does not stay loaded for
        // the next one.
        ReloadDriveTablesForTest();
        // EXPECT rather than ASSERT, so one changed image neither hides the others nor skips the
        // clearing of faults. A name that was used twice is only hashed twice.
        for (const std::string& name : m_used)
            EXPECT_TRUE(Fixtures::Get().Unchanged(name)) << name << " was changed";
        ClearFaults();
    }

    std::unique_ptr<CDiskVolumeNT> Volume()
    {
        auto v = std::make_unique<CDiskVolumeNT>(&engine);
        v->ResetSourceState(FALSE);
        return v;
    }
    // Registers the image for teardown's check. Tests that reach an image through a drive letter
    // call this too, even when they ignore the result, or a change to it would go unnoticed.
    const Image& Use(const std::string& name)
    {
        m_used.push_back(name);
        return Fixtures::Get()[name];
    }

    TestEngine engine;
    ScriptedPrompt prompt;
    std::vector<std::string> m_used;
};

// Takes the expected values from fsstat's text. An ASSERT that fails here leaves only this helper,
// so the calling test goes on.
void ExpectFatAgreesWithFsstat(CDiskVolume& v, const Image& image)
{
    const std::string& ref = image.reference;
    EXPECT_EQ(v.m_sectorSize, NumberAfter(ref, "Sector Size:"));
    EXPECT_EQ(v.m_clusterSize, NumberAfter(ref, "Cluster Size:"));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ref, m, std::regex("File System Type: (FAT[0-9]+)")));
    EXPECT_STREQ(v.m_fsName, m[1].str().c_str());
    EXPECT_EQ(v.m_fsCode, m[1] == "FAT32" ? FS_FAT32 : FS_FAT);
    ASSERT_TRUE(std::regex_search(ref, m, std::regex("Total Cluster Range: 2 - ([0-9]+)")));
    // The range is inclusive and starts at 2, so its end is the last cluster number and not the
    // number of clusters.
    EXPECT_EQ(v.GetLastClusterNumber(), std::stoul(m[1]));
    // An image's total is its file size in sectors, which may pass the file system's end.
    ASSERT_TRUE(std::regex_search(ref, m, std::regex("Total Range: 0 - ([0-9]+)")));
    EXPECT_GE(v.GetLastSector(), std::stoull(m[1]));
    // The first data cluster starts where fsstat's cluster area does.
    ASSERT_TRUE(std::regex_search(ref, m, std::regex("Data Area: ([0-9]+) - ")));
    ULONGLONG dataArea = std::stoull(m[1]);
    // FAT32 keeps its root folder in ordinary clusters, so cluster 2 opens the data area. On FAT12
    // and FAT16 the fixed root folder comes before cluster 2, and the volume addresses it as
    // cluster 0.
    if (v.m_fsCode == FS_FAT32)
        EXPECT_EQ(v.ClusterToSector(2), dataArea);
    else
        EXPECT_EQ(v.ClusterToSector(0), dataArea); // the fixed root folder opens the data area
}

TEST_F(ImageSources, FatImagesOpenAsDiskImagesAndAgreeWithFsstat)
{
    for (const std::string& name : Fixtures::Get().FatNames()) {
        SCOPED_TRACE(name);
        const Image& image = Use(name);
        auto v = Volume();
        ASSERT_TRUE(v->OpenSource(image.winPath.c_str(), SOURCE_DISK_IMAGE));
        ExpectFatAgreesWithFsstat(*v, image);
        // Sectors read through the volume are the file's bytes.
        std::vector<BYTE> sector(v->m_sectorSize);
        ASSERT_EQ(v->ReadSectors(sector.data(), 0, 1), 1);
        // Offset 11 of a FAT boot sector holds the bytes per sector, so this shows that sector 0
        // really came from the file.
        EXPECT_EQ(GetLe16(sector.data() + 11), v->m_sectorSize);
        // The cache holds 1 MB in all: 2,048 slots for 512-byte sectors, 1,024 for 1,024, and 256
        // for 4,096.
        EXPECT_EQ(v->GetSectorCache().GetSlotCount(), 2048 * 512 / std::max<int>(v->m_sectorSize, 512));
    }
}

TEST_F(ImageSources, TheSameImageAsAFlatFileIsPlainSectors)
{
    const Image& image = Use("fat16_2048");
    auto v = Volume();
    ASSERT_TRUE(v->OpenSource(image.winPath.c_str(), SOURCE_FLAT_FILE));
    EXPECT_EQ(v->m_sectorSize, 512);
    EXPECT_EQ(v->m_fsCode, FS_NONE);
    EXPECT_STREQ(v->m_fsName, "File");
    // mkfs.fat was given 40,000 units of 1,024 bytes, so this is 80,000 sectors. The 2,048-byte
    // sector size in the image's boot sector plays no part in a flat file.
    EXPECT_EQ(v->m_totalSectors, 40960000u / 512);
    EXPECT_EQ(v->m_clusterCount, v->m_totalSectors);
}

// A file read as it stands ends where it ends: its partial last sector is
// read, zeroed after the end, as a flat file and as an image that is not a
// whole drive; a whole drive's image stops at its last whole sector.
TEST_F(ImageSources, FilesAsTheyStandReadTheirPartialLastSector)
{
    for (const char* name : {"truncated", "tiny"}) {
        SCOPED_TRACE(name);
        const Image& image = Use(name);
        const std::string bytes = Output("cat '" + image.path + "'");
        // Rounds up: 2,000 bytes give 4 sectors with 48 bytes of padding, 300 bytes give 1 sector
        // with 212.
        const size_t sectors = (bytes.size() + 511) / 512;
        for (int kind : {SOURCE_FLAT_FILE, SOURCE_DISK_IMAGE}) {
            auto v = Volume();
            v->ResetSourceState(FALSE);
            // Set after the reset and before opening. With it off, OpenImageFile returns before it
            // looks for a file system, so sectors stay 512 bytes and the count is rounded up.
            v->m_wholeDrive = 0;
            ASSERT_TRUE(v->OpenSource(image.winPath.c_str(), (DWORD)kind));
            EXPECT_EQ(v->m_totalSectors, sectors);
            // One sector too many is requested, to show that the read stops at the end. The 0xEE
            // fill proves that the zeros checked below were written by the read.
            std::vector<BYTE> buf(sectors * 512 + 512, 0xEE);
            EXPECT_EQ(v->ReadSectors(buf.data(), 0, (int)sectors + 1), (int)sectors);
            EXPECT_EQ(std::string((const char*)buf.data(), bytes.size()), bytes);
            EXPECT_EQ(std::string((const char*)buf.data() + bytes.size(), sectors * 512 - bytes.size()),
                      std::string(sectors * 512 - bytes.size(), '\0'));
        }
    }
}

TEST_F(ImageSources, NtfsImage)
{
    const Image& image = Use("ntfs");
    auto v = Volume();
    ASSERT_TRUE(v->OpenSource(image.winPath.c_str(), SOURCE_DISK_IMAGE));
    EXPECT_EQ(v->m_fsCode, FS_NTFS);
    EXPECT_STREQ(v->m_fsName, "NTFS");
    EXPECT_EQ(v->m_sectorSize, NumberAfter(image.reference, "Sector Size:"));
    EXPECT_EQ(v->m_clusterSize, NumberAfter(image.reference, "Cluster Size:"));
    EXPECT_EQ((long long)v->m_mftCluster, NumberAfter(image.reference, "First Cluster of MFT:"));
    EXPECT_EQ((long long)v->m_mftMirrorCluster, NumberAfter(image.reference, "First Cluster of MFT Mirror:"));
    EXPECT_EQ((long long)v->m_ntfsRecordBytes, NumberAfter(image.reference, "Size of MFT Entries:"));
    // Record 5 of the MFT is the root folder on NTFS.
    EXPECT_EQ(v->m_rootLocation, 5u);
    // An image's total is its size in sectors: the boot sector's count plus its backup.
    EXPECT_EQ((long long)v->m_totalSectors, NumberAfter(image.reference, "Total Sector Range: 0 -") + 1 + 1);
    // The first ten MFT records were read and record 0 is $MFT.
    ASSERT_EQ(v->m_firstRecords.size(), 10u * v->m_ntfsRecordBytes);
    // The record signature "FILE" read as a little-endian number: F is 0x46 and lands in the
    // lowest byte, E is 0x45 and lands in the highest.
    EXPECT_EQ(GetLe32(v->m_firstRecords.data()), 0x454C4946u);
}

TEST_F(ImageSources, DiscImages)
{
    {
        SCOPED_TRACE("genisoimage -J");
        const Image& image = Use("joliet");
        auto v = Volume();
        ASSERT_TRUE(v->OpenSource(image.winPath.c_str(), SOURCE_DISK_IMAGE));
        EXPECT_EQ(v->m_fsCode, FS_CDFS);
        EXPECT_STREQ(v->m_fsName, "CDFS");
        EXPECT_EQ(v->m_sectorSize, NumberAfter(image.reference, "Logical block size is:"));
        EXPECT_EQ((long long)v->m_totalSectors, NumberAfter(image.reference, "Volume size is:"));
        EXPECT_EQ(v->m_jolietLevel, 3);
        EXPECT_NE(v->m_isoJoliet, nullptr);
        EXPECT_NE(v->m_isoPrimary, nullptr);
        // ISO 9660 leaves sectors 0 to 15 to the system, and its descriptors start at 16.
        EXPECT_EQ(v->m_reservedSectors, 16);
    }
    {
        SCOPED_TRACE("genisoimage -udf opens by its ISO 9660 side");
        const Image& image = Use("udfiso");
        auto v = Volume();
        ASSERT_TRUE(v->OpenSource(image.winPath.c_str(), SOURCE_DISK_IMAGE));
        EXPECT_EQ(v->m_fsCode, FS_CDFS);
        EXPECT_EQ((long long)v->m_totalSectors, NumberAfter(image.reference, "Volume size is:"));
    }
    {
        SCOPED_TRACE("mkudffs: UDF only");
        const Image& image = Use("udf");
        auto v = Volume();
        ASSERT_TRUE(v->OpenSource(image.winPath.c_str(), SOURCE_DISK_IMAGE));
        EXPECT_EQ(v->m_fsCode, FS_UDF);
        EXPECT_STREQ(v->m_fsName, "UDF");
        EXPECT_EQ(v->m_sectorSize, NumberAfter(image.reference, "blocksize="));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(image.reference, m, std::regex("start=([0-9]+), blocks=([0-9]+), type=PSPACE")));
        // In a UDF partition descriptor the start block is at offset 188 and the length in blocks
        // at 192, matching the two numbers udfinfo prints for the PSPACE entry.
        EXPECT_EQ(GetLe32(v->m_udfPartition + 188), std::stoul(m[1]));
        EXPECT_EQ(GetLe32(v->m_udfPartition + 192), std::stoul(m[2]));
        // The root's ICB as the file-set descriptor names it (mkudffs puts
        // an extended file entry there, not at the partition start + 64).
        std::vector<BYTE> root(v->m_sectorSize);
        ASSERT_EQ(v->ReadSectors(root.data(), v->m_rootLocation, 1), 1);
        // A UDF descriptor begins with its tag number: 261 is a file entry and 266 an extended
        // file entry. Either one shows that the root location points at an ICB; on failure the
        // location is printed.
        EXPECT_TRUE(GetLe16(root.data()) == 261 || GetLe16(root.data()) == 266) << v->m_rootLocation;
        EXPECT_EQ((long long)v->m_totalSectors, NumberAfter(image.reference, "blocks="));
        // Not the count by sector size seen with FAT: the same formula would give only 512 slots
        // for 2,048-byte sectors.
        EXPECT_EQ(v->GetSectorCache().GetSlotCount(), 2048);
    }
}

using DriveTable = ImageSources;

TEST_F(DriveTable, LogicalAndCdDrives)
{
    {
        const Image& image = Use("fat32_512");
        auto v = Volume();
        ASSERT_TRUE(v->OpenSource("E:\\", SOURCE_LOGICAL));
        EXPECT_EQ(v->m_sourceKind, SOURCE_LOGICAL);
        ExpectFatAgreesWithFsstat(*v, image);
    }
    {
        const Image& image = Use("fat12_4096");
        auto v = Volume();
        ASSERT_TRUE(v->OpenSource("H:\\", SOURCE_LOGICAL));
        ExpectFatAgreesWithFsstat(*v, image);
    }
    {
        const Image& image = Use("joliet");
        auto v = Volume();
        ASSERT_TRUE(v->OpenSource("F:\\", SOURCE_LOGICAL));
        // The source was requested as a logical drive; the kind changes to CD because the table
        // gives F: type 5.
        EXPECT_EQ(v->m_sourceKind, SOURCE_CD_DRIVE);
        EXPECT_EQ(v->m_fsCode, FS_CDFS);
        EXPECT_EQ(v->m_sectorSize, 2048);
        EXPECT_EQ((long long)v->m_totalSectors, NumberAfter(image.reference, "Volume size is:"));
    }
    {
        Use("sector520");
        auto v = Volume();
        // Answers are queued before the call, since the message comes up while OpenSource is still
        // running.
        prompt.Answer(IDOK);
        EXPECT_FALSE(v->OpenSource("I:\\", SOURCE_LOGICAL));
        ASSERT_GE(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, 51210u);
    }
    {
        Use("udf");
        auto v = Volume();
        ASSERT_TRUE(v->OpenSource("G:\\", SOURCE_LOGICAL));
        EXPECT_EQ(v->m_sourceKind, SOURCE_CD_DRIVE);
        EXPECT_EQ(v->m_fsCode, FS_UDF);
        EXPECT_EQ(v->m_sectorSize, 2048);
    }
}

TEST_F(DriveTable, PhysicalDrivesAndCounting)
{
    const Image& image = Use("fat16_1024");
    auto v = Volume();
    // The table in SetUp has a single disk line, disk 0.
    EXPECT_EQ(v->CountPhysicalDrives(), 1);
    ASSERT_TRUE(v->OpenSource("\\\\.\\PHYSICALDRIVE0", SOURCE_PHYSICAL));
    // The volume counts drives from 1, so PHYSICALDRIVE0 is drive 1.
    EXPECT_EQ(v->m_driveNumber, 1);
    // The image has no partition table: its boot sector is the disk's sector 0, and the disk opens
    // directly as that FAT volume.
    ExpectFatAgreesWithFsstat(*v, image);
    prompt.Answer(IDOK);
    // The table has no disk 5, so the open fails after the message answered above.
    EXPECT_FALSE(v->OpenSource("\\\\.\\PHYSICALDRIVE5", SOURCE_PHYSICAL));
}

TEST_F(ImageSources, DamagedImages)
{
    {
        SCOPED_TRACE("FAT32 with sector 0 zeroed opens from its backup");
        const Image& image = Use("fat32_zeroed");
        auto v = Volume();
        ASSERT_TRUE(v->OpenSource(image.winPath.c_str(), SOURCE_DISK_IMAGE));
        ExpectFatAgreesWithFsstat(*v, image);
    }
    {
        SCOPED_TRACE("sector size 520");
        Use("sector520");
        auto v = Volume();
        prompt.AnswerAll(IDOK);
        EXPECT_FALSE(v->OpenSource(Fixtures::Get()["sector520"].winPath.c_str(), SOURCE_DISK_IMAGE));
        // The rejected sector size must not show up as a question about unreadable sectors.
        EXPECT_TRUE(prompt.BadSectorsAsked().empty());
        prompt.Clear();
    }
    {
        SCOPED_TRACE("truncated image: opens by its boot sector, reads stop at the file's end");
        Use("truncated");
        auto v = Volume();
        // With skip-all off, a bad sector would raise a question, so the check below for no
        // questions has something to prove. It is set before the reset and put back at the end of
        // the block.
        engine.skipAll = 0;
        v->ResetSourceState(FALSE);
        ASSERT_TRUE(v->OpenSource(Fixtures::Get()["truncated"].winPath.c_str(), SOURCE_DISK_IMAGE));
        EXPECT_EQ(v->m_sectorSize, 1024);
        // A whole drive's image counts only whole sectors: 2000 / 1024 = 1, and the remaining 976
        // bytes are left out.
        EXPECT_EQ(v->m_totalSectors, 1u);
        std::vector<BYTE> buf(4 * 1024);
        // A short read returns the sectors it did get, yet the status is still a failure, so
        // callers have to check both.
        EXPECT_EQ(v->ReadSectors(buf.data(), 0, 4), 1);
        EXPECT_EQ(v->m_status, VOLUME_FAILED);
        EXPECT_EQ(v->ReadSectors(buf.data(), 100, 1), 0);
        EXPECT_TRUE(prompt.BadSectorsAsked().empty());
        engine.skipAll = 1;
    }
    {
        SCOPED_TRACE("an image shorter than one sector");
        Use("tiny");
        auto v = Volume();
        prompt.AnswerAll(IDOK);
        // The same file opens in the partial-sector test, where m_wholeDrive is off; here a file
        // system has to be found, and 300 bytes do not hold a boot sector.
        EXPECT_FALSE(v->OpenSource(Fixtures::Get()["tiny"].winPath.c_str(), SOURCE_DISK_IMAGE));
        EXPECT_TRUE(prompt.BadSectorsAsked().empty());
    }
    {
        SCOPED_TRACE("a missing file");
        auto v = Volume();
        prompt.Answer(IDOK);
        EXPECT_FALSE(v->OpenSource("X:\\none.img", SOURCE_DISK_IMAGE));
    }
}

TEST_F(ImageSources, InjectedReadErrors)
{
    const Image& image = Use("fat16_1024");
    // Room for eight 1,024-byte sectors, the largest request made below.
    std::vector<BYTE> buf(8 * 1024);
    {
        SCOPED_TRACE("skip-all default: zero-filled and counted, no question");
        auto v = Volume();
        ASSERT_TRUE(v->OpenSource(image.winPath.c_str(), SOURCE_DISK_IMAGE));
        FaultSpec fault;
        fault.begin = 102 * 1024ull;
        fault.end = 104 * 1024ull;
        // The fault is tied to the open handle, so it can only be set after OpenSource, and
        // opening the image is not disturbed by it.
        ASSERT_TRUE(InjectFault(v->m_handle, fault));
        EXPECT_EQ(v->ReadSectors(buf.data(), 100, 8), 8);
        EXPECT_EQ(v->m_status, VOLUME_OK);
        // Bytes 102 K up to 104 K are sectors 102 and 103 of the eight requested, so two are
        // zero-filled and the other six are read.
        EXPECT_EQ(v->GetZeroFilledSectors(), 2u);
        EXPECT_TRUE(prompt.BadSectorsAsked().empty());
    }
    engine.skipAll = 0;
    {
        SCOPED_TRACE("skip-all off: every answer");
        auto v = Volume();
        ASSERT_TRUE(v->OpenSource(image.winPath.c_str(), SOURCE_DISK_IMAGE));
        FaultSpec fault;
        fault.begin = 200 * 1024ull;
        fault.end = 201 * 1024ull;
        // Reading 198 to 201 fails as a whole, which uses up the first fault. Sector by sector,
        // 198 and 199 succeed and 200 takes the second fault; the retry then finds none left, so
        // nothing is zero-filled.
        fault.count = 2; // the whole request and the first single read
        ASSERT_TRUE(InjectFault(v->m_handle, fault));
        prompt.AnswerBadSector(BADSECTOR_RETRY);
        EXPECT_EQ(v->ReadSectors(buf.data(), 198, 4), 4);
        EXPECT_EQ(v->GetZeroFilledSectors(), 0u);
        // No count is set here, and sectors 300 and 301 go on failing through both reads below.
        FaultSpec hard;
        hard.begin = 300 * 1024ull;
        hard.end = 302 * 1024ull;
        ASSERT_TRUE(InjectFault(v->m_handle, hard));
        prompt.AnswerBadSector(BADSECTOR_STOP);
        // Sectors 298 and 299 are delivered before the question about 300; stopping there returns
        // 2 and a failed status.
        EXPECT_EQ(v->ReadSectors(buf.data(), 298, 6), 2);
        EXPECT_EQ(v->m_status, VOLUME_FAILED);
        prompt.AnswerBadSector(BADSECTOR_SKIP);
        prompt.AnswerBadSector(BADSECTOR_SKIP_ALL);
        // Reads 299 to 302: 300 is skipped by the first answer and 301 by the second, which also
        // turns on skip-all for this volume. Skipped sectors count as delivered, so the result is
        // 4.
        EXPECT_EQ(v->ReadSectors(buf.data(), 299, 4), 4);
        EXPECT_EQ(v->m_skipAllBadSectors, 1);
        // The order of questions over the three reads: 200 retried, 300 stopped, then 300 and 301
        // skipped.
        EXPECT_EQ(prompt.BadSectorsAsked(), (std::vector<ULONGLONG>{200, 300, 300, 301}));
        EXPECT_EQ(v->GetZeroFilledSectors(), 2u);
    }
    {
        SCOPED_TRACE("writes to a source opened read-only fail");
        auto v = Volume();
        ASSERT_TRUE(v->OpenSource(image.winPath.c_str(), SOURCE_DISK_IMAGE));
        prompt.AnswerBadSector(BADSECTOR_STOP);
        // OpenImageFile asks for read access only, so WriteFile fails with nothing written and
        // WriteImageSectors returns (0 + 1023) / 1024 = 0 sectors.
        EXPECT_EQ(v->WriteSectors(buf.data(), 10, 1), 0);
        EXPECT_EQ(v->m_status, VOLUME_FAILED);
    }
}

} // namespace

