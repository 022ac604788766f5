/*
 * Checks what a file record holds by default, what copying and taking carry over, and the helpers
 * that read a record's extension, name, times and first cluster. A record's name is owned heap
 * storage, and a record without one counts as empty, which decides the result of both copying and
 * taking. The first cluster checks run on a small memory volume whose file system code is switched
 * between calls.
 */
#include "engine/FileRecord.h"

#include "core/DiskVolume.h"
#include "core/MemoryVolumeForTest.h"
#include "platform/win32/Time.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FileRecord, DefaultsAndCopies)
{
    CFileRecord a;
    EXPECT_EQ(a.m_kind, RECORD_KIND_FOLDER);
    EXPECT_EQ(a.m_name, nullptr);
    EXPECT_EQ(a.m_parentLocation, 0xFFFFFFFFull);
    EXPECT_EQ(a.m_recordNumber, ~0ull);
    EXPECT_EQ(a.m_parentRecordNumber, ~0ull);
    EXPECT_EQ(a.m_thumbState, -1);
    EXPECT_EQ(a.m_thumbSlot, -1);

    CFileRecord named;
    named.SetName("report.doc");
    named.SetShortName("REPORT.DOC");
    named.m_kind = RECORD_KIND_FILE;
    named.m_location = 77;
    named.m_size = 1234;
    named.m_attributes = RECORD_ATTR_ARCHIVE;
    named.m_stateTextId = 51000;
    named.m_thumbSlot = 5;
    named.m_thumbState = 3;
    CFileRecord copy;
    copy = named;
    ASSERT_NE(copy.m_name, nullptr);
    EXPECT_NE(copy.m_name, named.m_name); // its own heap copy
    EXPECT_STREQ(copy.m_name, "report.doc");
    EXPECT_STREQ(copy.m_shortName, "REPORT.DOC");
    EXPECT_EQ(copy.m_kind, RECORD_KIND_FILE);
    EXPECT_EQ(copy.m_location, 77u);
    EXPECT_EQ(copy.m_size, 1234u);
    EXPECT_EQ(copy.m_thumbState, 3);
    EXPECT_EQ(copy.m_stateTextId, 0); // never copied
    EXPECT_EQ(copy.m_thumbSlot, -1);

    // A source without a name gives the defaults and frees the target's name.
    CFileRecord nameless;
    // Location and kind are set to show that they are ignored: without a name, nothing of the
    // source is carried over, so a record needs its name before it is copied.
    nameless.m_location = 99;
    nameless.m_kind = RECORD_KIND_FILE;
    copy = nameless;
    EXPECT_EQ(copy.m_name, nullptr);
    EXPECT_EQ(copy.m_location, 0u);
    EXPECT_EQ(copy.m_kind, RECORD_KIND_FOLDER);
    EXPECT_EQ(copy.m_parentLocation, 0xFFFFFFFFull);

    // Taking gives what copying gives, the name's storage moved across.
    CFileRecord taken;
    taken.SetName("old");
    CFileRecord source;
    // Taking empties its source, so a copy is used and the original record keeps its name for the
    // checks further down.
    source = named;
    const char* storage = source.m_name;
    taken.TakeFrom(source);
    EXPECT_EQ(taken.m_name, storage);
    EXPECT_EQ(source.m_name, nullptr);
    EXPECT_STREQ(taken.m_shortName, "REPORT.DOC");
    EXPECT_EQ(taken.m_location, 77u);
    EXPECT_EQ(taken.m_size, 1234u);
    EXPECT_EQ(taken.m_thumbState, 3);
    EXPECT_EQ(taken.m_thumbSlot, -1);
    taken.TakeFrom(nameless);
    EXPECT_EQ(taken.m_name, nullptr);
    EXPECT_EQ(taken.m_location, 0u);
    EXPECT_EQ(taken.m_kind, RECORD_KIND_FOLDER);

    EXPECT_FALSE(CFileRecord::IsDirectory(nullptr));
    // The kind is still RECORD_KIND_FILE here, so the answer comes from the folder attribute,
    // whatever other attribute bits are set.
    named.m_attributes = RECORD_ATTR_FOLDER | RECORD_ATTR_HIDDEN;
    EXPECT_TRUE(CFileRecord::IsDirectory(&named));
}

TEST(FileRecord, Extensions)
{
    const std::string e98(98, 'e');
    struct Case {
        std::string name;
        std::string extension;
    } cases[] = {
        {"a.txt", ".txt"},
        {".profile", ""}, // the first character is never the dot
        {"archive.tar.gz", ".gz"},
        {"noext", ""},
        {"x." + e98, "." + e98},        // 99 characters with the dot
        {"x." + e98 + "e", ""},         // 100
        {std::string(1019, 'n') + ".txt", ".txt"}, // 1,023 characters
        {std::string(1020, 'n') + ".txt", ""},     // 1,024
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        // Starts with a value so that a name without an extension has to clear the result, not
        // just leave it alone.
        CString ext = "old";
        GetFileNameExtension(c.name.c_str(), ext);
        EXPECT_EQ(std::string(ext.GetString()), c.extension);
    }
    CFileRecord r;
    CString ext = "old";
    GetFileRecordExtension(&r, ext);
    EXPECT_STREQ(ext.GetString(), "");
}

TEST(FileRecord, IndexDatAndTimes)
{
    CFileRecord r;
    EXPECT_FALSE(IsIndexDatFile(&r));
    EXPECT_FALSE(IsIndexDatFile(nullptr));
    // Only the end of the name is compared, ignoring case, so a path or other leading text still
    // matches. "ndex.dat" below is one character too short.
    for (const char* yes : {"index.dat", "xINDEX.DAT", "C:\\Cache\\Index.Dat"}) {
        r.SetName(yes);
        EXPECT_TRUE(IsIndexDatFile(&r)) << yes;
    }
    for (const char* no : {"ndex.dat", "index.dat.bak", "index_dat"}) {
        r.SetName(no);
        EXPECT_FALSE(IsIndexDatFile(&r)) << no;
    }
    SetRecordTimesTo1980(r);
    SYSTEMTIME st;
    // FileTimeToSystemTime applies no time zone, so the midnight checked here is the stored value
    // itself.
    ASSERT_TRUE(FileTimeToSystemTime(&r.m_modified, &st));
    EXPECT_EQ(st.wYear, 1980);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wHour, 0);
    EXPECT_EQ(CompareFileTime(&r.m_created, &r.m_modified), 0);
    EXPECT_EQ(CompareFileTime(&r.m_accessed, &r.m_modified), 0);
}

TEST(FileRecord, FirstClusterWithoutTheEntryReader)
{
    TestEngine engine;
    CMemoryVolume v(&engine, 16);
    CFileRecord r;
    // Has a bit set above the low 32, so the expected 0x55 shows that the result is cut to a
    // 32-bit cluster number.
    r.m_location = 0x100000055ull;
    EXPECT_EQ(GetRecordFirstCluster(nullptr, &v), 0u);
    EXPECT_EQ(GetRecordFirstCluster(&r, nullptr), 0u);
    for (WORD code : {FS_FAT, FS_FAT32, FS_UDF, FS_CDFS}) {
        v.m_fsCode = code;
        EXPECT_EQ(GetRecordFirstCluster(&r, &v), 0x55u) << code;
    }
    v.m_fsCode = FS_NTFS;
    // On NTFS the location isn't taken as a cluster, so the answer is 0. A log record is the
    // exception and gives its location even there.
    EXPECT_EQ(GetRecordFirstCluster(&r, &v), 0u);
    r.m_kind = RECORD_KIND_LOG;
    EXPECT_EQ(GetRecordFirstCluster(&r, &v), 0x55u);
}

} // namespace
