/*
 * Starts programs and opens documents and web or mail addresses for callers that use the Windows
 * shell calls. ShellExecuteEx checks the request, maps Windows paths to host paths, builds an
 * argument list and passes it to Record; only when no recorder is set does Spawn start it.
 * Executables run directly, everything else goes to xdg-open. Failures leave through Fail, which
 * sets both the last error and hInstApp. The recorder and the module name override are shared
 * under g_mutex.
 */
#include "platform/win32/Launcher.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MbcsLead.h"

#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

std::mutex g_mutex;
std::vector<LaunchRecord>* g_recorder = nullptr;  // under g_mutex
bool g_moduleNameSet = false;                     // under g_mutex
std::string g_moduleName;                         // under g_mutex

std::string ExecutableHostPath()
{
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    // readlink adds no NUL, so the string is built from the returned length; a failed call gives
    // an empty string.
    return n <= 0 ? std::string() : std::string(buffer, (size_t)n);
}

// The executable's Windows path on the drive that holds its folder (the
// folder gets a letter of its own when no drive holds it).
std::string ModuleName()
{
    std::string host;
    {
        // Held only while the shared names are read; the path is mapped after its release. The
        // executable is looked up once and kept.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_moduleNameSet)
            return g_moduleName;
        static const std::string executable = ExecutableHostPath();
        host = executable;
    }
    std::string windows;
    if (host.empty() || !HostPathToWindowsPath(host, windows))
        return std::string();
    return windows;
}

// Host path of a Windows path naming a file or folder of a drive.
bool HostPathOf(const char* windowsPath, std::string& hostPath)
{
    MappedPath mapped;
    if (!windowsPath || !MapWindowsPath(windowsPath, mapped) || mapped.kind != PathKind::File)
        return false;
    hostPath = mapped.hostPath;
    return true;
}

std::string HostFolderOf(const std::string& hostPath)
{
    size_t slash = hostPath.rfind('/');
    return slash == std::string::npos ? std::string() : hostPath.substr(0, slash);
}

bool IsOpenVerb(const char* verb)
{
    return !verb || !*verb || strcasecmp(verb, "open") == 0;
}

// Reports a failure in both places a caller may look: the last error, and a shell code in
// hInstApp, where success is a value above 32.
BOOL Fail(SHELLEXECUTEINFO* info, DWORD error, int shellError)
{
    SetLastError(error);
    info->hInstApp = reinterpret_cast<HINSTANCE>((intptr_t)shellError);
    return FALSE;
}

// Starts argv without a shell; the child is reaped by a small waiting thread.
int Spawn(const std::vector<std::string>& argv, const std::string& directory, bool searchPath)
{
    // These pointers refer into argv's strings, so argv must stay unchanged until the spawn call
    // returns.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    // The child keeps only descriptors 0 to 2 and so does not hold the program's other files or
    // sockets open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    // A child would inherit the calling thread's blocked signals, so it gets an empty mask. The
    // new session detaches it from the program's terminal.
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    // The spawn functions return the error number itself instead of setting errno; callers pass it
    // to Win32ErrorFromErrno.
    int rc = searchPath ? posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ)
                        : posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return rc;
    // An ended child stays a zombie until it is waited for. The thread captures pid by value
    // because Spawn returns without waiting for it.
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

// With a recorder the start is recorded instead of made (true).
bool Record(SHELLEXECUTEINFO* info, const std::vector<std::string>& argv)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_recorder)
        return false;
    LaunchRecord r;
    r.verb = info->lpVerb ? info->lpVerb : "";
    r.file = info->lpFile;
    r.parameters = info->lpParameters ? info->lpParameters : "";
    r.directory = info->lpDirectory ? info->lpDirectory : "";
    r.show = info->nShow;
    r.mask = info->fMask;
    r.argv = argv;
    g_recorder->push_back(std::move(r));
    info->hInstApp = reinterpret_cast<HINSTANCE>((intptr_t)42);
    return true;
}

bool StartsWithNoCase(const char* s, const char* prefix)
{
    // The prefix must be lower case, as only s is folded. The NUL of a shorter s matches no prefix
    // character, so nothing past its end is read.
    for (; *prefix; ++s, ++prefix) {
        char c = (*s >= 'A' && *s <= 'Z') ? (char)(*s + 32) : *s;
        if (c != *prefix)
            return false;
    }
    return true;
}

// Matches the scheme alone, so a malformed address such as http:x is refused as a URL instead of
// being tried as a Windows path.
bool IsUrlScheme(const char* file)
{
    return StartsWithNoCase(file, "http:") || StartsWithNoCase(file, "https:") || StartsWithNoCase(file, "mailto:");
}

// "http://host...", "https://host..." or "mailto:address": printable ASCII
// without spaces (anything else must come percent-encoded), at most 2048 bytes.
bool IsOpenableUrl(const char* url)
{
    size_t n = strnlen(url, 2049);
    if (n > 2048)
        return false;
    for (size_t i = 0; i < n; ++i) {
        BYTE c = (BYTE)url[i];
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == '`')
            return false;
    }
    if (StartsWithNoCase(url, "mailto:"))
        return n > 7 && strchr(url + 7, '@') != nullptr;
    const char* rest = StartsWithNoCase(url, "https://") ? url + 8 : StartsWithNoCase(url, "http://") ? url + 7 : nullptr;
    return rest && *rest && *rest != '/' && *rest != '-';
}

} // namespace

DWORD GetModuleFileName(HMODULE module, char* fileName, DWORD size)
{
    if (module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::string name = ModuleName();
    if (name.empty()) {
        fileName[0] = 0;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    // The name needs room for its NUL. A name of 20 bytes with size 10 gives 9 bytes and a NUL and
    // returns 10; a name of 9 bytes fits and returns 9.
    if (name.size() >= size) {
        std::memcpy(fileName, name.data(), size - 1);
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, name.c_str(), name.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return (DWORD)name.size();
}

std::vector<std::string> SplitCommandLine(const char* commandLine)
{
    std::vector<std::string> args;
    if (!commandLine)
        return args;
    const BYTE* p = reinterpret_cast<const BYTE*>(commandLine);
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            // Backslashes are special only before a quote: each pair gives one, and an odd one
            // left over makes the quote literal. Two before a quote give one backslash and a quote
            // that opens or closes; three give one backslash and a plain quote; in C:\dir the
            // backslash stays.
            if (*p == '\\') {
                size_t n = 0;
                while (*p == '\\') {
                    ++n;
                    ++p;
                }
                if (*p == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++p;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (*p == '"') {
                quoted = !quoted;
                ++p;
            } else if (IsDBCSLeadByte(*p) && p[1]) {
                // The second byte of a double-byte character can have the value of a backslash, so
                // the pair is copied whole. A lead byte right before the NUL is copied alone,
                // which keeps p inside the string.
                arg += (char)p[0];
                arg += (char)p[1];
                p += 2;
            } else {
                arg += (char)*p++;
            }
        }
        // Reached for an empty pair of quotes too, which gives an empty argument. An unclosed
        // quote extends to the end of the line.
        args.push_back(arg);
    }
    return args;
}

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info)
{
    if (!info || info->cbSize < sizeof(SHELLEXECUTEINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->hProcess = nullptr;
    if (!IsOpenVerb(info->lpVerb))
        return Fail(info, ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);
    if (!info->lpFile || !*info->lpFile)
        return Fail(info, ERROR_FILE_NOT_FOUND, SE_ERR_FNF);

    if (IsUrlScheme(info->lpFile)) {
        // Web and mail addresses go to the desktop's handler as one argument.
        if (!IsOpenableUrl(info->lpFile))
            return Fail(info, ERROR_INVALID_PARAMETER, SE_ERR_NOASSOC);
        std::vector<std::string> argv = {"xdg-open", info->lpFile};
        if (Record(info, argv))
            return TRUE;
        int rc = Spawn(argv, std::string(), true);
        if (rc != 0)
            return Fail(info, Win32ErrorFromErrno(rc), rc == ENOMEM ? SE_ERR_OOM : SE_ERR_NOASSOC);
        info->hInstApp = reinterpret_cast<HINSTANCE>((intptr_t)42);
        return TRUE;
    }

    std::string host;
    if (!HostPathOf(info->lpFile, host))
        return Fail(info, ERROR_PATH_NOT_FOUND, SE_ERR_PNF);
    std::string moduleHost;
    // Only files directly in the program's own folder are accepted. Both paths go through the same
    // mapping and their folders are compared as text: for a program in /opt/app, /opt/app/sub/x is
    // refused.
    if (!HostPathOf(ModuleName().c_str(), moduleHost) || HostFolderOf(host) != HostFolderOf(moduleHost))
        return Fail(info, ERROR_ACCESS_DENIED, SE_ERR_ACCESSDENIED);
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fail(info, ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
    std::string directory;
    if (info->lpDirectory && *info->lpDirectory) {
        if (!HostPathOf(info->lpDirectory, directory))
            return Fail(info, ERROR_PATH_NOT_FOUND, SE_ERR_PNF);
    }

    bool executable = access(host.c_str(), X_OK) == 0;
    std::vector<std::string> argv;
    if (executable) {
        argv.push_back(host);
        // Split first and converted after, since the splitter needs the ANSI bytes to recognise
        // lead bytes.
        for (const std::string& a : SplitCommandLine(info->lpParameters))
            argv.push_back(AnsiToUtf8(a));
    } else {
        argv = {"xdg-open", host};
    }

    if (Record(info, argv))
        return TRUE;
    // xdg-open is a bare name to be found through PATH, while an executable is given by its host
    // path.
    int rc = Spawn(argv, directory, !executable);
    if (rc != 0)
        return Fail(info, Win32ErrorFromErrno(rc), rc == ENOMEM ? SE_ERR_OOM : SE_ERR_FNF);
    info->hInstApp = reinterpret_cast<HINSTANCE>((intptr_t)42);
    return TRUE;
}

HINSTANCE ShellExecute(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int showCmd)
{
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof(info);
    info.hwnd = hwnd;
    info.lpVerb = operation;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpDirectory = directory;
    info.nShow = showCmd;
    ShellExecuteEx(&info);
    return info.hInstApp;
}

// Takes a document from any mapped folder, unlike ShellExecuteEx, but only hands it to the
// desktop's handler. A symbolic link as the last part of the path is refused (lstat), and so is a
// file with any execute bit, even one that does not apply to this user.
HINSTANCE ShellOpenDocument(HWND hwnd, LPCSTR windowsPath, int showCmd)
{
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof(info);
    info.hwnd = hwnd;
    info.lpVerb = "open";
    info.lpFile = windowsPath;
    info.nShow = showCmd;
    std::string host;
    if (!windowsPath || !*windowsPath || IsUrlScheme(windowsPath) || !HostPathOf(windowsPath, host)) {
        Fail(&info, ERROR_PATH_NOT_FOUND, SE_ERR_PNF);
        return info.hInstApp;
    }
    struct stat st;
    if (lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(&info, ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
        return info.hInstApp;
    }
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
        Fail(&info, ERROR_ACCESS_DENIED, SE_ERR_ACCESSDENIED);
        return info.hInstApp;
    }
    std::vector<std::string> argv = {"xdg-open", host};
    if (Record(&info, argv))
        return info.hInstApp;
    int rc = Spawn(argv, std::string(), true);
    if (rc != 0) {
        Fail(&info, Win32ErrorFromErrno(rc), rc == ENOMEM ? SE_ERR_OOM : SE_ERR_NOASSOC);
        return info.hInstApp;
    }
    return reinterpret_cast<HINSTANCE>((intptr_t)42);
}

// The vector stays the caller's and must live until another call replaces it; null makes launches
// real again.
void SetLauncherRecorderForTest(std::vector<LaunchRecord>* records)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_recorder = records;
}

// Null returns to the real executable's path. An empty name still counts as set, and ModuleName
// then returns it as it is.
void SetModuleFileNameForTest(const char* windowsPath)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (windowsPath) {
        g_moduleName = windowsPath;
        g_moduleNameSet = true;
    } else {
        g_moduleName.clear();
        g_moduleNameSet = false;
    }
}
