// The 95/98/Me volume with the version query answering Windows 98, over
// FAT, partitioned-disk and ISO 9660 images presented as drives: every
// sector it reads must equal what the NT volume reads from the same drive.
#include "core/DiskVolume9x.h"
#include "platform/win32/Files.h"

#include "core/DiskVolumeFields.h"
#include "core/DiskVolumeNT.h"
#include "core/MemoryVolumeForTest.h"
#include "core/RawDisk9x.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/LastError.h"
#include "platform/win32/SystemInfo.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Images made once for the test binary.
class Images {
public:
    // The function-local static builds the images on the first call, and later calls hand back the
    // same object. The images are therefore shared by the tests of the binary, and a test that
    // writes must use its own copy.
    static Images& Get()
    {
        static Images images;
        return images;
    }
    // Stays false when a tool is missing or one command fails; SetUp then skips the test instead
    // of failing it.
    bool ok = false;
    std::string why;  // when not ok
    std::string Path(const std::string& name) const { return m_dir.File(name); }
    std::string dir() const { return m_dir.Path(); }

private:
    Images()
    {
        std::string d = m_dir.Path();
        // The parentheses make the redirection cover the whole command line, including both sides
        // of an && inside it.
        auto run = [&](const std::string& command) { return RunTool("(" + command + ") >/dev/null 2>&1") == 0; };
        if (!run("command -v mkfs.fat && command -v mcopy && command -v sfdisk && command -v genisoimage")) {
            why = "mkfs.fat, mcopy, sfdisk or genisoimage missing";
            return;
        }
        // The && chain stops at the first failure, so a command may rely on the files made before
        // it. mkfs.fat takes its size in KiB: the 24 MiB disk has 49,152 sectors, and the 47,104
        // after sector 2,048 are the 23,552 KiB of the partition. mcopy's @@1M is the same start
        // in bytes, 2,048 * 512. write.img is copied last, so that the write test leaves fat16.img
        // alone.
        ok = run("mkfs.fat -C -F 16 -n WIN98VOL -i 1234ABCD '" + d + "/fat16.img' 20480") &&
             run("head -c 300000 /dev/urandom > '" + d + "/random.bin' && seq 1 20000 > '" + d + "/count.txt'") &&
             run("mcopy -i '" + d + "/fat16.img' '" + d + "/random.bin' '" + d + "/count.txt' ::") &&
             run("mkfs.fat -C -F 12 -S 4096 -n BIGSECT '" + d + "/fat12_4096.img' 8192") &&
             run("mcopy -i '" + d + "/fat12_4096.img' '" + d + "/count.txt' ::") &&
             // A disk with one FAT partition at sector 2,048 and a copy of that partition.
             run("truncate -s 24M '" + d + "/disk.img'") &&
             run("printf 'label: dos\\nstart=2048, type=6\\n' | sfdisk '" + d + "/disk.img'") &&
             run("mkfs.fat --offset=2048 -F 16 -n PARTVOL '" + d + "/disk.img' 23552") &&
             run("mcopy -i '" + d + "/disk.img@@1M' '" + d + "/random.bin' ::") &&
             run("dd if='" + d + "/disk.img' of='" + d + "/part1.img' bs=512 skip=2048") &&
             run("mkdir -p '" + d + "/tree' && cp '" + d + "/count.txt' '" + d + "/random.bin' '" + d + "/tree/'") &&
             run("genisoimage -quiet -J -V WIN98CD -o '" + d + "/cd.iso' '" + d + "/tree'") &&
             run("cp '" + d + "/fat16.img' '" + d + "/write.img'");
        if (!ok)
            why = "the FAT and CD images could not be made";
    }
    TempDir m_dir;
};

// Each test gets a drive table over the shared images and a 9x environment set up anew. The usual
// pattern is to open the same path through CDiskVolume9x and CDiskVolumeNT and compare the two,
// with the NT volume as the reference.
class Volume9x : public ::testing::Test {
protected:
    void SetUp() override
    {
        Images& images = Images::Get();
        // GTEST_SKIP returns from SetUp before the table is made. The test body is then left out
        // but TearDown still runs, so TearDown has to cope with an empty m_table.
        if (!images.ok)
            GTEST_SKIP() << images.why;
        std::string d = images.dir();
        // E: and disk 0 are the same image, once as a logical drive and once as a whole disk
        // without a partition table. Disk 1 holds the partitioned image, and F: a copy of its
        // partition. W: is the drive meant for writing.
        m_table = std::make_unique<ScopedDriveTable>(
            m_config.File("drives.conf"),
            "drive E type=3 image=" + d + "/fat16.img fs=FAT label=WIN98VOL serial=1234ABCD\n"
            "drive F type=3 image=" + d + "/part1.img fs=FAT\n"
            "drive G type=5 image=" + d + "/cd.iso fs=CDFS label=WIN98CD\n"
            "drive H type=3 image=" + d + "/fat12_4096.img fs=FAT\n"
            "drive W type=3 image=" + d + "/write.img fs=FAT\n"
            "disk 0 image=" + d + "/fat16.img\n"
            "disk 1 image=" + d + "/disk.img\n");
        SetWindows98VersionForTest();
        ResetVwin32ForTest();
        ResetThunkBindingForTest();
        RegisterThunkLibrary();
    }
    void TearDown() override
    {
        // Tests change the library registration, the vwin32 options and the version answer, none
        // of which belong to the fixture object. They are put back here so that the next test does
        // not inherit them.
        ResetThunkBindingForTest();
        RegisterThunkLibrary();
        ResetVwin32ForTest();
        ResetVersionForTest();
        m_table.reset();
    }

    // Opens path through either volume class. A wholeDrive of 0 is passed by the tests that look
    // at the bare disk or only need it open. The function returns a value, so it cannot use
    // ASSERT: after a failed open the test is marked failed but goes on with the unopened volume.
    // The volume keeps a pointer to the fixture's engine and must not outlive the test.
    template <class V>
    std::unique_ptr<V> Open(const char* path, DWORD kind, DWORD wholeDrive = 1)
    {
        auto v = std::make_unique<V>(&engine);
        v->ResetSourceState(FALSE);
        v->m_wholeDrive = wholeDrive;
        EXPECT_TRUE(v->OpenSource(path, kind)) << path;
        return v;
    }

    // Reads every sector of both volumes in pieces of step and compares them.
    static void ExpectSameSectors(CDiskVolume& a, CDiskVolume& b, ULONGLONG sectors, int step)
    {
        // Both buffers are sized from a's sector size, so unequal sizes must stop here, before b
        // reads into y. An ASSERT leaves only this helper; the calling test continues.
        ASSERT_EQ(a.m_sectorSize, b.m_sectorSize);
        std::vector<BYTE> x((size_t)step * a.m_sectorSize), y(x.size());
        for (ULONGLONG s = 0; s < sectors; s += (ULONGLONG)step) {
            // The last piece may be shorter: 48,195 sectors in steps of 100 make 481 full pieces
            // and one of 95.
            int n = (int)std::min<ULONGLONG>((ULONGLONG)step, sectors - s);
            ASSERT_EQ(a.ReadSectors(x.data(), s, n), n) << "sector " << s;
            ASSERT_EQ(b.ReadSectors(y.data(), s, n), n) << "sector " << s;
            ASSERT_EQ(0, memcmp(x.data(), y.data(), (size_t)n * a.m_sectorSize)) << "sectors from " << s;
        }
        // ReadSectors reports the full count even when it had to fill unreadable sectors with
        // zeros, so the counts checked above would not reveal a failed read.
        EXPECT_EQ(a.GetZeroFilledSectors(), 0u);
    }

    static void ExpectSameGeometry(const CDiskVolume& a, const CDiskVolume& b)
    {
        EXPECT_EQ(a.m_fsCode, b.m_fsCode);
        EXPECT_STREQ(a.m_fsName, b.m_fsName);
        EXPECT_EQ(a.m_sectorSize, b.m_sectorSize);
        EXPECT_EQ(a.m_sectorsPerCluster, b.m_sectorsPerCluster);
        EXPECT_EQ(a.m_totalSectors, b.m_totalSectors);
        EXPECT_EQ(a.m_clusterCount, b.m_clusterCount);
        // Cluster 2 is the first data cluster of a FAT volume, so this compares where the two
        // volumes place the start of the data area.
        EXPECT_EQ(a.ClusterToSector(2), b.ClusterToSector(2));
    }

    // Members are destroyed in reverse order, so the folder holding drives.conf outlasts the table
    // made from it.
    TempDir m_config;
    std::unique_ptr<ScopedDriveTable> m_table;
    TestEngine engine;
    ScriptedPrompt prompt;
};

TEST_F(Volume9x, LogicalDrivesReadLikeTheNtVolume)
{
    for (const char* root : {"E:\\", "F:\\", "H:\\"}) {
        SCOPED_TRACE(root);
        auto v9x = Open<CDiskVolume9x>(root, SOURCE_LOGICAL);
        auto nt = Open<CDiskVolumeNT>(root, SOURCE_LOGICAL);
        ExpectSameGeometry(*v9x, *nt);
        // Logical drives are numbered from 1 = A: 'E' is 69, and 69 - 64 gives 5.
        EXPECT_EQ(v9x->m_driveNumber, root[0] - 64);
        ExpectSameSectors(*v9x, *nt, nt->m_totalSectors, 61);
        EXPECT_EQ(v9x->m_logicalAccess, LOGICAL_ACCESS_EXTENDED);
    }
    auto e = Open<CDiskVolume9x>("E:\\", SOURCE_LOGICAL);
    EXPECT_STREQ(e->m_label, "WIN98VOL");
    EXPECT_EQ(e->m_sectorSize, 512);
    auto h = Open<CDiskVolume9x>("H:\\", SOURCE_LOGICAL);
    EXPECT_EQ(h->m_sectorSize, 4096);
}

TEST_F(Volume9x, WithoutTheExtendedReadTheAbsoluteReadIsChosenAndKept)
{
    Vwin32Options noExtended;
    noExtended.extendedAbsolute = false;
    // Must come before the open, because opening already reads the drive and thereby chooses the
    // family, as the check right after it shows.
    SetVwin32OptionsForTest(noExtended);
    auto v9x = Open<CDiskVolume9x>("E:\\", SOURCE_LOGICAL);
    EXPECT_EQ(v9x->m_logicalAccess, LOGICAL_ACCESS_ABSOLUTE);
    // The family stays chosen even once the extended read would answer.
    SetVwin32OptionsForTest(Vwin32Options());
    auto nt = Open<CDiskVolumeNT>("E:\\", SOURCE_LOGICAL);
    ExpectSameSectors(*v9x, *nt, nt->m_totalSectors, 128);
    EXPECT_EQ(v9x->m_logicalAccess, LOGICAL_ACCESS_ABSOLUTE);
}

TEST_F(Volume9x, WritesLandOnTheDriveInEitherFamily)
{
    for (DWORD family : {LOGICAL_ACCESS_UNCHOSEN, LOGICAL_ACCESS_EXTENDED}) {
        SCOPED_TRACE(family);
        auto v9x = Open<CDiskVolume9x>("W:\\", SOURCE_LOGICAL);
        v9x->m_logicalAccess = family; // unchosen: a write before any read takes the absolute write
        std::vector<BYTE> data(2 * 512);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = (BYTE)(i * 7 + family);
        ASSERT_EQ(v9x->WriteRaw(data.data(), 100, 2), 2);
        EXPECT_EQ(v9x->m_status, VOLUME_OK);
        // Reading back through the NT volume takes a different path to the image, so a sector
        // number that the 9x code got wrong in the same way for reads and writes would still show
        // up.
        auto nt = Open<CDiskVolumeNT>("W:\\", SOURCE_LOGICAL);
        std::vector<BYTE> back(data.size());
        ASSERT_EQ(nt->ReadSectors(back.data(), 100, 2), 2);
        EXPECT_EQ(back, data);
    }
}

TEST_F(Volume9x, PhysicalDrivesReadTrackByTrackLikeTheNtVolume)
{
    for (bool extensions : {true, false}) {
        SCOPED_TRACE(extensions ? "extended reads" : "CHS reads");
        ThunkLibraryOptions options;
        options.extensions = extensions;
        // Registered before the open, since the volume decides there whether to use the extended
        // reads.
        RegisterThunkLibrary(options);
        auto v9x = Open<CDiskVolume9x>("\\\\.\\PHYSICALDRIVE1", SOURCE_PHYSICAL, 0);
        auto nt = Open<CDiskVolumeNT>("\\\\.\\PHYSICALDRIVE1", SOURCE_PHYSICAL, 0);
        EXPECT_EQ(v9x->m_extendedInt13, extensions ? 1u : 0u);
        // BIOS numbers for hard disks start at 0x80, so PHYSICALDRIVE1 is 0x81, while
        // m_driveNumber counts the same disk from 1 and gives 2.
        EXPECT_EQ(v9x->m_biosDrive, 0x81);
        EXPECT_EQ(v9x->m_driveNumber, 2);
        EXPECT_STREQ(v9x->m_label, nt->m_label);
        EXPECT_EQ(v9x->m_sectorsPerTrack, 63);
        EXPECT_EQ(v9x->m_heads, 255);
        // The BIOS's own parameters stop at the last whole cylinder of
        // 255 x 63 sectors, the extended ones at the disk's end.
        EXPECT_EQ(v9x->m_totalSectors, extensions ? nt->m_totalSectors : 3u * 255 * 63);
        RegisterThunkLibrary(options); // empties the transfer log
        // The comparison ends at the 9x volume's own total. With CHS reads that is 48,195 of the
        // disk's 49,152 sectors, and the last 957 are out of its reach.
        ExpectSameSectors(*v9x, *nt, v9x->m_totalSectors, 100);
        for (const ThunkTransfer& t : ThunkTransfersForTest()) {
            EXPECT_EQ(t.exportName, extensions ? "ExtReadPhysicalSector32" : "ReadPhysicalSector32");
            EXPECT_LE(t.count, 60u);
            // Dividing by 63 gives the track of a sector. Three sectors from 60 end at 62, still
            // on track 0; a fourth would be 63, on track 1.
            EXPECT_EQ(t.sector / 63, (t.sector + t.count - 1) / 63) << "a call crosses a track at " << t.sector;
        }
    }
}

// Checks the exact calls one large read is cut into, for both kinds of request, and that the
// pieces land in the right places of the buffer.
TEST_F(Volume9x, HundredSectorsAtZeroAreSplitAt30720BytesAndAtTheTrackEnd)
{
    const ULONGLONG cylinders = 2ull * 255 * 63;
    struct Case {
        bool extensions;
        // 0 leaves the disk's real size in the extended parameters, as the total expected in the
        // first case shows; another value is reported in its place.
        DWORD extendedTotal;
        const char* exportName;
        ULONGLONG totalSectors;
    } cases[] = {
        {true, 0, "ExtReadPhysicalSector32", cylinders + 2048},
        // Extended parameters that report no more sectors than the BIOS's send CHS requests.
        {true, 1, "ReadPhysicalSector32", cylinders},
        {false, 0, "ReadPhysicalSector32", cylinders},
    };
    // Two whole cylinders and 1 MiB more.
    std::string big = Images::Get().Path("cylinders.img");
    // truncate shortens the 24 MiB copy to 34,178 sectors. Whole cylinders cover 32,130 of them,
    // so the two ways of sizing the disk give different totals.
    ASSERT_EQ(RunTool("cp '" + Images::Get().Path("disk.img") + "' '" + big + "' && truncate -s " +
                      std::to_string((cylinders + 2048) * 512) + " '" + big + "'"),
              0);
    // While this table is in scope PHYSICALDRIVE0 is cylinders.img instead of the fixture's
    // fat16.img. It is destroyed at the end of the test body, before TearDown drops the outer
    // table.
    ScopedDriveTable table(m_config.File("big.conf"), "disk 0 image=" + big);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exportName);
        ThunkLibraryOptions options;
        options.extensions = c.extensions;
        options.extendedTotal = c.extendedTotal;
        RegisterThunkLibrary(options);
        auto v9x = Open<CDiskVolume9x>("\\\\.\\PHYSICALDRIVE0", SOURCE_PHYSICAL, 0);
        EXPECT_EQ(v9x->m_totalSectors, c.totalSectors);
        RegisterThunkLibrary(options); // empties the transfer log
        std::vector<BYTE> buffer(100 * 512), expected(buffer.size());
        ASSERT_EQ(v9x->ReadPhysical(buffer.data(), 0, 100), 100);
        EXPECT_EQ(v9x->m_status, VOLUME_OK);
        auto transfers = ThunkTransfersForTest();
        ASSERT_EQ(transfers.size(), 3u);
        // 30,720 bytes are 60 sectors, so the first call takes 0 to 59. The track ends after
        // sector 62, which leaves 3 for the second. The remaining 37, sectors 63 to 99, fit on the
        // next track and under the limit.
        ULONGLONG starts[] = {0, 60, 63};
        DWORD counts[] = {60, 3, 37};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(transfers[i].exportName, c.exportName);
            EXPECT_EQ(transfers[i].drive, 0x80u);
            EXPECT_EQ(transfers[i].sector, starts[i]);
            EXPECT_EQ(transfers[i].count, counts[i]);
        }
        auto nt = Open<CDiskVolumeNT>("\\\\.\\PHYSICALDRIVE0", SOURCE_PHYSICAL, 0);
        ASSERT_EQ(nt->ReadPhysical(expected.data(), 0, 100), 100);
        EXPECT_EQ(buffer, expected);
    }
}

TEST_F(Volume9x, WholeDiskOpensItsFileSystemAndDrivesAreCounted)
{
    // Opened with m_wholeDrive at 1, and the image has its FAT boot sector at sector 0, so the
    // file system is found without a partition.
    auto v9x = Open<CDiskVolume9x>("\\\\.\\PHYSICALDRIVE0", SOURCE_PHYSICAL);
    auto nt = Open<CDiskVolumeNT>("\\\\.\\PHYSICALDRIVE0", SOURCE_PHYSICAL);
    ExpectSameGeometry(*v9x, *nt);
    EXPECT_EQ(v9x->m_fsCode, FS_FAT);
    EXPECT_EQ(v9x->CountPhysicalDrives(), 2);
    EXPECT_EQ(nt->CountPhysicalDrives(), 2);
}

TEST_F(Volume9x, CdDrivesReadLikeTheNtVolume)
{
    auto v9x = Open<CDiskVolume9x>("G:\\", SOURCE_LOGICAL);
    auto nt = Open<CDiskVolumeNT>("G:\\", SOURCE_LOGICAL);
    EXPECT_EQ(v9x->m_sourceKind, SOURCE_CD_DRIVE);
    // CD drives keep the letter itself, 71 for 'G', where a logical drive would have 7. IsCdDrive
    // relies on this: logical numbers end at 26, below 'A' at 65.
    EXPECT_EQ(v9x->m_driveNumber, 'G');
    EXPECT_EQ(v9x->m_fsCode, FS_CDFS);
    ExpectSameGeometry(*v9x, *nt);
    ExpectSameSectors(*v9x, *nt, nt->m_totalSectors, 16);
}

TEST_F(Volume9x, ACdSectorTheLibraryCannotReadIsRetriedAndZeroFilled)
{
    auto v9x = Open<CDiskVolume9x>("G:\\", SOURCE_LOGICAL);
    FaultSpec fault;
    // The fault is given in bytes and covers just sector 20, the fifth of the eight read from
    // sector 16 on.
    fault.begin = 20 * 2048;
    fault.end = 21 * 2048;
    InjectFaultForPath(Images::Get().Path("cd.iso"), fault);
    // The 0xEE filling proves that zeros found later were written by the read and were not there
    // before.
    std::vector<BYTE> buffer(8 * 2048, 0xEE);
    // Opening the drive has already read sectors; without this, a cached copy could answer and the
    // fault would not be met.
    v9x->InvalidateSectorCache();
    EXPECT_EQ(v9x->ReadSectors(buffer.data(), 16, 8), 8);
    EXPECT_EQ(v9x->GetZeroFilledSectors(), 1u);
    EXPECT_TRUE(std::all_of(buffer.begin() + 4 * 2048, buffer.begin() + 5 * 2048, [](BYTE b) { return b == 0; }));
    // The read is little-endian, so 'C' (0x43) is the low byte and 'D' (0x44) the high one. It
    // also shows that good sectors of the failed request keep their data.
    EXPECT_EQ(GetLe16(buffer.data() + 1) , 0x4443); // "CD" of sector 16's "CD001"
}

// What is sent depends on the level. In these cases level 0 passes 4 and 5 unchanged but turns 1
// into 0, level 1 keeps only bit 0 (5 gives 1, 4 gives 0), levels 2 and 3 send 0, and level 4
// turns 7 into 3.
TEST_F(Volume9x, LockPermissionWords)
{
    struct Case {
        BYTE level;
        WORD permission, sent;
    } cases[] = {{0, 1, 0}, {0, 4, 4}, {0, 5, 5}, {1, 1, 1}, {1, 5, 1}, {1, 4, 0}, {2, 1, 0}, {3, 7, 0}, {4, 7, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(LockPermissionWord(c.level, c.permission), c.sent) << int(c.level) << " " << c.permission;
}

TEST_F(Volume9x, VolumeLocksSendTheirLevelsAndPermissions)
{
    {
        auto v = Open<CDiskVolume9x>("E:\\", SOURCE_LOGICAL);
        // Done after the open, so that log[0] is the request of the first LockVolume below.
        ResetVwin32ForTest();
        EXPECT_TRUE(v->LockVolume(TRUE));
        EXPECT_TRUE(v->LockIfWin9x(FALSE)); // locks nest
        EXPECT_TRUE(v->UnlockVolume());
        EXPECT_TRUE(v->UnlockIfWin9x());
        // Two locks were taken and two released; a further unlock is refused.
        EXPECT_FALSE(v->UnlockVolume()); // nothing left to unlock
        auto log = Vwin32LockRequestsForTest();
        ASSERT_GE(log.size(), 4u);
        EXPECT_EQ(log[0].category, 0x48);
        EXPECT_EQ(log[0].minor, 0x4A);
        EXPECT_EQ(log[0].drive, 5);
        EXPECT_EQ(log[0].level, 1);
        EXPECT_EQ(log[0].permission, 1);
        EXPECT_TRUE(log[0].granted);
        // The two nested locks put one request each in the log, so the first unlock is at index 2.
        EXPECT_EQ(log[2].minor, 0x6A);
        EXPECT_TRUE(v->LockIfNT(TRUE));
    }
    {
        auto v = Open<CDiskVolume9x>("\\\\.\\PHYSICALDRIVE1", SOURCE_PHYSICAL, 0);
        Vwin32Options no48;
        no48.category48 = false; // each request is sent again with category 08h
        ResetVwin32ForTest();
        SetVwin32OptionsForTest(no48);
        EXPECT_TRUE(v->LockVolume(TRUE));
        EXPECT_TRUE(v->UnlockVolume());
        auto log = Vwin32LockRequestsForTest();
        // Category 48h fails before reaching the lock; only 08h requests are logged.
        ASSERT_EQ(log.size(), 4u);
        // One physical lock takes two requests at level 0, with permission 0 and then 4, and one
        // unlock sends two 6Bh requests. The drive is the BIOS number here, not the 1 = A number
        // used for E:.
        struct Expected {
            BYTE minor, level;
            WORD permission;
        } expected[] = {{0x4B, 0, 0}, {0x4B, 0, 4}, {0x6B, 0, 0}, {0x6B, 0, 0}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(log[i].category, 0x08);
            EXPECT_EQ(log[i].minor, expected[i].minor);
            EXPECT_EQ(log[i].drive, 0x81);
            EXPECT_EQ(log[i].level, expected[i].level);
            EXPECT_EQ(log[i].permission, expected[i].permission);
            EXPECT_TRUE(log[i].granted);
        }
    }
}

TEST_F(Volume9x, RefusedLocksShowTheMessageOnlyWhenAsked)
{
    Vwin32Options refuse;
    refuse.refuseLocks = true;
    for (const char* path : {"E:\\", "\\\\.\\PHYSICALDRIVE1"}) {
        SCOPED_TRACE(path);
        auto v = Open<CDiskVolume9x>(path, path[0] == 'E' ? SOURCE_LOGICAL : SOURCE_PHYSICAL, 0);
        // Refusal starts only after the open, so the test exercises LockVolume alone.
        SetVwin32OptionsForTest(refuse);
        prompt.Clear();
        EXPECT_FALSE(v->LockVolume(FALSE));
        EXPECT_TRUE(prompt.Shown().empty());
        // An answer is queued just for the call that asks; the silent call before it must not need
        // one.
        prompt.Answer(IDOK);
        EXPECT_FALSE(v->LockVolume(TRUE));
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, 51411u);
        // Granting locks again lets the next path open under normal conditions.
        SetVwin32OptionsForTest(Vwin32Options());
    }
    // A volume that was not opened refuses both calls.
    CDiskVolume9x closed(&engine);
    EXPECT_FALSE(closed.LockVolume(TRUE));
    EXPECT_FALSE(closed.UnlockVolume());
}

TEST_F(Volume9x, WithTheNtAnswerVwin32DoesNotOpen)
{
    // Takes back the Windows 98 answer given in SetUp. The handle to vwin32 can then not be
    // opened, and both kinds of drive depend on it.
    ResetVersionForTest();
    EXPECT_EQ(OpenVwin32(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    prompt.AnswerAll(IDOK);
    for (const char* path : {"E:\\", "\\\\.\\PHYSICALDRIVE1"}) {
        prompt.Clear();
        CDiskVolume9x v(&engine);
        v.ResetSourceState(FALSE);
        EXPECT_FALSE(v.OpenSource(path, path[0] == 'E' ? SOURCE_LOGICAL : SOURCE_PHYSICAL));
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, 51211u);
        std::vector<BYTE> buffer(512);
        // After the failed open, reads must return 0 sectors and set the status instead of working
        // on a missing handle.
        EXPECT_EQ(v.ReadRaw(buffer.data(), 0, 1), 0);
        EXPECT_EQ(v.ReadPhysical(buffer.data(), 0, 1), 0);
        EXPECT_EQ(v.m_status, VOLUME_FAILED);
    }
}

TEST_F(Volume9x, AMissingLibraryFailsPhysicalAndCdDrivesWithOneMessage)
{
    UnregisterThunkLibrary();
    prompt.AnswerAll(IDOK);
    CDiskVolume9x v(&engine);
    v.ResetSourceState(FALSE);
    EXPECT_FALSE(v.OpenSource("\\\\.\\PHYSICALDRIVE1", SOURCE_PHYSICAL));
    EXPECT_EQ(v.CountPhysicalDrives(), 0);
    EXPECT_FALSE(v.OpenSource("G:\\", SOURCE_LOGICAL));
    // Three calls needed the library and failed, the drive count among them, but the message
    // appears once. The same volume object is used throughout.
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51207u);
    // Logical drives need only vwin32.
    EXPECT_TRUE(v.OpenSource("E:\\", SOURCE_LOGICAL));
    EXPECT_EQ(prompt.Shown().size(), 1u);
}

TEST_F(Volume9x, UnreadableSectorsOfALogicalDriveAreRetriedOneByOne)
{
    auto v = Open<CDiskVolume9x>("E:\\", SOURCE_LOGICAL);
    FaultSpec fault;
    // Sector 300 is the sixth of the ten read from 295; the other nine must survive the failure of
    // the joint request.
    fault.begin = 300 * 512;
    fault.end = 301 * 512;
    InjectFaultForPath(Images::Get().Path("fat16.img"), fault);
    std::vector<BYTE> buffer(10 * 512);
    v->InvalidateSectorCache();
    EXPECT_EQ(v->ReadSectors(buffer.data(), 295, 10), 10);
    EXPECT_EQ(v->GetZeroFilledSectors(), 1u);
    // A read error after the family was chosen must not switch the volume to the absolute reads.
    EXPECT_EQ(v->m_logicalAccess, LOGICAL_ACCESS_EXTENDED);
}

} // namespace

TEST_F(Volume9x, CloseClosesTheBackupAndLogFiles)
{
    auto v = Open<CDiskVolume9x>("E:\\", SOURCE_LOGICAL);
    // Real handles are opened so that Close has something to close; the device path is only a
    // convenient thing to open.
    v->m_backupFile = CreateFile("\\\\.\\E:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 0, nullptr);
    v->m_logFile = CreateFile("\\\\.\\E:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(v->m_backupFile, INVALID_HANDLE_VALUE);
    ASSERT_NE(v->m_logFile, INVALID_HANDLE_VALUE);
    v->m_backupPath = "X:\\kept.bup";
    EXPECT_TRUE(v->Close());
    // The fields must be reset as well as closed: a stale value could later be closed again after
    // the system had given the same handle to something else.
    EXPECT_EQ(v->m_backupFile, INVALID_HANDLE_VALUE);
    EXPECT_EQ(v->m_logFile, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(v->m_backupPath.GetString(), "X:\\kept.bup") << "the path and flags stay for the next open";
}
