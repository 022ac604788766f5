// Binding the disk thunk library, and the vwin32 service calls, with the
// version query answering Windows 98.
#include "core/RawDisk9x.h"

#include "core/DiskVolume9x.h"
#include "core/DiskVolumeNT.h"
#include "core/MemoryVolumeForTest.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Modules.h"
#include "platform/win32/SystemInfo.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The version export is a plain function without a context argument, so RegisterFake passes it the
// version to report through these.
DWORD g_major, g_minor;
int FakeVersion(DWORD* major, DWORD* minor)
{
    *major = g_major;
    *minor = g_minor;
    return 1;
}
int FakeDriveType(BYTE drive)
{
    return drive < 0x82 ? 3 : (drive == 0x82 ? 7 : 3);
}
// Each fake returns its own number, so a result tells which export ran. None of them touches the
// buffer.
int ReadReturns11(BYTE, WORD, BYTE, BYTE, BYTE, LPVOID) { return 11; }
int ReadReturns22(BYTE, WORD, BYTE, BYTE, BYTE, LPVOID) { return 22; }
int WriteReturns33(BYTE, WORD, BYTE, BYTE, BYTE, LPVOID) { return 33; }
int WriteReturns44(BYTE, WORD, BYTE, BYTE, BYTE, LPVOID) { return 44; }

// The binding is state of the whole process, so it is reset on both sides of each test. Otherwise
// an entry bound by one test would still answer in the next.
class ThunkBinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetWindows98VersionForTest();
        ResetThunkBindingForTest();
    }
    void TearDown() override
    {
        ResetThunkBindingForTest();
        // The fakes are registered under the library's own name, so the regular module has to be
        // put back for later tests.
        RegisterThunkLibrary();
        ResetVersionForTest();
    }
    // Changes what the next load or lookup finds but does not reset the binding, so entries
    // already bound are unaffected. Exports not listed here, such as CheckExtensionsPresent32, are
    // absent.
    void RegisterFake(DWORD major, DWORD minor, FARPROC read, FARPROC write)
    {
        g_major = major;
        g_minor = minor;
        RegisterModule(THUNK_LIBRARY_NAME, {{"DllGetVersion", ModuleProc(&FakeVersion)},
                                            {"GetDriveType32", ModuleProc(&FakeDriveType)},
                                            {"ReadPhysicalSector32", read},
                                            {"WritePhysicalSector32", write}});
    }
    ScriptedPrompt prompt;
    BYTE buffer[512];
};

// A refused version shows two messages, because the version check reports its reason and returns
// null, and the loader then reports the null as a missing library.
TEST_F(ThunkBinding, VersionsBelow25AreRefusedWithBothMessagesOnce)
{
    struct Case {
        DWORD major, minor;
        // 1.9 and 2.10 guard against comparing the minor part alone or the version as a decimal
        // fraction.
        bool accepted;
    } cases[] = {{2, 4, false}, {1, 9, false}, {0, 0, false}, {2, 5, true}, {2, 10, true}, {3, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        // Without this the outcome of the first case would be remembered and the other versions
        // never asked for.
        ResetThunkBindingForTest();
        RegisterFake(c.major, c.minor, ModuleProc(&ReadReturns11), ModuleProc(&WriteReturns33));
        prompt.Clear();
        if (!c.accepted) {
            // One answer for each of the two messages; an accepted version must not use any.
            prompt.Answer(IDOK);
            prompt.Answer(IDOK);
        }
        EXPECT_EQ(ReadPhysicalSector32(0x80, 0, 0, 1, 1, buffer), c.accepted ? 11 : 0);
        if (c.accepted) {
            EXPECT_TRUE(prompt.Shown().empty());
            continue;
        }
        ASSERT_EQ(prompt.Shown().size(), 2u);
        EXPECT_EQ(prompt.Shown()[0].stringId, 51275u);
        EXPECT_EQ(prompt.Shown()[1].stringId, 51207u);
        // Later calls of any function return 0 without a word.
        EXPECT_EQ(ReadPhysicalSector32(0x80, 0, 0, 1, 1, buffer), 0);
        // These entries have not been called before, yet they stay silent too: the failed load is
        // remembered for the whole table, not for each entry.
        EXPECT_EQ(WritePhysicalSector32(0x80, 0, 0, 1, 1, buffer), 0);
        EXPECT_EQ(GetDriveType32(0x80), 0);
        EXPECT_EQ(prompt.Shown().size(), 2u);
    }
}

// Both situations give up before any version is compared, so the message about an old library must
// not appear.
TEST_F(ThunkBinding, MissingLibraryOrVersionExportShowOnlyTheLoadMessage)
{
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "no DllGetVersion" : "no library");
        ResetThunkBindingForTest();
        UnregisterThunkLibrary();
        if (registered)
            RegisterModule(THUNK_LIBRARY_NAME, {{"ReadPhysicalSector32", ModuleProc(&ReadReturns11)}});
        prompt.Clear();
        prompt.Answer(IDOK);
        // Nonzero starting values make it visible if a call wrote its outputs.
        WORD cylinders = 1, heads = 1, sectors = 1, bytes = 512;
        DWORD total = 1;
        EXPECT_EQ(GetDriveParameter32(0x80, &cylinders, &heads, &sectors, &total, &bytes), 0);
        EXPECT_EQ(total, 1u); // nothing was called
        EXPECT_EQ(ReadSectorsFromCD('G', 16, 1, buffer), 0);
        EXPECT_EQ(ReadPhysicalSector32(0x80, 0, 0, 1, 1, buffer), 0);
        // Three different functions were called, and only the first one attempted a load.
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, 51207u);
    }
}

TEST_F(ThunkBinding, EachEntryIsBoundOnItsOwnFirstCall)
{
    RegisterFake(2, 5, ModuleProc(&ReadReturns11), ModuleProc(&WriteReturns33));
    EXPECT_EQ(ReadPhysicalSector32(0x80, 0, 0, 1, 1, buffer), 11);
    // New exports: the bound read keeps the export it found, the write's
    // stub looks its export up only now.
    RegisterFake(2, 5, ModuleProc(&ReadReturns22), ModuleProc(&WriteReturns44));
    // Still 11, because the table now holds the export's address and no lookup takes place.
    EXPECT_EQ(ReadPhysicalSector32(0x80, 0, 0, 1, 1, buffer), 11);
    // A result of 44 and not 33 shows that loading the library did not bind the write entry in
    // advance.
    EXPECT_EQ(WritePhysicalSector32(0x80, 0, 0, 1, 1, buffer), 44);
    // An export the library lacks answers 0 on every call.
    EXPECT_EQ(CheckExtensionsPresent32(0x80), 0);
    EXPECT_EQ(CheckExtensionsPresent32(0x80), 0);
}

TEST_F(ThunkBinding, DriveCountStopsAtTheFirstOtherType)
{
    // 80h and 81h answer 3, 82h answers 7, later drives 3 again.
    RegisterFake(2, 5, ModuleProc(&ReadReturns11), ModuleProc(&WriteReturns33));
    TestEngine engine;
    CDiskVolume9x v(&engine);
    // Drive 83h answers 3 again, so counting all matching drives instead of stopping at 82h would
    // give more than 2.
    EXPECT_EQ(v.CountPhysicalDrives(), 2);
}

// Builds a real 16 MB FAT16 image and presents it both as drive E and as the whole of disk 0, so
// drive queries and sector reads can be checked against known contents.
class Vwin32Services : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The image cannot be made without this tool, so the tests are skipped rather than failed.
        if (RunTool("command -v mkfs.fat >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "mkfs.fat missing";
        ASSERT_EQ(RunTool("mkfs.fat -C -F 16 -n MEDIAID -i 0BADF00D '" + m_dir.File("fat.img") + "' 16384 >/dev/null"), 0);
        m_table = std::make_unique<ScopedDriveTable>(
            m_dir.File("drives.conf"), "drive E type=3 image=" + m_dir.File("fat.img") +
                                           " fs=FAT16 label=MEDIAID serial=0BADF00D\ndisk 0 image=" + m_dir.File("fat.img"));
        SetWindows98VersionForTest();
        ResetVwin32ForTest();
    }
    void TearDown() override
    {
        ResetVwin32ForTest();
        ResetVersionForTest();
        // Still null when SetUp skipped, since TearDown runs in that case too; resetting a null
        // pointer does nothing.
        m_table.reset();
    }
    TempDir m_dir;
    std::unique_ptr<ScopedDriveTable> m_table;
};

// Reads the same track twice, once through the NT volume class as the reference and once through
// the BIOS-style request, and compares the bytes.
TEST_F(Vwin32Services, Int13ReadsWholeTracksOfBiosDrives)
{
    TestEngine engine;
    CDiskVolumeNT nt(&engine);
    nt.ResetSourceState(FALSE);
    nt.m_wholeDrive = 0;
    ASSERT_TRUE(nt.OpenSource("\\\\.\\PHYSICALDRIVE0", SOURCE_PHYSICAL));
    // One track is 63 sectors of 512 bytes, 32,256 in all, which is also the limit for the
    // oversized request below.
    std::vector<BYTE> track(63 * 512), expected(track.size());
    // Cylinder 1, head 2: the track at (255 + 2) x 63.
    ASSERT_EQ(nt.ReadRaw(expected.data(), (255 + 2) * 63, 63), 63);
    CFlatAddress flat(track.data(), (DWORD)track.size());
    DIOC_REGISTERS r{};
    // The high byte selects the read function and the low byte holds the number of sectors.
    r.reg_EAX = 0x0200 | 63;
    r.reg_ECX = (1 << 8) | 1; // cylinder 1, sector 1
    // The head goes in the high byte and the BIOS drive number in the low one.
    r.reg_EDX = (2 << 8) | 0x80;
    r.reg_EBX = flat.Address();
    ASSERT_TRUE(Vwin32Int13(r));
    EXPECT_FALSE(CarrySet(r));
    // The low byte returns the sectors read and the high byte the status, so 63 alone means a
    // status of 0.
    EXPECT_EQ(r.reg_EAX & 0xFFFF, 63u);
    EXPECT_EQ(track, expected);

    struct Bad {
        DWORD eax, ecx, edx;
    } bad[] = {
        {0x0200 | 63, (1 << 8) | 0, (2 << 8) | 0x80},  // sector 0
        {0x0200 | 63, (1 << 8) | 64, (2 << 8) | 0x80}, // past the track's sectors
        {0x0200 | 64, (1 << 8) | 1, (2 << 8) | 0x80},  // more than the buffer holds
        {0x0200 | 1, (1 << 8) | 1, (2 << 8) | 0x81},   // no such drive
        {0x0200 | 1, (1000 << 8) | 1, (0 << 8) | 0x80}, // past the disk's cylinders
    };
    for (const Bad& b : bad) {
        // A fresh block for each case, because every request overwrites its registers with the
        // answer.
        DIOC_REGISTERS e{};
        e.reg_EAX = b.eax;
        e.reg_ECX = b.ecx;
        e.reg_EDX = b.edx;
        e.reg_EBX = flat.Address();
        // The device accepts the request and reports the bad parameters through the carry bit, so
        // the call itself is still TRUE.
        EXPECT_TRUE(Vwin32Int13(e));
        EXPECT_TRUE(CarrySet(e)) << std::hex << b.eax << " " << b.ecx << " " << b.edx;
    }
}

TEST_F(Vwin32Services, MediaIdAndDriveMap)
{
    BYTE mid[MEDIA_ID_SIZE];
    ASSERT_TRUE(ReadMediaId9x(5, mid));
    // The serial is stored low byte first from offset 2: 0D F0 AD 0B. The cast keeps the shift by
    // 24 unsigned, which matters for a top byte of 80h or more.
    EXPECT_EQ(mid[2] | (mid[3] << 8) | (mid[4] << 16) | ((DWORD)mid[5] << 24), 0x0BADF00Du);
    // Label and file system name are fixed fields padded with blanks and carry no terminating
    // zero, hence the explicit lengths. They follow each other: 6 + 11 = 17.
    EXPECT_EQ(std::string((char*)mid + 6, 11), "MEDIAID    ");
    EXPECT_EQ(std::string((char*)mid + 17, 8), "FAT16   ");
    EXPECT_FALSE(ReadMediaId9x(7, mid)); // no drive G

    BYTE map[DRIVE_MAP_INFO_SIZE];
    ASSERT_TRUE(ReadDriveMapInfo9x(5, map));
    EXPECT_EQ(map[1], DRIVE_MAP_INFO_SIZE);
    EXPECT_EQ(map[3], 0x80); // the drive is the whole of disk 0

    ResetVersionForTest();
    // The same query succeeded above; only the reported Windows version has changed.
    EXPECT_FALSE(ReadMediaId9x(5, mid));
}

TEST_F(Vwin32Services, TransfersNeverPassTheBufferTheyWereGiven)
{
    // Works on an open handle because the one-request helpers do not offer this control code.
    HANDLE h = OpenVwin32();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<BYTE> small(512);
    CFlatAddress flat(small.data(), (DWORD)small.size());
    BYTE packet[DISKIO_SIZE];
    PackDiskIo(packet, 0, 2, flat.Address()); // two sectors into a one-sector buffer
    // The packet is reached by address as well, so it needs its own registration besides the data
    // buffer it names.
    CFlatAddress packetAddress(packet, sizeof packet);
    DIOC_REGISTERS r{};
    r.reg_EAX = 0x7305;
    r.reg_EBX = packetAddress.Address();
    r.reg_ECX = 0xFFFFFFFFu;
    r.reg_EDX = 5;
    // CallVwin32 does not preset the carry bit as the one-request helpers do, so it is done by
    // hand.
    r.reg_Flags = VWIN32_CARRY_FLAG;
    EXPECT_TRUE(CallVwin32(h, VWIN32_DIOC_DOS_DRIVEINFO, r));
    EXPECT_TRUE(CarrySet(r));
    // An address no buffer was given for.
    r.reg_EBX = 0x1234;
    // Set again because the previous answer was written over the same block.
    r.reg_Flags = VWIN32_CARRY_FLAG;
    EXPECT_TRUE(CallVwin32(h, VWIN32_DIOC_DOS_DRIVEINFO, r));
    EXPECT_TRUE(CarrySet(r));
    // Requests the device does not know fail the call itself.
    EXPECT_FALSE(CallVwin32(h, 5, r));
    EXPECT_FALSE(CallVwin32(h, 0x70000, r));
    CloseHandle(h);
}

} // namespace
