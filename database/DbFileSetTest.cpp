// The file set: control-block detection, page counts and page reads of
// named files; page maps serialised and checked.
#include "database/DbFileSet.h"

#include "database/test/TestDbEngine.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Binary mode keeps the bytes as given, embedded nulls included, and the stream's destructor
// closes the file before the caller opens it by name.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), (long)bytes.size());
}

class DbFileSetTest : public ::testing::Test {
protected:
    void SetUp() override { drives = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.Path()); }
    // Declared before drives and so destroyed after it: the drive table goes first, then the
    // folder it points at.
    TempDir dir;
    std::unique_ptr<ScopedDriveTable> drives;
};

CDbTableDef OneColumn()
{
    CDbTableDef def;
    CDbColumnDef c;
    c.Set("ID", 11, 0, 0, 0, 1, 0);
    def.AddColumn(c);
    return def;
}

} // namespace

TEST_F(DbFileSetTest, StartOffsetsAndPageCounts)
{
    // The marker, its null and 4,087 bytes fill exactly 4,096, so PAGE0 opens page 0; 6,005 bytes
    // follow the start, one whole page.
    std::string lvcb = std::string("AIX LVCB") + '\0' + std::string(4087, 'x') + "PAGE0" + std::string(6000, 'y');
    // The ninth byte is X instead of a null, so this 10,000-byte file counts from offset 0.
    std::string text = std::string("AIX LVCBX") + std::string(9991, 'z');
    WriteFile(dir.File("lv.raw"), lvcb);
    WriteFile(dir.File("plain.dbf"), text);
    CDbFileNameList names;
    names.Add("E:\\lv.raw");
    names.Add(nullptr);
    names.Add("E:\\plain.dbf");
    names.Add("E:\\absent.dbf");
    CDbTableDef def = OneColumn();
    SetDbPageSize(4096, 512);
    testdb::CTestExtractor small(nullptr, def);
    // Opening succeeds although the second name is null and the fourth has no file; both keep
    // their places, as the IsOpen checks show.
    ASSERT_TRUE(small.OpenFileSet(names));
    const CDbFileSet* files = small.GetFileSet();
    EXPECT_EQ(files->GetStartOffset(0), 4096u);
    EXPECT_EQ(files->GetStartOffset(2), 0u);
    EXPECT_FALSE(files->IsOpen(1));
    EXPECT_FALSE(files->IsOpen(3));
    // 10,000 bytes of 4,096-byte pages: two.
    EXPECT_EQ(small.GetFilePageCount(2), 2u);
    EXPECT_EQ(small.GetFilePageCount(0), 1u);
    EXPECT_EQ(small.GetFilePageCount(1), 0u);
    EXPECT_EQ(small.GetFilePageCount(9), 0u);
    std::vector<BYTE> page(2 * 4096);
    ASSERT_TRUE(small.ReadFilePage(1, 0, page.data()));
    EXPECT_EQ(std::string((const char*)page.data(), 5), "PAGE0");
    EXPECT_FALSE(small.ReadFilePage(2, 0, page.data()));
    EXPECT_FALSE(small.ReadFilePage(0, 0, page.data()));
    EXPECT_FALSE(small.ReadFilePage(5, 0, page.data()));
    // Page 2 starts at byte 8,192, leaving 1,808 bytes, less than the one whole page a read needs.
    EXPECT_FALSE(small.ReadFilePage(3, 2, page.data()));
    // Two pages asked, one and a part there: the rest is zeros.
    ASSERT_TRUE(small.ReadFilePages(3, 1, 2, page.data()));
    EXPECT_EQ(page[0], 'z');
    EXPECT_EQ(page[5903], 'z');
    EXPECT_EQ(page[5904 + 100], 0);
    EXPECT_TRUE(small.CloseFileSet());
    EXPECT_FALSE(small.IsFileSetOpen());
    CDbFileNameList none;
    EXPECT_FALSE(small.OpenFileSet(none));
    SetDbPageSize(8192, 512);
}

TEST(DbFileExtentMap, SerialisedMapsAreCheckedAgainstTheirSize)
{
    CDbFileExtentListArray map;
    CDbFileExtentList a;
    a.objectId = 301;
    a.fileNo = 1;
    a.extents = {{100, 15}, {200, 1}};
    CDbFileExtentList b;
    b.objectId = 302;
    b.fileNo = 2;
    b.extents = {{7, 3}};
    ASSERT_TRUE(map.AddList(a));
    EXPECT_TRUE(a.extents.empty());
    ASSERT_TRUE(map.AddList(b));
    CDbFileExtentList empty;
    EXPECT_FALSE(map.AddList(empty));
    EXPECT_EQ(map.GetTotalPages(), 19u);
    std::vector<BYTE> bytes = map.Serialize();
    // 8 bytes of header, 12 + 16 for the entry with two runs and 12 + 8 for the one with a single
    // run.
    ASSERT_EQ(bytes.size(), 56u);
    DWORD first;
    std::memcpy(&first, bytes.data(), 4);
    EXPECT_EQ(first, 56u);
    CDbFileExtentListArray back;
    // The sizes past 56 do not read beyond the vector, since the size stored in the first four
    // bytes is compared before anything else is parsed.
    for (int size : {0, 8, 48, 55, 57, 64})
        EXPECT_FALSE(back.Deserialize(size, bytes.data())) << size;
    ASSERT_TRUE(back.Deserialize(56, bytes.data()));
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetAt(0)->extents, (std::vector<std::pair<DWORD, DWORD>>{{100, 15}, {200, 1}}));
    EXPECT_EQ(back.GetAt(1)->objectId, 302u);
    EXPECT_EQ(back.GetAt(2), nullptr);
    // A run count larger than the buffer holds.
    std::vector<BYTE> bad = bytes;
    DWORD runs = 0x40000000;
    // Offset 16 is the run count of the first entry, after the 8-byte header, object id and file
    // number. Eight times this count would wrap to 0 in 32 bits, while dividing the remaining 36
    // bytes by 8 allows 4 runs.
    std::memcpy(bad.data() + 16, &runs, 4);
    EXPECT_FALSE(back.Deserialize(56, bad.data()));
    EXPECT_EQ(back.GetCount(), 0);
}
