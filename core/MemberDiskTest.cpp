// Member disks over images of the drive table, member sets made of halves of
// one image, the NT physical-disk size rule and the drive boot-sector table.
#include "core/MemberDisk.h"

#include "core/DiskVolumeFields.h"
#include "core/DiskVolumeNT.h"
#include "core/DriveBootSectors.h"
#include "core/DriveIdSectors.h"
#include "core/RawDisk9x.h"
#include "platform/win32/Devices.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/Files.h"
#include "platform/win32/SystemInfo.h"
#include "platform/win32/ThunkLibrary.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// 8 MiB FAT16 image cut after 5,001 sectors: the cut lies inside the data.
const ULONGLONG kImageSectors = 16384;
// The second half holds the other 11,383 sectors; sector s of the whole image, from 5,001 on, is
// sector s - 5,001 there.
const ULONGLONG kCut = 5001;

// Always asks for platform 2, so volumes built on this engine get the NT kinds. The 95/98/Me tests
// therefore construct their disks directly. The admin switch is changed by the test of open
// failures.
class NtEngine : public IVolumeEngine {
public:
    bool admin = true;
    bool IsUserAdmin() const override { return admin; }
    int GetPhysicalDriveCount() const override { return 8; }
    CMemberDisk* CreateMemberDisk(int type) override { return CreateMemberDiskFor(this, 2, type); }
};

// The images are built once, on the first call of Get, and shared by the tests that follow, so a
// test must leave them as they were. If a tool is missing or fails, ok stays false and the fixture
// skips its tests.
class Fixtures {
public:
    static Fixtures& Get()
    {
        static Fixtures f;
        return f;
    }
    std::string Dir() const { return m_dir.Path(); }
    std::string whole, first, second, other, blank, sized;
    bool ok = false;

private:
    // The temporary directory is a member and thus exists before this body runs, although it is
    // declared after the paths.
    Fixtures()
    {
        whole = m_dir.File("whole.img");
        first = m_dir.File("first.img");
        second = m_dir.File("second.img");
        other = m_dir.File("other.img");
        blank = m_dir.File("blank.img");
        sized = m_dir.File("sized.img");
        // The order matters: the whole image has to be finished before it is cut in two, and the
        // chain stops at the first failure. The random bytes fill sectors 4990 to 5009, 11 before
        // the cut and 9 after it, so a join that is off by a sector shows up in a comparison. tail
        // counts bytes from 1, hence the + 1. The sized image comes to 33,130 sectors.
        ok = RunTool("mkfs.fat -C -F 16 -s 1 -n WHOLE '" + whole + "' 8192 >/dev/null") == 0 &&
             RunTool("mkfs.fat -C -F 12 -n OTHER '" + other + "' 1024 >/dev/null") == 0 &&
             RunTool("mmd -i '" + whole + "' ::/DIR && echo content | mcopy -i '" + whole + "' - ::/DIR/A.TXT") == 0 &&
             RunTool("dd if=/dev/urandom of='" + whole + "' bs=512 seek=4990 count=20 conv=notrunc status=none") == 0 &&
             RunTool("head -c " + std::to_string(kCut * 512) + " '" + whole + "' > '" + first + "'") == 0 &&
             RunTool("tail -c +" + std::to_string(kCut * 512 + 1) + " '" + whole + "' > '" + second + "'") == 0 &&
             RunTool("truncate -s 1M '" + blank + "'") == 0 &&
             // Two whole cylinders of 255 x 63 and 1,000 sectors more.
             RunTool("truncate -s " + std::to_string((2 * 16065ULL + 1000) * 512) + " '" + sized + "'") == 0;
    }
    TempDir m_dir;
};

std::vector<BYTE> FileBytes(const std::string& path)
{
    std::string s = ReadHostFile(path);
    return std::vector<BYTE>(s.begin(), s.end());
}

// Gives each test a drive table that points at the shared images, and checks afterwards that the
// whole image and its halves have not changed. This is how the tests that try to write prove that
// nothing got through.
class MemberDisks : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fixtures& f = Fixtures::Get();
        // Skipping returns from here before the copies in "before" are taken; TearDown has to
        // allow for that.
        if (!f.ok)
            GTEST_SKIP() << "mkfs.fat or mtools missing";
        std::string table = "replace\n";
        table += "drive X type=3 folder=" + f.Dir() + "\n";
        table += "drive E type=3 image=" + f.whole + " fs=FAT16\n";
        table += "drive F type=2 image=" + f.other + " fs=FAT12\n";
        table += "drive G type=3 image=" + f.blank + "\n";
        table += "drive H type=5 image=" + f.other + " fs=CDFS\n";
        // Disks 0 and 1 are the two halves in order, and disks 2 and 12 both show the whole image.
        // Disk 3 names a file that is not created, and disk 9 has no line at all, which gives two
        // different ways for an open to fail.
        table += "disk 0 image=" + f.first + "\n";
        table += "disk 1 image=" + f.second + "\n";
        table += "disk 2 image=" + f.whole + "\n";
        table += "disk 3 image=" + f.Dir() + "/missing.img\n";
        table += "disk 4 image=" + f.sized + "\n";
        table += "disk 12 image=" + f.whole + "\n";
        std::string path = f.Dir() + "/drives.txt";
        WriteHostFile(path, table);
        // The variable has to name the new file before the tables are reloaded, or the reload
        // would not see it.
        setenv("CORVESSA_DRIVES", path.c_str(), 1);
        ReloadDriveTablesForTest();
        // Taken before the test body runs; TearDown compares the files with these copies by
        // position.
        before = {FileBytes(f.whole), FileBytes(f.first), FileBytes(f.second)};
    }
    void TearDown() override
    {
        // After a skipped SetUp the vector of copies is empty, and indexing it below would run out
        // of bounds.
        if (!Fixtures::Get().ok)
            return;
        Fixtures& f = Fixtures::Get();
        EXPECT_EQ(FileBytes(f.whole), before[0]);
        EXPECT_EQ(FileBytes(f.first), before[1]);
        EXPECT_EQ(FileBytes(f.second), before[2]);
        unsetenv("CORVESSA_DRIVES");
        ReloadDriveTablesForTest();
        // Faults do not belong to the fixture object, so they are dropped here to keep them from
        // reaching the next test.
        ClearFaults();
    }
    // Each call gives a separate volume on the shared engine, so a test can hold a set and its
    // reference side by side. The volume keeps a pointer to the engine and must not outlive the
    // fixture.
    std::unique_ptr<CDiskVolumeNT> Volume()
    {
        auto v = std::make_unique<CDiskVolumeNT>(&engine);
        v->ResetSourceState(FALSE);
        return v;
    }
    // A spanned set of the two halves, opened with its file system.
    std::unique_ptr<CDiskVolumeNT> SpannedSet()
    {
        auto v = Volume();
        const char* names[] = {"\\\\.\\PHYSICALDRIVE0", "\\\\.\\PHYSICALDRIVE1"};
        // The order of the names is the order of the sectors: drive 0 supplies the first 5,001. An
        // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value.
        // Opening is left to the caller.
        EXPECT_TRUE(v->SetMemberNames(2, names, 3));
        v->m_wholeDrive = 1;
        return v;
    }

    NtEngine engine;
    ScriptedPrompt prompt;
    std::vector<std::vector<BYTE>> before;
};

// Opens the halves as a set and the uncut image as a reference, then compares first what the file
// system reports and then the bytes. Equal cluster figures show that the set was recognised as one
// volume and not as its first half alone.
TEST_F(MemberDisks, SpannedHalvesReadLikeTheWholeImage)
{
    auto set = SpannedSet();
    ASSERT_TRUE(set->OpenSource("", SOURCE_PHYSICAL));
    auto whole = Volume();
    ASSERT_TRUE(whole->OpenSource("\\\\.\\PHYSICALDRIVE2", SOURCE_DISK_IMAGE));
    EXPECT_EQ(set->m_memberCount, 2);
    EXPECT_EQ(set->m_totalSectors, kImageSectors);
    EXPECT_EQ(set->m_fsCode, whole->m_fsCode);
    EXPECT_STREQ(set->m_fsName, whole->m_fsName);
    EXPECT_EQ(set->m_clusterSize, whole->m_clusterSize);
    EXPECT_EQ(set->GetLastClusterNumber(), whole->GetLastClusterNumber());

    std::vector<BYTE> image = FileBytes(Fixtures::Get().whole);
    ASSERT_EQ(image.size(), kImageSectors * 512);
    struct Case {
        ULONGLONG sector;
        int count, expected;
    } cases[] = {
        {0, 1, 1}, // boot sector, first member
        {kCut - 5, 10, 10}, // across the cut: 5 and 5
        {kCut - 1, 1, 1}, // the last sector of the first member
        {kCut, 64, 64}, // the second member from its start
        {kImageSectors - 3, 3, 3}, // up to the set's end
        {kImageSectors - 3, 10, 3}, // past it: what is there
        {kImageSectors, 1, 0}, // beyond all members
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("sector " + std::to_string(c.sector) + " count " + std::to_string(c.count));
        // The filler differs from zero, so a sector that was counted but not written does not pass
        // for an empty one.
        std::vector<BYTE> got((size_t)c.count * 512, 0xEE);
        EXPECT_EQ(set->ReadSectors(got.data(), c.sector, c.count), c.expected);
        // Guards the comparison below against running off the image. In the last case the start is
        // exactly the image's end and the length is 0.
        ASSERT_LE((c.sector + c.expected) * 512, image.size());
        EXPECT_EQ(0, memcmp(got.data(), image.data() + c.sector * 512, (size_t)c.expected * 512));
    }
    // Every sector, in pieces that cross the cut at odd places.
    std::vector<BYTE> all(image.size());
    // 77 does not divide 5,001: the piece that starts at 4,928 takes 73 sectors from the first
    // member and 4 from the second. The last piece starts at 16,324 and is shortened to 60.
    for (ULONGLONG s = 0; s < kImageSectors; s += 77) {
        int n = (int)std::min<ULONGLONG>(77, kImageSectors - s);
        ASSERT_EQ(set->ReadSectors(all.data() + s * 512, s, n), n);
    }
    EXPECT_EQ(all, image);
}

// Both refusals must come back as VOLUME_NO_ROUTE with a count of 0, for a set of members and for
// a volume marked as logical.
TEST_F(MemberDisks, WritesToMemberSetsAndLogicalVolumesAreRefused)
{
    auto set = SpannedSet();
    ASSERT_TRUE(set->OpenSource("", SOURCE_PHYSICAL));
    std::vector<BYTE> data(10 * 512, 0x5A);
    // One write on the first member, one across the cut (4,996 to 5,005) and one wholly on the
    // second, so no part of the set is left untried.
    for (ULONGLONG s : {(ULONGLONG)0, kCut - 5, kCut + 100}) {
        EXPECT_EQ(set->WriteSectors(data.data(), s, 10), 0);
        EXPECT_EQ(set->m_status, VOLUME_NO_ROUTE);
    }
    // A logical volume has no write route either (and no map to read by).
    auto v = Volume();
    ASSERT_TRUE(v->OpenSource("\\\\.\\PHYSICALDRIVE2", SOURCE_DISK_IMAGE));
    // Set after opening, so that the open takes the ordinary path and the flag affects just the
    // calls below.
    v->m_logicalVolume = 1;
    EXPECT_EQ(v->WriteSectors(data.data(), 0, 1), 0);
    EXPECT_EQ(v->m_status, VOLUME_NO_ROUTE);
    EXPECT_EQ(v->ReadSectors(data.data(), 0, 1), 0);
    EXPECT_EQ(v->m_status, VOLUME_NO_ROUTE);
    // The halves and the whole image are compared in TearDown.
}

TEST_F(MemberDisks, MemberSetsThatCannotOpen)
{
    struct Case {
        const char* second;
        // The same value in each case, and the same one SpannedSet uses, so the second name alone
        // decides the failure: a missing image, a drive without a table line, and a root that
        // lacks the physical-drive prefix.
        DWORD setType;
    } cases[] = {{"\\\\.\\PHYSICALDRIVE3", 3}, {"\\\\.\\PHYSICALDRIVE9", 3}, {"E:\\", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        auto v = Volume();
        const char* names[] = {"\\\\.\\PHYSICALDRIVE0", c.second};
        ASSERT_TRUE(v->SetMemberNames(2, names, c.setType));
        EXPECT_FALSE(v->OpenSource("", SOURCE_PHYSICAL));
        // The first name is good in each round, so its disk may already be open when the second
        // fails. The count and the list must both be empty afterwards, leaving no half-built set.
        EXPECT_EQ(v->m_memberCount, 0);
        EXPECT_TRUE(v->m_memberDisks.empty());
    }
    // Without an engine no member disk can be made.
    CDiskVolumeNT lone(nullptr);
    lone.ResetSourceState(FALSE);
    const char* names[] = {"\\\\.\\PHYSICALDRIVE0"};
    ASSERT_TRUE(lone.SetMemberNames(1, names, 3));
    EXPECT_FALSE(lone.OpenSource("", SOURCE_PHYSICAL));
}

// Runs the two NT kinds directly, without a volume above them, then checks the choice of kind. The
// error flag is as much the subject as the count, since a short read still returns sectors.
TEST_F(MemberDisks, DeviceKindsReadWholeSectorsAndFlagShortReads)
{
    {
        CPhysicalDeviceMemberDisk disk(&engine);
        ASSERT_TRUE(disk.Open("\\\\.\\PHYSICALDRIVE1"));
        EXPECT_EQ(disk.GetSectorSize(), 512);
        // The second half's 16,384 - 5,001 = 11,383 sectors.
        EXPECT_EQ(disk.GetTotalSectors(), kImageSectors - kCut);
        EXPECT_EQ(disk.m_sectorsPerCylinder, (ULONGLONG)disk.m_sectorsPerTrack * disk.m_tracksPerCylinder);
        std::vector<BYTE> buffer(8 * 512);
        // Half-way past the end: the sectors that are there, the flag stays set.
        EXPECT_EQ(disk.Read(buffer.data(), kImageSectors - kCut - 3, 8), 3);
        EXPECT_TRUE(disk.HasError());
        // The flag describes the latest read: a complete one clears what the short one left.
        EXPECT_EQ(disk.Read(buffer.data(), 0, 8), 8);
        EXPECT_FALSE(disk.HasError());
        EXPECT_TRUE(disk.Close());
        EXPECT_FALSE(disk.IsOpen());
        EXPECT_TRUE(disk.GetName().empty());
        // A closed disk stays usable as an object; Read sees the invalid handle, returns 0 and
        // raises the flag.
        EXPECT_EQ(disk.Read(buffer.data(), 0, 1), 0);
        EXPECT_TRUE(disk.HasError());
        // Three different refusals: the image file is missing, the prefix is not followed by a
        // digit, and the name has no such prefix.
        EXPECT_FALSE(disk.Open("\\\\.\\PHYSICALDRIVE3"));
        EXPECT_FALSE(disk.Open("\\\\.\\PHYSICALDRIVEX"));
        EXPECT_FALSE(disk.Open("E:\\"));
    }
    {
        CDeviceMemberDisk disk(&engine);
        // The lower-case letter is deliberate input: it still has to give drive number 5.
        ASSERT_TRUE(disk.Open("e:\\"));
        EXPECT_EQ(disk.m_driveNumber, 5);
        // The logical kind opens without asking for a size, so 0 is the expected answer and not a
        // failure.
        EXPECT_EQ(disk.GetTotalSectors(), 0u);
        std::vector<BYTE> buffer(512);
        EXPECT_EQ(disk.Read(buffer.data(), 0, 1), 1);
        std::vector<BYTE> image = FileBytes(Fixtures::Get().whole);
        EXPECT_EQ(0, memcmp(buffer.data(), image.data(), 512));
        // Q has no line in the table, so neither the free-space query nor the drive type vouches
        // for it, and the flag goes up.
        EXPECT_FALSE(disk.Open("Q:\\"));
        EXPECT_TRUE(disk.HasError());
    }
    // Kinds by platform and type; deleting null or an unknown kind does nothing.
    struct Case {
        DWORD platform;
        int type;
        DWORD kind; // 0: none
    } cases[] = {{1, 1, 1}, {1, 2, 2}, {2, 1, 3}, {2, 2, 4}, {2, 3, 0}, {0, 1, 0}, {3, 2, 0}};
    for (const Case& c : cases) {
        CMemberDisk* disk = CreateMemberDiskFor(&engine, c.platform, c.type);
        // Kind 0 stands for a null pointer: type 3 and platforms 0 and 3 yield no disk. Those
        // nulls are then passed to DeleteMemberDisk too.
        EXPECT_EQ(disk ? disk->GetKind() : 0u, c.kind) << c.platform << "/" << c.type;
        DeleteMemberDisk(disk);
    }
    DeleteMemberDisk(nullptr);
}

// Follows the sources of a disk's size in turn: the device's own answer, the count kept per drive,
// and reading near the end. The last is needed when the cylinder product falls short of the real
// end.
TEST_F(MemberDisks, PhysicalDriveSizeFromGeometryThenIdentityThenProbing)
{
    // A cylinder of 255 x 63 has 16,065 sectors, so two make 32,130 and the file's 33,130 sectors
    // lie 1,000 beyond the product.
    const ULONGLONG cylinderSectors = 2 * 16065ULL;
    const ULONGLONG fileSectors = cylinderSectors + 1000;
    // The extended geometry of "\\.\PHYSICALDRIVE4" gives the image's size.
    {
        auto v = Volume();
        v->m_wholeDrive = 0; // nothing but zeros: no file system to find
        ASSERT_TRUE(v->OpenSource("\\\\.\\PHYSICALDRIVE4", SOURCE_PHYSICAL));
        EXPECT_EQ(v->m_totalSectors, fileSectors);
    }
    // A plain file answers no geometry request: the identity table, then probing.
    HANDLE h = CreateFile("X:\\sized.img", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DISK_GEOMETRY g{};
    g.Cylinders.QuadPart = 2;
    g.TracksPerCylinder = 255;
    g.SectorsPerTrack = 63;
    g.BytesPerSector = 512;
    // The count table is indexed from 0 while the size function takes drive numbers from 1: entry
    // 4 answers for drive 5, and the emptied entry 5 sends drive 6 on to probing. The 10 extra
    // sectors show that the first answer came from the table, not from the product or the file.
    SetDriveIdSectorCount(4, cylinderSectors + 10);
    SetDriveIdSectorCount(5, 0);
    EXPECT_EQ(GetPhysicalDriveSectorCountNT(5, h, g), cylinderSectors + 10);
    EXPECT_EQ(GetPhysicalDriveSectorCountNT(6, h, g), fileSectors);
    EXPECT_EQ(GetDriveIdSectorCount(5), fileSectors); // the probe's answer is kept
    EXPECT_EQ(GetPhysicalDriveSectorCountNT(6, h, g), fileSectors);
    // Drive number 0 knows no table entry: the CHS product.
    EXPECT_EQ(GetPhysicalDriveSectorCountNT(0, h, g), cylinderSectors);
    // A disk smaller than its CHS product keeps the product.
    g.Cylinders.QuadPart = 3;
    SetDriveIdSectorCount(5, 0);
    EXPECT_EQ(GetPhysicalDriveSectorCountNT(6, h, g), 3 * 16065ULL);
    EXPECT_EQ(GetDriveIdSectorCount(5), 0u);
    // The probe itself: the offset of the last readable sector, also when
    // the end lies past the first guess.
    EXPECT_EQ(FindDeviceEndByProbing(h, 0, 4096, 512), (fileSectors - 1) * 512);
    EXPECT_EQ(
        FindDeviceEndByProbing(h, cylinderSectors * 512, (fileSectors + 5000) * 512, 512), (fileSectors - 1) * 512);
    CloseHandle(h);
    // The counts live outside the fixture, so they are cleared for the tests that come after.
    SetDriveIdSectorCount(4, 0);
    SetDriveIdSectorCount(5, 0);
}

// Message 51211 is expected in one case, an administrator whose drive is missing. A user without
// rights gets 51212 for the same drive, and so does an administrator when the open itself is
// refused.
TEST_F(MemberDisks, OpenFailuresAskForRightsOnlyWhenAccessWasRefused)
{
    struct Case {
        const char* source;
        DWORD kind;
        bool admin, denied;
        UINT message;
    } cases[] = {
        {"\\\\.\\PHYSICALDRIVE3", SOURCE_PHYSICAL, true, false, 51211},
        {"\\\\.\\PHYSICALDRIVE3", SOURCE_PHYSICAL, false, false, 51212},
        {"\\\\.\\PHYSICALDRIVE2", SOURCE_PHYSICAL, true, true, 51212},
        {"E:\\", SOURCE_LOGICAL, true, true, 51212},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.denied ? " denied" : "") + (c.admin ? " admin" : ""));
        // A fault from the previous round would otherwise still apply. It is tied to the whole
        // image's path, which stands behind both drive 2 and drive E, so one injection serves the
        // physical and the logical case.
        ClearFaults();
        if (c.denied) {
            FaultSpec refuse;
            refuse.op = FaultOp::Open;
            refuse.error = EACCES;
            InjectFaultForPath(Fixtures::Get().whole, refuse);
        }
        engine.admin = c.admin;
        prompt.Clear();
        prompt.Answer(IDOK);
        auto v = Volume();
        EXPECT_FALSE(v->OpenSource(c.source, c.kind));
        // One answer is queued and one question expected, so a second prompt for the same failure
        // would be caught here.
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, c.message);
    }
}

TEST_F(MemberDisks, PhysicalDrivesOpenForReadingOnly)
{
    {
        auto v = Volume();
        ASSERT_TRUE(v->OpenSource("\\\\.\\PHYSICALDRIVE12", SOURCE_PHYSICAL));
        // Index 12 plus 1; this also shows that both digits of the name are read.
        EXPECT_EQ(v->m_driveNumber, 13);
    }
    auto v = Volume();
    ASSERT_TRUE(v->OpenSource("\\\\.\\PHYSICALDRIVE2", SOURCE_PHYSICAL));
    std::vector<BYTE> data(512, 0x77);
    EXPECT_EQ(v->WriteRaw(data.data(), 0, 1), 0);
    // The status differs from the VOLUME_NO_ROUTE of member sets and logical volumes: here the
    // write ends as failed.
    EXPECT_EQ(v->m_status, VOLUME_FAILED);
    CPhysicalDeviceMemberDisk disk(&engine);
    ASSERT_TRUE(disk.Open("\\\\.\\PHYSICALDRIVE2"));
    // The handle was opened with GENERIC_READ alone, so the system call itself refuses, whatever
    // the class offers.
    EXPECT_FALSE(WriteFile(disk.m_handle, data.data(), 512, nullptr, nullptr));
}

// Loads the boot sectors by letter and looks letters up by content. E and F must be told apart by
// their sectors, while G, H and X must not enter the table, each for the reason given beside it.
TEST_F(MemberDisks, BootSectorTableMatchesDriveLetters)
{
    CDriveBootSectors table(&engine);
    table.Load();
    EXPECT_TRUE((table.GetSector('E') != nullptr));
    EXPECT_TRUE((table.GetSector('F') != nullptr));
    EXPECT_FALSE((table.GetSector('G') != nullptr)); // all zero
    EXPECT_FALSE((table.GetSector('H') != nullptr)); // a CD/DVD drive
    EXPECT_FALSE((table.GetSector('X') != nullptr)); // a folder without a device
    std::vector<BYTE> other = FileBytes(Fixtures::Get().other);
    std::vector<BYTE> whole = FileBytes(Fixtures::Get().whole);
    char letter = 0;
    EXPECT_TRUE(table.FindDriveLetter(other.data(), letter));
    EXPECT_EQ(letter, 'F');
    EXPECT_TRUE(table.FindDriveLetter(whole.data(), letter));
    EXPECT_EQ(letter, 'E');
    std::vector<BYTE> changed(whole.begin(), whole.begin() + 512);
    // Flips one bit in the sector's last byte, so a lookup that compared less than the full 512
    // bytes would still find E and fail the test.
    changed[511] ^= 1;
    EXPECT_FALSE(table.FindDriveLetter(changed.data(), letter));
    // A zero sector would match drive G if blank sectors were kept.
    std::vector<BYTE> zeros(512, 0);
    EXPECT_FALSE(table.FindDriveLetter(zeros.data(), letter));
    table.FreeAll();
    // After FreeAll the lookup that found E above has to fail, which shows that the entries are
    // really gone.
    EXPECT_FALSE(table.FindDriveLetter(whole.data(), letter));
    // Without an engine the device calls read the same sectors.
    CDriveBootSectors devices;
    devices.Load();
    EXPECT_TRUE(devices.FindDriveLetter(other.data(), letter));
    EXPECT_EQ(letter, 'F');
    // A member disk as a sector reader.
    std::unique_ptr<CDiskSectorReader> reader =
        OpenMemberDiskReader(&engine, MEMBER_TYPE_PHYSICAL, "\\\\.\\PHYSICALDRIVE1");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetTotalSectors(), kImageSectors - kCut);
    std::vector<BYTE> sector(512);
    EXPECT_EQ(reader->Read(sector.data(), 0, 1), 1u);
    // Sector 0 of the second half is sector 5,001 of the whole image and lies in the stretch
    // filled with random bytes, so a match by chance is out of the question.
    EXPECT_EQ(0, memcmp(sector.data(), whole.data() + kCut * 512, 512));
    // Two ways to get null: the disk is made but does not open, and there is no engine to make
    // one.
    EXPECT_EQ(OpenMemberDiskReader(&engine, MEMBER_TYPE_PHYSICAL, "\\\\.\\PHYSICALDRIVE3"), nullptr);
    EXPECT_EQ(OpenMemberDiskReader(nullptr, MEMBER_TYPE_PHYSICAL, "\\\\.\\PHYSICALDRIVE1"), nullptr);
}

// Runs the same images under a simulated Windows 98. The base SetUp comes first because the drive
// table must be in place; the version and the bindings are then reset so that nothing bound by an
// earlier test is reused.
class Win9xMemberDisks : public MemberDisks {
protected:
    void SetUp() override
    {
        MemberDisks::SetUp();
        SetWindows98VersionForTest();
        ResetVwin32ForTest();
        ResetThunkBindingForTest();
    }
    void TearDown() override
    {
        // Tests of this class register their own thunk library or remove it, so the binding is
        // dropped and the default library registered again before the base class cleans up.
        ResetThunkBindingForTest();
        RegisterThunkLibrary();
        ResetVwin32ForTest();
        ResetVersionForTest();
        MemberDisks::TearDown();
    }
};

// Reads across a track end by both thunk calls and checks the log of transfers, since the data
// alone would not show how the request was divided.
TEST_F(Win9xMemberDisks, ThunkReadsAreSplitAtTrackEnds)
{
    for (bool extended : {true, false}) {
        SCOPED_TRACE(extended ? "extended" : "cylinder, head and sector");
        ThunkLibraryOptions options;
        options.extensions = true;
        // A total of 1 is below the classic one, so this first open settles on classic reads. It
        // serves to learn the classic total, from which the next options are derived.
        options.extendedTotal = 1;
        RegisterThunkLibrary(options);
        CThunkMemberDisk disk(&engine);
        ASSERT_TRUE(disk.Open("\\\\.\\PHYSICALDRIVE2"));
        // More than the classic total keeps extended reads; the same total turns them off.
        options.extendedTotal = extended ? (DWORD)disk.GetTotalSectors() + 1 : (DWORD)disk.GetTotalSectors();
        RegisterThunkLibrary(options);
        // Open is where the choice between the two calls is made, so new options need a second
        // open.
        ASSERT_TRUE(disk.Open("\\\\.\\PHYSICALDRIVE2"));
        EXPECT_EQ(disk.m_biosDrive, 0x82);
        EXPECT_EQ(disk.m_driveNumber, 3);
        ASSERT_EQ(disk.m_sectorsPerTrack, 63);
        EXPECT_EQ(disk.m_extended, extended ? 1u : 0u);
        std::vector<BYTE> buffer(10 * 512);
        // Sector 60 of the second track (within-track numbers from 1: 61).
        ULONGLONG start = 63 + 60;
        ASSERT_EQ(disk.Read(buffer.data(), start, 10), 10);
        EXPECT_FALSE(disk.HasError());
        // The log may also hold earlier transfers, so just its last two entries are examined.
        std::vector<ThunkTransfer> t = ThunkTransfersForTest();
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t[t.size() - 2].sector, start);
        EXPECT_EQ(t[t.size() - 2].count, 3u);
        EXPECT_EQ(t.back().sector, start + 3);
        EXPECT_EQ(t.back().count, 7u);
        EXPECT_EQ(t.back().exportName, extended ? "ExtReadPhysicalSector32" : "ReadPhysicalSector32");
        std::vector<BYTE> image = FileBytes(Fixtures::Get().whole);
        EXPECT_EQ(0, memcmp(buffer.data(), image.data() + start * 512, buffer.size()));
        EXPECT_EQ(disk.PositionToSector(0, 1, 61), start);
    }
}

// Checks that the choice made by the first read sticks to the disk object and is not shared
// between objects.
TEST_F(Win9xMemberDisks, LogicalDriveFallsBackToInt25ForGood)
{
    Vwin32Options options;
    // With this switched off the extended call fails, and the first read has to fall back within
    // the same call and still deliver both sectors.
    options.extendedAbsolute = false;
    SetVwin32OptionsForTest(options);
    CVwin32MemberDisk disk(&engine);
    ASSERT_TRUE(disk.Open("E:\\"));
    EXPECT_EQ(disk.m_driveNumber, 5);
    std::vector<BYTE> buffer(2 * 512);
    EXPECT_EQ(disk.Read(buffer.data(), 0, 2), 2);
    EXPECT_EQ(disk.m_readMethod, 0x0800u);
    std::vector<BYTE> image = FileBytes(Fixtures::Get().whole);
    EXPECT_EQ(0, memcmp(buffer.data(), image.data(), buffer.size()));
    // The extended read is not tried again once it is back.
    SetVwin32OptionsForTest(Vwin32Options());
    EXPECT_EQ(disk.Read(buffer.data(), 2, 2), 2);
    EXPECT_EQ(disk.m_readMethod, 0x0800u);

    CVwin32MemberDisk fresh(&engine);
    ASSERT_TRUE(fresh.Open("E:\\"));
    EXPECT_EQ(fresh.Read(buffer.data(), 0, 1), 1);
    EXPECT_EQ(fresh.m_readMethod, 0x4800u);
}

} // namespace

namespace {

// A loop device over a copy of the FAT image, detached again at the end.
class LoopDevice {
public:
    // Attaching usually needs special rights. When it fails, its message is discarded and the
    // device name stays empty, which the test takes as its cue to skip.
    explicit LoopDevice(const std::string& image)
    {
        std::string out;
        FILE* p = popen(("losetup -f --show '" + image + "' 2>/dev/null").c_str(), "r");
        if (!p)
            return;
        char line[256];
        if (fgets(line, sizeof line, p))
            out = line;
        pclose(p);
        // The line ends with a newline, which would break both the drive table and the later
        // detach command.
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        // Any other output is ignored, so the destructor detaches nothing that was not attached
        // here.
        if (out.rfind("/dev/loop", 0) == 0)
            m_device = out;
    }
    ~LoopDevice()
    {
        if (!m_device.empty())
            RunTool("losetup -d '" + m_device + "'");
    }
    const std::string& Device() const { return m_device; }

private:
    std::string m_device;
};

TEST_F(MemberDisks, BlockDevicesOpenAsPhysicalDrivesForReadingOnly)
{
    TempDir dir;
    std::string copy = dir.File("copy.img");
    ASSERT_EQ(RunTool("cp '" + Fixtures::Get().whole + "' '" + copy + "'"), 0);
    // Declared after the directory and the copy's path, so it is destroyed first and the device is
    // detached before the directory goes away.
    LoopDevice loop(copy);
    if (loop.Device().empty())
        GTEST_SKIP() << "no loop device can be attached here";
    std::string table = "replace\ndisk 0 device=" + loop.Device() + "\n";
    WriteHostFile(dir.File("drives.txt"), table);
    // Replaces the table set up by the fixture; TearDown unsets the variable in any case.
    setenv("CORVESSA_DRIVES", dir.File("drives.txt").c_str(), 1);
    ReloadDriveTablesForTest();
    std::vector<BYTE> image = FileBytes(copy);

    auto v = Volume();
    // The new table has a single disk line, and the count has to follow it instead of the engine's
    // fixed 8.
    EXPECT_EQ(v->CountPhysicalDrives(), 1);
    ASSERT_TRUE(v->OpenSource("\\\\.\\PHYSICALDRIVE0", SOURCE_PHYSICAL));
    EXPECT_EQ(v->m_totalSectors, kImageSectors);
    EXPECT_EQ(v->m_fsCode, FS_FAT);
    std::vector<BYTE> sector(512, 0x77);
    EXPECT_EQ(v->WriteRaw(sector.data(), 0, 1), 0);
    EXPECT_EQ(v->m_status, VOLUME_FAILED);
    v->Close();

    CPhysicalDeviceMemberDisk disk(&engine);
    ASSERT_TRUE(disk.Open("\\\\.\\PHYSICALDRIVE0"));
    EXPECT_EQ(disk.GetTotalSectors(), kImageSectors);
    std::vector<BYTE> read(4 * 512);
    EXPECT_EQ(disk.Read(read.data(), kCut - 2, 4), 4);
    EXPECT_EQ(0, memcmp(read.data(), image.data() + (kCut - 2) * 512, read.size()));
    EXPECT_FALSE(WriteFile(disk.m_handle, sector.data(), 512, nullptr, nullptr));
    // Both users of the device are closed before the file behind it is compared with the copy
    // taken at the start.
    disk.Close();
    EXPECT_EQ(FileBytes(copy), image);
}

// A disc whose drive letter has no readable device is found on the physical
// drive that carries a UDF anchor at sector 256.
TEST_F(MemberDisks, CdDriveFoundOnAPhysicalDrive)
{
    TempDir dir;
    std::string udf = dir.File("disc.udf");
    // 4 MiB in blocks of 2,048 bytes gives a disc of 2,048 sectors, the upper bound checked
    // further down.
    if (RunTool("truncate -s 4M '" + udf + "' && mkudffs -b 2048 --media-type=hd --label=DISC '" + udf +
                "' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mkudffs missing";
    Fixtures& f = Fixtures::Get();
    // K has a folder but no image, so its letter leads to no readable device. Disk 0 carries half
    // a FAT volume as a decoy, and the disc itself is disk 6.
    std::string table = "replace\ndrive K type=5 fs=UDF label=DISC folder=" + dir.Path() + "\n";
    table += "disk 0 image=" + f.first + "\ndisk 6 image=" + udf + "\n";
    WriteHostFile(dir.File("drives.txt"), table);
    setenv("CORVESSA_DRIVES", dir.File("drives.txt").c_str(), 1);
    ReloadDriveTablesForTest();

    auto v = Volume();
    // Starts at a value that is no drive index, so the 6 below must have come from the call.
    int drive = -1;
    EXPECT_EQ(v->LocateCdDevice('K', 2048, drive), 2);
    EXPECT_EQ(drive, 6);
    // Opened by its letter as a logical source; the volume is expected to change its own kind to a
    // CD drive once the disc is found.
    ASSERT_TRUE(v->OpenSource("K:\\", SOURCE_LOGICAL));
    EXPECT_EQ(v->m_sourceKind, SOURCE_CD_DRIVE);
    EXPECT_EQ(v->m_fsCode, FS_UDF);
    EXPECT_EQ(v->m_sectorSize, 2048);
    // The partition ends before the 2,048 sectors of the disc (mkudffs keeps the
    // last ones).
    EXPECT_GT(v->m_totalSectors, 1900u);
    EXPECT_LE(v->m_totalSectors, 2048u);
    v->Close();
    // Without the physical drive nothing is found.
    ReloadDriveTablesForTest();
    WriteHostFile(dir.File("drives.txt"),
        "replace\ndrive K type=5 fs=UDF folder=" + dir.Path() + "\ndisk 0 image=" + f.first + "\n");
    // The rewritten file without disk 6 takes effect with this reload, so it has to come after the
    // write.
    ReloadDriveTablesForTest();
    auto w = Volume();
    EXPECT_EQ(w->LocateCdDevice('K', 2048, drive), 0);
    prompt.AnswerAll(IDOK);
    EXPECT_FALSE(w->OpenSource("K:\\", SOURCE_LOGICAL));
}

// A sector of the second member that cannot be read is asked about with its
// number on that member, and skipping it fills it with zeros.
TEST_F(MemberDisks, BadSectorOfAMemberIsAskedAbout)
{
    auto set = SpannedSet();
    ASSERT_TRUE(set->OpenSource("", SOURCE_PHYSICAL));
    // With this flag at 0 the volume has to ask about a bad sector, which is what the test
    // observes.
    set->m_skipAllBadSectors = 0;
    FaultSpec bad;
    bad.op = FaultOp::Read;
    // Bytes 3,584 to 4,095 are sector 7 of the second member, which is sector 5,008 of the set.
    // The fault is tied to that member's handle, so the first member is not affected.
    bad.begin = 7 * 512;
    bad.end = 8 * 512;
    ASSERT_TRUE(InjectFault(set->m_memberDisks[1]->m_handle, bad));
    std::vector<BYTE> image = FileBytes(Fixtures::Get().whole);
    std::vector<BYTE> got(20 * 512, 0xEE);
    prompt.AnswerBadSector(BADSECTOR_SKIP);
    // The skipped sector counts as read, so all 20 are reported; its zeros replace the 0xEE filler
    // between two intact stretches of 7 and 12 sectors.
    EXPECT_EQ(set->ReadSectors(got.data(), kCut, 20), 20);
    ASSERT_EQ(prompt.BadSectorsAsked(), std::vector<ULONGLONG>{7});
    EXPECT_EQ(0, memcmp(got.data(), image.data() + kCut * 512, 7 * 512));
    EXPECT_EQ(std::vector<BYTE>(got.begin() + 7 * 512, got.begin() + 8 * 512), std::vector<BYTE>(512, 0));
    EXPECT_EQ(0, memcmp(got.data() + 8 * 512, image.data() + (kCut + 8) * 512, 12 * 512));
    // Stopping ends the request before the bad sector.
    prompt.AnswerBadSector(BADSECTOR_STOP);
    // Starting at 4,999, the request gets 2 sectors from the first member and 7 from the second,
    // numbers 0 to 6, before it stops: 9 in all.
    EXPECT_EQ(set->ReadSectors(got.data(), kCut - 2, 20), 9);
    EXPECT_EQ(set->m_status, VOLUME_FAILED);
}

// Without the library the geometry query leaves its outputs at their starting values, yet Open
// succeeds because the vwin32 handle is there. Read must then refuse by its check for a zero
// geometry, before it divides by it.
TEST_F(Win9xMemberDisks, ThunkDiskWithoutGeometryReadsNothing)
{
    UnregisterThunkLibrary();
    prompt.AnswerAll(IDOK);
    CThunkMemberDisk disk(&engine);
    ASSERT_TRUE(disk.Open("\\\\.\\PHYSICALDRIVE2"));
    EXPECT_EQ(disk.m_sectorsPerTrack, 0);
    EXPECT_EQ(disk.GetSectorSize(), 512);
    std::vector<BYTE> buffer(512);
    EXPECT_EQ(disk.Read(buffer.data(), 0, 1), 0);
    EXPECT_TRUE(disk.HasError());
}

} // namespace
