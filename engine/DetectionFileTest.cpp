// The detection file: sizes, the header, carrying the records of an old
// file over (never wrapped, wrapped, fillers dropped), placing a record in
// a full ring, and the drive tests. The old files are written here from the
// layout: no file of the outside service can be had.
#include "engine/DetectionFile.h"

#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
void Put64(std::string& s, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        s[at + i] = (char)(v >> (8 * i));
}

uint64_t Get64(const std::string& s, size_t at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | (unsigned char)s[at + i];
    return v;
}

std::string Header(uint64_t w, uint64_t x)
{
    std::string h(512, '\xFF');
    memcpy(&h[0], "Velmorant Detection File", 24);
    h[24] = 0;
    memcpy(&h[25], "VNT02", 5);
    Put64(h, 30, w);
    Put64(h, 38, x);
    return h;
}

// A record of the tag, its length (32 bits for "VL_DD_REC_VALID") and a fill byte.
std::string Record(const char* tag, size_t length, char fill)
{
    std::string r(length, fill);
    memcpy(&r[0], tag, 15);
    r[15] = 0;
    if (strcmp(tag, "VL_DD_REC_VALID") == 0) {
        for (int i = 0; i < 4; ++i)
            r[16 + i] = (char)(length >> (8 * i));
        memset(&r[20], 0, 4);
    } else {
        Put64(r, 16, length);
    }
    return r;
}

class DetectionFileTest : public ::testing::Test {
protected:
    DetectionFileTest()
        : m_drives(m_dir.File("drives.txt"), "drive C type=3 folder=\"" + m_dir.File("c") + "\"\ndrive D type=3 folder=\"" +
                                                 m_dir.File("d") + "\"\n")
    {
        RunTool("mkdir -p '" + m_dir.File("c/Drive Information") + "' '" + m_dir.File("d") + "'");
    }
    std::string Path(const char* name) { return m_dir.File(std::string("c/Drive Information/") + name); }

    TempDir m_dir;
    ScopedDriveTable m_drives;
    ScriptedPrompt m_prompt;
    IDetectionFileHost m_host;
};

class NoWaitHost : public IDetectionFileHost {
public:
    void Wait(DWORD) override {}
};

TEST(DetectionFileSizeTest, SizesAreWholeBlocksWithASmallestSize)
{
    EXPECT_EQ(CDetectionFileWriter::GetFileSizeFor(10000000), 9999872u);
    EXPECT_EQ(CDetectionFileWriter::GetFileSizeFor(500000), 1049600u);
    EXPECT_EQ(CDetectionFileWriter::GetFileSizeFor(1048576), 1048576u);
}

TEST_F(DetectionFileTest, NewFileHasTheHeaderAndZeroRecords)
{
    NoWaitHost host;
    CDetectionFileWriter writer(host);
    writer.m_drive = 'C';
    writer.m_requestedSize = 500000;
    ASSERT_TRUE(writer.CreateDetectionFile());
    EXPECT_EQ(writer.m_createMode, 1);
    std::string file = ReadHostFile(Path("wkQuillog.dat"));
    ASSERT_EQ(file.size(), 1049600u);
    EXPECT_EQ(file.substr(0, 25), std::string("Velmorant Detection File\0", 25));
    EXPECT_EQ(file.substr(25, 5), "VNT02");
    EXPECT_EQ(Get64(file, 30), 512u);
    EXPECT_EQ(Get64(file, 38), 1049600u);
    EXPECT_EQ(file.substr(46, 466), std::string(466, '\xFF'));
    EXPECT_EQ(file.find_first_not_of('\0', 512), std::string::npos);
    EXPECT_EQ(ReadDetectionFile('C'), 2);
    EXPECT_EQ(AnyDriveHasDeletionLog(), 1);
}

TEST_F(DetectionFileTest, CarryOverCopiesRecordsInRingOrderAndDropsFillers)
{
    struct Case {
        const char* name;
        bool wrapped;
    } cases[] = {{"never wrapped", false}, {"wrapped", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t size = 8192;
        std::string a = Record("VL_NEWREC_VALID", 40, 'a'), dummy = Record("VL_NEWREC_DUMMY", 64, 'z'),
                    b = Record("VL_DD_REC_VALID", 32, 'b'), d = Record("VL_NEWREC_VALID", 100, 'd');
        std::string old;
        if (!c.wrapped) {
            old = Header(512 + a.size() + dummy.size() + b.size(), size) + a + dummy + b;
        } else {
            // newest from 512 to W, oldest from X = 6000 to the end
            std::string front = b;
            old = Header(512 + front.size(), 6000) + front;
            old.resize(6000, '\0');
            old += d + a;
            old += Record("VL_NEWREC_DUMMY", size - old.size(), 'z');
        }
        old.resize(size, '\0');
        ASSERT_TRUE(WriteHostFile(Path("wkQuillog.dat"), old));
        m_prompt.Answer(IDYES);
        NoWaitHost host;
        CDetectionFileWriter writer(host);
        writer.m_drive = 'C';
        writer.m_requestedSize = 500000;
        ASSERT_TRUE(writer.CreateDetectionFile());
        ASSERT_FALSE(m_prompt.Shown().empty());
        EXPECT_EQ(m_prompt.Shown().back().stringId, 51581u);
        EXPECT_EQ(m_prompt.Shown().back().caption, "Velmorant");
        EXPECT_EQ(writer.m_createMode, 2);
        std::string expected = c.wrapped ? d + a + b : a + b;
        std::string file = ReadHostFile(Path("wkQuillog.dat"));
        ASSERT_EQ(file.size(), 1049600u);
        EXPECT_EQ(file.substr(512, expected.size()), expected);
        EXPECT_EQ(Get64(file, 30), 512 + expected.size());
        EXPECT_EQ(Get64(file, 38), 1049600u);
        EXPECT_FALSE(HostFileExists(Path("oldwkQuillog.dat")));
        m_prompt.Clear();
    }
}

TEST_F(DetectionFileTest, OldFilesAreKeptUnlessEverythingWasCarriedOver)
{
    // A record shorter than its tag and length stops the carry-over: the
    // old records stay in the moved-aside file.
    std::string bad = Record("VL_NEWREC_VALID", 40, 'a');
    Put64(bad, 16, 8);
    std::string old = Header(512 + 40, 4096) + Record("VL_NEWREC_VALID", 40, 'x') + bad;
    old.resize(4096, '\0');
    Put64(old, 30, 512 + 80);
    ASSERT_TRUE(WriteHostFile(Path("wkQuillog.dat"), old));
    m_prompt.Answer(IDYES);
    NoWaitHost host;
    CDetectionFileWriter writer(host);
    writer.m_drive = 'C';
    writer.m_requestedSize = 1;
    ASSERT_TRUE(writer.CreateDetectionFile());
    EXPECT_EQ(ReadHostFile(Path("oldwkQuillog.dat")), old);
    EXPECT_EQ(writer.m_carried, 1u);

    // With an old copy in place the creation stops and leaves both files.
    std::string current = ReadHostFile(Path("wkQuillog.dat"));
    m_prompt.Answer(IDNO);
    m_prompt.Answer(IDOK);
    EXPECT_FALSE(writer.CreateDetectionFile());
    EXPECT_EQ(ReadHostFile(Path("wkQuillog.dat")), current);
    EXPECT_EQ(ReadHostFile(Path("oldwkQuillog.dat")), old);

    // No: the old file goes, nothing is carried.
    RunTool("rm '" + Path("oldwkQuillog.dat") + "'");
    m_prompt.Answer(IDNO);
    ASSERT_TRUE(writer.CreateDetectionFile());
    EXPECT_FALSE(HostFileExists(Path("oldwkQuillog.dat")));
    EXPECT_EQ(Get64(ReadHostFile(Path("wkQuillog.dat")), 30), 512u);
}

TEST_F(DetectionFileTest, RecordsGiveUpWholeOldRecordsAndAFullRingDropsThem)
{
    const std::string path = Path("ring.dat");
    const std::string win = "C:\\Drive Information\\ring.dat";
    NoWaitHost host;
    CDetectionFileWriter writer(host);
    // W 3000, X 3100, old records of 150 bytes from 3100 on.
    std::string ring = Header(3000, 3100);
    ring.resize(3100, 'n');
    while (ring.size() + 150 <= 4096)
        ring += Record("VL_NEWREC_VALID", 150, 'o');
    ring.resize(4096, '\0');
    ASSERT_TRUE(WriteHostFile(path, ring));
    std::string r = Record("VL_NEWREC_VALID", 200, 'r');
    ASSERT_TRUE(writer.AppendDetectionRecord(win.c_str(), r.size(), (const BYTE*)r.data()));
    std::string after = ReadHostFile(path);
    EXPECT_EQ(after.substr(3000, 200), r);
    EXPECT_EQ(Get64(after, 30), 3200u);
    EXPECT_EQ(Get64(after, 38), 3250u) << "one whole old record given up, not a part of one";
    EXPECT_EQ(after.substr(3250, 150), ring.substr(3250, 150));

    // A record that no run of old records makes room for is dropped.
    std::string full = Header(3812, 3912);
    while (full.size() + 100 <= 4096)
        full += Record("VL_NEWREC_VALID", 100, 'f');
    full.resize(4096, 'f');
    ASSERT_TRUE(WriteHostFile(path, full));
    std::string huge = Record("VL_NEWREC_VALID", 3700, 'h');
    ASSERT_TRUE(writer.AppendDetectionRecord(win.c_str(), huge.size(), (const BYTE*)huge.data()));
    after = ReadHostFile(path);
    EXPECT_EQ(Get64(after, 30), 3812u);
    EXPECT_EQ(Get64(after, 38), 3912u);
    EXPECT_EQ(after.substr(512, 3300), full.substr(512, 3300)) << "nothing written over the ring";
    EXPECT_EQ(after.size(), 4096u);
}

TEST_F(DetectionFileTest, DriveTests)
{
    // No detection file: a fixed drive with a log answers 1.
    EXPECT_EQ(ReadDetectionFile('C'), -1);
    EXPECT_EQ(HasDeletionLogFile('D'), 0);
    ASSERT_TRUE(WriteHostFile(m_dir.File("d/Quillog.dat"), std::string(16, '\0')));
    EXPECT_EQ(HasDeletionLogFile('D'), 1);
    EXPECT_EQ(ReadDetectionFile('C'), 1);
    EXPECT_EQ(AnyDriveHasDeletionLog(), 1);
    // A detection file with a wrong header: -1, other drives not tried.
    std::string wrong = Header(512, 4096);
    wrong[27] = 'X';
    ASSERT_TRUE(WriteHostFile(Path("wkQuillog.dat"), wrong));
    EXPECT_EQ(ReadDetectionFile('C'), -1);
    wrong = Header(512, 4096);
    wrong[3] = 'X';
    ASSERT_TRUE(WriteHostFile(Path("wkQuillog.dat"), wrong));
    EXPECT_EQ(ReadDetectionFile('C'), -1);
    ASSERT_TRUE(WriteHostFile(Path("wkQuillog.dat"), Header(512, 4096)));
    EXPECT_EQ(ReadDetectionFile('C'), 2);
}
}
