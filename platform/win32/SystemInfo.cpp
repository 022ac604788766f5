/*
 * Answers Win32 system queries on a Linux host: names, environment, memory and processor data are
 * read from the host at call time, while the Windows version is a stored value. Version and memory
 * calls take a copy of any stored answer under g_mutex and fill the caller's structure from it, so
 * a test hook running at the same time can't mix two answers. Text is converted between the host's
 * UTF-8 and the ANSI code page on its way in or out, and CopyOut then decides whether a result
 * fits. Where a BOOL call fails, the reason is in the last error.
 */
#include "platform/win32/SystemInfo.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

extern char** environ;

namespace {

// The member defaults are the standard answer; ResetVersionForTest gets it back by assigning a
// fresh object.
struct VersionAnswer {
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    DWORD major = 5;
    DWORD minor = 1;
    DWORD build = 2600;
    std::string csd;
};

std::mutex g_mutex; // version answer, memory answer, environment
VersionAnswer g_version;
// Holds a value only while a test has fixed the answer; when empty, CurrentMemory asks the host.
std::optional<MEMORYSTATUSEX> g_memory;

// Returns a copy, so callers use the fields without the lock and still see a platform, version and
// build that belong together.
VersionAnswer CurrentVersion()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_version;
}

// Copies text with its 0 into a buffer of size bytes. Returns the length
// without the 0, or the size needed with it (nothing copied) when it does not fit.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size)
{
    // "abc" needs 4 bytes: with size 3 the result is 4, with size 4 it is 3. Callers tell the
    // cases apart by comparing the result with the text's length. A null buffer counts as too
    // small whatever the size.
    if (!buffer || text.size() + 1 > size)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// Folds ASCII letters only and doesn't stop at a 0, so both texts must have at least n bytes;
// FindVariable compares the lengths first.
bool EqualNoCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// The host variable's name for a Windows name: as given, else one that
// differs only in case.
std::optional<std::string> FindVariable(const std::string& name)
{
    // The exact name wins, even when another spelling comes earlier in the environment.
    if (std::getenv(name.c_str()))
        return name;
    // Walks environ itself, so callers hold g_mutex to keep SetEnvironmentVariable from changing
    // it meanwhile. The length test keeps PATH from matching PATHEXT, and the first match in
    // environment order is taken.
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals && static_cast<size_t>(equals - *entry) == name.size() &&
            EqualNoCase(*entry, name.c_str(), name.size()))
            return std::string(*entry, name.size());
    }
    return std::nullopt;
}

MEMORYSTATUSEX HostMemory()
{
    MEMORYSTATUSEX out = {};
    out.dwLength = sizeof out;
    uint64_t total = 0, available = 0, freeMem = 0, buffers = 0, cached = 0, swapTotal = 0, swapFree = 0;
    bool haveAvailable = false;
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t kib = 0;
    std::string unit;
    // Each line is a key, a number and usually "kB". Reading stops at the end or at the first line
    // without a number; getline drops the unit so that the next key starts on a fresh line.
    while (meminfo >> key >> kib) {
        std::getline(meminfo, unit);
        uint64_t bytes = kib * 1024;
        // Keys are compared whole, with the colon, so "SwapCached:" is not taken for "Cached:".
        if (key == "MemTotal:")
            total = bytes;
        else if (key == "MemAvailable:")
            available = bytes, haveAvailable = true;
        else if (key == "MemFree:")
            freeMem = bytes;
        else if (key == "Buffers:")
            buffers = bytes;
        else if (key == "Cached:")
            cached = bytes;
        else if (key == "SwapTotal:")
            swapTotal = bytes;
        else if (key == "SwapFree:")
            swapFree = bytes;
    }
    // No MemTotal was read, so ask the kernel directly. Its counts are in units of mem_unit bytes,
    // with 0 treated as 1. Buffer memory goes straight into freeMem here.
    if (total == 0) {
        struct sysinfo info = {};
        if (sysinfo(&info) == 0) {
            uint64_t unitSize = info.mem_unit ? info.mem_unit : 1;
            total = info.totalram * unitSize;
            freeMem = (info.freeram + info.bufferram) * unitSize;
            swapTotal = info.totalswap * unitSize;
            swapFree = info.freeswap * unitSize;
        }
    }
    // Without MemAvailable, estimate it as free memory plus buffers and page cache, which the
    // kernel can largely reclaim.
    if (!haveAvailable)
        available = freeMem + buffers + cached;
    // The values are unsigned: available above total would make total - available wrap to a huge
    // number in the load below.
    available = std::min(available, total);
    swapFree = std::min(swapFree, swapTotal);
    out.ullTotalPhys = total;
    out.ullAvailPhys = available;
    out.ullTotalPageFile = total + swapTotal;
    out.ullAvailPageFile = available + swapFree;
    // Multiplies before dividing to keep the fraction: 8 GiB total with 2 GiB available gives 75.
    // A total of 0 gives 0 rather than a division by zero.
    out.dwMemoryLoad = total ? static_cast<DWORD>((total - available) * 100 / total) : 0;

    // The address space: the limit when there is one, else 128 TiB; used is the process's size.
    uint64_t space = 128ull << 40;
    rlimit limit = {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        space = limit.rlim_cur;
    uint64_t used = 0;
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    // The first number in statm is the whole virtual size in pages; if it can't be read, used
    // stays 0 and all the space counts as available.
    if (statm >> pages)
        used = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    out.ullTotalVirtual = space;
    out.ullAvailVirtual = space > used ? space - used : 0;
    return out;
}

MEMORYSTATUSEX CurrentMemory()
{
    {
        // The lock covers only the stored answer; the block ends before HostMemory reads /proc, so
        // other calls don't wait for that.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_memory)
            return *g_memory;
    }
    return HostMemory();
}

} // namespace

BOOL GetVersionEx(LPOSVERSIONINFO info)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD size = info->dwOSVersionInfoSize;
    // The caller's size tells which structure it passed, and so how far it may be written. Other
    // sizes are refused before any field is touched.
    if (size != sizeof(OSVERSIONINFO) && size != sizeof(OSVERSIONINFOEX)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    VersionAnswer answer = CurrentVersion();
    info->dwMajorVersion = answer.major;
    info->dwMinorVersion = answer.minor;
    // Outside the NT family the build field also carries the version: 4.10 build 1998 becomes
    // 0x040A07CE.
    info->dwBuildNumber = answer.platformId == VER_PLATFORM_WIN32_NT
                              ? answer.build
                              : ((answer.major << 24) | (answer.minor << 16) | (answer.build & 0xFFFF));
    info->dwPlatformId = answer.platformId;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    // Copies at most 127 characters; the memset before has left a 0 in the last byte.
    std::memcpy(info->szCSDVersion, answer.csd.data(), std::min(answer.csd.size(), sizeof info->szCSDVersion - 1));
    if (size == sizeof(OSVERSIONINFOEX)) {
        // Valid only for the larger size, checked above; both structures begin with the same
        // fields in the same order.
        auto* ex = reinterpret_cast<LPOSVERSIONINFOEX>(info);
        ex->wServicePackMajor = 0;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0;
        ex->wProductType = VER_NT_WORKSTATION;
        ex->wReserved = 0;
    }
    return TRUE;
}

BOOL GetVersionExA(LPOSVERSIONINFO info)
{
    return GetVersionEx(info);
}

DWORD GetVersion()
{
    VersionAnswer answer = CurrentVersion();
    // 5.1 gives 0x0105, and the 15-bit build goes above it: 2600 is 0x0A28, so the NT answer is
    // 0x0A280105. The mask keeps the build out of bit 31, which marks the other family.
    DWORD low = (answer.major & 0xFF) | ((answer.minor & 0xFF) << 8);
    if (answer.platformId == VER_PLATFORM_WIN32_NT)
        return low | ((answer.build & 0x7FFF) << 16);
    return low | 0x80000000u | ((answer.build & 0x7FFF) << 16);
}

namespace {

UINT CopyFolderName(const char* name, LPSTR buffer, UINT size)
{
    UINT length = (UINT)strlen(name);
    // "C:\WINDOWS" has 10 characters: size 10 returns 11 and writes nothing, size 11 copies it and
    // returns 10.
    if (!buffer || size <= length)
        return length + 1;
    memcpy(buffer, name, length + 1);
    return length;
}

} // namespace

UINT GetWindowsDirectory(LPSTR buffer, UINT size)
{
    return CopyFolderName("C:\\WINDOWS", buffer, size);
}

UINT GetSystemDirectory(LPSTR buffer, UINT size)
{
    return CopyFolderName("C:\\WINDOWS\\system32", buffer, size);
}

void SetWindows98VersionForTest()
{
    // Takes no lock here, because SetVersionForTest does and std::mutex can't be locked twice by
    // one thread.
    SetVersionForTest(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998, "");
}

void SetVersionForTest(DWORD platformId, DWORD major, DWORD minor, DWORD build, const char* csdVersion)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // A null service pack text is stored as an empty one, since std::string can't be built from
    // null.
    g_version = VersionAnswer{platformId, major, minor, build, csdVersion ? csdVersion : ""};
}

void ResetVersionForTest()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_version = VersionAnswer{};
}

BOOL GetComputerName(LPSTR buffer, LPDWORD size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    char host[256] = {};
    // One byte is held back because gethostname need not write a 0 when it cuts a long name; the
    // zeroed array then ends the text.
    if (gethostname(host, sizeof host - 1) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    std::string name = Utf8ToAnsi(host);
    // Without a dot, find returns npos and substr keeps the whole name. The dot is cut first, so
    // the 15-character limit applies to the host part alone.
    name = name.substr(0, name.find('.'));
    if (name.size() > MAX_COMPUTERNAME_LENGTH)
        name.resize(MAX_COMPUTERNAME_LENGTH);
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    DWORD result = CopyOut(name, buffer, *size);
    // CopyOut returns more than the name's length only when nothing was copied; size then reports
    // the room needed.
    if (!buffer || result > name.size()) {
        *size = result;
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    *size = result;
    return TRUE;
}

BOOL GetUserName(LPSTR buffer, LPDWORD size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name;
    char text[4096];
    passwd entry = {};
    passwd* found = nullptr;
    // The entry's strings live in text, so the name is copied out at once. With no account entry
    // for the effective user, USER and then LOGNAME are tried.
    if (getpwuid_r(geteuid(), &entry, text, sizeof text, &found) == 0 && found && found->pw_name)
        name = found->pw_name;
    else if (const char* user = std::getenv("USER"))
        name = user;
    else if (const char* logname = std::getenv("LOGNAME"))
        name = logname;
    name = Utf8ToAnsi(name);
    // No source gave a name; this fails rather than reporting an empty one.
    if (name.empty()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    DWORD result = CopyOut(name, buffer, *size);
    if (!buffer || result > name.size()) {
        *size = result;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *size = result + 1;
    return TRUE;
}

DWORD GetEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size)
{
    if (!name || !*name) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    std::string value;
    {
        // A later setenv may invalidate the pointer from getenv, so the value is looked up,
        // converted and copied before the lock is released.
        std::lock_guard<std::mutex> lock(g_mutex);
        std::optional<std::string> hostName = FindVariable(AnsiToUtf8(name));
        const char* found = hostName ? std::getenv(hostName->c_str()) : nullptr;
        if (!found) {
            SetLastError(ERROR_ENVVAR_NOT_FOUND);
            return 0;
        }
        value = Utf8ToAnsi(found);
    }
    // An empty variable also gives 0 when the buffer has room, but this function sets no error
    // then; ERROR_ENVVAR_NOT_FOUND marks the missing one.
    return CopyOut(value, buffer, size);
}

BOOL SetEnvironmentVariable(LPCSTR name, LPCSTR value)
{
    // '=' separates name and value in the environment, so it can't be part of a name.
    if (!name || !*name || std::strchr(name, '=')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    // Reuses the spelling already in the environment, so setting "Path" changes an existing "PATH"
    // instead of adding a second variable.
    std::string hostName = FindVariable(AnsiToUtf8(name)).value_or(AnsiToUtf8(name));
    // Removing a variable that isn't set succeeds too, as unsetenv doesn't treat that as an error.
    int rc = value ? setenv(hostName.c_str(), AnsiToUtf8(value).c_str(), 1) : unsetenv(hostName.c_str());
    if (rc != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

DWORD GetTempPath(DWORD size, LPSTR buffer)
{
    std::string path = "/tmp";
    // Only an absolute TMPDIR is used; an empty or relative one leaves "/tmp".
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp == '/')
        path = tmp;
    path = Utf8ToAnsi(path);
    if (path.back() != '/')
        path += '/';
    return CopyOut(path, buffer, size);
}

void GlobalMemoryStatus(LPMEMORYSTATUS status)
{
    if (!status)
        return;
    MEMORYSTATUSEX ex = CurrentMemory();
    // The length is written, not checked, unlike in GlobalMemoryStatusEx.
    status->dwLength = sizeof *status;
    status->dwMemoryLoad = ex.dwMemoryLoad;
    status->dwTotalPhys = static_cast<SIZE_T>(ex.ullTotalPhys);
    status->dwAvailPhys = static_cast<SIZE_T>(ex.ullAvailPhys);
    status->dwTotalPageFile = static_cast<SIZE_T>(ex.ullTotalPageFile);
    status->dwAvailPageFile = static_cast<SIZE_T>(ex.ullAvailPageFile);
    status->dwTotalVirtual = static_cast<SIZE_T>(ex.ullTotalVirtual);
    status->dwAvailVirtual = static_cast<SIZE_T>(ex.ullAvailVirtual);
}

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status)
{
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *status = CurrentMemory();
    // Set again because a test's stored answer may carry any dwLength.
    status->dwLength = sizeof(MEMORYSTATUSEX);
    return TRUE;
}

void SetMemoryStatusForTest(const MEMORYSTATUSEX* status)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (status)
        g_memory = *status;
    else
        g_memory.reset();
}

void GetSystemInfo(LPSYSTEM_INFO info)
{
    if (!info)
        return;
    *info = SYSTEM_INFO{};
#if defined(__x86_64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    info->dwProcessorType = PROCESSOR_AMD_X8664;
#elif defined(__i386__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
#elif defined(__aarch64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__arm__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
#else
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
    long pageSize = sysconf(_SC_PAGESIZE);
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which would turn into a huge DWORD; 4096 and 1 stand in.
    info->dwPageSize = pageSize > 0 ? static_cast<DWORD>(pageSize) : 4096;
    info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
    // One bit for each processor: 4 give 0xF. Shifting by the full width of the type is undefined,
    // so from 64 processors on a 64-bit build all bits are set directly.
    info->dwActiveProcessorMask = info->dwNumberOfProcessors >= sizeof(DWORD_PTR) * 8
                                      ? ~DWORD_PTR(0)
                                      : (DWORD_PTR(1) << info->dwNumberOfProcessors) - 1;
    info->dwAllocationGranularity = 65536;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x7FFFFFFEFFFFull));
    info->wProcessorLevel = 6;
}

bool IsProcessElevated()
{
    // Uses the effective user, so a set-user-ID root program counts as elevated whoever started
    // it.
    return geteuid() == 0;
}
