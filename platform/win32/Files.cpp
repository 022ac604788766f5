/*
 * Implements the Win32 file calls on Linux. A path in code page 932 is parsed into components,
 * joined below the host folder of its drive letter (or replaced by a device node), and given to
 * the system calls. Open files live in a FileObject that keeps its own position, used with pread
 * and pwrite under the object's lock, so the descriptor's own offset plays no part. Hidden, system
 * and archive attributes are kept in an extended attribute, while read-only follows the owner's
 * write bit. Searches take a sorted list of names up front and look each file up when it is
 * returned. Host errors are translated to Win32 codes right after the failing call, since later
 * calls may overwrite errno.
 */
#include "platform/win32/Files.h"

#include "platform/win32/Vwin32.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/FileObject.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MbcsLead.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>


namespace {

constexpr size_t kMaxPathBytes = 32767;
// Measured in code page bytes, before the name is converted to UTF-8 for the host.
constexpr size_t kMaxComponentBytes = 255;
// Upper bound for the names one search keeps in memory; a folder with more gives a listing cut off
// there.
constexpr size_t kMaxFindEntries = 1u << 20;
constexpr const char* kAttribXattr = "user.corvessa.attrib";

// ---- Times (100-ns intervals since 1601) ----
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

// One second and 500 nanoseconds after 1970 give 10,000,005 ticks plus the epoch constant.
// Fractions below 100 ns are dropped, and a time before 1601 becomes 0, as the unsigned halves
// cannot hold a negative one.
FILETIME FileTimeFromTimespec(int64_t seconds, int64_t nanoseconds)
{
    int64_t ticks = seconds * 10000000LL + nanoseconds / 100 + kUnixEpochAsFileTime;
    if (ticks < 0)
        ticks = 0;
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)((uint64_t)ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = (DWORD)((uint64_t)ticks >> 32);
    return ft;
}

struct timespec TimespecFromFileTime(const FILETIME& ft)
{
    int64_t ticks = (int64_t)(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime) - kUnixEpochAsFileTime;
    struct timespec ts;
    int64_t seconds = ticks / 10000000LL;
    int64_t rest = ticks % 10000000LL;
    // Division rounds toward zero, but tv_nsec must not be negative. One tick before 1970 gives
    // seconds 0 and rest -1, which becomes second -1 and 999,999,900 ns.
    if (rest < 0) {
        rest += 10000000LL;
        --seconds;
    }
    ts.tv_sec = (time_t)seconds;
    ts.tv_nsec = (long)(rest * 100);
    return ts;
}

// ---- Windows paths ----

struct ParsedPath {
    PathKind kind = PathKind::File;
    char letter = 0;
    int disk = -1;
    std::vector<std::string> parts; // code page 932
};

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// A text shorter than the prefix fails at its terminator, which differs from the prefix character
// there, so nothing is read beyond it.
bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix) {
        if (std::toupper((unsigned char)*text) != std::toupper((unsigned char)*prefix))
            return false;
    }
    return true;
}

// Lets a function that returns bool set the error and give up in one statement.
bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// Checks one component's characters (stepping over double-byte characters,
// whose trail byte may be '\\' or '|').
bool CheckComponent(const std::string& part, bool allowWildcards)
{
    if (part.size() > kMaxComponentBytes)
        return Fail(ERROR_FILENAME_EXCED_RANGE);
    for (size_t i = 0; i < part.size(); ++i) {
        BYTE c = (BYTE)part[i];
        // A lead byte takes the next byte with it unchecked. A lead byte at the very end has no
        // partner and is tested like a single byte.
        if (IsCp932LeadByte(c) && i + 1 < part.size()) {
            ++i;
            continue;
        }
        // The control test must stay first: strchr also finds the terminator, so a zero byte would
        // count as a match.
        if (c < 0x20 || std::strchr("<>:\"|", c))
            return Fail(ERROR_INVALID_NAME);
        if ((c == '*' || c == '?') && !allowWildcards)
            return Fail(ERROR_INVALID_NAME);
    }
    return true;
}

// Works on the text alone, without touching the host file system. It first recognises the
// prefixes, then takes the drive letter, splits the rest and resolves the dots. It fails with the
// last error set, and out may then be partly filled.
bool ParsePath(LPCSTR path, ParsedPath& out, bool allowWildcards)
{
    out = ParsedPath();
    if (!path || !*path)
        return Fail(ERROR_PATH_NOT_FOUND);
    size_t length = std::strlen(path);
    if (length > kMaxPathBytes)
        return Fail(ERROR_FILENAME_EXCED_RANGE);

    const char* p = path;
    // Each comparison runs only when the one before held, so a short text is never read past its
    // terminator. After this prefix the rest is parsed like an ordinary path, with "/" and ".."
    // still understood.
    if (IsSeparator(p[0]) && IsSeparator(p[1]) && p[2] == '?' && IsSeparator(p[3])) {
        // The extended prefix followed by UNC names a network share, and there are no shares to
        // map to.
        if (StartsWithNoCase(p + 4, "UNC") && IsSeparator(p[7]))
            return Fail(ERROR_BAD_NETPATH);
        p += 4;
    } else if (IsSeparator(p[0]) && IsSeparator(p[1]) && p[2] == '.' && IsSeparator(p[3])) {
        const char* name = p + 4;
        // Just the bare letter and colon name the volume. With a backslash behind them the text
        // falls through to "file not found".
        if (std::isalpha((unsigned char)name[0]) && name[1] == ':' && name[2] == 0) {
            out.kind = PathKind::Volume;
            out.letter = (char)std::toupper((unsigned char)name[0]);
            return true;
        }
        if (StartsWithNoCase(name, "PHYSICALDRIVE")) {
            const char* digits = name + 13;
            size_t n = std::strlen(digits);
            // At most three digits keeps atoi within range; the loop demands digits throughout, so
            // "1a" or an empty number is refused.
            if (n >= 1 && n <= 3 && std::all_of(digits, digits + n, [](char c) { return c >= '0' && c <= '9'; })) {
                out.kind = PathKind::PhysicalDrive;
                out.disk = std::atoi(digits);
                return true;
            }
        }
        return Fail(ERROR_FILE_NOT_FOUND);
    } else if (IsSeparator(p[0]) && IsSeparator(p[1])) {
        return Fail(ERROR_BAD_NETPATH);
    }

    // "D:x" and "D:\x" come out the same, because what follows the colon is always taken from the
    // drive's root.
    if (std::isalpha((unsigned char)p[0]) && p[1] == ':') {
        out.letter = (char)std::toupper((unsigned char)p[0]);
        p += 2;
    } else {
        out.letter = 'C'; // the current drive; its current folder is the root
    }

    // Split at '\\' and '/', never inside a double-byte character.
    std::vector<std::string> raw;
    std::string part;
    for (size_t i = 0; p[i]; ++i) {
        BYTE c = (BYTE)p[i];
        // The trail byte is copied together with its lead byte, so a trail byte equal to a
        // backslash stays part of the name.
        if (IsCp932LeadByte(c) && p[i + 1]) {
            part += p[i];
            part += p[i + 1];
            ++i;
        } else if (IsSeparator((char)c)) {
            raw.push_back(std::move(part));
            part.clear();
        } else {
            part += (char)c;
        }
    }
    raw.push_back(std::move(part));

    for (size_t i = 0; i < raw.size(); ++i) {
        std::string& r = raw[i];
        // Empty pieces come from leading, doubled or trailing separators and mean nothing here.
        if (r.empty() || r == ".")
            continue;
        // Resolved by name, not by asking the host, so "a\b\..\c" is "a\c" even if b does not
        // exist or is a link. Going above the root is an error, which keeps the result below the
        // drive's folder.
        if (r == "..") {
            if (out.parts.empty())
                return Fail(ERROR_ACCESS_DENIED);
            out.parts.pop_back();
            continue;
        }
        // Wildcards pass only in the last raw piece. In "C:\a*\" the last piece is the empty one
        // behind the separator, so the star is refused.
        if (!CheckComponent(r, allowWildcards && i + 1 == raw.size()))
            return false;
        out.parts.push_back(std::move(r));
    }
    return true;
}

// Gives the normalised name. The root comes out as "C:\" with its backslash, and other names have
// none at the end.
std::string JoinWindows(const ParsedPath& parsed)
{
    if (parsed.kind == PathKind::Volume)
        return std::string("\\\\.\\") + parsed.letter + ":";
    if (parsed.kind == PathKind::PhysicalDrive)
        return "\\\\.\\PHYSICALDRIVE" + std::to_string(parsed.disk);
    std::string text = std::string(1, parsed.letter) + ":\\";
    for (size_t i = 0; i < parsed.parts.size(); ++i) {
        if (i)
            text += '\\';
        text += parsed.parts[i];
    }
    return text;
}

// True when the code page gives every ASCII byte back as itself (checked
// once), so that ASCII names need no conversion.
bool AsciiConvertsToItself()
{
    static const bool same = [] {
        std::string ascii;
        for (int b = 1; b < 0x80; ++b)
            ascii += (char)b;
        return AnsiToUtf8(ascii) == ascii;
    }();
    return same;
}

bool IsAscii(const std::string& text)
{
    for (char c : text)
        if ((BYTE)c >= 0x80)
            return false;
    return true;
}

// Joins the first count parts below folder and converts them to UTF-8. FindFirstFile passes one
// less than the size to leave the pattern off. A folder that already ends in a slash gets no
// second one.
std::string JoinHost(const std::string& folder, const std::vector<std::string>& parts, size_t count)
{
    std::string host = folder;
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (host.empty() || host.back() != '/')
            host += '/';
        if (IsAscii(parts[i]) && AsciiConvertsToItself())
            host += parts[i];
        else
            host += AnsiToUtf8(parts[i]);
    }
    return host;
}

// Looks up where the parsed path lives on the host. The error tells the cases apart: an unknown
// letter is "path not found" for a file but "file not found" for a volume, and a known drive
// without a folder is "not ready". hostPath is filled only on success.
bool MapParsed(const ParsedPath& parsed, MappedPath& out)
{
    out = MappedPath();
    out.kind = parsed.kind;
    out.driveLetter = parsed.letter;
    out.diskNumber = parsed.disk;
    out.windowsPath = JoinWindows(parsed);
    if (parsed.kind == PathKind::PhysicalDrive) {
        auto disk = LookupPhysicalDrive(parsed.disk);
        if (!disk || disk->device.empty())
            return Fail(ERROR_FILE_NOT_FOUND);
        out.hostPath = disk->device;
        return true;
    }
    auto drive = LookupDrive(parsed.letter);
    if (!drive)
        return Fail(parsed.kind == PathKind::Volume ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    if (parsed.kind == PathKind::Volume) {
        if (drive->device.empty())
            return Fail(ERROR_FILE_NOT_FOUND);
        out.hostPath = drive->device;
        return true;
    }
    if (drive->folder.empty())
        return Fail(ERROR_NOT_READY);
    out.hostPath = JoinHost(drive->folder, parsed.parts, parsed.parts.size());
    return true;
}

// ---- Errors ----

bool ParentExists(const std::string& hostPath)
{
    size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos)
        return true;
    std::string parent = slash == 0 ? "/" : hostPath.substr(0, slash);
    struct stat st;
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The last error for a failed host call on a path: ENOENT below a missing
// folder is "path not found", as Windows tells the two apart.
void SetErrorForPath(const std::string& hostPath)
{
    // Taken before ParentExists runs. Call this function directly after the failed host call, with
    // nothing between that could change errno.
    int err = errno;
    if ((err == ENOENT && !ParentExists(hostPath)) || err == ENOTDIR)
        SetLastError(ERROR_PATH_NOT_FOUND);
    else if (err == EISDIR)
        SetLastError(ERROR_ACCESS_DENIED);
    else
        SetLastError(Win32ErrorFromErrno(err));
}

void SetErrorFromErrnoValue(int err)
{
    errno = err;
    SetLastErrorFromErrno();
}

// ---- Attributes ----

DWORD StoredAttributeBits(const std::string& hostPath, bool& present)
{
    char value[16] = {};
    // One byte less than the buffer is offered, so the zeroed last byte ends the text for strtoul.
    ssize_t n = ::getxattr(hostPath.c_str(), kAttribXattr, value, sizeof value - 1);
    present = n > 0;
    if (n <= 0)
        return 0;
    return (DWORD)std::strtoul(value, nullptr, 10) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
}

// Written as decimal text, the form StoredAttributeBits parses. Hidden plus archive, 0x22, is
// stored as "34".
void StoreAttributeBits(const std::string& hostPath, DWORD bits)
{
    std::string value = std::to_string(bits);
    ::setxattr(hostPath.c_str(), kAttribXattr, value.c_str(), value.size(), 0); // ignored where unsupported
}

DWORD AttributesOf(const std::string& hostPath, const struct stat& st)
{
    DWORD attrs = 0;
    bool present = false;
    DWORD stored = StoredAttributeBits(hostPath, present);
    if (S_ISDIR(st.st_mode))
        attrs |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR))
        attrs |= FILE_ATTRIBUTE_READONLY;
    // A file with nothing stored shows the archive attribute, as a newly written file does on
    // Windows. Once SetFileAttributes has stored a 0 that default no longer applies and the file
    // shows as normal.
    if (present)
        attrs |= stored;
    else if (!S_ISDIR(st.st_mode))
        attrs |= FILE_ATTRIBUTE_ARCHIVE;
    // FILE_ATTRIBUTE_NORMAL stands alone; it is given only when no other attribute is set.
    return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

// Looks at the owner's write bit and not at what the process may do, so the attribute also binds
// root. Folders and devices never count as read-only here.
bool IsReadOnlyFile(const struct stat& st)
{
    return S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

// ---- Copy helper ----

bool CopyHostFile(const std::string& from, const std::string& to, bool failIfExists)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetErrorForPath(from);
        return false;
    }
    struct stat st;
    // A folder can be opened for reading on Linux, so it has to be refused by its type.
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        return Fail(ERROR_ACCESS_DENIED);
    }
    struct stat target;
    if (::stat(to.c_str(), &target) == 0) {
        if (failIfExists) {
            ::close(in);
            return Fail(ERROR_FILE_EXISTS);
        }
        if (S_ISDIR(target.st_mode) || IsReadOnlyFile(target)) {
            ::close(in);
            return Fail(ERROR_ACCESS_DENIED);
        }
    }
    // O_EXCL repeats the existence test inside the open, so a file created since the stat above is
    // not overwritten when failIfExists is set.
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
    int out = ::open(to.c_str(), flags, st.st_mode & 0777);
    if (out < 0) {
        SetErrorForPath(to);
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetLastErrorFromErrno();
            ok = false;
            break;
        }
        if (n == 0)
            break;
        ssize_t done = 0;
        // A write may take fewer bytes than offered, so the rest is offered again. If 65,536 were
        // read and 40,000 written, the next round starts at 40,000.
        while (done < n) {
            ssize_t w = ::write(out, buffer.data() + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                // A write that takes nothing sets no errno, so one is supplied; otherwise a stale
                // value would be translated.
                if (w == 0)
                    errno = ENOSPC;
                SetLastErrorFromErrno();
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    if (ok) {
        // Has to follow the last write, which would set the modification time to now again.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts. An earlier
    // error keeps priority.
    if (::close(out) != 0 && ok) {
        SetLastErrorFromErrno();
        ok = false;
    }
    if (!ok) {
        // The partial target is removed, and the error of the copy is what the caller gets,
        // whatever the removal does.
        DWORD error = GetLastError();
        ::unlink(to.c_str());
        SetLastError(error);
    }
    return ok;
}

// ---- Find handles ----

struct FindEntry {
    std::string host;  // UTF-8 name
    std::string ansi;  // code page 932 name
};

// One search: the names found at the start and the index of the next one to return. The names are
// fixed once FindFirstFile returns; the details are read later, in FillFindData.
class FindObject : public Win32Object {
public:
    std::string folder;
    std::vector<FindEntry> entries;
    size_t next = 0;
};

// Returns the next entry that still exists and moves past it. False means the list is used up, and
// data is then left untouched.
bool FillFindData(FindObject* find, WIN32_FIND_DATA* data)
{
    while (find->next < find->entries.size()) {
        const FindEntry& e = find->entries[find->next++];
        std::string path = find->folder + "/" + e.host;
        struct stat st;
        // A link is described by its target. If the target is missing, lstat describes the link
        // itself, so a dangling link still appears in the listing.
        if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0)
            continue; // gone since the listing
        std::memset(data, 0, sizeof *data);
        data->dwFileAttributes = AttributesOf(path, st);
        data->ftCreationTime = FileTimeFromTimespec(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
        data->ftLastAccessTime = FileTimeFromTimespec(st.st_atim.tv_sec, st.st_atim.tv_nsec);
        data->ftLastWriteTime = FileTimeFromTimespec(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        // For folders and other kinds the size stays 0 from the memset.
        if (S_ISREG(st.st_mode)) {
            data->nFileSizeHigh = (DWORD)((uint64_t)st.st_size >> 32);
            data->nFileSizeLow = (DWORD)((uint64_t)st.st_size & 0xFFFFFFFFu);
        }
        // The name and its terminator fit because FindFirstFile leaves out names of MAX_PATH bytes
        // or more.
        std::memcpy(data->cFileName, e.ansi.c_str(), e.ansi.size() + 1);
        return true;
    }
    return false;
}

// Characters of a code page 932 text, ASCII letters folded to upper case.
std::vector<unsigned> CharUnits(const char* text)
{
    std::vector<unsigned> units;
    for (size_t i = 0; text[i]; ++i) {
        BYTE c = (BYTE)text[i];
        // Packing a double-byte character into one unit lets "?" match it as a whole, and keeps
        // its trail byte from being folded: the bytes 83 61 become 0x8361 and stay different from
        // 83 41.
        if (IsCp932LeadByte(c) && text[i + 1]) {
            units.push_back(((unsigned)c << 8) | (BYTE)text[i + 1]);
            ++i;
        } else {
            units.push_back((unsigned)std::toupper(c));
        }
    }
    return units;
}

} // namespace

// ---- FileObject ----

FileObject::~FileObject()
{
    // Closes the descriptor only if OnClose has not done so already. The fault hooks were given
    // this pointer when faults were attached, so they must let go of it before the memory does.
    if (fd >= 0)
        ::close(fd);
    ForgetFaults(this);
}

bool FileObject::OnClose()
{
    int rc = ::close(fd);
    // Cleared whatever close returned: Linux gives the number back even on an error, and closing
    // it again in the destructor could hit a file opened since.
    fd = -1;
    if (deleteOnClose)
        ::unlink(hostPath.c_str());
    if (rc != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

// Takes no lock itself, so it can be called with file->lock held, as SetFilePointerEx does.
bool HostFileSize(FileObject* file, ULONGLONG& size)
{
    struct stat st;
    if (::fstat(file->fd, &st) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    // stat reports a size of 0 for a block device, so the driver is asked.
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        if (::ioctl(file->fd, BLKGETSIZE64, &bytes) != 0) {
            SetLastErrorFromErrno();
            return false;
        }
        size = bytes;
        return true;
    }
    size = (ULONGLONG)st.st_size;
    return true;
}

// ---- Path mapping ----

BOOL MapWindowsPath(LPCSTR windowsPath, MappedPath& out, bool allowWildcards)
{
    ParsedPath parsed;
    if (!ParsePath(windowsPath, parsed, allowWildcards))
        return FALSE;
    return MapParsed(parsed, out) ? TRUE : FALSE;
}

// Walks both texts once and remembers the latest star. On a mismatch it goes back to that star and
// lets it cover one character more. For "*b" and "abb" the star first covers "a"; "b" then matches
// too early, so it is stretched to "ab" and the last "b" matches.
bool MatchFileWildcard(const char* pattern, const char* name)
{
    // Windows lets "*.*" match names without a dot. Only this exact pattern is treated so; "a*.*"
    // still needs one.
    if (std::strcmp(pattern, "*.*") == 0)
        pattern = "*";
    std::vector<unsigned> p = CharUnits(pattern);
    std::vector<unsigned> n = CharUnits(name);
    size_t pi = 0, ni = 0, starP = SIZE_MAX, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (starP != SIZE_MAX) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over may match nothing. Any other remaining pattern character, "?" included,
    // needs a character of the name.
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

// ---- Handles ----

namespace {
// A signal can interrupt an open, which is then simply tried again. mode matters only when flags
// contain O_CREAT.
int OpenHost(const std::string& hostPath, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::open(hostPath.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The handle of a file CreateFile opened as fd with flags.
HANDLE NewFileHandle(const MappedPath& mapped, int fd, int flags, DWORD flagsAndAttributes, bool existed, bool isBlock,
                     bool isDirectory, bool reportExisting = false)
{
    FileObject* file = new FileObject();
    file->fd = fd;
    file->kind = mapped.kind;
    file->hostPath = mapped.hostPath;
    if (mapped.kind == PathKind::Volume)
        file->volumeLetter = mapped.driveLetter;
    // The creating flags belong to the first open alone; reopening with O_TRUNC would empty the
    // file. On a block device O_EXCL asks for exclusive use, so it is kept there.
    file->openFlags = flags & ~(O_CREAT | O_TRUNC | (isBlock ? 0 : O_EXCL));
    file->isBlockDevice = isBlock;
    file->isDirectory = isDirectory;
    file->deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    // Attributes are given only to a file this call created. Without hidden or system nothing
    // needs storing, as AttributesOf already reports archive by default.
    if (!existed && (flagsAndAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
        StoreAttributeBits(mapped.hostPath,
                           flagsAndAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
    if (FaultsActive())
        AttachPathFaults(file, mapped.hostPath);
    // The handle is valid in both cases. The last error is how a caller of CREATE_ALWAYS or
    // OPEN_ALWAYS learns that the file was there before.
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return HandleFromObject(file);
}
}

HANDLE CreateFile(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                  DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE)
{
    // Asked before the path is mapped, because ParsePath accepts just drive letters and physical
    // drives behind the device prefix.
    if (IsVwin32DeviceName(fileName))
        return OpenVwin32Device(fileName, desiredAccess, shareMode, creationDisposition);
    MappedPath mapped;
    if (!MapWindowsPath(fileName, mapped))
        return INVALID_HANDLE_VALUE;

    bool wantWrite = (desiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    bool wantRead = (desiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
    // Without read or write access requested the file is opened for reading, since the host has no
    // plain mode for attributes only.
    int flags = O_CLOEXEC | (wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY);
    switch (creationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    // Truncating needs a writable open, so asking for it without write access is an error in the
    // arguments.
    case TRUNCATE_EXISTING:
        if (!wantWrite) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // A volume or physical drive can only be opened, never created or truncated.
    if (mapped.kind != PathKind::File && creationDisposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    int faultErrno = 0;
    // Checked ahead of the first open, so a simulated failure neither creates nor truncates the
    // file.
    if (FaultsActive() && CheckOpenFault(mapped.hostPath, faultErrno)) {
        SetErrorFromErrnoValue(faultErrno);
        return INVALID_HANDLE_VALUE;
    }
    // The mode governs later opens, not this one, so a file created read-only can still be written
    // through the handle that made it.
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    // A create-new needs no look first: the exclusive open itself fails on
    // anything there (a folder or a link included) with "exists". The other
    // creating dispositions try that first too: when it makes the file,
    // nothing was there to look at; any failure takes the full way below.
    if (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS) {
        // O_EXCL goes into this try alone; flags stays as it was for the open further down. If the
        // file exists the try fails before O_TRUNC could empty it.
        int fd = OpenHost(mapped.hostPath, flags | O_EXCL, mode);
        if (fd >= 0)
            return NewFileHandle(mapped, fd, flags, flagsAndAttributes, false, false, false);
    }
    struct stat st{};
    // For CREATE_NEW existed stays false without a look, and the exclusive open below decides.
    bool existed = creationDisposition != CREATE_NEW && ::stat(mapped.hostPath.c_str(), &st) == 0;
    bool isDirectory = existed && S_ISDIR(st.st_mode);
    if (isDirectory) {
        // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS, without write access, and with a
        // disposition that would not replace it.
        if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || wantWrite || creationDisposition == CREATE_NEW ||
            creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING) {
            SetLastError(creationDisposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        // The flags are replaced, not extended: with OPEN_ALWAYS they contain O_CREAT, which the
        // host refuses on a folder.
        flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    } else if (existed && wantWrite && IsReadOnlyFile(st) && creationDisposition != CREATE_NEW) {
        SetLastError(ERROR_ACCESS_DENIED); // read-only attribute, also for root
        return INVALID_HANDLE_VALUE;
    }
    bool isBlock = existed && S_ISBLK(st.st_mode);
    if (isBlock && wantWrite)
        flags |= O_EXCL; // refused while mounted or opened exclusively elsewhere

    int fd = OpenHost(mapped.hostPath, flags, mode);
    if (fd < 0) {
        // EBUSY is the host's answer to O_EXCL on a device in use, which callers expect as a
        // sharing violation.
        if (isBlock && errno == EBUSY)
            SetLastError(ERROR_SHARING_VIOLATION);
        else
            SetErrorForPath(mapped.hostPath);
        return INVALID_HANDLE_VALUE;
    }

    bool reportExisting = existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    return NewFileHandle(mapped, fd, flags, flagsAndAttributes, existed, isBlock, isDirectory, reportExisting);
}

// Opens the same host path again, so the new handle has its own descriptor and starts at position
// 0. Access is chosen afresh, not inherited, and delete-on-close is not carried over.
HANDLE ReOpenFile(HANDLE original, DWORD desiredAccess, DWORD shareMode, DWORD)
{
    FileObject* source = FileFromHandle(original);
    if (!source || source->isDirectory || source->hostPath.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    const bool wantWrite = (desiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    const bool wantRead = (desiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
    int flags = O_CLOEXEC | (wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY);
    int faultErrno = 0;
    if (FaultsActive() && CheckOpenFault(source->hostPath, faultErrno)) {
        // EBUSY: the exclusive open is refused (a device in use).
        if (faultErrno == EBUSY)
            SetLastError(ERROR_SHARING_VIOLATION);
        else
            SetErrorFromErrnoValue(faultErrno);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st{};
    if (::stat(source->hostPath.c_str(), &st) != 0) {
        SetErrorForPath(source->hostPath);
        return INVALID_HANDLE_VALUE;
    }
    const bool isBlock = S_ISBLK(st.st_mode);
    if (wantWrite && !isBlock && IsReadOnlyFile(st)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (isBlock && wantWrite)
        flags |= O_EXCL;
    int fd;
    do {
        fd = ::open(source->hostPath.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (isBlock && errno == EBUSY)
            SetLastError(ERROR_SHARING_VIOLATION);
        else
            SetErrorForPath(source->hostPath);
        return INVALID_HANDLE_VALUE;
    }
    // A writer that does not share writing takes a lock without waiting. flock locks belong to the
    // open, so a second such ReOpenFile is refused even in the same process, and closing the
    // handle frees the lock. Block devices rely on O_EXCL instead.
    if (wantWrite && !isBlock && !(shareMode & FILE_SHARE_WRITE) && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved because the close that follows may change errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            SetLastError(ERROR_SHARING_VIOLATION);
        else
            SetErrorFromErrnoValue(err);
        return INVALID_HANDLE_VALUE;
    }
    FileObject* file = new FileObject();
    file->fd = fd;
    file->kind = source->kind;
    file->hostPath = source->hostPath;
    file->volumeLetter = source->volumeLetter;
    file->openFlags = flags & ~(isBlock ? 0 : O_EXCL);
    file->isBlockDevice = isBlock;
    if (FaultsActive())
        AttachPathFaults(file, file->hostPath);
    SetLastError(ERROR_SUCCESS);
    return HandleFromObject(file);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD numberOfBytesToRead, LPDWORD numberOfBytesRead, LPOVERLAPPED)
{
    if (numberOfBytesRead)
        *numberOfBytesRead = 0;
    FileObject* f = FileFromHandle(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!buffer && numberOfBytesToRead) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (f->isDirectory) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    // Held from the fault check to the move of the position, so two threads reading through one
    // handle get successive pieces.
    std::lock_guard<std::mutex> guard(f->lock);
    DWORD want = numberOfBytesToRead;
    if (FaultsActive()) {
        DWORD transfer = 0;
        int err = 0;
        // A Fail ends the call before anything is read; a Short lowers the amount, and the call
        // succeeds with fewer bytes.
        FaultResult r = CheckFault(f, FaultOp::Read, f->position, numberOfBytesToRead, transfer, err);
        if (r == FaultResult::Fail) {
            SetErrorFromErrnoValue(err);
            return FALSE;
        }
        if (r == FaultResult::Short)
            want = transfer;
    }
    // Keeps position plus count within off_t. Written as a subtraction because the sum itself
    // could overflow. The count was already set to 0, which is how end of file looks to the
    // caller.
    if (f->position > (ULONGLONG)INT64_MAX - numberOfBytesToRead) {
        SetLastError(ERROR_SUCCESS);
        return TRUE; // far past the end: nothing to read
    }
    DWORD done = 0;
    while (done < want) {
        ssize_t n = ::pread(f->fd, (char*)buffer + done, want - done, (off_t)(f->position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // The descriptor is open but not for reading, which the host calls EBADF and Windows
            // calls access denied.
            if (errno == EBADF)
                SetLastError(ERROR_ACCESS_DENIED);
            else
                SetLastErrorFromErrno();
            return FALSE;
        }
        // The end of the file: the bytes gathered so far are returned as a success.
        if (n == 0)
            break;
        done += (DWORD)n;
    }
    // Reached only when no read failed; after an error the position stays where it was, even if
    // part of the data had arrived.
    f->position += done;
    if (numberOfBytesRead)
        *numberOfBytesRead = done;
    return TRUE;
}

namespace {
// Writes count bytes at the position; false with the last error set, done tells what landed.
bool WriteAt(FileObject* f, const char* data, DWORD count, DWORD& done)
{
    done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(f->fd, data + done, count - done, (off_t)(f->position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            if (errno == EBADF)
                SetLastError(ERROR_ACCESS_DENIED);
            else
                SetLastErrorFromErrno();
            f->position += done;
            return false;
        }
        done += (DWORD)n;
    }
    f->position += done;
    return true;
}
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD numberOfBytesToWrite, LPDWORD numberOfBytesWritten, LPOVERLAPPED)
{
    if (numberOfBytesWritten)
        *numberOfBytesWritten = 0;
    FileObject* f = FileFromHandle(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!buffer && numberOfBytesToWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (f->isDirectory) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(f->lock);
    // The position plus the count must fit in off_t, so a write beyond the largest file offset is
    // answered as a full disk.
    if (f->position > (ULONGLONG)INT64_MAX - numberOfBytesToWrite) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    DWORD want = numberOfBytesToWrite;
    int faultErrno = 0;
    if (FaultsActive()) {
        DWORD transfer = 0;
        FaultResult r = CheckFault(f, FaultOp::Write, f->position, numberOfBytesToWrite, transfer, faultErrno);
        // A simulated fault may let the first part through. With 4096 bytes asked and a transfer
        // of 512, 512 bytes are really written and counted before the error is reported.
        if (r != FaultResult::None)
            want = std::min(transfer, numberOfBytesToWrite);
    }
    DWORD done = 0;
    bool ok = WriteAt(f, (const char*)buffer, want, done);
    // Set before the outcome is judged, so the caller learns how much landed on failure as well.
    if (numberOfBytesWritten)
        *numberOfBytesWritten = done;
    // Reported only if the write itself went well; a real host error takes precedence.
    if (ok && faultErrno) {
        SetErrorFromErrnoValue(faultErrno);
        return FALSE;
    }
    return ok ? TRUE : FALSE;
}

// Moves only the stored position, with no host seek. It may lie past the end; the file grows when
// something is written there or SetEndOfFile is called. A failed call leaves it unchanged.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distanceToMove, PLARGE_INTEGER newFilePointer, DWORD moveMethod)
{
    FileObject* f = FileFromHandle(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(f->lock);
    LONGLONG base;
    switch (moveMethod) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = (LONGLONG)f->position; break;
    case FILE_END: {
        ULONGLONG size = 0;
        if (!HostFileSize(f, size))
            return FALSE;
        base = (LONGLONG)size;
        break;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    LONGLONG target;
    // Base and distance are both 64-bit and signed, and signed overflow is undefined in C++, so
    // the sum is made with a checked addition.
    if (__builtin_add_overflow(base, distanceToMove.QuadPart, &target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return FALSE;
    }
    f->position = (ULONGLONG)target;
    if (newFilePointer)
        newFilePointer->QuadPart = target;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh, DWORD moveMethod)
{
    LARGE_INTEGER distance;
    // With a high word the low one is unsigned: high 0 and low -1 move 4,294,967,295 bytes
    // forward. Without it, -1 is one byte back. The cast to DWORD prevents the sign from spreading
    // into the high half.
    if (distanceToMoveHigh)
        distance.QuadPart = (LONGLONG)(((ULONGLONG)(DWORD)*distanceToMoveHigh << 32) | (DWORD)distanceToMove);
    else
        distance.QuadPart = distanceToMove;
    FileObject* f = FileFromHandle(file);
    ULONGLONG before = f ? f->position : 0;
    LARGE_INTEGER result;
    if (!SetFilePointerEx(file, distance, &result, moveMethod))
        return INVALID_SET_FILE_POINTER;
    // The caller gave no place for the upper half, so a position above 4 GB cannot be returned and
    // the move is taken back. f is not null here, or the call above would have failed.
    if (!distanceToMoveHigh && result.QuadPart > 0xFFFFFFFFLL) {
        f->position = before;
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceToMoveHigh)
        *distanceToMoveHigh = (LONG)(result.QuadPart >> 32);
    // INVALID_SET_FILE_POINTER is also a possible low word, at position 4,294,967,295 for one.
    // Clearing the last error lets the caller tell that from a failure.
    SetLastError(NO_ERROR);
    return (DWORD)(result.QuadPart & 0xFFFFFFFFu);
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER fileSize)
{
    FileObject* f = FileFromHandle(file);
    if (!f || !fileSize) {
        SetLastError(f ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ULONGLONG size = 0;
    if (!HostFileSize(f, size))
        return FALSE;
    fileSize->QuadPart = (LONGLONG)size;
    return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return INVALID_FILE_SIZE;
    if (fileSizeHigh)
        *fileSizeHigh = (DWORD)((ULONGLONG)size.QuadPart >> 32);
    // As with SetFilePointer, a low half equal to INVALID_FILE_SIZE is a real size when the last
    // error is NO_ERROR.
    SetLastError(NO_ERROR);
    return (DWORD)((ULONGLONG)size.QuadPart & 0xFFFFFFFFu);
}

// Makes the file end at the handle's position, cutting it or extending it with zeros. With a
// length of 100 and a position of 40, 40 bytes remain.
BOOL SetEndOfFile(HANDLE file)
{
    FileObject* f = FileFromHandle(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(f->lock);
    if (f->isBlockDevice || f->isDirectory || f->position > (ULONGLONG)INT64_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (::ftruncate(f->fd, (off_t)f->position) != 0) {
        // ftruncate answers a descriptor not open for writing with EBADF or EINVAL, and both mean
        // missing write access to the caller.
        SetLastError(errno == EBADF || errno == EINVAL ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    FileObject* f = FileFromHandle(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // EINVAL and EROFS mean the host cannot sync this kind of object or file system, which is
    // passed over as nothing to flush.
    if (::fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime, LPFILETIME lastWriteTime)
{
    FileObject* f = FileFromHandle(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    struct statx sx;
    // statx is used because fstat has no creation time. The empty path with AT_EMPTY_PATH asks
    // about the descriptor itself.
    if (::statx(f->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    if (creationTime) {
        // Not every file system records a creation time; stx_mask tells whether it was filled in,
        // and the status change time stands in when it was not.
        const struct statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
        *creationTime = FileTimeFromTimespec(t.tv_sec, t.tv_nsec);
    }
    if (lastAccessTime)
        *lastAccessTime = FileTimeFromTimespec(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    if (lastWriteTime)
        *lastWriteTime = FileTimeFromTimespec(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    return TRUE;
}

// The creation time is accepted and ignored, as Linux offers no general call to set it.
BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* lastAccessTime, const FILETIME* lastWriteTime)
{
    FileObject* f = FileFromHandle(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto convert = [](const FILETIME* ft) {
        struct timespec ts;
        // A null pointer, a time of all zeros and one of all ones each mean "leave this time
        // alone". UTIME_OMIT passes that on for one time while the other is still set.
        bool keep = !ft || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) ||
                    (ft->dwLowDateTime == 0xFFFFFFFFu && ft->dwHighDateTime == 0xFFFFFFFFu);
        if (keep) {
            ts.tv_sec = 0;
            ts.tv_nsec = UTIME_OMIT;
        } else {
            ts = TimespecFromFileTime(*ft);
        }
        return ts;
    };
    struct timespec times[2] = {convert(lastAccessTime), convert(lastWriteTime)};
    if (::futimens(f->fd, times) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

// ---- Names ----

namespace {
// For the calls that change names or attributes: a volume or physical drive is refused here, so
// these never act on a device node through its device name.
bool MapFilePath(LPCSTR path, MappedPath& mapped)
{
    if (!MapWindowsPath(path, mapped))
        return false;
    if (mapped.kind != PathKind::File)
        return Fail(ERROR_ACCESS_DENIED);
    return true;
}
}

BOOL DeleteFile(LPCSTR fileName)
{
    MappedPath mapped;
    if (!MapFilePath(fileName, mapped))
        return FALSE;
    struct stat st;
    // lstat judges the name itself, so deleting a link removes the link and not its target.
    if (::lstat(mapped.hostPath.c_str(), &st) != 0) {
        SetErrorForPath(mapped.hostPath);
        return FALSE;
    }
    // The read-only test is needed because unlink asks only for permission on the folder and would
    // remove a write-protected file.
    if (S_ISDIR(st.st_mode) || IsReadOnlyFile(st)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(mapped.hostPath.c_str()) != 0) {
        SetErrorForPath(mapped.hostPath);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileEx(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags)
{
    MappedPath from, to;
    if (!newFileName) {
        SetLastError(ERROR_NOT_SUPPORTED); // removal at the next start
        return FALSE;
    }
    if (!MapFilePath(existingFileName, from) || !MapFilePath(newFileName, to))
        return FALSE;
    struct stat src, dst;
    if (::lstat(from.hostPath.c_str(), &src) != 0) {
        SetErrorForPath(from.hostPath);
        return FALSE;
    }
    bool targetExists = ::lstat(to.hostPath.c_str(), &dst) == 0;
    // Source and target are the same when device and inode agree, as when just the letter case
    // changes in a host folder that ignores case. That is not a clash with another file, so the
    // replace rules are skipped.
    bool sameFile = targetExists && src.st_dev == dst.st_dev && src.st_ino == dst.st_ino;
    if (targetExists && !sameFile) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // Replacing works between files only, and a read-only target is protected even from an
        // allowed replace.
        if (S_ISDIR(dst.st_mode) || S_ISDIR(src.st_mode) || IsReadOnlyFile(dst)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // RENAME_NOREPLACE lets the host refuse a target that appeared after the lstat above, which
    // comes back as EEXIST.
    unsigned renameFlags = (flags & MOVEFILE_REPLACE_EXISTING) || sameFile ? 0 : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, from.hostPath.c_str(), AT_FDCWD, to.hostPath.c_str(), renameFlags) == 0)
        return TRUE;
    if (errno == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (errno != EXDEV) {
        // The source was seen a moment ago, so ENOENT points at the target's folder, and the
        // target path decides between the two "not found" errors.
        SetErrorForPath(errno == ENOENT ? to.hostPath : from.hostPath);
        return FALSE;
    }
    // EXDEV means the two paths lie on different file systems, where a rename is impossible. Files
    // can be copied if the caller allows it; folders cannot.
    if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(src.st_mode)) {
        SetLastError(ERROR_NOT_SAME_DEVICE);
        return FALSE;
    }
    if (!CopyHostFile(from.hostPath, to.hostPath, !(flags & MOVEFILE_REPLACE_EXISTING)))
        return FALSE;
    // The source goes only after the copy is complete and closed, so a failed copy loses nothing
    // of it. If the removal fails, both files remain and the call reports failure.
    if (::unlink(from.hostPath.c_str()) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

// Moves between drives by copying if needed, but never replaces an existing target.
BOOL MoveFile(LPCSTR existingFileName, LPCSTR newFileName)
{
    return MoveFileEx(existingFileName, newFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL CopyFile(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists)
{
    MappedPath from, to;
    if (!MapFilePath(existingFileName, from) || !MapFilePath(newFileName, to))
        return FALSE;
    return CopyHostFile(from.hostPath, to.hostPath, failIfExists != FALSE) ? TRUE : FALSE;
}

BOOL CreateDirectory(LPCSTR pathName, LPSECURITY_ATTRIBUTES)
{
    MappedPath mapped;
    if (!MapFilePath(pathName, mapped))
        return FALSE;
    if (::mkdir(mapped.hostPath.c_str(), 0777) != 0) {
        // mkdir gives ENOENT only when something above the new folder is missing, so it is "path
        // not found" without a further look.
        if (errno == EEXIST)
            SetLastError(ERROR_ALREADY_EXISTS);
        else if (errno == ENOENT)
            SetLastError(ERROR_PATH_NOT_FOUND);
        else
            SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectory(LPCSTR pathName)
{
    MappedPath mapped;
    if (!MapFilePath(pathName, mapped))
        return FALSE;
    if (::rmdir(mapped.hostPath.c_str()) != 0) {
        // POSIX allows either value for a folder that still has entries.
        if (errno == ENOTEMPTY || errno == EEXIST)
            SetLastError(ERROR_DIR_NOT_EMPTY);
        else if (errno == ENOTDIR)
            SetLastError(ERROR_DIRECTORY);
        else
            SetErrorForPath(mapped.hostPath);
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributes(LPCSTR fileName)
{
    MappedPath mapped;
    if (!MapWindowsPath(fileName, mapped))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    // Follows links, so a link shows its target's attributes and a dangling one is reported as not
    // found.
    if (::stat(mapped.hostPath.c_str(), &st) != 0) {
        SetErrorForPath(mapped.hostPath);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(mapped.hostPath, st);
}

BOOL SetFileAttributes(LPCSTR fileName, DWORD fileAttributes)
{
    MappedPath mapped;
    if (!MapFilePath(fileName, mapped))
        return FALSE;
    struct stat st;
    if (::stat(mapped.hostPath.c_str(), &st) != 0) {
        SetErrorForPath(mapped.hostPath);
        return FALSE;
    }
    mode_t mode = st.st_mode & 07777;
    // Setting read-only clears all three write bits, clearing it gives back just the owner's: 0666
    // becomes 0444 and then 0644.
    mode_t wanted = (fileAttributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~(mode_t)0222) : (mode | S_IWUSR);
    if (wanted != mode && ::chmod(mapped.hostPath.c_str(), wanted) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    // Stored even when the bits are 0, since a stored 0 is what stops AttributesOf from assuming
    // archive.
    StoreAttributeBits(mapped.hostPath,
                       fileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
    return TRUE;
}

// Normalises the text without asking whether the file exists. "C:\a\..\b.txt" becomes "C:\b.txt":
// the call returns 8, or 9 with the terminator when the buffer is missing or too small, and then
// writes nothing.
DWORD GetFullPathName(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart)
{
    ParsedPath parsed;
    if (!ParsePath(fileName, parsed, true))
        return 0;
    std::string full = JoinWindows(parsed);
    if (!buffer || full.size() + 1 > bufferLength)
        return (DWORD)full.size() + 1;
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    if (filePart) {
        *filePart = nullptr;
        // Points at the last component inside buffer: 8 - 5 = 3 for "C:\b.txt". The root and
        // device names have no such part and give null.
        if (parsed.kind == PathKind::File && !parsed.parts.empty())
            *filePart = buffer + full.size() - parsed.parts.back().size();
    }
    return (DWORD)full.size();
}

// Takes the last component as the pattern and reads the whole folder at once, so later changes to
// the folder do not disturb the search. The first match is delivered here, and the rest wait in
// the FindObject.
HANDLE FindFirstFile(LPCSTR fileName, LPWIN32_FIND_DATA findFileData)
{
    ParsedPath parsed;
    if (!findFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!ParsePath(fileName, parsed, true))
        return INVALID_HANDLE_VALUE;
    // A bare root has no component to use as a pattern.
    if (parsed.kind != PathKind::File || parsed.parts.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto drive = LookupDrive(parsed.letter);
    if (!drive) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (drive->folder.empty()) {
        SetLastError(ERROR_NOT_READY);
        return INVALID_HANDLE_VALUE;
    }
    std::string pattern = parsed.parts.back();
    bool atRoot = parsed.parts.size() == 1;
    std::string folder = JoinHost(drive->folder, parsed.parts, parsed.parts.size() - 1);

    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        // The missing thing is the folder, not the file searched for, hence "path not found".
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto* find = new FindObject();
    find->folder = folder;
    std::vector<FindEntry> dots;
    while (find->entries.size() < kMaxFindEntries) {
        dirent* e = ::readdir(dir);
        if (!e)
            break;
        std::string host = e->d_name;
        bool isDot = host == "." || host == "..";
        // A drive's root has no "." or ".." entry on Windows, although the host folder behind it
        // has them.
        if (isDot && atRoot)
            continue;
        std::string ansi = isDot ? host : Utf8ToAnsi(host);
        // Skips a name whose conversion came back empty, one too long for cFileName, and one that
        // does not match. The pattern is compared with the code page 932 name, the form the caller
        // sees.
        if (ansi.empty() || ansi.size() >= MAX_PATH || !MatchFileWildcard(pattern.c_str(), ansi.c_str()))
            continue;
        (isDot ? dots : find->entries).push_back(FindEntry{host, ansi});
    }
    ::closedir(dir);
    std::sort(dots.begin(), dots.end(), [](const FindEntry& a, const FindEntry& b) { return a.host < b.host; });
    // readdir gives no particular order, so the names are sorted by their code page bytes to make
    // listings repeatable. The dot entries are sorted apart and put in front.
    std::sort(find->entries.begin(), find->entries.end(),
              [](const FindEntry& a, const FindEntry& b) { return a.ansi < b.ansi; });
    find->entries.insert(find->entries.begin(), dots.begin(), dots.end());
    if (!FillFindData(find, findFileData)) {
        // No handle refers to the object yet, so it is deleted here. This covers no match at all
        // as well as matches that have vanished since.
        delete find;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return HandleFromObject(find);
}

BOOL FindNextFile(HANDLE findFile, LPWIN32_FIND_DATA findFileData)
{
    FindObject* find = HandleAs<FindObject>(findFile);
    if (!find || !findFileData) {
        SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!FillFindData(find, findFileData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE findFile)
{
    // The type is checked first, so a handle of another kind, such as an open file, is refused and
    // not closed.
    if (!HandleAs<FindObject>(findFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(findFile);
}

// Reports through errno and -1, as the C runtime does. A path that cannot be mapped is answered as
// ENOENT, whatever the Win32 error was.
int _access(const char* path, int mode)
{
    MappedPath mapped;
    if (!MapWindowsPath(path, mapped)) {
        errno = ENOENT;
        return -1;
    }
    struct stat st;
    if (::stat(mapped.hostPath.c_str(), &st) != 0)
        return -1;
    // The host's access call lets root write to a write-protected file, so the read-only attribute
    // is tested first.
    if ((mode & 2) && IsReadOnlyFile(st)) {
        errno = EACCES;
        return -1;
    }
    // Bit 2 asks for writing and bit 4 for reading; with neither, the successful stat already
    // answers that the file exists.
    int want = ((mode & 2) ? W_OK : 0) | ((mode & 4) ? R_OK : 0);
    return want ? ::access(mapped.hostPath.c_str(), want) : 0;
}
