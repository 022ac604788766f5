// Encrypted NTFS files are refused by the entry reader with a reason, on a
// copy of ntfs-basic.img whose docs/keep.txt (record 70, resident data) is
// patched in place.
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "engine/NtfsFolderReader.h"
#include "engine/NtfsTestSupport.h"

#include "core/DiskVolumeFields.h"
#include "platform/win32/LastError.h"

#include <fstream>
#include <iterator>

using namespace ntfstest;

namespace {

const ULONGLONG KEEP_RECORD = 70;
const char KEEP_TEXT[] = "kept file\r\n";

enum Patch { NONE, DATA_FLAG, FILE_ATTRIBUTE_ONLY };

// Offset of the first attribute of type in a record.
DWORD AttributeAt(const std::vector<BYTE>& r, DWORD type)
{
    DWORD a = GetLe16(r.data() + 0x14);
    while (a + 8 <= r.size() && GetLe32(r.data() + a) != type && GetLe32(r.data() + a) != 0xFFFFFFFF)
        a += GetLe32(r.data() + a + 4);
    return a;
}

// A copy of ntfs-basic.img in a folder of its own (drive Y:), record 70 patched.
class PatchedImage {
public:
    explicit PatchedImage(Patch patch)
        : m_drives(m_temp.Path() + "/drives.txt", "drive Y type=3 folder=" + m_temp.Path())
    {
        RegisterNtfsInodes();
        std::string copy = m_temp.Path() + "/basic.img";
        {
            std::ifstream in(FixtureDir() + "/ntfs-basic.img", std::ios::binary);
            std::ofstream out(copy, std::ios::binary);
            out << in.rdbuf();
        }
        if (patch != NONE)
            Apply(copy, patch);
        m_volume = std::make_unique<CDiskVolumeNT>(&m_engine);
        m_volume->ResetSourceState(FALSE);
        m_opened = m_volume->OpenSource("Y:\\basic.img", SOURCE_DISK_IMAGE);
    }
    bool Opened() const { return m_opened; }
    CDiskVolume& Volume() { return *m_volume; }

private:
    void Apply(const std::string& copy, Patch patch)
    {
        // Where record 70 lies, from the unpatched image.
        ULONGLONG offset;
        {
            auto v = std::make_unique<CDiskVolumeNT>(&m_engine);
            v->ResetSourceState(FALSE);
            ASSERT_TRUE(v->OpenSource("Y:\\basic.img", SOURCE_DISK_IMAGE));
            LONGLONG sector = v->GetMftRecordLocation(KEEP_RECORD);
            ASSERT_GT(sector, 0);
            offset = ((ULONGLONG)sector + v->GetPartitionStart()) * v->m_sectorSize;
        }
        std::fstream f(copy, std::ios::binary | std::ios::in | std::ios::out);
        std::vector<BYTE> r(1024);
        f.seekg((std::streamoff)offset);
        f.read((char*)r.data(), (std::streamsize)r.size());
        ASSERT_EQ(GetLe32(r.data()), NTFS_RECORD_SIGNATURE);
        DWORD at;
        if (patch == DATA_FLAG) {
            at = AttributeAt(r, NTFS_ATTR_DATA) + 13;
            r[at] |= 0x40; // flags 0x4000
        } else {
            DWORD si = AttributeAt(r, NTFS_ATTR_STANDARD_INFORMATION);
            at = si + GetLe16(r.data() + si + 20) + 33;
            r[at] |= 0x40; // file attributes 0x4000
        }
        // The byte must not be one the update sequence owns.
        ASSERT_NE(at % 512, 510u);
        ASSERT_NE(at % 512, 511u);
        f.seekp((std::streamoff)offset);
        f.write((const char*)r.data(), (std::streamsize)r.size());
    }

    TempDir m_temp;
    ScopedDriveTable m_drives;
    TestEngine m_engine;
    std::unique_ptr<CDiskVolumeNT> m_volume;
    bool m_opened = false;
};

} // namespace

TEST(NtfsEncrypted, EncryptedDataIsNotOpenedAndSaysWhy)
{
    if (FixtureDir().empty())
        GTEST_SKIP() << "shared NTFS fixtures not found";
    struct Case {
        Patch patch;
        bool opens;
    };
    // The file attribute alone (no $EFS stream) leaves the data plain.
    const Case cases[] = {{NONE, true}, {DATA_FLAG, false}, {FILE_ATTRIBUTE_ONLY, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patch);
        PatchedImage image(c.patch);
        ASSERT_TRUE(image.Opened());
        CNtfsInode inode;
        CFileRecord record;
        // The record is still listed as it is.
        ASSERT_TRUE(FillRecordFromMft(inode, &image.Volume(), KEEP_RECORD, record));
        EXPECT_STREQ(record.GetName(), "keep.txt");
        EXPECT_EQ(inode.IsEncrypted(), !c.opens);

        CEntryReader reader(&image.Volume());
        SetLastError(0);
        BOOL opened = reader.Open(&record, 0, TRUE);
        EXPECT_EQ(opened != FALSE, c.opens);
        if (c.opens) {
            EXPECT_EQ(reader.GetOpenFailure(), CEntryReader::OPEN_OK);
            EXPECT_STREQ(reader.GetOpenFailureText(), "");
            char text[64] = {};
            ASSERT_EQ(reader.Read(text, sizeof text), sizeof KEEP_TEXT - 1);
            EXPECT_STREQ(text, KEEP_TEXT);
        } else {
            EXPECT_FALSE(reader.IsOpen());
            EXPECT_EQ(reader.GetOpenFailure(), CEntryReader::OPEN_ENCRYPTED);
            EXPECT_NE(std::string(reader.GetOpenFailureText()).find("encrypted"), std::string::npos);
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
            char text[16];
            EXPECT_EQ(reader.Read(text, sizeof text), 0u);
        }
    }
}
