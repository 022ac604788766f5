#include "core/NumberedFileName.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

class NumberedFileNameTest : public ::testing::Test {
protected:
    void SetUp() override { table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.Path()); }
    // Creates the file the way recovery would, through its program path.
    void Write(const CString& path)
    {
        std::string host = dir.File(AnsiToUtf8(std::string((const char*)path).substr(3)));
        std::ofstream out(host);
        ASSERT_TRUE(out.good()) << host;
        out << "x";
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
};

TEST_F(NumberedFileNameTest, FreeNameFirstThenNumbersBeforeTheExtension)
{
    EXPECT_EQ(std::string(MakeNumberedFileName("E:\\mail.eml")), "E:\\mail.eml");
    Write("E:\\mail.eml");
    EXPECT_EQ(std::string(MakeNumberedFileName("E:\\mail.eml")), "E:\\mail (2).eml");
    Write("E:\\mail (2).eml");
    ASSERT_EQ(mkdir(dir.File("mail (3).eml").c_str(), 0755), 0); // a folder takes the name too
    EXPECT_EQ(std::string(MakeNumberedFileName("E:\\mail.eml")), "E:\\mail (4).eml");
    Write("E:\\plain");
    EXPECT_EQ(std::string(MakeNumberedFileName("E:\\plain")), "E:\\plain (2)");
    EXPECT_TRUE(MakeNumberedFileName("").IsEmpty());
    EXPECT_TRUE(MakeNumberedFileName(nullptr).IsEmpty());
}

TEST_F(NumberedFileNameTest, LongNamesAreCutToTheHostLimitAndStayDistinct)
{
    // 100 three-byte characters: 300 UTF-8 bytes, 200 bytes in code page 932.
    std::string longBase;
    for (int i = 0; i < 100; ++i)
        longBase += Utf8ToAnsi("表");
    const std::string path = "E:\\" + longBase + ".txt";
    CString first = MakeNumberedFileName(path.c_str());
    std::string firstName = AnsiToUtf8(std::string((const char*)first).substr(3));
    EXPECT_LE(firstName.size(), kHostNameByteLimit);
    EXPECT_EQ(firstName.substr(firstName.size() - 4), ".txt");
    EXPECT_EQ(firstName.size(), 83 * 3 + 4u); // whole characters only
    Write(first);
    CString second = MakeNumberedFileName(path.c_str());
    std::string secondName = AnsiToUtf8(std::string((const char*)second).substr(3));
    EXPECT_LE(secondName.size(), kHostNameByteLimit);
    EXPECT_NE(secondName, firstName);
    EXPECT_EQ(secondName.substr(secondName.size() - 8), " (2).txt");
    // A name that fits is left alone; the folder part is never cut.
    EXPECT_EQ(std::string(FitHostFileName("E:\\dir\\short.txt")), "E:\\dir\\short.txt");
}

} // namespace
