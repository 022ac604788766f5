// Record display helpers: the type-ahead prefix, the time text and the
// first data cluster of FAT and NTFS records.
#include "wizard/RecordDisplay.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/NtfsFolderReader.h"
#include "engine/NtfsInode.h"
#include "platform/win32/TestDrives.h"
#include "platform/win32/Time.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

TEST(RecordDisplay, CommonPrefixLength)
{
    struct Case {
        const char* a;
        const char* b;
        int n;
    };
    const Case cases[] = {{"abc", "ABD", 2}, {"abc", "ab", 2}, {"", "abc", 0}, {"abc", "", 0}, {"ABC", "abc", 3},
                          {"x", "y", 0},     {"\x82\xa0", "\x82\xa1", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CommonPrefixLength(c.a, c.b), c.n) << c.a << " / " << c.b;
    EXPECT_EQ(CommonPrefixLength(nullptr, "a"), 0);
}

TEST(RecordDisplay, FormatRecordTimeTakesTheTimeAsItIs)
{
    SYSTEMTIME st = {};
    st.wYear = 2024;
    st.wMonth = 1;
    st.wDay = 2;
    st.wHour = 3;
    st.wMinute = 4;
    st.wSecond = 5;
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    char text[64];
    FormatRecordTime(ft, text, sizeof text);
    EXPECT_STREQ(text, "2024/01/02 3:04:05");
    char small[8];
    FormatRecordTime(ft, small, sizeof small);
    EXPECT_EQ(strlen(small), 7u) << "cut to the buffer";
}

// FAT: the first cluster is the location; NTFS: the disk cluster of byte 0
// (istat's first direct block), 0 for resident data and for no document.
TEST(RecordDisplay, FirstDataCluster)
{
    std::string fixture = SharedFixturePath("ntfs-basic.img");
    if (fixture.empty() || RunTool("command -v istat >/dev/null") != 0)
        GTEST_SKIP() << "ntfs-basic.img or sleuthkit missing";
    TempDir temp;
    ASSERT_EQ(RunTool("cp '" + fixture + "' '" + temp.File("n.img") + "'"), 0);
    ScopedDriveTable drives(temp.File("drives.txt"), "drive Y type=3 folder=" + temp.Path());
    RegisterNtfsInodes();
    CCorvessaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "Y:\\n.img");
    CDiskVolume* v = doc.m_engine.GetVolume();
    v->ResetSourceState(FALSE);
    ASSERT_TRUE(v->OpenSource("Y:\\n.img", SOURCE_DISK_IMAGE));
    CNtfsInode inode;
    CFileRecord frag, keep;
    ASSERT_TRUE(FillRecordFromMft(inode, v, 76, frag));
    ASSERT_TRUE(FillRecordFromMft(inode, v, 70, keep));
    // istat lists the clusters of the data after "Type: $DATA".
    FILE* p = popen(("istat '" + temp.File("n.img") + "' 76").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    size_t data = out.find("$DATA");
    ASSERT_NE(data, std::string::npos);
    size_t line = out.find('\n', data);
    std::istringstream first(out.substr(line + 1));
    unsigned long cluster = 0;
    ASSERT_TRUE(first >> cluster);
    EXPECT_EQ(GetFirstDataCluster(&doc, &frag), cluster);
    EXPECT_EQ(GetFirstDataCluster(&doc, &keep), 0u) << "resident data";
    EXPECT_EQ(GetFirstDataCluster(nullptr, &frag), 0u);
    EXPECT_EQ(GetFirstDataCluster(&doc, nullptr), 0u);
    CFileRecord log = frag;
    log.m_kind = RECORD_KIND_LOG;
    log.m_location = 1234;
    EXPECT_EQ(GetFirstDataCluster(&doc, &log), 1234u);
}
