// The backup writer over an mtools FAT16 image opened by the document:
// Cancel and a full disk in a new file and in an append, a folder cycle,
// a target on the scanned source and an over-long source name.
#include "engine/BackupWriter.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/win32/Files.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// Cancels by progress and not by time, so a cancelled run stops at the same entry each time. The
// count is not reset between runs; a host used for several writes keeps counting, which has no
// effect while cancelAfter is negative.
class CountingHost : public IBackupWriteHost {
public:
    void ShowEntry(const char*) override { ++entries; }
    // With cancelAfter 2 the answer is false at 0 and 1 entries and true from the second on. A
    // negative value never cancels.
    bool IsCancelled() override { return cancelAfter >= 0 && entries >= cancelAfter; }
    int entries = 0;
    int cancelAfter = -1;
};

class BackupWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also skips the test body, so the tests never run without their image.
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
            GTEST_SKIP() << "mtools or mkfs.fat missing";
        // The tree has four folders with the root: one.txt in the root, A with two.txt, B inside A
        // with three.txt, and C with four.txt. The folder counts expected below rest on this.
        ASSERT_EQ(RunTool("cd '" + m_dir.Path() + "' && mkfs.fat -C -F 16 v.img 20000 >/dev/null && echo text > t"
                          " && export MTOOLS_SKIP_CHECK=1 && mmd -i v.img ::/A ::/A/B ::/C"
                          " && mcopy -i v.img t ::/one.txt && mcopy -i v.img t ::/A/two.txt"
                          " && mcopy -i v.img t ::/A/B/three.txt && mcopy -i v.img t ::/C/four.txt"),
                  0);
        m_table = std::make_unique<ScopedDriveTable>(m_dir.File("drives.txt"), "drive X type=3 folder=\"" +
                                                                                    m_dir.Path() + "\"\n");
        m_prompt.AnswerAll(IDOK);
        Open();
    }

    // Called again after the image file is changed, so that the allocation tables and the root
    // listing are read from the new content.
    void Open()
    {
        ASSERT_TRUE(m_doc.OnNewDocument());
        OpenPath("X:\\v.img");
    }

    // The image opened whole, as a disk-image source.
    void OpenPath(const std::string& path)
    {
        m_doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, path.c_str());
        CDiskVolume* v = m_doc.m_engine.GetVolume();
        ASSERT_NE(v, nullptr);
        v->ResetSourceState(FALSE);
        ASSERT_TRUE(v->OpenSource(path.c_str(), SOURCE_DISK_IMAGE));
        ASSERT_TRUE(v->LoadAllocationTables());
        ASSERT_TRUE(m_doc.m_engine.ListFolderInto(v->m_rootLocation, m_doc.m_rootEntries));
    }

    // Each call builds a new writer, so a second section can only come from what the target file
    // already holds. The results are copied out because the writer ends with the call.
    BOOL Write(IBackupWriteHost& host, const char* target = "X:\\b.bup")
    {
        CBackupWriter writer(m_doc, host);
        writer.m_targetPath = target;
        BOOL ok = writer.Run();
        m_failure = writer.m_failure;
        m_section = writer.m_sectionNumber;
        m_folders = writer.m_folderCount;
        return ok;
    }

    // Gives the next section one added file and one removed file to record.
    void Change()
    {
        ASSERT_EQ(RunTool("cd '" + m_dir.Path() + "' && export MTOOLS_SKIP_CHECK=1 && mcopy -i v.img t ::/A/new.txt"
                          " && mdel -i v.img ::/C/four.txt"),
                  0);
        Open();
    }

    // Declared first and so destroyed last: the document and the drive table are gone before the
    // folder they use.
    TempDir m_dir;
    std::unique_ptr<ScopedDriveTable> m_table;
    ScriptedPrompt m_prompt;
    CCorvessaDoc m_doc;
    std::string m_failure;
    int m_section = 0, m_folders = 0;
};

TEST_F(BackupWriterTest, CancelRemovesANewFileAndCutsAnAppendBack)
{
    CountingHost cancel;
    cancel.cancelAfter = 2;
    EXPECT_FALSE(Write(cancel));
    EXPECT_EQ(m_failure, "cancelled");
    EXPECT_FALSE(HostFileExists(m_dir.File("b.bup"))) << "a cancelled new file is removed";
    EXPECT_TRUE(m_prompt.Shown().empty()) << "Cancel shows no message";

    CountingHost plain;
    ASSERT_TRUE(Write(plain));
    EXPECT_EQ(m_section, 1);
    std::string first = ReadHostFile(m_dir.File("b.bup"));
    // The append has to write to a read-only file and hand it back with the same attributes, after
    // a cancel too. The last append starts from that state.
    ASSERT_TRUE(SetFileAttributes("X:\\b.bup", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    Change();
    CountingHost cancelAppend;
    cancelAppend.cancelAfter = 1;
    EXPECT_FALSE(Write(cancelAppend));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary files.
    EXPECT_TRUE(ReadHostFile(m_dir.File("b.bup")) == first) << "the append is cut back to the section start";
    EXPECT_EQ(GetFileAttributes("X:\\b.bup"), (DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    CountingHost again;
    ASSERT_TRUE(Write(again));
    // The cancelled append has not used up a section number.
    EXPECT_EQ(m_section, 2);
    EXPECT_GT(ReadHostFile(m_dir.File("b.bup")).size(), first.size());
}

TEST_F(BackupWriterTest, FullDiskShowsItsMessageAndLeavesNothingBroken)
{
    // New file: the disk fills up after 700 bytes.
    FaultSpec full;
    full.op = FaultOp::Write;
    full.begin = 700;
    full.error = ENOSPC;
    InjectFaultForPath(m_dir.File("b.bup"), full);
    CountingHost host;
    EXPECT_FALSE(Write(host));
    ASSERT_EQ(m_prompt.Shown().size(), 1u);
    EXPECT_EQ(m_prompt.Shown()[0].stringId, 51244u);
    EXPECT_FALSE(HostFileExists(m_dir.File("b.bup")));
    ClearFaults();
    m_prompt.Clear();

    ASSERT_TRUE(Write(host));
    std::string first = ReadHostFile(m_dir.File("b.bup"));
    Change();
    // The fault position counts from the start of the file. If the first section were 5000 bytes,
    // writing would fail at 5600, which is 600 bytes into the new section, with the old one
    // untouched.
    full.begin = first.size() + 600;
    InjectFaultForPath(m_dir.File("b.bup"), full);
    EXPECT_FALSE(Write(host));
    ASSERT_EQ(m_prompt.Shown().size(), 1u);
    EXPECT_EQ(m_prompt.Shown()[0].stringId, 51244u);
    EXPECT_TRUE(ReadHostFile(m_dir.File("b.bup")) == first);
    ClearFaults();
    ASSERT_TRUE(Write(host)) << m_failure;
    EXPECT_EQ(m_section, 2);
}

TEST_F(BackupWriterTest, AFolderLinkedToItsAncestorIsEnteredOnce)
{
    // B's entry in A's folder is patched to A's own first cluster.
    std::string image = ReadHostFile(m_dir.File("v.img"));
    // A FAT folder entry starts with the name padded to 11 bytes, followed by the attribute byte,
    // 0x10 for a folder. Bytes 26 and 27 hold the first cluster, low byte first, which is the
    // whole number on FAT16.
    size_t a = image.find("A          \x10");
    ASSERT_NE(a, std::string::npos);
    unsigned char lo = image[a + 26], hi = image[a + 27];
    // Entries are 32 bytes long, so the search resumes just behind A's entry.
    size_t b = image.find("B          \x10", a + 32);
    ASSERT_NE(b, std::string::npos);
    image[b + 26] = (char)lo;
    image[b + 27] = (char)hi;
    ASSERT_TRUE(WriteHostFile(m_dir.File("v.img"), image));
    // B now lists A's entries, B among them. A walk that did not remember its folders would keep
    // descending until the depth limit.
    Open();
    CountingHost host;
    ASSERT_TRUE(Write(host)) << m_failure;
    // root, A (holding B) and C; B is A again and is not entered.
    EXPECT_EQ(m_folders, 3);
}

TEST_F(BackupWriterTest, TargetsOnTheSourceAndLongSourceNamesAreRefused)
{
    std::string image = ReadHostFile(m_dir.File("v.img"));
    CountingHost host;
    m_prompt.AnswerAll(IDOK);
    EXPECT_FALSE(Write(host, "X:\\v.img"));
    EXPECT_EQ(m_failure, "target on the scanned source");
    ASSERT_FALSE(m_prompt.Shown().empty());
    EXPECT_EQ(m_prompt.Shown()[0].stringId, 51235u);
    // The refusal has to come before the target is opened for writing, or the source itself would
    // be damaged.
    EXPECT_TRUE(ReadHostFile(m_dir.File("v.img")) == image);

    // The source path becomes 3 + 250 + 6 = 259 characters, while the folder name alone stays
    // within the usual 255-byte limit for one name.
    std::string folder(250, 'f');
    ASSERT_EQ(RunTool("mkdir '" + m_dir.File(folder) + "' && cp '" + m_dir.File("v.img") + "' '" +
                      m_dir.File(folder + "/v.img") + "'"),
              0);
    OpenPath("X:\\" + folder + "\\v.img");
    m_prompt.Clear();
    // The target is the usual one beside the image and not the source, so the length of the source
    // name is what refuses it.
    EXPECT_FALSE(Write(host));
    EXPECT_EQ(m_failure, "source name too long");
    EXPECT_EQ(m_prompt.Shown().size(), 1u);
    EXPECT_FALSE(HostFileExists(m_dir.File("b.bup")));
}
}
