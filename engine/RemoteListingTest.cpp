// fsprobe through the test agent on loopback against fsprobe on the same
// image read here: info, the recursive listing and every file's content are
// the same on FAT and NTFS drives, ISO 9660 and UDF discs and the partitions
// of a partitioned disk served as its first physical drive.
#include "core/RemoteFrame.h"
#include "engine/RecoveryEngine.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/Fixtures.h"
#include "testsupport/RemoteAgentForTest.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// CORVESSA_BINARY_DIR is a string literal joined on at compile time, so the tool is taken from the
// build tree and must be built before these tests run.
const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";

// Runs the command through the shell and collects its standard output until end of file. The exit
// status is dropped and a failed popen gives an empty string, so callers must judge a run by its
// text.
std::string Capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    // Appending by count keeps zero bytes, which the cat of a binary file needs.
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

// Single quotes keep the backslashes of a drive path literal in the shell. A quote inside closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The ids of the files (not folders) of an ls -r listing.
std::vector<std::string> FileIds(const std::string& listing)
{
    std::vector<std::string> ids;
    std::stringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string id, type;
        std::getline(fields, id, '\t');
        std::getline(fields, type, '\t');
        // The second tab-separated field tells files apart. A line without a tab leaves type empty
        // and is passed over.
        if (type == "r")
            ids.push_back(id);
    }
    return ids;
}

// info without its total_sectors line.
std::string WithoutTotal(const std::string& info)
{
    std::string out;
    std::stringstream in(info);
    std::string line;
    // rfind with position 0 matches only at the start of the line, so the words elsewhere in a
    // line don't drop it.
    while (std::getline(in, line))
        if (line.rfind("total_sectors", 0) != 0)
            out += line + "\n";
    return out;
}

// googletest builds a new fixture object for each test, so the images, the drive lists and the
// agent are made anew every time and no test sees another's state.
class RemoteListingTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp and the test body is then not run.
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v genisoimage "
                    ">/dev/null && command -v sfdisk >/dev/null && command -v mkntfs >/dev/null") != 0)
            GTEST_SKIP() << "image tools missing";
        const std::string d = dir.Path();
        // The steps are chained with &&, so one failure fails the whole set-up. big.bin is 300000
        // random bytes, so a misplaced block shows in the comparison. h.txt is deleted from the
        // FAT root after its copy in sub is made, which leaves a deleted entry beside the live
        // files.
        ASSERT_EQ(RunTool("cd " + Quote(d) + " && mkfs.fat -C -F 16 -n TESTFAT fat.img 20000 >/dev/null && "
                          "printf 'hello\\n' > h.txt && head -c 300000 /dev/urandom > big.bin && "
                          "mcopy -i fat.img h.txt ::/h.txt && mmd -i fat.img ::/sub ::/sub/deeper && "
                          "mcopy -i fat.img big.bin ::/sub/deeper/big.bin && "
                          "mcopy -i fat.img h.txt ::/sub/Long-Named-File.Text && mdel -i fat.img ::/h.txt && "
                          "mkdir -p disc/d && printf 'one\\n' > disc/a.txt && cp big.bin disc/d/b.bin && "
                          "genisoimage -quiet -J -R -o disc.iso disc && genisoimage -quiet -udf -J -o udf.iso disc && "
                          "sh " CORVESSA_SOURCE_DIR "/tools/fsprobe/make-parts-disk.sh " +
                          Quote(d) + " >/dev/null 2>&1"),
                  0);
        std::string ntfs = SharedFixturePath("ntfs-basic.img");
        // An empty path means the shared image is absent. Only the NTFS test depends on it, and
        // that test skips itself through hasNtfs; the others go on.
        if (!ntfs.empty()) {
            ASSERT_EQ(RunTool("cp " + Quote(ntfs) + " " + Quote(dir.File("ntfs.img"))), 0);
        }
        hasNtfs = !ntfs.empty();
        // The drive list for Local. Letters, types and file system names must agree with those
        // given to the agent below, or the two outputs would differ for reasons other than the
        // reading.
        WriteHostFile(dir.File("local.txt"),
                      "replace\n"
                      "drive E type=3 image=\"" + dir.File("fat.img") + "\" label=TESTFAT fs=FAT16\n"
                      "drive G type=3 image=\"" + dir.File("ntfs.img") + "\" fs=NTFS\n"
                      "drive F type=5 image=\"" + dir.File("disc.iso") + "\" fs=CDFS\n"
                      "drive H type=5 image=\"" + dir.File("udf.iso") + "\" fs=UDF\n"
                      "disk 0 image=\"" + dir.File("disk.img") + "\"\n");
        WriteHostFile(dir.File("none.txt"), "replace\n");
        auto drive = [&](const char* path, const char* image, uint32_t ss, uint32_t kind, uint16_t type,
                         const char* fs) {
            ServedDrive s;
            s.path = path;
            s.image = dir.File(image);
            s.sectorSize = ss;
            s.sourceKind = kind;
            s.driveType = type;
            s.fileSystem = fs;
            agent.AddDrive(s);
        };
        drive("E:\\", "fat.img", 512, 1, 3, "FAT16");
        drive("G:\\", "ntfs.img", 512, 1, 3, "NTFS");
        drive("F:\\", "disc.iso", 2048, 5, 5, "CDFS");
        drive("H:\\", "udf.iso", 2048, 4, 5, "UDF");
        drive("\\\\.\\PHYSICALDRIVE0", "disk.img", 512, 1, 3, "");
        // The drives are added before the start. Remote asks for the port, so it can only be used
        // after this.
        ASSERT_TRUE(agent.Start(100000, 30000));
    }

    // args goes to the shell as it stands, so callers quote paths and ids themselves. Error output
    // is merged in and so is compared too.
    std::string Local(const std::string& args)
    {
        return Capture("CORVESSA_DRIVES=" + Quote(dir.File("local.txt")) + " " + kFsprobe + " " + args + " 2>&1");
    }
    // The remote run sees no drive of this machine.
    std::string Remote(const std::string& command, const std::string& path, const std::string& rest = "")
    {
        std::string source = "remote:127.0.0.1:" + std::to_string(agent.GetPort()) + ":" + path;
        return Capture("CORVESSA_DRIVES=" + Quote(dir.File("none.txt")) + " " + kFsprobe + " " + command + " " +
                       Quote(source) + rest + " 2>&1");
    }

    // The local run sets the expected text, and the ids from its listing are used on both sides.
    void ExpectSame(const std::string& local, const std::string& remotePath, bool exactInfo = true)
    {
        std::string info = Local("info " + Quote(local));
        // Without this, two runs failing with the same message would count as equal.
        ASSERT_NE(info.find("fs\t"), std::string::npos) << info;
        std::string remoteInfo = Remote("info", remotePath);
        if (exactInfo)
            EXPECT_EQ(remoteInfo, info);
        else
            EXPECT_EQ(WithoutTotal(remoteInfo), WithoutTotal(info));
        std::string listing = Local("ls -r " + Quote(local));
        EXPECT_EQ(Remote("ls -r", remotePath), listing);
        std::vector<std::string> ids = FileIds(listing);
        EXPECT_FALSE(ids.empty()) << listing;
        // Every file of a small listing; of a large one, ten spread over it.
        const size_t step = ids.size() > 10 ? ids.size() / 10 : 1;
        // The division is whole: 57 files give a step of 5 and 12 reads, while up to 19 files give
        // a step of 1 and all are read.
        for (size_t i = 0; i < ids.size(); i += step) {
            const std::string& id = ids[i];
            SCOPED_TRACE(id);
            std::string content = Local("cat " + Quote(local) + " " + Quote(id));
            EXPECT_EQ(Remote("cat", remotePath, " " + Quote(id)), content);
        }
    }

    // Members are destroyed in reverse order, so the agent goes before the directory holding the
    // images it serves.
    TempDir dir;
    RemoteAgentForTest agent;
    bool hasNtfs = false;
};

TEST_F(RemoteListingTest, FatDrive)
{
    ExpectSame("E:", "E:\\");
    // Two listings that both stopped at the first folder would still be equal; this pins the
    // depth.
    EXPECT_NE(Local("ls -r E:").find("sub/deeper/big.bin"), std::string::npos);
}

TEST_F(RemoteListingTest, NtfsDrive)
{
    if (!hasNtfs)
        GTEST_SKIP() << "shared NTFS fixture missing";
    // The local drive's total is cut to whole clusters, as only logical
    // drives of this machine are; the agent's drive keeps the boot sector's.
    ExpectSame("G:", "G:\\", false);
    // The eight bytes at 0x28 of an NTFS boot sector hold the total sector count, little-endian.
    // The tab and newline around the number below stop a longer number from matching.
    std::string boot = ReadHostFile(dir.File("ntfs.img")).substr(0x28, 8);
    ULONGLONG total = GetLe64((const BYTE*)boot.data());
    EXPECT_NE(Remote("info", "G:\\").find("total_sectors\t" + std::to_string(total) + "\n"), std::string::npos);
}

TEST_F(RemoteListingTest, Discs)
{
    ExpectSame("F:", "F:\\");
    ExpectSame("H:", "H:\\");
    // Equal output alone would also pass if both sides took the disc for the wrong file system.
    EXPECT_NE(Remote("info", "F:\\").find("fs\t5\tCDFS"), std::string::npos);
    EXPECT_NE(Remote("info", "H:\\").find("fs\t4\tUDF"), std::string::npos);
}

TEST_F(RemoteListingTest, PartitionsOfThePhysicalDrive)
{
    // The N-th partition of the walk and the one at a start sector.
    for (const char* choice : {"@1", "@3", "@4", "@s24576"}) {
        SCOPED_TRACE(choice);
        // One string serves both sides: locally it is found through the disk 0 line of local.txt,
        // remotely through the drive added to the agent.
        std::string disk = std::string("\\\\.\\PHYSICALDRIVE0") + choice;
        ExpectSame(disk, disk);
    }
    // The whole drive holds no file system of its own: both refuse it alike.
    EXPECT_NE(Remote("info", "\\\\.\\PHYSICALDRIVE0").find("cannot open the source"), std::string::npos);
    EXPECT_NE(Remote("info", "\\\\.\\PHYSICALDRIVE0@9").find("no partition 9"), std::string::npos);
}

// Drives the engine in this process instead of fsprobe, so that raw sectors can be compared with
// the image.
TEST_F(RemoteListingTest, WholePhysicalDriveReadsLikeTheImage)
{
    ScriptedPrompt prompt;
    CRecoveryEngine engine;
    ASSERT_TRUE(engine.Initialize());
    ASSERT_TRUE(engine.ConnectRemote("127.0.0.1", agent.GetPort()));
    CDiskVolume* v = engine.GetVolume();
    v->ResetSourceState(FALSE);
    v->m_wholeDrive = 0;
    ASSERT_TRUE(v->OpenSource("\\\\.\\PHYSICALDRIVE0", SOURCE_REMOTE));
    const std::string image = ReadHostFile(dir.File("disk.img"));
    EXPECT_EQ(v->m_fsCode, FS_NONE);
    EXPECT_EQ(v->m_driveNumber, 1);
    EXPECT_EQ(v->GetTotalSectors(), image.size() / 512);
    // With no file system found, the cluster count equals the sector count.
    EXPECT_EQ(v->m_clusterCount, image.size() / 512);
    // Runs of 64 sectors: from the start, across sector 2048, from the partition start used above
    // as @s24576, and up to the very last sector.
    for (ULONGLONG first : std::vector<ULONGLONG>{0, 2047, 24576, image.size() / 512 - 64}) {
        SCOPED_TRACE(first);
        std::vector<BYTE> sectors(64 * 512);
        // A short read ends the test here, before a partly filled buffer is compared.
        ASSERT_EQ(v->ReadSectors(sectors.data(), first, 64), 64);
        EXPECT_EQ(std::string((const char*)sectors.data(), sectors.size()), image.substr(first * 512, 64 * 512));
    }
    // The connection, the open and the reads must all pass without a message being shown.
    EXPECT_TRUE(prompt.Shown().empty());
}

} // namespace
