#include "core/RegistryText.h"

#include "platform/win32/LastError.h"
#include "platform/win32/SystemInfo.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// A registry store of the test's own; never the user's.
class RegistryTextTest : public ::testing::Test {
protected:
    void SetUp() override { SetRegistryFileForTest(m_dir.File("registry")); }
    void TearDown() override { SetRegistryFileForTest("/dev/null/corvessa-registry"); }

    static HKEY Create(const std::string& path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, path.c_str(), &key), ERROR_SUCCESS) << path;
        return key;
    }
    static void SetText(const std::string& path, const char* name, const std::string& text)
    {
        HKEY key = Create(path);
        EXPECT_EQ(RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>(text.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static bool Exists(const std::string& path)
    {
        HKEY key = OpenUserKey(path.c_str());
        CloseRegKey(key);
        return key != nullptr;
    }

    TempDir m_dir;
};

TEST_F(RegistryTextTest, ReadsTextsUpTo256Bytes)
{
    SetText("Software\\Test", "fits", std::string(255, 'a'));
    SetText("Software\\Test", "long", std::string(300, 'b'));
    SetText("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "History", "C:\\H");
    CString text;
    EXPECT_TRUE(ReadUserRegistryText("Software\\Test", "fits", text));
    EXPECT_EQ(std::string(text), std::string(255, 'a'));
    EXPECT_FALSE(ReadUserRegistryText("Software\\Test", "long", text));
    EXPECT_FALSE(ReadUserRegistryText("Software\\Test", "missing", text));
    EXPECT_FALSE(ReadUserRegistryText("Software\\Missing", "fits", text));
    EXPECT_TRUE(ReadExplorerRegistryText("Shell Folders", "History", text));
    EXPECT_STREQ(text, "C:\\H");

    HKEY key = OpenUserKey("Software\\Test");
    ASSERT_NE(key, nullptr);
    BYTE bytes[kRegistryTextSize];
    DWORD length = 0;
    EXPECT_FALSE(QueryRegistryBytes(key, "long", bytes, &length));
    EXPECT_TRUE(QueryRegistryBytes(key, "fits", bytes, &length));
    EXPECT_EQ(length, 256u);
    CloseRegKey(key);
}

TEST_F(RegistryTextTest, EnumeratesSetsAndDeletes)
{
    HKEY key = Create("Software\\Enum");
    RegCloseKey(Create("Software\\Enum\\b"));
    RegCloseKey(Create("Software\\Enum\\a"));
    const BYTE data[] = {1, 2, 0, 0xFF};
    EXPECT_TRUE(SetRegistryBinary(key, "bin", data, sizeof data));
    EXPECT_TRUE(SetRegistryBinary(key, "second", data, 1));

    std::vector<std::string> subkeys;
    char name[kRegistryTextSize];
    for (DWORD i = 0; EnumRegistrySubkey(key, i, name, sizeof name); ++i)
        subkeys.emplace_back(name);
    EXPECT_EQ(subkeys, (std::vector<std::string>{"a", "b"}));

    std::vector<std::string> values;
    DWORD length = 3; // reset before each call
    for (DWORD i = 0; EnumRegistryValue(key, i, name, &length); ++i)
        values.emplace_back(name, length);
    EXPECT_EQ(values, (std::vector<std::string>{"bin", "second"}));

    DWORD type = 0;
    BYTE back[8] = {};
    DWORD size = sizeof back;
    ASSERT_EQ(RegQueryValueEx(key, "bin", nullptr, &type, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), size), std::string(reinterpret_cast<const char*>(data), 4));

    EXPECT_TRUE(DeleteRegistryValue(key, "bin"));
    EXPECT_FALSE(DeleteRegistryValue(key, "bin"));
    CloseRegKey(key);

    EXPECT_FALSE(DeleteUserKey("Software\\Enum")); // has subkeys
    EXPECT_TRUE(DeleteUserKey("Software\\Enum\\a"));
    EXPECT_FALSE(Exists("Software\\Enum\\a"));
}

TEST_F(RegistryTextTest, DeleteKeyTreeRemovesADeepTree)
{
    std::string path = "Software\\Deep";
    for (int level = 0; level < 20; ++level) {
        path += "\\L" + std::to_string(level);
        RegCloseKey(Create(path + "x"));
    }
    RegCloseKey(Create(path));
    RegCloseKey(Create("Software\\Keep"));
    DeleteUserKeyTree("Software\\Deep");
    EXPECT_FALSE(Exists("Software\\Deep"));
    EXPECT_TRUE(Exists("Software\\Keep"));
    DeleteUserKeyTree("Software\\Deep"); // gone: nothing happens
    DeleteKeyTree(HKEY_CURRENT_USER, "");
    EXPECT_TRUE(Exists("Software"));

    // Past the depth cap the tree stays rather than recursing further.
    std::string tooDeep = "Software\\Cap";
    for (int level = 0; level < kRegistryTreeDepth + 2; ++level)
        tooDeep += "\\k";
    RegCloseKey(Create(tooDeep));
    DeleteUserKeyTree("Software\\Cap");
    EXPECT_TRUE(Exists("Software\\Cap"));
}

TEST(RegistryVersionTest, VersionTests)
{
    struct Case {
        DWORD platform;
        DWORD major;
        DWORD minor;
        bool nt;
        bool nt4;
        bool w2kxp;
        bool afterXp;
    } cases[] = {
        {VER_PLATFORM_WIN32_NT, 4, 0, true, true, false, false},
        {VER_PLATFORM_WIN32_NT, 5, 0, true, false, true, false},
        {VER_PLATFORM_WIN32_NT, 5, 1, true, false, true, false},
        {VER_PLATFORM_WIN32_NT, 6, 0, true, false, false, true},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, false, false, false, false},
    };
    for (const Case& c : cases) {
        SetVersionForTest(c.platform, c.major, c.minor, 1000);
        EXPECT_EQ(IsWindowsNT(), c.nt) << c.major << "." << c.minor;
        EXPECT_EQ(IsWindowsNT4OrOlder(), c.nt4) << c.major << "." << c.minor;
        EXPECT_EQ(IsWindows2000OrXP(), c.w2kxp) << c.major << "." << c.minor;
        EXPECT_EQ(IsWindowsAfterXP(), c.afterXp) << c.major << "." << c.minor;
    }
    ResetVersionForTest();
}

TEST(RegistrySidTest, ProcessSidAndItsText)
{
    PSID sid = nullptr;
    ASSERT_TRUE(GetProcessUserSid(&sid));
    CString text;
    SidToText(sid, text);
    EXPECT_EQ(std::string(text), "S-1-22-1-" + std::to_string(getuid()));
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, sid));

    BYTE bare[8] = {SID_REVISION, 0, 0, 0, 0, 0, 0, 5};
    SidToText(bare, text);
    EXPECT_STREQ(text, "S-1-5");
    EXPECT_FALSE(GetProcessUserSid(nullptr));
}

TEST(RegistryHelpersTest, HexAndPatternLists)
{
    const BYTE bytes[] = {0x0a, 0xbc, 0x00};
    CString text = "id: ";
    BytesToSpacedHex(bytes, 3, text);
    EXPECT_STREQ(text, "ID: 0A BC 00 ");

    struct Case {
        const char* list;
        const char* name;
        bool exact;
        bool result;
    } cases[] = {
        {" *.jpg ;\t*.gif ", "PHOTO.JPG", false, true},
        {" *.jpg ;\t*.gif ", "PHOTO.JPG", true, false},
        {" *.jpg ;\t*.gif ", "anim.gif", true, true},
        {"*.jpg;*.gif", "photo.png", false, false},
        {"*.*", "noext", true, true},
        {"", "a", false, false},
        {"a b.txt", "ab.txt", true, true}, // blanks inside a pattern go too
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchPatternList(c.list, c.name, c.exact), c.result) << c.list << " " << c.name << " " << c.exact;
    EXPECT_FALSE(MatchPatternList(nullptr, "a", false));
}

} // namespace
