/*
 * Checks module file naming, command-line splitting and the launch rules against real files in
 * temporary folders and a drive table written for the test. The first two tests call the functions
 * directly. The rest share a fixture that poses as a program at P:\prog and installs a recorder,
 * so an accepted start ends up as an entry in m_records and no process runs. Start carries each
 * request through ShellExecuteEx and keeps the result code for the test to compare.
 */
#include "platform/win32/Launcher.h"

#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

// readlink writes no terminator, so the string is built from the returned length; a failure gives
// an empty string, which the test asserts against.
std::string ExecutablePath()
{
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, (size_t)n) : std::string();
}

// Cuts at the last slash: "/a/b/c" gives "/a/b", without a trailing slash.
std::string FolderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

TEST(Launcher, ModuleFileNameIsOnADriveOfTheTable)
{
    TempDir dir;
    std::string exe = ExecutablePath();
    ASSERT_FALSE(exe.empty());
    char name[MAX_PATH];
    {
        // No drive holds the program's folder: it gets the last free letter.
        ScopedDriveTable drives(dir.File("drives.txt"), "drive Z folder=" + dir.Path());
        // The table already uses Z for the temporary folder, so the search from the end of the
        // alphabet arrives at Y. On success n counts the characters without the terminator.
        DWORD n = GetModuleFileName(nullptr, name, MAX_PATH);
        ASSERT_GT(n, 3u);
        EXPECT_EQ(std::strlen(name), n);
        EXPECT_EQ(std::string(name, 3), "Y:\\");
        std::string text(name);
        EXPECT_EQ(text.substr(text.rfind('\\') + 1), "win32_tests");
        std::optional<DriveEntry> y = LookupDrive('Y');
        ASSERT_TRUE(y);
        EXPECT_EQ(y->folder, FolderOf(exe));
        // The letter serves the program's paths; drive lists never show it.
        EXPECT_EQ(GetDriveType("Y:\\"), (UINT)DRIVE_NO_ROOT_DIR);
        // Bit 0 stands for A, so Y is bit 24.
        EXPECT_EQ(GetLogicalDrives() & (1u << ('Y' - 'A')), 0u);
        MappedPath mapped;
        ASSERT_TRUE(MapWindowsPath(name, mapped));
        EXPECT_EQ(mapped.hostPath, exe);
        EXPECT_EQ(GetModuleFileName(nullptr, name, MAX_PATH), n); // the same letter again

        // Six bytes hold five characters and the terminator, hence the comparison with the first
        // five characters below. The returned size, not the copied length, is what marks the cut.
        char small[6];
        EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof(small)), (DWORD)sizeof(small));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(std::string(small), text.substr(0, 5));
        EXPECT_EQ(GetModuleFileName(reinterpret_cast<HMODULE>(0x10), name, MAX_PATH), 0u);
    }
    {
        // A drive that holds the folder answers it, below its own root.
        std::string parent = FolderOf(FolderOf(exe));
        ScopedDriveTable drives(dir.File("drives.txt"), "drive E folder=\"" + parent + "\"");
        ASSERT_GT(GetModuleFileName(nullptr, name, MAX_PATH), 3u);
        std::string expected = "E:" + exe.substr(parent.size());
        for (char& c : expected) {
            if (c == '/')
                c = '\\';
        }
        EXPECT_EQ(std::string(name), expected);
        // E already serves the folder, so no extra letter may have been handed out.
        EXPECT_FALSE(LookupDrive('Z'));
    }
    // The replacement name is returned as given, with no drive Q needed; its length is 11. It must
    // be cleared afterwards because it outlives this test.
    SetModuleFileNameForTest("Q:\\opt\\prog");
    EXPECT_EQ(GetModuleFileName(nullptr, name, MAX_PATH), 11u);
    EXPECT_STREQ(name, "Q:\\opt\\prog");
    SetModuleFileNameForTest(nullptr);
}

TEST(Launcher, SplitCommandLineAsWindowsDoes)
{
    // Backslashes are special only before a quote: a\\b keeps both, three and a quote give one
    // backslash and a literal quote, four and a quote give two backslashes and open a quoted part.
    // An empty pair of quotes still makes one empty argument.
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"/s", {"/s"}},
        {"  a \t b  ", {"a", "b"}},
        {"\"abc\" d e", {"abc", "d", "e"}},
        {"a\\\\b d\"e f\"g h", {"a\\\\b", "de fg", "h"}},
        {"a\\\\\\\"b c d", {"a\\\"b", "c", "d"}},
        {"a\\\\\\\\\"b c\" d e", {"a\\\\b c", "d", "e"}},
        {"\"\"", {""}},
        // A trail byte 0x5C before a quote escapes nothing.
        {"\"\x95\x5C\" x", {"\x95\x5C", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommandLine(c.line), c.args);
    }
    EXPECT_TRUE(SplitCommandLine(nullptr).empty());
}

// Poses as a program in m_dir. The table file lives in m_config, so the program's folder holds
// just the files a test may ask for.
class LauncherStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteHostFile(m_dir.File("prog"), "x"));
        ASSERT_TRUE(WriteHostFile(m_dir.File("help.chm"), "help"));
        ASSERT_TRUE(WriteHostFile(m_dir.File("tool"), "#!/bin/true\n"));
        // The execute bits are what make the launcher run tool itself instead of handing it to
        // xdg-open.
        ASSERT_EQ(chmod(m_dir.File("tool").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(m_dir.File("sub").c_str(), 0755), 0);
        ASSERT_TRUE(WriteHostFile(m_dir.File("sub/other.chm"), "x"));
        // R is a valid drive outside the program's folder, which shows that being on the table is
        // not enough to be started.
        m_drives = std::make_unique<ScopedDriveTable>(m_config.File("drives.txt"),
                                                      "drive P folder=\"" + m_dir.Path() + "\"\ndrive R folder=/etc");
        m_folder = "P:\\";
        SetModuleFileNameForTest((m_folder + "prog").c_str());
        SetLauncherRecorderForTest(&m_records);
    }
    // Both hooks are global, and the recorder points into this fixture, so they are cleared before
    // m_records is destroyed.
    void TearDown() override
    {
        SetLauncherRecorderForTest(nullptr);
        SetModuleFileNameForTest(nullptr);
        m_drives.reset();
    }
    // Sends one request through ShellExecuteEx, storing hInstApp in m_lastResult for success and
    // refusal alike.
    BOOL Start(const std::string& file, const char* parameters, const char* verb = nullptr)
    {
        SHELLEXECUTEINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_FLAG_DDEWAIT;
        info.lpVerb = verb;
        info.lpFile = file.c_str();
        info.lpParameters = parameters;
        info.nShow = SW_SHOWNORMAL;
        BOOL ok = ShellExecuteEx(&info);
        m_lastResult = (intptr_t)info.hInstApp;
        EXPECT_EQ(info.hProcess, nullptr);
        return ok;
    }

    TempDir m_dir;
    TempDir m_config;
    std::unique_ptr<ScopedDriveTable> m_drives;
    std::string m_folder;
    std::vector<LaunchRecord> m_records;
    intptr_t m_lastResult = 0;
};

TEST_F(LauncherStart, DocumentGoesToXdgOpenExecutableRunsItself)
{
    ASSERT_TRUE(Start(m_folder + "help.chm", ""));
    EXPECT_GT(m_lastResult, 32);
    ASSERT_TRUE(Start(m_folder + "tool", "/s \"two words\"", "open"));
    ASSERT_EQ(m_records.size(), 2u);
    EXPECT_EQ(m_records[0].argv, (std::vector<std::string>{"xdg-open", m_dir.File("help.chm")}));
    EXPECT_EQ(m_records[0].file, m_folder + "help.chm");
    EXPECT_EQ(m_records[0].show, SW_SHOWNORMAL);
    EXPECT_EQ(m_records[0].mask, (ULONG)SEE_MASK_FLAG_DDEWAIT);
    EXPECT_EQ(m_records[1].argv, (std::vector<std::string>{m_dir.File("tool"), "/s", "two words"}));
    EXPECT_EQ(m_records[1].parameters, "/s \"two words\"");
    // ShellExecute passes the same checks and reaches the same recorder, so the count grows to
    // three.
    EXPECT_GT((intptr_t)ShellExecute(nullptr, nullptr, (m_folder + "help.chm").c_str(), nullptr, nullptr, SW_SHOW), 32);
    EXPECT_EQ(m_records.size(), 3u);
    // A path that leads back into the folder is the folder's file.
    ASSERT_TRUE(Start(m_folder + "sub\\..\\help.chm", nullptr));
    EXPECT_EQ(m_records.back().argv, (std::vector<std::string>{"xdg-open", m_dir.File("help.chm")}));
}

// The cases separate a missing file or a folder, a file that exists but is not directly in the
// program's folder, a path the drive table cannot map (above the root, unknown drive, no drive),
// and an unsupported verb. Each has its own pair of last error and result code.
TEST_F(LauncherStart, RefusalsStartNothing)
{
    struct Case {
        std::string file;
        const char* verb;
        DWORD error;
        intptr_t result;
    } cases[] = {
        {m_folder + "missing.chm", nullptr, ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
        {m_folder + "sub", nullptr, ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
        {m_folder + "sub\\other.chm", nullptr, ERROR_ACCESS_DENIED, SE_ERR_ACCESSDENIED},
        {"R:\\passwd", nullptr, ERROR_ACCESS_DENIED, SE_ERR_ACCESSDENIED},
        {m_folder + "..\\..\\etc\\passwd", nullptr, ERROR_PATH_NOT_FOUND, SE_ERR_PNF},
        {"C:\\help.chm", nullptr, ERROR_PATH_NOT_FOUND, SE_ERR_PNF},
        {"help.chm", nullptr, ERROR_PATH_NOT_FOUND, SE_ERR_PNF},
        {"", nullptr, ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
        {m_folder + "help.chm", "print", ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(Start(c.file, nullptr, c.verb));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(m_lastResult, c.result);
    }
    EXPECT_TRUE(m_records.empty());
    SHELLEXECUTEINFO shortInfo{};
    // A cbSize smaller than the structure is refused.
    shortInfo.cbSize = 8;
    EXPECT_FALSE(ShellExecuteEx(&shortInfo));
    EXPECT_FALSE(ShellExecuteEx(nullptr));
}

TEST_F(LauncherStart, AddressesGoToTheDesktopHandlerAlone)
{
    // The scheme matches in either case and the address is passed on unchanged; the parameters are
    // dropped, so argv has exactly two entries.
    for (const char* url : {"https://example.com/support?id=1&lang=ja", "HTTP://example.com", "mailto:help@example.com"}) {
        ASSERT_TRUE(Start(url, "ignored")) << url;
        EXPECT_EQ(m_records.back().argv, (std::vector<std::string>{"xdg-open", url}));
    }
    // 20 + 2100 = 2120 bytes, over the limit of 2048.
    std::string longUrl = "https://example.com/" + std::string(2100, 'a');
    // In order: a space, a host starting with a dash, an empty host, a mail address without @,
    // bytes outside ASCII, and excess length.
    for (const std::string& url : {std::string("https://example.com/a b"), std::string("http://-x"),
                                   std::string("https:///etc/passwd"), std::string("mailto:nobody"),
                                   std::string("http://example.com/\x83\x65"), longUrl}) {
        SCOPED_TRACE(url.substr(0, 40));
        EXPECT_FALSE(Start(url, nullptr));
        EXPECT_EQ(m_lastResult, SE_ERR_NOASSOC);
    }
    // Other schemes are paths: nothing outside the program's folder starts.
    EXPECT_FALSE(Start("file:///etc/passwd", nullptr));
    EXPECT_FALSE(Start("javascript:alert(1)", nullptr));
    // Still the three accepted addresses; no refusal added a record.
    EXPECT_EQ(m_records.size(), 3u);
}

} // namespace
