#include "platform/win32/Files.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include <sys/stat.h>

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir(dir.File("e").c_str(), 0755), 0);
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.File("e"));
    }
    HANDLE Open(const char* path, DWORD access, DWORD disposition)
    {
        return CreateFile(path, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    std::string Host(const std::string& name) { return dir.File("e/" + name); }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
};

TEST_F(FilesTest, DispositionsCreateOpenAndTruncate)
{
    SetLastError(ERROR_INVALID_DATA);
    HANDLE h = Open("E:\\f.bin", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    CloseHandle(h);

    EXPECT_EQ(Open("E:\\f.bin", GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
    // Neither a folder nor a link (dangling or not) is opened by a create-new.
    ASSERT_EQ(::mkdir(Host("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(Host("elsewhere.bin").c_str(), Host("link.bin").c_str()), 0);
    for (const char* name : {"E:\\sub", "E:\\link.bin"}) {
        EXPECT_EQ(Open(name, GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS) << name;
    }
    EXPECT_FALSE(HostFileExists(Host("elsewhere.bin")));
    EXPECT_EQ(Open("E:\\missing.bin", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Open("E:\\nofolder\\x.bin", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Open("E:\\f.bin", GENERIC_READ, 99), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

    h = Open("E:\\f.bin", GENERIC_WRITE, OPEN_ALWAYS); // keeps the content
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    CloseHandle(h);
    EXPECT_EQ(ReadHostFile(Host("f.bin")), "0123456789");

    h = Open("E:\\f.bin", GENERIC_WRITE, TRUNCATE_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(ReadHostFile(Host("f.bin")), "");

    h = Open("E:\\f.bin", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    CloseHandle(h);

    // A folder opens only with backup semantics, and never for writing.
    EXPECT_EQ(Open("E:\\", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    h = CreateFile("E:\\", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST_F(FilesTest, ReadWriteSeekAndSize)
{
    HANDLE h = Open("E:\\data.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "abcdefgh", 8, &n, nullptr));
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "cde");
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 4u);
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr)); // short at the end: success
    EXPECT_EQ(std::string(buf, n), "efgh");
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));
    EXPECT_EQ(n, 0u);

    EXPECT_EQ(SetFilePointer(h, -9, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
    LONG high = 1; // 4 GiB + 16
    EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);
    EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
    EXPECT_EQ(high, 1);
    LARGE_INTEGER zero, pos;
    zero.QuadPart = 0;
    ASSERT_TRUE(SetFilePointerEx(h, zero, &pos, FILE_CURRENT));
    EXPECT_EQ(pos.QuadPart, 0x100000010LL);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER); // needs the high part
    ASSERT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
    EXPECT_EQ(n, 0u);

    EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
    ASSERT_TRUE(SetEndOfFile(h));
    DWORD sizeHigh = 7;
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 5u);
    EXPECT_EQ(sizeHigh, 0u);
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 5);
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    EXPECT_EQ(ReadHostFile(Host("data.bin")), "abcde");

    h = Open("E:\\data.bin", GENERIC_READ, OPEN_EXISTING);
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    CloseHandle(h);

    EXPECT_FALSE(ReadFile(nullptr, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST_F(FilesTest, FileTimesConvertFrom1601)
{
    HANDLE h = Open("E:\\t.txt", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 2000-01-01 00:00:00 UTC is 125911584000000000 ticks after 1601.
    ULONGLONG ticks = 125911584000000000ULL + 5000000; // and half a second
    FILETIME write = {(DWORD)(ticks & 0xFFFFFFFFu), (DWORD)(ticks >> 32)};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &write));
    FILETIME created, accessed, written;
    ASSERT_TRUE(GetFileTime(h, &created, &accessed, &written));
    EXPECT_EQ(written.dwLowDateTime, write.dwLowDateTime);
    EXPECT_EQ(written.dwHighDateTime, write.dwHighDateTime);
    CloseHandle(h);
    struct stat st;
    ASSERT_EQ(::stat(Host("t.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 946684800);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
}

TEST_F(FilesTest, DeleteMoveCopyAndFolders)
{
    ASSERT_TRUE(WriteHostFile(Host("a.txt"), "A"));
    ASSERT_TRUE(WriteHostFile(Host("b.txt"), "B"));

    EXPECT_FALSE(MoveFile("E:\\a.txt", "E:\\b.txt"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(MoveFileEx("E:\\a.txt", "E:\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadHostFile(Host("b.txt")), "A");
    EXPECT_FALSE(HostFileExists(Host("a.txt")));
    ASSERT_TRUE(MoveFile("E:\\b.txt", "E:\\c.txt"));

    EXPECT_FALSE(CopyFile("E:\\c.txt", "E:\\c.txt", TRUE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
    ASSERT_TRUE(CopyFile("E:\\c.txt", "E:\\d.txt", TRUE));
    EXPECT_EQ(ReadHostFile(Host("d.txt")), "A");
    EXPECT_FALSE(CopyFile("E:\\none.txt", "E:\\e.txt", FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

    ASSERT_TRUE(CreateDirectory("E:\\sub", nullptr));
    EXPECT_FALSE(CreateDirectory("E:\\sub", nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectory("E:\\no\\sub", nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    ASSERT_TRUE(CopyFile("E:\\c.txt", "E:\\sub\\c.txt", FALSE));
    EXPECT_FALSE(RemoveDirectory("E:\\sub"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(RemoveDirectory("E:\\c.txt"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIRECTORY);
    EXPECT_FALSE(DeleteFile("E:\\sub"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    ASSERT_TRUE(DeleteFile("E:\\sub\\c.txt"));
    ASSERT_TRUE(RemoveDirectory("E:\\sub"));
    EXPECT_FALSE(DeleteFile("E:\\sub\\c.txt"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(DeleteFile("E:\\c.txt\\x"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, AttributesAndReadOnlyFiles)
{
    ASSERT_TRUE(WriteHostFile(Host("r.txt"), "R"));
    EXPECT_EQ(GetFileAttributes("E:\\r.txt"), (DWORD)FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributes("E:\\"), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributes("E:\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

    ASSERT_TRUE(SetFileAttributes("E:\\r.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributes("E:\\r.txt"), (DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // Read-only refuses writing and deleting, also when running as root.
    EXPECT_EQ(Open("E:\\r.txt", GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFile("E:\\r.txt"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_EQ(_access("E:\\r.txt", 2), -1);
    EXPECT_EQ(_access("E:\\r.txt", 4), 0);
    EXPECT_EQ(_access("E:\\gone.txt", 0), -1);

    ASSERT_TRUE(SetFileAttributes("E:\\r.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes("E:\\r.txt"), (DWORD)FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(_access("E:\\r.txt", 6), 0);
    EXPECT_TRUE(DeleteFile("E:\\r.txt"));
}

TEST_F(FilesTest, FindListsWildcardMatchesInCodePage932)
{
    std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt"; // 日本語.txt
    std::string emoji = "\xf0\x9f\x98\x80.txt";                         // a run-local code in code page 932
    for (const std::string& name : {japanese, std::string("b.TXT"), std::string("c.dat"), emoji, std::string("txt")})
        ASSERT_TRUE(WriteHostFile(Host(name), "x"));
    ASSERT_EQ(::mkdir(Host("sub").c_str(), 0755), 0);
    ASSERT_TRUE(WriteHostFile(Host("sub/in.txt"), "12345"));

    auto list = [](const char* pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATA data;
        HANDLE h = FindFirstFile(pattern, &data);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        do
            names.push_back(data.cFileName);
        while (names.size() < 100 && FindNextFile(h, &data));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        std::sort(names.begin(), names.end());
        return names;
    };
    std::vector<std::string> txt = list("E:\\*.txt");
    std::string foreign = Utf8ToAnsi(emoji);
    EXPECT_EQ(foreign.size(), 6u);
    EXPECT_EQ(AnsiToUtf8(foreign), emoji);
    std::vector<std::string> expected = {foreign, "b.TXT", Utf8ToAnsi(japanese)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(txt, expected);
    EXPECT_EQ(Utf8ToAnsi(japanese), "\x93\xfa\x96\x7b\x8c\xea.txt");

    EXPECT_EQ(list("E:\\?.dat"), std::vector<std::string>{"c.dat"});
    EXPECT_EQ(list("E:\\*.*").size(), 6u); // at the root: no "." and ".."
    EXPECT_EQ(list("E:\\sub\\*"), (std::vector<std::string>{".", "..", "in.txt"}));
    EXPECT_EQ(list(("E:\\" + Utf8ToAnsi("\xe6\x97\xa5") + "*").c_str()), std::vector<std::string>{Utf8ToAnsi(japanese)});

    WIN32_FIND_DATA data;
    HANDLE h = FindFirstFile("E:\\sub\\IN.TXT", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "in.txt");
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_ARCHIVE);
    FindClose(h);

    EXPECT_EQ(FindFirstFile("E:\\*.zip", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFile("E:\\none\\*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST(FileWildcard, MatchesLikeWindows)
{
    struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "anything", true},       {"*.*", "noext", true},     {"*.txt", "A.TXT", true},
        {"*.txt", "a.txt.bak", false}, {"a?c", "abc", true},       {"a?c", "ac", false},
        {"*b*b", "abcbxb", true},      {"*b*b", "abcbx", false},   {"", "", true},
        // '?' takes a whole double-byte character; its trail byte is no '?' or letter.
        {"?.txt", "\x93\xfa.txt", true}, {"\x93\x61", "\x93\x41", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchFileWildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

} // namespace

// What GetFileAttributes and the creating dispositions answer, last error
// included, on ordinary and hostile paths: missing files and folders, a file
// used as a folder, links (dangling, and out of the drive's folder), names at
// and over the length limit, code page 932 names and names the host refuses.
TEST(FilesPathTable, AttributesAndCreatesAnswerAsBefore)
{
    constexpr DWORD kUntouched = ERROR_INVALID_DATA; // the last error before each call
    constexpr DWORD kNone = INVALID_FILE_ATTRIBUTES;
    const std::string so = "\x83\x5C";               // its trail byte is '\'
    const std::string name255(255, 'n'), name256(256, 'n');
    struct Case {
        std::string path;
        DWORD attributes;   // GetFileAttributes
        DWORD attributesError;
        DWORD createAlways; // last error of CREATE_ALWAYS with write access
        DWORD openAlways;   // last error of OPEN_ALWAYS with read and write access
        long sizeAfter;     // host size of the target after CREATE_ALWAYS; -1: none
        bool created;       // CREATE_ALWAYS gave a handle
    } cases[] = {
        {"E:\\file.txt", FILE_ATTRIBUTE_ARCHIVE, kUntouched, ERROR_ALREADY_EXISTS, ERROR_ALREADY_EXISTS, 0, true},
        {"e:/SUB/../file.txt", FILE_ATTRIBUTE_ARCHIVE, kUntouched, ERROR_ALREADY_EXISTS, ERROR_ALREADY_EXISTS, 0, true},
        {"\\\\?\\E:\\sub\\..\\file.txt", FILE_ATTRIBUTE_ARCHIVE, kUntouched, ERROR_ALREADY_EXISTS, ERROR_ALREADY_EXISTS, 0, true},
        {"E:\\missing.txt", kNone, ERROR_FILE_NOT_FOUND, ERROR_SUCCESS, ERROR_SUCCESS, 0, true},
        {"E:\\nofolder\\x.txt", kNone, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, -1, false},
        {"E:\\file.txt\\x", kNone, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, -1, false},
        {"E:\\sub", FILE_ATTRIBUTE_DIRECTORY, kUntouched, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, -1, false},
        {"E:\\sub\\", FILE_ATTRIBUTE_DIRECTORY, kUntouched, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, -1, false},
        {"E:/sub/inner.txt", FILE_ATTRIBUTE_ARCHIVE, kUntouched, ERROR_ALREADY_EXISTS, ERROR_ALREADY_EXISTS, 0, true},
        {"E:\\ro.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, kUntouched, ERROR_ACCESS_DENIED,
         ERROR_ACCESS_DENIED, 2, false},
        {"E:\\dangling", kNone, ERROR_FILE_NOT_FOUND, ERROR_SUCCESS, ERROR_SUCCESS, 0, true},
        {"E:\\outlink", FILE_ATTRIBUTE_ARCHIVE, kUntouched, ERROR_ALREADY_EXISTS, ERROR_ALREADY_EXISTS, 0, true},
        {"E:\\outdir\\secret.txt", FILE_ATTRIBUTE_ARCHIVE, kUntouched, ERROR_ALREADY_EXISTS, ERROR_ALREADY_EXISTS, 0, true},
        {"E:\\outdir\\new.txt", kNone, ERROR_FILE_NOT_FOUND, ERROR_SUCCESS, ERROR_SUCCESS, 0, true},
        {"E:\\loop\\x", kNone, ERROR_INVALID_NAME, ERROR_INVALID_NAME, ERROR_INVALID_NAME, -1, false},
        {"E:\\loop", kNone, ERROR_INVALID_NAME, ERROR_INVALID_NAME, ERROR_INVALID_NAME, -1, false},
        {"E:\\" + name255, kNone, ERROR_FILE_NOT_FOUND, ERROR_SUCCESS, ERROR_SUCCESS, 0, true},
        {"E:\\" + name256, kNone, ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE, -1, false},
        {"E:\\" + so + ".txt", FILE_ATTRIBUTE_ARCHIVE, kUntouched, ERROR_ALREADY_EXISTS, ERROR_ALREADY_EXISTS, 0, true},
        {"E:\\" + so + "\\x", kNone, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, -1, false},
        {"E:\\..\\x", kNone, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, -1, false},
        {"E:\\a<b", kNone, ERROR_INVALID_NAME, ERROR_INVALID_NAME, ERROR_INVALID_NAME, -1, false},
        {"E:\\a*", kNone, ERROR_INVALID_NAME, ERROR_INVALID_NAME, ERROR_INVALID_NAME, -1, false},
        {"Q:\\x", kNone, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, -1, false},
        {"", kNone, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, -1, false},
        {"\\\\srv\\share\\x", kNone, ERROR_BAD_NETPATH, ERROR_BAD_NETPATH, ERROR_BAD_NETPATH, -1, false},
    };
    // Each call on a fresh copy of the same tree.
    struct Tree {
        TempDir dir;
        std::unique_ptr<ScopedDriveTable> table;
    };
    auto makeTree = [&](Tree& t) {
        const std::string e = t.dir.File("e"), outside = t.dir.File("outside");
        ASSERT_EQ(::mkdir(e.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((e + "/sub").c_str(), 0755), 0);
        ASSERT_TRUE(WriteHostFile(e + "/file.txt", "F"));
        ASSERT_TRUE(WriteHostFile(e + "/sub/inner.txt", "I"));
        ASSERT_TRUE(WriteHostFile(e + "/ro.txt", "RO"));
        ASSERT_EQ(::chmod((e + "/ro.txt").c_str(), 0444), 0);
        ASSERT_TRUE(WriteHostFile(e + "/" + AnsiToUtf8(so) + ".txt", "S"));
        ASSERT_TRUE(WriteHostFile(outside + "/secret.txt", "SECRET"));
        ASSERT_EQ(::symlink((e + "/nowhere").c_str(), (e + "/dangling").c_str()), 0);
        ASSERT_EQ(::symlink((outside + "/secret.txt").c_str(), (e + "/outlink").c_str()), 0);
        ASSERT_EQ(::symlink(outside.c_str(), (e + "/outdir").c_str()), 0);
        ASSERT_EQ(::symlink((e + "/loop").c_str(), (e + "/loop").c_str()), 0);
        t.table = std::make_unique<ScopedDriveTable>(t.dir.File("drives.conf"), "drive E folder=" + e);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        {
            Tree t;
            makeTree(t);
            SetLastError(kUntouched);
            EXPECT_EQ(GetFileAttributes(c.path.c_str()), c.attributes);
            EXPECT_EQ(GetLastError(), c.attributesError);
        }
        {
            Tree t;
            makeTree(t);
            SetLastError(kUntouched);
            HANDLE h = CreateFile(c.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            EXPECT_EQ(GetLastError(), c.openAlways) << "OPEN_ALWAYS";
            EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.created) << "OPEN_ALWAYS";
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
        }
        Tree t;
        makeTree(t);
        SetLastError(kUntouched);
        HANDLE h = CreateFile(c.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(GetLastError(), c.createAlways) << "CREATE_ALWAYS";
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.created) << "CREATE_ALWAYS";
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        MappedPath mapped;
        struct stat st;
        long size = MapWindowsPath(c.path.c_str(), mapped) && ::stat(mapped.hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                        ? (long)st.st_size
                        : -1;
        EXPECT_EQ(size, c.sizeAfter);
    }
}
