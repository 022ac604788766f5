// Record locations by file-system code.
#include "core/MemoryVolumeForTest.h"
#include "core/RecordLocation.h"
#include "core/UnixVolumeServices.h"

#include <gtest/gtest.h>

namespace {

// Four arguments of the same type follow each other: location, parent location, record number,
// parent record number. Swapping two of them compiles without complaint.
CRecordLocation Record(ULONGLONG location, ULONGLONG parent, ULONGLONG number, ULONGLONG parentNumber)
{
    CRecordLocation r;
    r.m_location = location;
    r.m_parentLocation = parent;
    r.m_recordNumber = number;
    r.m_parentRecordNumber = parentNumber;
    return r;
}

TEST(RecordLocations, LocationFieldsByFileSystemCode)
{
    TestEngine engine;
    CMemoryVolume v(&engine, 64);
    v.m_rootLocation = 2;
    // Each value has bits above the low 32, and the getters return a DWORD: 0x30000000B comes back
    // as 11. The four low halves differ, so reading the wrong field shows up.
    const CRecordLocation r = Record(0x100000007ull, 0x200000009ull, 0x30000000Bull, 0x40000000Dull);
    struct Case {
        WORD code;
        DWORD location, parent;
        bool inRecordNumber; // SetEntryLocationCluster writes m_recordNumber
    } cases[] = {
        {FS_FAT, 7, 9, false}, {FS_FAT32, 7, 9, false}, {FS_NTFS, 11, 13, true},
        {FS_UDF, 7, 9, false}, {FS_CDFS, 7, 9, false},  {7, 7, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        v.m_fsCode = c.code;
        EXPECT_EQ(v.GetEntryLocationCluster(r), c.location);
        EXPECT_EQ(v.GetEntryParentLocation(r), c.parent);
        CRecordLocation w = r;
        v.SetEntryLocationCluster(w, 0xFFFFFFF0u);
        EXPECT_EQ(c.inRecordNumber ? w.m_recordNumber : w.m_location, 0xFFFFFFF0ull); // high half 0
        // The field that the file-system code does not use must keep its old value.
        EXPECT_EQ(c.inRecordNumber ? w.m_location : w.m_recordNumber,
                  c.inRecordNumber ? r.m_location : r.m_recordNumber);
        // The parent entry is a folder at the parent's location.
        CRecordLocation parent;
        v.MakeParentFolderEntry(r, parent);
        EXPECT_EQ(v.GetEntryLocationCluster(parent), c.parent);
        EXPECT_EQ(parent.m_attributes, RECORD_ATTR_FOLDER);
        EXPECT_TRUE(parent.IsDirectory());
    }
}

// On FAT32 a parent location of 0 stands for the root folder, and MakeParentFolderEntry replaces
// it with m_rootLocation, here 2. IsRootCluster accepts both numbers.
TEST(RecordLocations, RootParentOnFat32IsTheRootCluster)
{
    TestEngine engine;
    CMemoryVolume v(&engine, 64);
    v.m_rootLocation = 2;
    CRecordLocation inRoot = Record(40, 0, RECORD_NO_NUMBER, RECORD_NO_NUMBER);
    CRecordLocation parent;
    v.m_fsCode = FS_FAT32;
    v.MakeParentFolderEntry(inRoot, parent);
    EXPECT_EQ(parent.m_location, 2u);
    EXPECT_TRUE(v.IsRootCluster(0));
    EXPECT_TRUE(v.IsRootCluster(2));
    EXPECT_FALSE(v.IsRootCluster(3));
    // FAT12/16: the fixed root folder stays cluster 0.
    v.m_fsCode = FS_FAT;
    v.MakeParentFolderEntry(inRoot, parent);
    EXPECT_EQ(parent.m_location, 0u);
}

TEST(RecordLocations, MetadataRecordBehindAnEntry)
{
    TestEngine engine;
    CMemoryVolume v(&engine, 64);
    v.m_partition.m_startSector = 63;
    v.m_ntfsRecordBytes = 1024;
    // Starting at 1 shows that the calls really write both results.
    ULONGLONG position = 1;
    DWORD size = 1;
    // An NTFS record found by a scan lies at its own sector.
    v.m_fsCode = FS_NTFS;
    // RECORD_NO_NUMBER as parent record number is what marks an NTFS record as found by a scan.
    // Its position then comes from m_location alone, and record number 57 is not used.
    CRecordLocation scanned = Record(100, RECORD_NO_PARENT, 57, RECORD_NO_NUMBER);
    ASSERT_TRUE(v.GetEntryLocation(scanned, position, size));
    // Locations count from the start of the partition, so its first sector 63 is added: 163 * 512
    // = 83456.
    EXPECT_EQ(position, (100u + 63u) * 512u);
    EXPECT_EQ(size, 1024u);
    // FAT has no metadata records.
    v.m_fsCode = FS_FAT32;
    EXPECT_FALSE(v.GetInodeLocation(5, position, size));
    EXPECT_FALSE(v.GetEntryLocation(Record(5, 0, RECORD_NO_NUMBER, 5), position, size));
    // Entries read from folders against entries found by scans.
    CRecordLocation r;
    // Status 0 and 1 belong to entries read from folders, 2 to 11 to entries found by scans.
    for (LONG status = 0; status <= 11; ++status) {
        r.m_status = status;
        EXPECT_EQ(IsStatusFromFolder(r), status <= 1) << status;
    }
}

TEST(RecordLocations, UnixEntriesWithoutTheUnixReaders)
{
    TestEngine engine;
    CMemoryVolume v(&engine, 64);
    v.m_baseSector = 1000;
    v.m_sectorsPerCluster = 8;
    // No UNIX reader registered in this test: nothing is located or prepared.
    ASSERT_EQ(GetUnixVolumeServices(), nullptr);
    for (WORD code : {7, 8, 15}) {
        v.m_fsCode = code;
        // Without a reader the first block is taken as 0, so the result is the sector of cluster 0
        // and not an error value.
        EXPECT_EQ(v.GetEntryStartSector(nullptr, 0), v.ClusterToSector(0)) << code;
        ULONGLONG position = 1;
        DWORD size = 1;
        EXPECT_FALSE(v.GetInodeLocation(2, position, size)) << code;
        EXPECT_FALSE(v.LoadInode(nullptr, 0)) << code;
    }
    v.m_fsCode = 8;
    // Codes 7 and 8 need indirect blocks and so fail without a reader. Other codes have nothing to
    // prepare and return TRUE before the reader is looked up.
    EXPECT_FALSE(v.PrepareUnixEntry(nullptr, 0, nullptr));
    v.m_fsCode = 15;
    EXPECT_TRUE(v.PrepareUnixEntry(nullptr, 0, nullptr));
    v.m_fsCode = FS_FAT32;
    EXPECT_TRUE(v.PrepareUnixEntry(nullptr, 0, nullptr));
}

} // namespace
