#include "platform/win32/Launcher.h"

#include "platform/win32/LastError.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

namespace {

std::string WindowsPathOf(const std::string& hostPath)
{
    std::string path = "Z:" + hostPath;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

TEST(Launcher, ModuleFileNameIsTheExecutableOnDriveZ)
{
    char name[MAX_PATH];
    DWORD n = GetModuleFileName(nullptr, name, MAX_PATH);
    ASSERT_GT(n, 3u);
    EXPECT_EQ(std::strlen(name), n);
    EXPECT_EQ(std::string(name, 3), "Z:\\");
    std::string text(name);
    EXPECT_EQ(text.substr(text.rfind('\\') + 1), "win32_tests");

    char small[6];
    EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof(small)), (DWORD)sizeof(small));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small), text.substr(0, 5));
    EXPECT_EQ(GetModuleFileName(reinterpret_cast<HMODULE>(0x10), name, MAX_PATH), 0u);

    SetModuleFileNameForTest("Z:\\opt\\prog");
    EXPECT_EQ(GetModuleFileName(nullptr, name, MAX_PATH), 11u);
    EXPECT_STREQ(name, "Z:\\opt\\prog");
    SetModuleFileNameForTest(nullptr);
    EXPECT_EQ(GetModuleFileName(nullptr, name, MAX_PATH), n);
}

TEST(Launcher, ProgramPathToHostPath)
{
    struct Case {
        const char* windows;
        const char* host;  // null: refused
    } cases[] = {
        {"Z:\\usr\\bin\\prog", "/usr/bin/prog"},
        {"z:\\a", "/a"},
        // "表" is 0x95 0x5C: its trail byte is no separator.
        {"Z:\\tmp\\\x95\x5C.chm", "/tmp/\xE8\xA1\xA8.chm"},
        {"C:\\a", nullptr},
        {"Z:a", nullptr},
        {"Z:\\", nullptr},
        {"Z:\\a\\..\\b", nullptr},
        {"Z:\\a\\.\\b", nullptr},
        {"Z:\\a\\\\b", nullptr},
        {"Z:\\a\\", nullptr},
        {"Z:\\a/b", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        std::string host;
        EXPECT_EQ(ProgramPathToHostPath(c.windows, host), c.host != nullptr);
        if (c.host) {
            EXPECT_EQ(host, c.host);
        }
    }
    std::string host;
    EXPECT_FALSE(ProgramPathToHostPath(nullptr, host));
}

TEST(Launcher, SplitCommandLineAsWindowsDoes)
{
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

class LauncherStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteHostFile(m_dir.File("prog"), "x"));
        ASSERT_TRUE(WriteHostFile(m_dir.File("help.chm"), "help"));
        ASSERT_TRUE(WriteHostFile(m_dir.File("tool"), "#!/bin/true\n"));
        ASSERT_EQ(chmod(m_dir.File("tool").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(m_dir.File("sub").c_str(), 0755), 0);
        ASSERT_TRUE(WriteHostFile(m_dir.File("sub/other.chm"), "x"));
        m_folder = WindowsPathOf(m_dir.Path()) + "\\";
        SetModuleFileNameForTest((m_folder + "prog").c_str());
        SetLauncherRecorderForTest(&m_records);
    }
    void TearDown() override
    {
        SetLauncherRecorderForTest(nullptr);
        SetModuleFileNameForTest(nullptr);
    }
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
    EXPECT_GT((intptr_t)ShellExecute(nullptr, nullptr, (m_folder + "help.chm").c_str(), nullptr, nullptr, SW_SHOW), 32);
    EXPECT_EQ(m_records.size(), 3u);
}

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
        {m_folder + "sub\\..\\help.chm", nullptr, ERROR_PATH_NOT_FOUND, SE_ERR_PNF},
        {"Z:\\etc\\passwd", nullptr, ERROR_ACCESS_DENIED, SE_ERR_ACCESSDENIED},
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
    shortInfo.cbSize = 8;
    EXPECT_FALSE(ShellExecuteEx(&shortInfo));
    EXPECT_FALSE(ShellExecuteEx(nullptr));
}

} // namespace
