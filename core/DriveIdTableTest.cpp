// Drive identities from IDENTIFY words (checked against hdparm --Istdin)
// and from storage property answers; filling the table from image-backed
// disks, which have no drive to ask.
#include "core/DriveIdTable.h"

#include "platform/win32/DiskIdentify.h"
#include "platform/win32/Files.h"
#include "platform/win32/Handle.h"
#include "platform/win32/LastError.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// 256 IDENTIFY words as a drive sends them (little-endian).
struct IdentifyWords {
    // Held as numbers in host order; Bytes lays them out low byte first.
    WORD w[256] = {};
    IdentifyWords()
    {
        w[0] = 0x0040;  // fixed ATA device
        w[49] = 0x0200; // LBA
    }
    // Pads with spaces, or cuts, to exactly fill the words. The first character of each pair goes
    // into the high byte: "QE" becomes 0x5145.
    void Text(int first, int last, const std::string& text)
    {
        std::string s = text;
        s.resize((size_t)(last - first + 1) * 2, ' ');
        for (int i = first; i <= last; ++i)
            w[i] = (WORD)((BYTE)s[2 * (i - first)] << 8 | (BYTE)s[2 * (i - first) + 1]);
    }
    // out must hold 512 bytes.
    void Bytes(BYTE* out) const
    {
        for (int i = 0; i < 256; ++i)
            out[2 * i] = (BYTE)w[i], out[2 * i + 1] = (BYTE)(w[i] >> 8);
    }
};

// Blank text gives an empty string. For a text of line ends alone, b is 0 and e is npos, so e - b
// + 1 wraps to 0 and the result is empty as well.
std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// What hdparm reads from the words given as hex text.
struct HdparmView {
    std::string model, serial, firmware;
    // Stay 0 when hdparm prints no such line.
    ULONGLONG lba = 0, lba48 = 0;
};

bool RunHdparm(const IdentifyWords& words, const std::string& file, HdparmView& view)
{
    {
        // The inner block closes the stream, which flushes the words to the file before hdparm
        // opens it.
        std::ofstream out(file);
        for (int i = 0; i < 256; ++i) {
            // Four hex digits, a separator and the terminator take six bytes. Every eighth word
            // ends a line.
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04x%c", words.w[i], i % 8 == 7 ? '\n' : ' ');
            out << hex;
        }
    }
    // The sbin folders are added because hdparm is often installed there and an ordinary user's
    // PATH may lack them.
    std::string command = "PATH=\"$PATH:/usr/sbin:/sbin\" hdparm --Istdin < '" + file + "' 2>/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return false;
    char line[512];
    bool any = false;
    while (std::fgets(line, sizeof line, p)) {
        std::string s = line;
        // Takes the rest of the line after the key; a line without the key leaves out untouched,
        // so each field keeps the value from its own line.
        auto value = [&](const char* key, std::string& out) {
            size_t at = s.find(key);
            if (at != std::string::npos) {
                out = Trim(s.substr(at + std::strlen(key)));
                any = true;
            }
        };
        value("Model Number:", view.model);
        value("Serial Number:", view.serial);
        value("Firmware Revision:", view.firmware);
        std::string count;
        // The spaces inside the two LBA keys follow hdparm's column layout and must match exactly.
        // Neither key contains the other, so a line sets only one of the counts.
        value("LBA48  user addressable sectors:", count);
        // std::stoull throws on an empty text, so lines without the key are passed over.
        if (!count.empty())
            view.lba48 = std::stoull(count);
        count.clear();
        value("LBA    user addressable sectors:", count);
        if (!count.empty())
            view.lba = std::stoull(count);
    }
    // Needs both a zero exit status and at least one recognised line, so a missing hdparm or
    // output in another form counts as a failure.
    return ::pclose(p) == 0 && any;
}

// lba48 decides which words receive the sector count and which of hdparm's two counts is compared.
struct IdentifyCase {
    const char* name;
    const char* model;
    const char* serial;
    const char* firmware;
    bool lba48;
    ULONGLONG sectors;
    const char* expectModel;
    const char* expectFirmware;
};

TEST(DriveIdTable, IdentifyWordsAgreeWithHdparm)
{
    // The counts probe the word order: 0x0001234567890ABC puts a different value in each of words
    // 100 to 103, so swapped words would show. 0x0FFFFFFF is the largest 28-bit count.
    const IdentifyCase cases[] = {
        {"lba28", "WDC WD10EZEX-00BN5A0", "WD-WCC4E1234567", "01.01A01", false, 135168, "WDC WD10EZEX-00BN5A0",
         "01.01A01"},
        {"lba48", "ST4000DM004-2CV104", "ZFN1ABCD", "0001", true, 7814037168ULL, "ST4000DM004-2CV104", "0001"},
        {"lba48 past 2^32 words", "Big Disk", "S1", "1.0", true, 0x0001234567890ABCULL, "Big Disk", "1.0"},
        {"short firmware", "QEMU HARDDISK", "QM00001", "1.0", false, 0x0FFFFFFF, "QEMU HARDDISK", "1.0"},
    };
    TempDir dir;
    for (const IdentifyCase& c : cases) {
        IdentifyWords words;
        words.Text(10, 19, c.serial);
        words.Text(23, 26, c.firmware);
        words.Text(27, 46, c.model);
        if (c.lba48) {
            // Bit 14 marks word 83 as valid and bit 10 announces 48-bit addressing; word 86
            // reports the same feature as enabled. RecordFromIdentify itself tests only bit 10 of
            // word 83.
            words.w[83] = 1 << 14 | 1 << 10;
            words.w[86] = 1 << 10;
            // The 28-bit words hold their maximum, 0x0FFFFFFF, which differs from the expected
            // counts, so reading the wrong pair would fail the check.
            words.w[60] = 0xFFFF, words.w[61] = 0x0FFF;
            // Lowest word first: 7814037168 is 0x1D1C0BEB0, so words 100 to 103 become 0xBEB0,
            // 0xD1C0, 1 and 0.
            for (int i = 0; i < 4; ++i)
                words.w[100 + i] = (WORD)(c.sectors >> (16 * i));
        } else {
            // 135168 is 0x21000 and splits into 0x1000 in word 60 and 2 in word 61.
            words.w[60] = (WORD)c.sectors, words.w[61] = (WORD)(c.sectors >> 16);
        }
        BYTE bytes[512];
        words.Bytes(bytes);
        // A new table for each case, since position 3 would otherwise be filled already and refuse
        // the record.
        CDriveIdTable table;
        ASSERT_TRUE(table.RecordFromIdentify(3, bytes)) << c.name;
        const DriveIdEntry& e = *table.GetEntry(3);
        EXPECT_STREQ(c.expectModel, e.m_model) << c.name;
        EXPECT_STREQ(c.serial, e.m_serial) << c.name;
        EXPECT_STREQ(c.expectFirmware, e.m_firmware) << c.name;
        EXPECT_EQ(c.sectors, e.m_sectorCount) << c.name;
        EXPECT_EQ(1u, e.m_filled);
        char title[128];
        ASSERT_TRUE(table.FormatTitle(3, title, sizeof title));
        EXPECT_EQ(std::string(c.expectModel) + " " + c.expectFirmware, title);

        // hdparm decodes the same words independently, so the expected values do not rest on this
        // table's own reading of them.
        HdparmView view;
        ASSERT_TRUE(RunHdparm(words, dir.File("identify.txt"), view)) << "hdparm --Istdin (tools/install-deps.sh)";
        EXPECT_EQ(view.model, e.m_model) << c.name;
        EXPECT_EQ(view.serial, e.m_serial) << c.name;
        EXPECT_EQ(view.firmware, e.m_firmware) << c.name;
        EXPECT_EQ(c.lba48 ? view.lba48 : view.lba, e.m_sectorCount) << c.name;
    }
}

TEST(DriveIdTable, FilledEntriesAndPositionsAreKept)
{
    IdentifyWords words;
    words.Text(27, 46, "SMART MODEL");
    words.Text(23, 26, "FW1");
    // Words 61 and 83 stay 0, so the count is read from the 28-bit pair and is 100.
    words.w[60] = 100;
    BYTE bytes[512];
    words.Bytes(bytes);
    CDriveIdTable table;
    ASSERT_TRUE(table.RecordFromIdentify(0, bytes));
    // A later storage answer leaves the identify values alone.
    StorageIdentityText text{"ATA", "OTHER", "FW2", "X"};
    BYTE answer[256];
    DWORD size = BuildStorageDeviceDescriptor(text, answer, sizeof answer);
    EXPECT_FALSE(table.RecordFromStorageDescriptor(0, answer, size));
    EXPECT_FALSE(table.RecordFromIdentify(0, bytes));
    EXPECT_STREQ("SMART MODEL", table.GetEntry(0)->m_model);
    EXPECT_EQ(100u, table.GetEntry(0)->m_sectorCount);
    // 32 and -1 are the nearest positions outside the table on either side.
    EXPECT_FALSE(table.RecordFromIdentify(32, bytes));
    EXPECT_FALSE(table.RecordFromIdentify(-1, bytes));
    EXPECT_EQ(nullptr, table.GetEntry(32));
    // Left uninitialised, so the empty text below proves that the refused call wrote the
    // terminator. Entry 1 must still be unfilled here; it is recorded further down.
    char title[16];
    EXPECT_FALSE(table.FormatTitle(1, title, sizeof title));
    EXPECT_STREQ("", title);
    // A model of spaces keeps its first character.
    IdentifyWords blank;
    blank.Text(27, 46, "");
    blank.Bytes(bytes);
    ASSERT_TRUE(table.RecordFromIdentify(1, bytes));
    EXPECT_STREQ(" ", table.GetEntry(1)->m_model);
}

// A descriptor laid out by hand: vendor, product, revision and serial texts.
std::vector<BYTE> Descriptor(const char* vendor, const char* product, const char* revision, const char* serial)
{
    // The fixed part takes 40 bytes, so the first text starts at offset 40. A null text leaves its
    // offset at 0, which AnswerText reads as no text.
    std::vector<BYTE> d(40, 0);
    auto add = [&](const char* s, size_t at) {
        if (!s)
            return;
        DWORD offset = (DWORD)d.size();
        // The + 1 copies the terminator along with the text.
        d.insert(d.end(), s, s + std::strlen(s) + 1);
        // Offsets are stored little-endian, lowest byte first.
        for (int i = 0; i < 4; ++i)
            d[at + i] = (BYTE)(offset >> (8 * i));
    };
    // 12, 16, 20 and 24 are the places of the vendor, product, revision and serial offsets in
    // STORAGE_DEVICE_DESCRIPTOR.
    add(vendor, 12);
    add(product, 16);
    add(revision, 20);
    add(serial, 24);
    // Fills just the low byte of the size field; RecordFromStorageDescriptor goes by its size
    // argument instead.
    d[4] = (BYTE)d.size();
    return d;
}

TEST(DriveIdTable, StorageAnswersGiveModelSerialAndFirmware)
{
    // The serials trace DecodeSerial. "0031" gives '1' and a zero byte that is dropped. "5a31zz"
    // gives '1' from "31" and 'Z' from "5a"; the short last group is padded with '0', and both of
    // its bytes are zero and dropped.
    struct Case {
        std::vector<BYTE> answer;
        const char *model, *serial, *firmware;
    } cases[] = {
        {Descriptor(nullptr, "ST1000DM003", "CC47", "3031"), "ST1000DM003", "10", "CC47"},
        {Descriptor(nullptr, "P", nullptr, "0031"), "P", "1", ""},
        {Descriptor("(Standard disk drives)", "Disk", "1", nullptr), "DiskStandard disk drives)", "", "1"},
        {Descriptor("Kingston", "DataTraveler", "PMAP", "5a31zz"), "KingstonDataTraveler", "1Z", "PMAP"},
    };
    for (const Case& c : cases) {
        CDriveIdTable table;
        ASSERT_TRUE(table.RecordFromStorageDescriptor(2, c.answer.data(), (DWORD)c.answer.size()));
        const DriveIdEntry& e = *table.GetEntry(2);
        EXPECT_STREQ(c.model, e.m_model);
        EXPECT_STREQ(c.serial, e.m_serial);
        EXPECT_STREQ(c.firmware, e.m_firmware);
        EXPECT_EQ(0u, e.m_sectorCount);
        EXPECT_EQ(1u, e.m_filled);
    }
    // Offsets outside the answer and texts without their end stay inside it.
    std::vector<BYTE> bad = Descriptor(nullptr, "Product", nullptr, nullptr);
    // The vendor offset becomes 0xFFF0, far behind the end of the answer, so the vendor reads as
    // empty and the model is the product alone.
    bad[12] = 0xF0, bad[13] = 0xFF;
    bad.pop_back(); // product loses its terminator
    CDriveIdTable table;
    ASSERT_TRUE(table.RecordFromStorageDescriptor(0, bad.data(), (DWORD)bad.size()));
    EXPECT_STREQ("Product", table.GetEntry(0)->m_model);
    // Position 1 is still empty, so the refusal can only come from the size: the header takes 36
    // bytes.
    EXPECT_FALSE(table.RecordFromStorageDescriptor(1, bad.data(), 35)); // shorter than its header
}

TEST(DriveIdTable, SysfsIdentityRoundTripsThroughTheStorageAnswer)
{
    TempDir dir;
    std::ofstream(dir.File("vendor")) << "ATA     \n";
    std::ofstream(dir.File("model")) << "Samsung SSD 860 \n";
    std::ofstream(dir.File("rev")) << "4B6Q\n";
    // Unit serial number page: header, then a space-padded text.
    std::string page = std::string("\0\x80\0\x10", 4) + "   S3Z9NB0K12345";
    // The page's length byte 0x10 covers 16 characters: three spaces of padding and the 13 of the
    // serial.
    std::ofstream(dir.File("vpd_pg80"), std::ios::binary) << page;
    StorageIdentityText text;
    ASSERT_TRUE(ReadSysfsStorageIdentity(dir.Path(), text));
    EXPECT_EQ("ATA", text.vendor);
    EXPECT_EQ("Samsung SSD 860", text.product);
    EXPECT_EQ("S3Z9NB0K12345", text.serial);
    BYTE answer[512];
    DWORD size = BuildStorageDeviceDescriptor(text, answer, sizeof answer);
    ASSERT_LE(size, sizeof answer);
    CDriveIdTable table;
    ASSERT_TRUE(table.RecordFromStorageDescriptor(0, answer, size));
    // The vendor "ATA" was read from the folder, yet the model recorded from the answer is the
    // product alone.
    EXPECT_STREQ("Samsung SSD 860", table.GetEntry(0)->m_model);
    EXPECT_STREQ("S3Z9NB0K12345", table.GetEntry(0)->m_serial); // odd length too
    EXPECT_STREQ("4B6Q", table.GetEntry(0)->m_firmware);

    // A folder that does not exist is reported as false.
    StorageIdentityText none;
    EXPECT_FALSE(ReadSysfsStorageIdentity(dir.File("missing"), none));
}

TEST(DriveIdTable, ImageBackedDisksAnswerNothing)
{
    TempDir dir;
    std::string image = dir.File("disk.img");
    std::ofstream(image, std::ios::binary) << std::string(64 * 512, '\0');
    ScopedDriveTable drives(dir.File("drives.conf"), "disk 0 image=" + image + "\ndisk 1 image=" + image);

    HANDLE h = CreateFile("\\\\.\\PHYSICALDRIVE0", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The four requests that the NT methods send between them.
    for (DWORD code : {(DWORD)SMART_GET_VERSION, (DWORD)SMART_RCV_DRIVE_DATA, (DWORD)IOCTL_STORAGE_QUERY_PROPERTY,
                       (DWORD)IOCTL_SCSI_MINIPORT}) {
        BYTE in[64] = {}, out[600] = {};
        // Starts at a nonzero value so the check below shows that a failed request resets it to 0.
        DWORD returned = 7;
        EXPECT_FALSE(DeviceIoControl(h, code, in, sizeof in, out, sizeof out, &returned, nullptr)) << code;
        EXPECT_EQ((DWORD)ERROR_NOT_SUPPORTED, GetLastError()) << code;
        EXPECT_EQ(0u, returned);
    }
    CloseHandle(h);

    // An earlier test may have left a table, and filled entries would be kept; freeing it first
    // gives an empty one.
    FreeDriveIdTable();
    CDriveIdTable* table = GetDriveIdTable();
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(table, GetDriveIdTable());
    table->Identify();
    // Every method was refused, so no entry may be marked as filled, not even those of the two
    // attached disks.
    for (int i = 0; i < CDriveIdTable::ENTRIES; ++i)
        EXPECT_EQ(0u, table->GetEntry(i)->m_filled) << i;
    FreeDriveIdTable();
}

TEST(DriveIdTable, IdentifyDisksAsksEachDriveInTurn)
{
    TempDir dir;
    std::string images[3];
    std::string config;
    for (int i = 0; i < 3; ++i) {
        images[i] = dir.File("disk" + std::to_string(i) + ".img");
        std::ofstream(images[i], std::ios::binary) << std::string(8 * 512, '\0');
        config += "disk " + std::to_string(i) + " image=" + images[i] + "\n";
    }
    ScopedDriveTable drives(dir.File("drives.conf"), config);
    // Disk 0 answers IDENTIFY and the property query, disk 1 only the query.
    IdentifyWords words;
    words.Text(27, 46, "ATA MODEL");
    words.Text(10, 19, "SER0");
    words.Text(23, 26, "FW0");
    // 2 * 65536 + 0x1000 = 135168 sectors, checked below.
    words.w[60] = 0x1000, words.w[61] = 0x0002;
    // The two answers carry different models, so the recorded text shows which method filled the
    // entry.
    DriveIdentityAnswer both;
    both.identify.resize(512);
    words.Bytes(both.identify.data());
    both.sysfs = {"ATA", "QUERY MODEL", "QFW", "QSER"};
    SetDriveIdentityAnswerForTest(images[0], both);
    // With identify left empty, the SMART method records nothing and the disk is left to the
    // storage query.
    DriveIdentityAnswer queryOnly;
    queryOnly.sysfs = {"Vendor", "Stick", "1.00", "ABC"};
    SetDriveIdentityAnswerForTest(images[1], queryOnly);

    FreeDriveIdTable();
    GetDriveIdTable()->Identify();
    // The entries hold copies of the texts, so the prepared answers can go before the checks.
    ClearDriveIdentityAnswersForTest();
    const CDriveIdTable& table = *GetDriveIdTable();
    // SMART ran first and filled the entry, so "QUERY MODEL" was not taken.
    EXPECT_STREQ("ATA MODEL", table.GetEntry(0)->m_model);
    EXPECT_STREQ("SER0", table.GetEntry(0)->m_serial);
    EXPECT_STREQ("FW0", table.GetEntry(0)->m_firmware);
    EXPECT_EQ(135168u, table.GetEntry(0)->m_sectorCount);
    // Two spaces, because the vendor arrives padded to eight characters in the answer.
    EXPECT_STREQ("Vendor  Stick", table.GetEntry(1)->m_model);
    EXPECT_STREQ("ABC", table.GetEntry(1)->m_serial);
    EXPECT_STREQ("1.00", table.GetEntry(1)->m_firmware);
    // The storage query gives no size, so the count is 0 although the entry is filled.
    EXPECT_EQ(0u, table.GetEntry(1)->m_sectorCount);
    EXPECT_EQ(1u, table.GetEntry(1)->m_filled);
    // Disk 2 is attached but has no prepared answer; the higher positions have no disk at all.
    for (int i = 2; i < CDriveIdTable::ENTRIES; ++i)
        EXPECT_EQ(0u, table.GetEntry(i)->m_filled) << i;
    FreeDriveIdTable();
}

// A block device that is no ATA disk and has no sysfs device folder (a
// loop device) answers neither request; the walk goes on without errors.
TEST(DriveIdTable, LoopDeviceAnswersNothing)
{
    // Only tests whether the device can be opened here; the descriptor is closed again before the
    // drive table uses the same path.
    int fd = ::open("/dev/loop0", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        GTEST_SKIP() << "/dev/loop0 cannot be opened here";
    ::close(fd);
    TempDir dir;
    ScopedDriveTable drives(dir.File("drives.conf"), "disk 0 device=/dev/loop0");
    // Opened with access 0, as StorageQueryMethod does.
    HANDLE h = CreateFile("\\\\.\\PHYSICALDRIVE0", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                          nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    STORAGE_PROPERTY_QUERY query = {};
    BYTE out[1024];
    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, out, sizeof out, &returned,
                                 nullptr));
    BYTE version[24];
    EXPECT_FALSE(DeviceIoControl(h, SMART_GET_VERSION, nullptr, 0, version, sizeof version, &returned, nullptr));
    CloseHandle(h);
    FreeDriveIdTable();
    // The same refusals now met through the whole run of methods: entry 0 must stay unfilled.
    GetDriveIdTable()->Identify();
    EXPECT_EQ(0u, GetDriveIdTable()->GetEntry(0)->m_filled);
    FreeDriveIdTable();
}

} // namespace
