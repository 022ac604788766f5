// Wiping files in a temporary folder on tmpfs: the passes of every method as
// the file holds them after each pass, the blocks of an overwrite, a large
// sparse file, the new name before deletion, the refusals and a disk that
// fills up.
#include "sectortools/FileWipe.h"

#include "platform/win32/DriveTable.h"
#include "platform/win32/FileSecurity.h"
#include "platform/win32/Files.h"
#include "platform/win32/Handle.h"
#include "platform/win32/SystemInfo.h"
#include "platform/win32/LastError.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr long kTmpfsMagic = 0x01021994;

bool IsTmpfs(const char* path)
{
    struct statfs fs{};
    return ::statfs(path, &fs) == 0 && fs.f_type == kTmpfsMagic;
}

class FileWipe : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!IsTmpfs("/dev/shm"))
            GTEST_SKIP() << "no tmpfs at /dev/shm";
        dir = std::make_unique<TempDir>("/dev/shm");
    }
    void TearDown() override { SetWipeTestHooks(nullptr); }

    std::string Windows(const std::string& name)
    {
        std::string path;
        EXPECT_TRUE(HostPathToWindowsPath(dir->File(name), path));
        return path;
    }
    std::string Make(const std::string& name, const std::string& data)
    {
        EXPECT_TRUE(WriteHostFile(dir->File(name), data));
        return Windows(name);
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const char* n : {"abcdef.txt", "AAAAAA.AAA", "AAAAAAAA.AAA", "AAAAAAAA", "f.bin"})
            if (HostFileExists(dir->File(n)))
                names.push_back(n);
        return names;
    }

    std::unique_ptr<TempDir> dir;
};

// What one pass must have left: a fill byte, a pattern or random bytes.
void ExpectPass(const std::string& now, const std::string& before, int code, const std::string& where)
{
    SCOPED_TRACE(where);
    static const unsigned char patterns[6][3] = {{0x92, 0x49, 0x24}, {0x49, 0x24, 0x92}, {0x24, 0x92, 0x49},
                                                 {0x6D, 0xB6, 0xDB}, {0xB6, 0xDB, 0x6D}, {0xDB, 0x6D, 0xB6}};
    ASSERT_EQ(now.size(), before.size());
    if (code == WIPE_PASS_RANDOM) {
        size_t same = 0, zero = 0;
        for (size_t i = 0; i < now.size(); ++i) {
            same += now[i] == before[i];
            zero += now[i] == 0;
        }
        EXPECT_LT(same, now.size() / 20) << "random bytes differ from the pass before";
        EXPECT_LT(zero, now.size() / 20);
    } else if (code >= 1 && code <= 6) {
        for (size_t i = 0; i < now.size(); ++i)
            ASSERT_EQ((unsigned char)now[i], patterns[code - 1][i % 3]) << "byte " << i;
    } else {
        EXPECT_EQ(now, std::string(now.size(), (char)code));
    }
}

TEST_F(FileWipe, EveryMethodWritesItsPassesInOrderThenRenamesAndDeletes)
{
    struct Method {
        int method;
        std::vector<int> passes;
    };
    const int R = WIPE_PASS_RANDOM;
    const Method methods[] = {
        {1, {0x00}},
        {2, {R}},
        {3, {R, 0x00}},
        {4, {R, R, 0x00}},
        {5, {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, R}},
        {6, {R, R, R, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, R, R, R, R}},
        {7, {R,    R,    R,    R,    0x55, 0xAA, 1,    2,    3,    0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
             0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 1,    2,    3,    4,    5,    6,    R,    R,    R,    R,    0x00}},
    };
    // Not a multiple of 3.
    const size_t size = 300000u + 2u;
    for (const Method& m : methods) {
        SCOPED_TRACE("method " + std::to_string(m.method));
        ASSERT_EQ(GetWipePassCount(m.method), (int)m.passes.size());
        const std::string path = Make("abcdef.txt", std::string(size, 'Z'));
        std::vector<std::string> copies;
        WipeTestHooks hooks;
        hooks.afterPass = [&](int pass) {
            EXPECT_EQ(pass, (int)copies.size() + 1);
            copies.push_back(ReadHostFile(dir->File("abcdef.txt")));
        };
        SetWipeTestHooks(&hooks);
        WipeFileIdentity identity;
        DWORD error = 0;
        ASSERT_EQ(CheckWipeTarget(path.c_str(), identity, error), WIPE_ACCEPTED);
        WipeResult result;
        EXPECT_EQ(RunWipePasses(path.c_str(), m.method, identity, result), 1);
        SetWipeTestHooks(nullptr);
        EXPECT_EQ(result.passesDone, (int)m.passes.size());
        EXPECT_EQ(result.failedPass, 0);
        EXPECT_TRUE(result.deleted);
        ASSERT_EQ(copies.size(), m.passes.size());
        std::string before(size, 'Z');
        for (size_t p = 0; p < copies.size(); ++p) {
            // The buffer is whole groups of three: the pattern runs to the file's end.
            ExpectPass(copies[p], before, m.passes[p], "pass " + std::to_string(p + 1));
            before = copies[p];
        }
        EXPECT_TRUE(Names().empty()) << "neither the old nor the new name is left";
    }
    for (int other : {0, 8, -1})
        EXPECT_EQ(GetWipePassCount(other), 0);
}

TEST_F(FileWipe, PassCountsMatchShredRunWithAsManyPasses)
{
    if (std::system("command -v shred >/dev/null") != 0)
        GTEST_SKIP() << "shred missing";
    for (int method = 1; method <= 7; ++method) {
        const int passes = GetWipePassCount(method);
        Make("f.bin", std::string(4096, 'q'));
        const std::string log = dir->File("shred.log");
        ASSERT_EQ(RunTool("shred -v -n " + std::to_string(passes) + " '" + dir->File("f.bin") + "' 2>'" + log + "'"),
                  0);
        const std::string text = ReadHostFile(log);
        const std::string last = "pass " + std::to_string(passes) + "/" + std::to_string(passes);
        EXPECT_NE(text.find(last), std::string::npos) << method << ": " << text;
    }
}

TEST(FileWipePasses, FillsPatternsInWholeGroupsAndTheOtherPassesWhole)
{
    unsigned char buffer[10];
    std::memset(buffer, 0xEE, sizeof buffer);
    int randomFlag = 1;
    ASSERT_EQ(FillWipePass(7, 7, buffer, sizeof buffer, randomFlag), 1); // pattern 1
    EXPECT_EQ(randomFlag, 0);
    const unsigned char expected[10] = {0x92, 0x49, 0x24, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24, 0xEE};
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0);

    struct Case {
        int method, pass, result, flag, fill;
    };
    const Case cases[] = {
        {7, 36, 1, 0, 0x00}, {3, 2, 1, 0, 0x00}, {3, 1, 1, 1, -1}, {1, 1, 1, 0, 0x00}, {2, 1, 1, 1, -1},
        {5, 2, 1, 0, 0xFF},  {7, 5, 1, 0, 0x55}, {0, 1, 0, 0, 0x00}, {8, 1, 0, 0, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + "/" + std::to_string(c.pass));
        std::memset(buffer, 0xEE, sizeof buffer);
        randomFlag = 1 - c.flag;
        EXPECT_EQ(FillWipePass(c.method, c.pass, buffer, sizeof buffer, randomFlag), c.result);
        EXPECT_EQ(randomFlag, c.flag);
        for (unsigned char b : buffer)
            EXPECT_EQ(b, c.fill < 0 ? 0xEE : c.fill);
    }
}

TEST_F(FileWipe, OverwritesInBlocksOfTheBufferAndLeavesAnEmptyFileUnwritten)
{
    std::vector<std::pair<ULONGLONG, DWORD>> writes;
    WipeTestHooks hooks;
    hooks.onWrite = [&](ULONGLONG offset, DWORD count) { writes.emplace_back(offset, count); };
    SetWipeTestHooks(&hooks);
    const std::string path = Make("f.bin", "0123456789");
    BYTE buffer[4] = {'w', 'x', 'y', 'z'};
    ASSERT_EQ(OverwriteFile(path.c_str(), buffer, 4, 0), 1);
    const std::vector<std::pair<ULONGLONG, DWORD>> blocks = {{0, 4}, {4, 4}, {8, 2}};
    EXPECT_EQ(writes, blocks);
    EXPECT_EQ(ReadHostFile(dir->File("f.bin")), "wxyzwxyzwx");

    writes.clear();
    const std::string empty = Make("e.bin", "");
    EXPECT_EQ(OverwriteFile(empty.c_str(), buffer, 4, 0), 1);
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(HostFileExists(dir->File("e.bin")));
    EXPECT_EQ(ReadHostFile(dir->File("e.bin")), "");
}

TEST_F(FileWipe, RandomBlocksAreFreshForEveryBlock)
{
    // Blocks made ahead on other threads, half and half: every block is new.
    const size_t block = 512u * 1024u;
    const std::string original(block * 9 + 1000, 'o');
    const std::string path = Make("f.bin", original);
    std::vector<BYTE> buffer(block);
    ASSERT_EQ(OverwriteFile(path.c_str(), buffer.data(), (DWORD)block, 1), 1);
    const std::string now = ReadHostFile(dir->File("f.bin"));
    ASSERT_EQ(now.size(), original.size());
    std::vector<std::string> blocks;
    for (size_t at = 0; at < now.size(); at += block) {
        blocks.push_back(now.substr(at, block));
        ExpectPass(blocks.back(), original.substr(at, block), WIPE_PASS_RANDOM, "block at " + std::to_string(at));
        EXPECT_NE(blocks.back().substr(0, blocks.back().size() / 2), blocks.back().substr(blocks.back().size() / 2,
                                                                                           blocks.back().size() / 2));
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t j = i + 1; j < blocks.size(); ++j)
            EXPECT_NE(blocks[i].substr(0, 4096), blocks[j].substr(0, 4096)) << i << " " << j;
}

TEST_F(FileWipe, ALargeSparseFileIsOverwrittenWholly)
{
    const ULONGLONG size = 5ull << 30;
    struct statvfs fs{};
    ASSERT_EQ(::statvfs(dir->Path().c_str(), &fs), 0);
    if ((ULONGLONG)fs.f_bavail * fs.f_frsize < size + (2ull << 30))
        GTEST_SKIP() << "not enough room on tmpfs";
    const std::string host = dir->File("sparse.bin");
    int fd = ::open(host.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, (off_t)size), 0);
    ::close(fd);
    const std::string path = Windows("sparse.bin");
    std::vector<BYTE> buffer(3u * 512u * 1024u, 0xFF); // a fill that no hole reads as
    EXPECT_EQ(OverwriteFile(path.c_str(), buffer.data(), (DWORD)buffer.size(), 0), 1);

    fd = ::open(host.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ((ULONGLONG)::lseek(fd, 0, SEEK_HOLE), size) << "no hole is left";
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    std::vector<BYTE> chunk(8u << 20);
    ULONGLONG total = 0, wrong = 0;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        ASSERT_GE(got, 0);
        if (got == 0)
            break;
        for (ssize_t i = 0; i < got; i += 4096)
            if (std::memcmp(chunk.data() + i, buffer.data(), std::min<ssize_t>(4096, got - i)) != 0)
                ++wrong;
        total += (ULONGLONG)got;
    }
    ::close(fd);
    ::unlink(host.c_str());
    EXPECT_EQ(total, size);
    EXPECT_EQ(wrong, 0u) << "pages not overwritten";
}

TEST_F(FileWipe, RenamesWithinTheLastComponentAndNeverOverAnotherFile)
{
    // MakeWipeName: every byte of the last component but the dots.
    const char* const names[][2] = {
        {"C:\\docs\\abcdef.txt", "C:\\docs\\AAAAAA.AAA"},
        {"C:\\a.b\\x.y.z", "C:\\a.b\\A.A.A"},
        {"C:\\docs\\\x95\x5c.txt", "C:\\docs\\AA.AAA"}, // the second byte of this character is 0x5C
        {"C:\\\x95\x5c\\ab", "C:\\\x95\x5c\\AA"},
        {"C:AAAA", "C:AAAA"},
    };
    for (const auto& n : names)
        EXPECT_STREQ(MakeWipeName(n[0]).GetString(), n[1]) << n[0];

    // Renamed before deletion: a read-only file can be renamed but not deleted.
    std::string path = Make("abcdef.txt", "secret");
    ASSERT_EQ(::chmod(dir->File("abcdef.txt").c_str(), 0444), 0);
    EXPECT_EQ(RenameAndDelete(path.c_str()), 0);
    EXPECT_EQ(Names(), std::vector<std::string>{"AAAAAA.AAA"});
    EXPECT_EQ(ReadHostFile(dir->File("AAAAAA.AAA")), "secret");

    // An existing file of the new name stays; the file goes under its own name.
    ASSERT_EQ(::chmod(dir->File("AAAAAA.AAA").c_str(), 0644), 0);
    WriteHostFile(dir->File("AAAAAA.AAA"), "keep me");
    path = Make("abcdef.txt", "wipe me");
    EXPECT_EQ(RenameAndDelete(path.c_str()), 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"AAAAAA.AAA"});
    EXPECT_EQ(ReadHostFile(dir->File("AAAAAA.AAA")), "keep me");

    // A name of "A"s and dots only is deleted directly.
    EXPECT_EQ(RenameAndDelete(Windows("AAAAAA.AAA").c_str()), 1);
    EXPECT_TRUE(Names().empty());

    // A host name with characters of several bytes: no stray file is left.
    Make("\xe8\xa1\xa8.txt", "x"); // U+8868, 0x95 0x5C in code page 932
    EXPECT_EQ(RenameAndDelete(Windows("\xe8\xa1\xa8.txt").c_str()), 1);
    EXPECT_EQ(RunTool("test -z \"$(ls -A '" + dir->Path() + "')\""), 0);
}

TEST_F(FileWipe, RefusesLinksSecondNamesFoldersAndDevices)
{
    Make("target.bin", "target");
    ASSERT_EQ(::symlink(dir->File("target.bin").c_str(), dir->File("link").c_str()), 0);
    Make("one.bin", "shared");
    ASSERT_EQ(::link(dir->File("one.bin").c_str(), dir->File("two.bin").c_str()), 0);
    ASSERT_EQ(::mkdir(dir->File("folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir->File("fifo").c_str(), 0644), 0);
    std::string devNull;
    ASSERT_TRUE(HostPathToWindowsPath("/dev/null", devNull));

    struct Case {
        std::string path;
        WipeRefusal refusal;
    };
    const Case cases[] = {
        {Windows("link"), WIPE_IS_LINK},       {Windows("one.bin"), WIPE_MORE_NAMES},
        {Windows("two.bin"), WIPE_MORE_NAMES}, {Windows("folder"), WIPE_IS_FOLDER},
        {Windows("fifo"), WIPE_IS_DEVICE},     {devNull, WIPE_IS_DEVICE},
        {Windows("none"), WIPE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WipeFileIdentity identity;
        DWORD error = 0;
        EXPECT_EQ(CheckWipeTarget(c.path.c_str(), identity, error), c.refusal);
        BYTE buffer[16] = {};
        WipeFailure failure;
        EXPECT_EQ(OverwriteFile(c.path.c_str(), buffer, sizeof buffer, 0, nullptr, &failure), 0);
        EXPECT_EQ(failure.refusal, c.refusal);
    }
    EXPECT_EQ(ReadHostFile(dir->File("target.bin")), "target");
    EXPECT_EQ(ReadHostFile(dir->File("two.bin")), "shared");

    // A file put in the place of the chosen one is not touched.
    WipeFileIdentity chosen;
    DWORD error = 0;
    ASSERT_EQ(CheckWipeTarget(Make("abcdef.txt", "chosen").c_str(), chosen, error), WIPE_ACCEPTED);
    Make("other.bin", "other");
    ASSERT_EQ(::rename(dir->File("other.bin").c_str(), dir->File("abcdef.txt").c_str()), 0);
    WipeResult result;
    EXPECT_EQ(RunWipePasses(Windows("abcdef.txt").c_str(), 1, chosen, result), 0);
    EXPECT_EQ(result.failedPass, 1);
    EXPECT_EQ(result.failure.refusal, WIPE_CHANGED);
    EXPECT_EQ(ReadHostFile(dir->File("abcdef.txt")), "other");
}

TEST_F(FileWipe, AFailingWriteStopsTheWipeWithTheFileInPlace)
{
    const std::string original(10000, 'k');
    const std::string path = Make("abcdef.txt", original);
    int passes = 0;
    WipeTestHooks hooks;
    hooks.afterPass = [&](int) { ++passes; };
    hooks.failAt = 5000;
    hooks.failErrno = ENOSPC;
    SetWipeTestHooks(&hooks);
    WipeFileIdentity identity;
    DWORD error = 0;
    ASSERT_EQ(CheckWipeTarget(path.c_str(), identity, error), WIPE_ACCEPTED);
    WipeResult result;
    EXPECT_EQ(RunWipePasses(path.c_str(), 3, identity, result), 0);
    EXPECT_EQ(passes, 0);
    EXPECT_EQ(result.failedPass, 1);
    EXPECT_EQ(result.passesDone, 0);
    EXPECT_EQ(result.failure.offset, 5000u);
    EXPECT_EQ(result.failure.error, Win32ErrorFromErrno(ENOSPC));
    EXPECT_FALSE(result.deleted);
    EXPECT_EQ(Names(), std::vector<std::string>{"abcdef.txt"});
    const std::string now = ReadHostFile(dir->File("abcdef.txt"));
    ASSERT_EQ(now.size(), original.size());
    EXPECT_EQ(now.substr(5000), original.substr(5000)) << "nothing written past the failure";
    EXPECT_NE(now.substr(0, 5000), original.substr(0, 5000));
}

// Runs body in a child process with the given uid; the child's exit status.
int AsUser(uid_t uid, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST_F(FileWipe, OwnershipAndAccessRunOverTheProcessCredentials)
{
    const std::string path = Make("abcdef.txt", "locked");
    const std::string host = dir->File("abcdef.txt");
    ASSERT_EQ(::chmod(host.c_str(), 0), 0);
    ASSERT_EQ(::chmod(dir->Path().c_str(), 0777), 0);
    const uid_t nobody = 65534;
    ASSERT_EQ(::chown(host.c_str(), 4242, 4242), 0);

    // Another user cannot take the file over, nor change its access.
    const int denied = AsUser(nobody, [&]() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
            return 1;
        if (EnablePrivilege(token, SE_TAKE_OWNERSHIP_NAME, FALSE) || GetLastError() != ERROR_NOT_ALL_ASSIGNED)
            return 2;
        if (TakeOwnership(path.c_str()))
            return 3;
        if (GrantAccess(path.c_str(), "nobody", GENERIC_READ | GENERIC_WRITE) || GetLastError() != ERROR_NOT_SUPPORTED)
            return 4;
        return 0;
    });
    EXPECT_EQ(denied, 0);
    struct stat st{};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_mode & 0777, 0u);

    if (::geteuid() != 0)
        GTEST_SKIP() << "taking ownership needs root";
    ASSERT_EQ(TakeOwnership(path.c_str()), 1);
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    char user[256];
    DWORD length = sizeof user;
    ASSERT_TRUE(GetUserName(user, &length));
    ASSERT_EQ(GrantAccess(path.c_str(), user, GENERIC_READ | GENERIC_WRITE), 1);
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(GrantAccess(path.c_str(), "no-such-account-here", GENERIC_ALL), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NONE_MAPPED);
    // Links are not followed.
    ASSERT_EQ(::symlink(host.c_str(), dir->File("link").c_str()), 0);
    EXPECT_EQ(GrantAccess(Windows("link").c_str(), user, GENERIC_ALL), 0);
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileWipePrivileges, DisablingRestoresOnlyWhatWasEnabledHere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "privileges are held by root only";
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    ASSERT_TRUE(AdjustTokenPrivileges(token, TRUE, nullptr, 0, nullptr, nullptr));
    LUID backup{};
    ASSERT_TRUE(LookupPrivilegeValue(nullptr, SE_BACKUP_NAME, &backup));
    TOKEN_PRIVILEGES enable{1, {{backup, SE_PRIVILEGE_ENABLED}}};
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &enable, 0, nullptr, nullptr));
    EXPECT_EQ(EnablePrivilege(token, SE_TAKE_OWNERSHIP_NAME, FALSE), 1);
    EXPECT_EQ(EnablePrivilege(token, SE_BACKUP_NAME, FALSE), 1); // already on: not recorded
    EXPECT_EQ(EnablePrivilege(token, nullptr, TRUE), 1);

    // The state now: disabling everything reports what was still enabled.
    std::vector<BYTE> previous(256);
    DWORD length = 0;
    ASSERT_TRUE(AdjustTokenPrivileges(token, TRUE, nullptr, (DWORD)previous.size(),
                                      reinterpret_cast<TOKEN_PRIVILEGES*>(previous.data()), &length));
    const auto* state = reinterpret_cast<TOKEN_PRIVILEGES*>(previous.data());
    ASSERT_EQ(state->PrivilegeCount, 1u);
    EXPECT_EQ(state->Privileges[0].Luid.LowPart, backup.LowPart);
    EXPECT_EQ(EnablePrivilege(token, "SeNoSuchPrivilege", FALSE), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_SUCH_PRIVILEGE);
    CloseHandle(token);
}

} // namespace
