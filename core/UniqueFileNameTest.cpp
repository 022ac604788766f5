#include "core/UniqueFileName.h"

#include "core/ElapsedTime.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

TEST(SplitFileExtension, Cases)
{
    const std::string table = Utf8ToAnsi("表");
    struct Case {
        std::string name, base, extension;
    } cases[] = {
        {"report.txt", "report", ".txt"},
        {"archive.tar.gz", "archive.tar", ".gz"},
        {".profile", ".profile", ""},
        {"noext", "noext", ""},
        {"trailing.", "trailing", "."},
        {"E:\\out\\a.b", "E:\\out\\a", ".b"},
        // A dot in a folder name is not the file's extension.
        {"E:\\dir.d\\file", "E:\\dir.d\\file", ""},
        {"E:\\dir.d\\.hidden", "E:\\dir.d\\.hidden", ""},
        // The trail byte of 表 is 0x5C: no separator, so ".x" still counts.
        {"E:\\a.b\\" + table + ".x", "E:\\a.b\\" + table, ".x"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        CString base, extension;
        SplitFileExtension(c.name.c_str(), base, extension);
        EXPECT_EQ(std::string(base), c.base) << c.name;
        EXPECT_EQ(std::string(extension), c.extension) << c.name;
    }
}

class UniqueFileNameTest : public ::testing::Test {
protected:
    void SetUp() override { table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.Path()); }
    void Touch(const std::string& name) { std::ofstream(dir.File(name)) << "x"; }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
};

TEST_F(UniqueFileNameTest, FirstFreeNumberAndWriteBack)
{
    Touch("a.txt");
    EXPECT_EQ(std::string(MakeUniqueFileName("E:\\a.txt")), "E:\\a~1.txt");
    Touch("a~1.txt");
    ASSERT_EQ(mkdir(dir.File("a~2.txt").c_str(), 0755), 0); // a folder takes the name too
    char buffer[64] = "E:\\a.txt";
    EXPECT_EQ(std::string(MakeUniqueFileName(buffer, TRUE, sizeof buffer)), "E:\\a~3.txt");
    EXPECT_STREQ(buffer, "E:\\a~3.txt");
    // Without an extension the number goes at the end.
    Touch("plain");
    EXPECT_EQ(std::string(MakeUniqueFileName("E:\\plain")), "E:\\plain~1");
}

TEST_F(UniqueFileNameTest, NameThatDoesNotFitIsNotWrittenBack)
{
    Touch("long.txt");
    char buffer[12] = "E:\\long.txt"; // "E:\long~1.txt" needs 14 bytes
    EXPECT_TRUE(MakeUniqueFileName(buffer, TRUE, sizeof buffer).IsEmpty());
    EXPECT_STREQ(buffer, "E:\\long.txt");
}

TEST_F(UniqueFileNameTest, SearchIsBounded)
{
    // Every name the search may try is taken: it gives up instead of looping.
    Touch("b.dat");
    for (int n = 1; n <= kMaxUniqueNameTries; ++n) {
        int fd = open(dir.File("b~" + std::to_string(n) + ".dat").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    EXPECT_TRUE(MakeUniqueFileName("E:\\b.dat").IsEmpty());
    EXPECT_TRUE(MakeUniqueFileName("").IsEmpty());
    EXPECT_TRUE(MakeUniqueFileName((const char*)nullptr).IsEmpty());
}

TEST(FormatElapsedTime, Cases)
{
    struct Case {
        LONG seconds;
        const char* text;
    } cases[] = {
        {0, "0:00:00"}, {59, "0:00:59"}, {3661, "1:01:01"}, {359999, "99:59:59"}, {360000, "100:00:00"},
        {2147483647, "596523:14:07"},
    };
    for (const Case& c : cases) {
        char text[kElapsedTimeTextSize];
        EXPECT_EQ(FormatElapsedTime(c.seconds, text), (int)strlen(c.text));
        EXPECT_STREQ(text, c.text);
    }
    char small[5];
    EXPECT_EQ(FormatElapsedTime(3661, small, sizeof small), 4);
    EXPECT_STREQ(small, "1:01");
    EXPECT_EQ(FormatElapsedTime(1, nullptr, 10), 0);
}

} // namespace
