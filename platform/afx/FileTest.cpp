#include "platform/afx/File.h"

#include "platform/win32/FaultHooks.h"
#include "platform/win32/LastError.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

namespace {

class CFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    }
    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
};

TEST_F(CFileTest, RoundTrip)
{
    {
        CFile file;
        ASSERT_TRUE(file.Open("E:\\sub\\..\\out.dat", CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        EXPECT_EQ(file.GetFilePath(), "E:\\out.dat");
        EXPECT_EQ(file.GetFileName(), "out.dat");
        EXPECT_EQ(file.GetFileTitle(), "out");
        file.Write("hello world", 11);
        EXPECT_EQ(file.GetPosition(), 11u);
        file.Close();
        EXPECT_EQ(file.m_hFile, CFile::hFileNull);
    }
    CFile file;
    ASSERT_TRUE(file.Open("E:\\out.dat", CFile::modeReadWrite | CFile::shareDenyNone));
    EXPECT_EQ(file.GetLength(), 11u);
    EXPECT_EQ(file.Seek(6, CFile::begin), 6u);
    char buf[16] = {};
    EXPECT_EQ(file.Read(buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(file.Seek(-5, CFile::current), 6u);
    EXPECT_EQ(file.SeekToEnd(), 11u);
    file.SetLength(5);
    EXPECT_EQ(file.GetLength(), 5u);
    file.SeekToBegin();
    EXPECT_EQ(file.Read(buf, sizeof buf), 5u);
    file.Flush();
    file.Close();
    EXPECT_EQ(ReadHostFile(dir.File("out.dat")), "hello");

    // modeNoTruncate keeps what is there.
    ASSERT_TRUE(file.Open("E:\\out.dat", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite));
    EXPECT_EQ(file.GetLength(), 5u);
    file.Close();

    CFile::Rename("E:\\out.dat", "E:\\moved.dat");
    CFile::Remove("E:\\moved.dat");
    EXPECT_FALSE(HostFileExists(dir.File("moved.dat")));
}

TEST_F(CFileTest, FailuresFillOrThrowFileExceptions)
{
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open("E:\\missing.dat", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, (int)CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, (LONG)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(error.m_strFileName, "E:\\missing.dat");
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);

    try {
        CFile thrower("E:\\missing.dat", CFile::modeRead);
        ADD_FAILURE() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, (int)CFileException::fileNotFound);
        e->Delete();
    }
    try {
        CFile::Remove("E:\\missing.dat");
        ADD_FAILURE() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_lOsError, (LONG)ERROR_FILE_NOT_FOUND);
        e->Delete();
    }

    ASSERT_TRUE(file.Open("E:\\w.dat", CFile::modeCreate | CFile::modeReadWrite));
    try {
        file.Seek(-1, CFile::begin);
        ADD_FAILURE() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, (int)CFileException::badSeek);
        e->Delete();
    }

    // A short write counts as a full disk, as does a failed one.
    FaultSpec shortWrite;
    shortWrite.op = FaultOp::Write;
    shortWrite.error = 0;
    shortWrite.shortBy = 1;
    shortWrite.count = 1;
    ASSERT_TRUE(InjectFault(file.m_hFile, shortWrite));
    FaultSpec full;
    full.op = FaultOp::Write;
    full.error = ENOSPC;
    ASSERT_TRUE(InjectFault(file.m_hFile, full));
    for (int i = 0; i < 2; ++i) {
        try {
            file.Write("abcd", 4);
            ADD_FAILURE() << "no exception";
        } catch (CFileException* e) {
            EXPECT_EQ(e->m_cause, (int)CFileException::diskFull);
            EXPECT_EQ(e->m_lOsError, (LONG)ERROR_DISK_FULL);
            e->Delete();
        }
    }
    FaultSpec bad;
    bad.error = EIO;
    ASSERT_TRUE(InjectFault(file.m_hFile, bad));
    char buf[4];
    try {
        file.Read(buf, sizeof buf);
        ADD_FAILURE() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, (int)CFileException::hardIO);
        e->Delete();
    }
    file.Abort();
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);
}

} // namespace
