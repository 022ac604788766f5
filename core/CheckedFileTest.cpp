/*
 * Runs the file class on a drive E that stands for a temporary folder, so the real files can be
 * examined from outside. The fixture registers the open-failure message, maps the drive and
 * supplies a scripted prompt whose recorded boxes the tests compare. Deletion happens in the
 * destructor, so many tests keep the object in an inner block and look at the folder after it
 * ends. StripExtension needs none of this and runs from a plain table.
 */
#include "core/CheckedFile.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/LastError.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class CheckedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_text = Utf8ToAnsi("%sを作れません。");
        // The entry points into m_text, so both are members and are still alive when TearDown
        // unregisters them.
        m_entries[0] = {IDS_CANNOT_CREATE_FILE, m_text.c_str()};
        RegisterStringTable(m_entries, 1);
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    }
    void TearDown() override { UnregisterStringTable(m_entries); }

    TempDir dir;
    // Declared after dir and so destroyed before it: the mapping goes first, then the folder
    // object.
    std::unique_ptr<ScopedDriveTable> table;
    ScriptedPrompt prompt;
    std::string m_text;
    StringTableEntry m_entries[1];
};

TEST_F(CheckedFileTest, FailedWriteShowsDiskFullAndDeletesTheFile)
{
    prompt.AnswerAll(IDOK);
    {
        CCheckedFile file;
        ASSERT_TRUE(file.Open("E:\\out.txt", CFile::modeCreate | CFile::modeWrite));
        EXPECT_TRUE(file.WriteText("first line"));
        // The fault is set after one good write, so the file already has content when the next
        // write fails. ENOSPC from the host has to surface as ERROR_DISK_FULL.
        FaultSpec full;
        full.op = FaultOp::Write;
        full.error = ENOSPC;
        ASSERT_TRUE(InjectFault(file.m_hFile, full));
        EXPECT_EQ(file.Write("more", 4), FALSE);
        EXPECT_TRUE(file.HasFailed());
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].text, GetSystemErrorText(ERROR_DISK_FULL) + "\n");
        EXPECT_EQ(prompt.Shown()[0].style, MB_ICONERROR | MB_OK);
        // This close succeeds, yet the earlier failure stays recorded and still leads to deletion.
        file.Close();
        EXPECT_TRUE(HostFileExists(dir.File("out.txt"))); // until the object goes
    }
    EXPECT_FALSE(HostFileExists(dir.File("out.txt")));
    // Still one box: neither the close nor the deletion reported anything more.
    EXPECT_EQ(prompt.Shown().size(), 1u);
}

TEST_F(CheckedFileTest, CleanFileStaysAndKeepsItsTitle)
{
    {
        CCheckedFile file;
        ASSERT_TRUE(file.Open("E:\\report.txt", CFile::modeCreate | CFile::modeWrite));
        EXPECT_TRUE(file.IsOpen());
        EXPECT_EQ(file.GetPath(), "E:\\report.txt");
        EXPECT_EQ(file.GetTitle(), "E:\\report");
        EXPECT_TRUE(file.WriteString("a"));
        EXPECT_TRUE(file.WriteTab());
        EXPECT_TRUE(file.WriteByte(0x42));
        // Low byte first, 0x4443 becomes "CD" and 0x48474645 becomes "EFGH", so the right byte
        // order shows as letters in alphabetical sequence.
        EXPECT_TRUE(file.WriteWord(0x4443));
        EXPECT_TRUE(file.WriteDword(0x48474645));
        EXPECT_TRUE(file.WriteNewLine());
        file.Close();
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(ReadHostFile(dir.File("report.txt")), "a\tBCDEFGH\r\n");
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(CheckedFileTest, CollectModeGathersTextButWritesBytes)
{
    {
        CCheckedFile file(TRUE);
        ASSERT_TRUE(file.Open("E:\\c.txt", CFile::modeCreate | CFile::modeWrite));
        EXPECT_TRUE(file.WriteText("abc"));
        EXPECT_TRUE(file.WriteNewLine());
        // The line break went to the file, so it is missing from the collected text.
        EXPECT_EQ(file.GetCollectedText(), "abc");
        file.Close(); // nothing in collect mode
        EXPECT_TRUE(file.IsOpen());
        file.BeginTextCollect();
        EXPECT_EQ(file.GetCollectedText(), "");
        EXPECT_TRUE(file.WriteString("x"));
        EXPECT_EQ(file.GetCollectedText(), "x");
    }
    // Of all the writes only the line break reached the file; the destructor closed it, as Close
    // had done nothing.
    EXPECT_EQ(ReadHostFile(dir.File("c.txt")), "\r\n");
}

TEST_F(CheckedFileTest, OpenFailureShowsSystemTextAndPath)
{
    prompt.Answer(IDOK);
    CCheckedFile file;
    EXPECT_FALSE(file.Open("E:\\no\\x.txt", CFile::modeRead));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.HasFailed()); // nothing to delete
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, IDS_CANNOT_CREATE_FILE);
    // The path takes the place of "%s" at the head of the message, on the line below the system
    // text.
    EXPECT_EQ(prompt.Shown()[0].text,
              GetSystemErrorText(ERROR_PATH_NOT_FOUND) + "\n" + "E:\\no\\x.txt" + Utf8ToAnsi("を作れません。"));
    EXPECT_EQ(prompt.Shown()[0].style, MB_ICONERROR | MB_OK);
}

TEST_F(CheckedFileTest, ReadAndSeekFailuresReturnFailureValues)
{
    ASSERT_TRUE(WriteHostFile(dir.File("in.bin"), "0123456789"));
    prompt.AnswerAll(IDOK);
    {
    CCheckedFile file;
    ASSERT_TRUE(file.Open("E:\\in.bin", CFile::modeRead));
    char buf[4];
    EXPECT_EQ(file.Read(buf, 4), 4u);
    EXPECT_EQ(file.Seek(8, CFile::begin), 8u);
    // The position is 8, so going back 20 would end at -12, before the start of the file.
    EXPECT_EQ(file.Seek(-20, CFile::current), (ULONGLONG)-1);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].text, GetSystemErrorText(ERROR_NEGATIVE_SEEK) + "\n");
    try {
        // The same move without the wrapper: the exception reaches the caller, who must release
        // it.
        file.SeekOrThrow(-20, CFile::current);
        ADD_FAILURE() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_lOsError, (LONG)ERROR_NEGATIVE_SEEK);
        e->Delete();
    }
    FaultSpec bad;
    bad.error = EIO;
    // The host's EIO has to come out as the text of ERROR_CRC, and the read as 0 bytes.
    ASSERT_TRUE(InjectFault(file.m_hFile, bad));
    EXPECT_EQ(file.Read(buf, 4), 0u);
    EXPECT_EQ(prompt.Shown().back().text, GetSystemErrorText(ERROR_CRC) + "\n");
    // The flag is set by a read too; what saves the file is that it was not opened for writing.
    EXPECT_TRUE(file.HasFailed());
    }
    // A file opened only for reading is never deleted.
    EXPECT_TRUE(HostFileExists(dir.File("in.bin")));

    // One opened for writing is, also after a failed seek alone.
    {
        CCheckedFile file;
        ASSERT_TRUE(file.Open("E:\\in.bin", CFile::modeReadWrite));
        // Nothing was written here; the seek failure on a writable file is enough to remove it.
        EXPECT_EQ(file.Seek(-1, CFile::begin), (ULONGLONG)-1);
    }
    EXPECT_FALSE(HostFileExists(dir.File("in.bin")));
}

TEST(StripExtension, CutsInTheNamePartOnly)
{
    // Only the last dot of the name counts, so "file.tar.gz" keeps ".tar". A colon starts the name
    // part just as a backslash does, so "C:.hidden" is cut down to "C:".
    struct {
        const char* path;
        const char* stripped;
    } cases[] = {
        {"C:\\dir\\name.txt", "C:\\dir\\name"},
        {"C:\\dir\\name", "C:\\dir\\name"},
        {"C:\\a.b\\file", "C:\\a.b\\file"},
        {"C:\\a.b\\file.tar.gz", "C:\\a.b\\file.tar"},
        {"name.", "name"},
        {"C:.hidden", "C:"},
        // "表" ends in byte 0x5C and is no separator; "ソ" (0x83 0x5C) likewise.
        {"C:\\a.b\\\x95\x5c", "C:\\a.b\\\x95\x5c"},
        {"C:\\x\\\x83\x5c.txt", "C:\\x\\\x83\x5c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripExtension(c.path), c.stripped) << c.path;
}

TEST_F(CheckedFileTest, FileBeginsWithComparesAtMost1024Bytes)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += (char)('a' + i % 26);
    // Equal for exactly 1,024 bytes and different after them: this must match, since the
    // comparison stops there.
    std::string sameHead = text.substr(0, 1024) + "DIFFERENT";
    std::string earlyDifference = text;
    // Byte 1000 lies inside the compared 1,024, so this file must not match.
    earlyDifference[1000] = '#';
    ASSERT_TRUE(WriteHostFile(dir.File("same.txt"), sameHead));
    ASSERT_TRUE(WriteHostFile(dir.File("early.txt"), earlyDifference));
    ASSERT_TRUE(WriteHostFile(dir.File("short.txt"), text.substr(0, 100)));

    EXPECT_TRUE(CCheckedFile::FileBeginsWith("E:\\same.txt", text.c_str()));
    EXPECT_FALSE(CCheckedFile::FileBeginsWith("E:\\early.txt", text.c_str()));
    // 1,024 bytes are wanted and 100 are read: no match, but no error box either.
    EXPECT_FALSE(CCheckedFile::FileBeginsWith("E:\\short.txt", text.c_str()));
    // Here 50 bytes are wanted and the file has 100, so the rest of the file does not matter.
    EXPECT_TRUE(CCheckedFile::FileBeginsWith("E:\\short.txt", text.substr(0, 50).c_str()));
    EXPECT_TRUE(prompt.Shown().empty());
    // Reading never marks a clean file failed, so it stays.
    EXPECT_TRUE(HostFileExists(dir.File("same.txt")));

    prompt.Answer(IDOK);
    EXPECT_FALSE(CCheckedFile::FileBeginsWith("E:\\gone.txt", "abc"));
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, IDS_CANNOT_CREATE_FILE);
}

TEST_F(CheckedFileTest, FrameworkOpenAtConstruction)
{
    ASSERT_TRUE(WriteHostFile(dir.File("k.txt"), "kk"));
    {
        CCheckedFile file("E:\\k.txt", CFile::modeRead);
        char buf[2];
        EXPECT_EQ(file.Read(buf, 2), 2u);
        // Only Open stores the path; the constructor leaves it empty.
        EXPECT_TRUE(file.GetPath().IsEmpty());
    }
    try {
        // The base constructor throws before this class's part exists, so no box is shown and its
        // destructor does not run.
        CCheckedFile file("E:\\none.txt", CFile::modeRead);
        ADD_FAILURE() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_lOsError, (LONG)ERROR_FILE_NOT_FOUND);
        e->Delete();
    }
    EXPECT_TRUE(HostFileExists(dir.File("k.txt")));
}

} // namespace
