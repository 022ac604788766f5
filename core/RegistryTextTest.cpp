#include "core/RegistryText.h"

#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

bool IsHostFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(EnsureDirectoryTest, CreatesOneLevelOnly)
{
    TempDir dir;
    ScopedDriveTable drives(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    ASSERT_TRUE(WriteHostFile(dir.File("file"), "x"));
    struct Case {
        const char* path;
        bool result;
        const char* host; // folder that must exist afterwards, or null
    } cases[] = {
        {"E:\\new", true, "new"},
        {"E:\\new", true, "new"},          // already there
        {"E:\\trail\\", true, "trail"},    // trailing backslash
        {"E:\\a\\b", false, nullptr},      // two missing levels
        {"E:\\file", false, nullptr},      // a file is no folder
        {"E:\\", true, nullptr},
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EnsureDirectory(c.path), c.result) << c.path;
        if (c.host) {
            EXPECT_TRUE(IsHostFolder(dir.File(c.host))) << c.path;
        }
    }
    EXPECT_FALSE(IsHostFolder(dir.File("a")));
    EXPECT_FALSE(EnsureDirectory(nullptr));
}

} // namespace
