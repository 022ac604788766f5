#include "core/MailStoreLocations.h"

#include "core/RegistryText.h"
#include "platform/win32/LastError.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

const char kExplorer[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer";

// USERPROFILE set (or unset) while the object lives.
class ScopedProfile {
public:
    explicit ScopedProfile(const char* value)
    {
        if (const char* old = std::getenv("USERPROFILE"))
            m_saved = old;
        if (value)
            setenv("USERPROFILE", value, 1);
        else
            unsetenv("USERPROFILE");
    }
    ~ScopedProfile()
    {
        if (m_saved)
            setenv("USERPROFILE", m_saved->c_str(), 1);
        else
            unsetenv("USERPROFILE");
    }

private:
    std::optional<std::string> m_saved;
};

class MailStoreLocationsTest : public ::testing::Test {
protected:
    void SetUp() override { SetRegistryFileForTest(m_dir.File("registry")); }
    void TearDown() override { SetRegistryFileForTest("/dev/null/corvessa-registry"); }

    static void Set(const std::string& path, const char* name, DWORD type, const std::string& bytes)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, path.c_str(), &key), ERROR_SUCCESS) << path;
        EXPECT_EQ(RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void SetText(const std::string& path, const char* name, const std::string& text)
    {
        Set(path, name, REG_SZ, std::string(text.c_str(), text.size() + 1));
    }
    static bool Exists(const std::string& path)
    {
        HKEY key = OpenUserKey(path.c_str());
        CloseRegKey(key);
        return key != nullptr;
    }
    static std::vector<std::string> ValueNames(const std::string& path)
    {
        std::vector<std::string> names;
        HKEY key = OpenUserKey(path.c_str());
        char name[kRegistryTextSize];
        DWORD length = 0;
        for (DWORD i = 0; key && EnumRegistryValue(key, i, name, &length); ++i)
            names.emplace_back(name, length);
        CloseRegKey(key);
        return names;
    }
    static std::string Bytes(const std::string& path, const char* name)
    {
        HKEY key = OpenUserKey(path.c_str());
        BYTE buffer[kRegistryTextSize];
        DWORD length = 0;
        bool ok = key && QueryRegistryBytes(key, name, buffer, &length);
        CloseRegKey(key);
        return ok ? std::string(reinterpret_cast<char*>(buffer), length) : std::string("<missing>");
    }

    TempDir m_dir;
};

TEST_F(MailStoreLocationsTest, OutlookExpressStoreRoot)
{
    CString root;
    {
        ScopedProfile profile("C:\\Users\\taro");
        EXPECT_FALSE(GetOutlookExpressStoreRoot(root)); // no identity yet
    }
    const std::string id = "{0E1F2A3B-0000-1111-2222-333344445555}";
    SetText("Identities", "Last User ID", id);
    const std::string oe = "Identities\\" + id + "\\Software\\Microsoft\\Outlook Express\\5.0";
    {
        ScopedProfile profile("C:\\Users\\taro");
        EXPECT_FALSE(GetOutlookExpressStoreRoot(root)); // identity without a store root
    }
    SetText(oe, "Store root", "%UserProfile%\\Local Settings\\OE\\%UserProfile%");
    struct Case {
        const char* profile;
        const char* storeRoot; // null: keep the one set above
        bool result;
        const char* folder;
    } cases[] = {
        {"C:\\Users\\taro", nullptr, true, "C:\\Users\\taro\\Local Settings\\OE\\C:\\Users\\taro"},
        {nullptr, nullptr, false, "%UserProfile%\\Local Settings\\OE\\%UserProfile%"},
        {"C:\\Users\\taro", "D:\\Mail\\OE", true, "D:\\Mail\\OE"},
        {"%UserProfile%", "%UserProfile%\\x", true, "%UserProfile%\\x"}, // no second round
    };
    for (const Case& c : cases) {
        if (c.storeRoot)
            SetText(oe, "Store root", c.storeRoot);
        ScopedProfile profile(c.profile);
        root = "";
        EXPECT_EQ(GetOutlookExpressStoreRoot(root), c.result) << c.folder;
        EXPECT_STREQ(root, c.folder);
    }
}

TEST_F(MailStoreLocationsTest, ShellFolders)
{
    CString folder;
    EXPECT_FALSE(GetOutlookDataFolder(folder));
    EXPECT_FALSE(GetHistoryFolder(folder));
    const std::string shell = std::string(kExplorer) + "\\Shell Folders";
    SetText(shell, "Local AppData", "C:\\Users\\taro\\AppData\\Local");
    SetText(shell, "History", "C:\\Users\\taro\\History");
    EXPECT_TRUE(GetOutlookDataFolder(folder));
    EXPECT_STREQ(folder, "C:\\Users\\taro\\AppData\\Local\\Microsoft\\Outlook");
    EXPECT_TRUE(GetHistoryFolder(folder));
    EXPECT_STREQ(folder, "C:\\Users\\taro\\History");
}

TEST_F(MailStoreLocationsTest, ClassicViewState)
{
    EXPECT_EQ(GetClassicViewState(), 1u); // no Advanced key
    const std::string advanced = std::string(kExplorer) + "\\Advanced";
    Set(advanced, "ClassicViewState", REG_BINARY, std::string("\x01", 1)); // too short to be a DWORD
    EXPECT_EQ(GetClassicViewState(), 1u);
    EXPECT_EQ(SetClassicViewState(0), ERROR_SUCCESS);
    EXPECT_EQ(GetClassicViewState(), 0u);
    EXPECT_EQ(SetClassicViewState(7), ERROR_SUCCESS);
    EXPECT_EQ(GetClassicViewState(), 7u);

    SetRegistryFileForTest(m_dir.File("fresh"));
    EXPECT_EQ(SetClassicViewState(0), ERROR_SUCCESS); // creates the whole chain
    EXPECT_EQ(GetClassicViewState(), 0u);
}

TEST_F(MailStoreLocationsTest, FolderNewWindowMode)
{
    const std::string cabinet = std::string(kExplorer) + "\\CabinetState";
    EXPECT_FALSE(GetFolderNewWindowMode());
    EXPECT_EQ(SetFolderNewWindowMode(true), ERROR_SUCCESS);
    EXPECT_TRUE(Exists(cabinet));
    EXPECT_EQ(Bytes(cabinet, "Settings"), "<missing>"); // stays missing
    EXPECT_FALSE(GetFolderNewWindowMode());

    std::string settings("\x0c\x00\x02\x00\x41\x01\x00\x00\x00\x00\x00\x00", 12);
    Set(cabinet, "Settings", REG_BINARY, settings);
    EXPECT_FALSE(GetFolderNewWindowMode());
    EXPECT_EQ(SetFolderNewWindowMode(true), ERROR_SUCCESS);
    EXPECT_TRUE(GetFolderNewWindowMode());
    std::string set = settings;
    set[4] = '\x61';
    EXPECT_EQ(Bytes(cabinet, "Settings"), set); // same length, only the bit
    EXPECT_EQ(SetFolderNewWindowMode(false), ERROR_SUCCESS);
    EXPECT_FALSE(GetFolderNewWindowMode());
    EXPECT_EQ(Bytes(cabinet, "Settings"), settings);
}

TEST_F(MailStoreLocationsTest, ClearsRecentLists)
{
    const std::string typed = "Software\\Microsoft\\Internet Explorer\\TypedURLs";
    const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RunMRU";
    const std::string recent = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RecentDocs";
    SetText(typed, "url1", "http://a.example/");
    SetText(typed, "url2", "http://b.example/");
    SetText(run, "a", "cmd");
    SetText(run, "MRUList", "a");
    SetText(recent, "0", "doc");
    SetText(recent, "MRUListEx", "x");
    SetText(recent + "\\.txt", "0", "a.txt");
    SetText(recent + "\\.doc", "0", "a.doc");
    SetText(recent + "\\Folder\\inner", "0", "deep");

    ClearTypedUrlsAndRunMru();
    EXPECT_TRUE(ValueNames(typed).empty());
    EXPECT_TRUE(ValueNames(run).empty());
    EXPECT_TRUE(Exists(typed));
    EXPECT_EQ(ValueNames(recent).size(), 2u);

    ClearRecentDocs();
    EXPECT_TRUE(ValueNames(recent).empty());
    EXPECT_FALSE(Exists(recent + "\\.txt"));
    EXPECT_FALSE(Exists(recent + "\\.doc"));
    EXPECT_TRUE(Exists(recent + "\\Folder\\inner")); // a subkey with subkeys stays

    ClearUserKeyValues("Software\\Missing"); // quietly nothing
    DeleteUserSubkeys("Software\\Missing");
    EXPECT_FALSE(Exists("Software\\Missing"));
}

} // namespace
