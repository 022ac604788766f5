/*
 * Keeps two tables, drive letters to host folders or devices and disk numbers to device paths, and
 * answers the Windows drive and volume queries from them. The first lookup fills the tables from
 * the mounted file systems, /sys/block and an optional config file, whose lines override what was
 * detected. A single mutex guards both tables, and lookups hand out copies so that callers need no
 * lock afterwards. Host paths are turned into Windows paths through the same table, which gains a
 * hidden drive when no existing one covers the path.
 */
#include "platform/win32/DriveTable.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Highest disk number a config line may use. Detected disks stay in the same range, because at
// most 256 names are collected and numbering starts at 0.
constexpr int kMaxDiskNumber = 255;
// Limits the lines kept, not the lines read: blank lines and comments do not count.
constexpr size_t kMaxConfigLines = 10000;

// Access only with TablesLock held. Drive keys are upper-case letters; the disk map's ordering is
// what lets CountPhysicalDrives read the highest number from its last entry.
struct Tables {
    bool loaded = false;
    std::map<char, DriveEntry> drives;
    std::map<int, DiskEntry> disks;
};

// The mutex is not recursive: code that holds it must not call LookupDrive, EnsureFolderDrive or
// another function that locks it, or the thread deadlocks. As a function-local static it is
// constructed on first use, whatever the order of static initialization.
std::mutex& TablesLock()
{
    static std::mutex lock;
    return lock;
}

Tables& TheTables()
{
    static Tables tables;
    return tables;
}

// 32-bit FNV-1a. The result depends on the text alone, so a drive keeps its made-up serial number
// from run to run. Reading the bytes as unsigned char keeps values above 127 from being
// sign-extended into the upper bits.
DWORD HashSerial(const std::string& text)
{
    DWORD h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

bool IsReadableBlockDevice(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Types without a Windows counterpart here pass through unchanged, so "ext4" is reported as
// "ext4".
std::string WindowsFileSystemName(const std::string& linuxType)
{
    if (linuxType == "vfat" || linuxType == "msdos" || linuxType == "fat")
        return "FAT";
    if (linuxType == "ntfs" || linuxType == "ntfs3")
        return "NTFS";
    if (linuxType == "exfat")
        return "exFAT";
    if (linuxType == "iso9660")
        return "CDFS";
    if (linuxType == "udf")
        return "UDF";
    return linuxType;
}

// Returns the first line without its newline. A missing file gives an empty string, just as an
// empty one does, and IsRemovable relies on that.
std::string ReadSmallFile(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

struct Mount {
    std::string mountPoint;
    std::string fsType;
    std::string source;
    std::string root;
    std::string majorMinor;
};

// The number of optional fields before the "-" varies, so type and source are found relative to
// the dash. For example "41 28 8:17 / /media/usb rw shared:5 - vfat /dev/sdb1 rw" gives majorMinor
// 8:17, root "/", mount point /media/usb, type vfat and source /dev/sdb1. Splitting at spaces
// works because spaces inside a field are written as octal escapes, undone only after the split.
std::vector<Mount> ReadMounts()
{
    std::vector<Mount> mounts;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (mounts.size() < 4096 && std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        std::string part;
        while (parts.size() < 64 && fields >> part)
            parts.push_back(part);
        auto dash = std::find(parts.begin(), parts.end(), "-");
        // Needs the five leading fields, and the dash followed by type and source; shorter lines
        // are skipped before anything is indexed.
        if (parts.size() < 5 || dash == parts.end() || parts.end() - dash < 3)
            continue;
        Mount m;
        m.majorMinor = parts[2];
        m.root = UnescapeMountField(parts[3]);
        m.mountPoint = UnescapeMountField(parts[4]);
        m.fsType = *(dash + 1);
        m.source = UnescapeMountField(*(dash + 2));
        mounts.push_back(std::move(m));
    }
    return mounts;
}

bool IsRemovable(const std::string& majorMinor)
{
    std::string base = "/sys/dev/block/" + majorMinor;
    std::string value = ReadSmallFile(base + "/removable");
    if (value.empty())
        value = ReadSmallFile(base + "/../removable"); // a partition: ask its disk
    return value == "1";
}

// Label of a block device from /dev/disk/by-label (names escape bytes as \xHH).
std::string LabelOfDevice(const std::string& device)
{
    // Both sides are resolved with realpath, since the by-label entries are links and the mount
    // source can be one too.
    char realDevice[PATH_MAX];
    if (!::realpath(device.c_str(), realDevice))
        return std::string();
    DIR* dir = ::opendir("/dev/disk/by-label");
    if (!dir)
        return std::string();
    std::string label;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        char target[PATH_MAX];
        std::string link = std::string("/dev/disk/by-label/") + e->d_name;
        if (::realpath(link.c_str(), target) && std::strcmp(target, realDevice) == 0) {
            std::string name = e->d_name;
            for (size_t i = 0; i < name.size(); ++i) {
                // An escape needs two characters after the "x": "MY\x20DISK" becomes "MY DISK".
                // Adding 3 here plus the loop's own step passes all four characters.
                if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
                    label += (char)std::strtol(name.substr(i + 2, 2).c_str(), nullptr, 16);
                    i += 3;
                } else {
                    label += name[i];
                }
            }
            break;
        }
    }
    ::closedir(dir);
    // Converted only once the whole name is unescaped, because the bytes of one UTF-8 character
    // may come from several escapes.
    return Utf8ToAnsi(label);
}

// Keeps a lone "/" intact. FolderHolds expects the separator directly after the folder text, so a
// stored "/mnt/a/" would fail to match "/mnt/a/x".
std::string StripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// C is the home folder; whole block-device file systems then take D to Z in mount order. Without
// HOME there is no C, but the other letters do not move.
void AddDefaultDrives(Tables& t)
{
    std::vector<Mount> mounts = ReadMounts();

    const char* home = std::getenv("HOME");
    if (home && *home) {
        DriveEntry c;
        c.letter = 'C';
        c.folder = StripTrailingSlashes(home);
        c.type = DRIVE_FIXED;
        char real[PATH_MAX];
        // Mount points are compared with the resolved home path, so a home folder reached through
        // a symbolic link is matched to the file system it really lies on.
        std::string homeReal = ::realpath(home, real) ? std::string(real) : c.folder;
        const Mount* best = nullptr;
        // The longest mount point containing the home folder wins: for /home/u, "/home" beats "/".
        // The check for a following '/' keeps /home from claiming /home2/u. With equal lengths the
        // later mount wins, as it covers the earlier one.
        for (const Mount& m : mounts) {
            const std::string& mp = m.mountPoint;
            bool inside = homeReal == mp || mp == "/" ||
                          (homeReal.compare(0, mp.size(), mp) == 0 && homeReal.size() > mp.size() && homeReal[mp.size()] == '/');
            if (inside && (!best || mp.size() >= best->mountPoint.size()))
                best = &m;
        }
        if (best) {
            c.fileSystem = WindowsFileSystemName(best->fsType);
            if (IsReadableBlockDevice(best->source)) {
                c.device = best->source;
                c.label = LabelOfDevice(best->source);
            }
        }
        c.serial = HashSerial(c.folder);
        t.drives['C'] = c;
    }

    char letter = 'D';
    std::vector<std::string> seen;
    for (const Mount& m : mounts) {
        if (letter > 'Z')
            break;
        struct stat st;
        if (m.source.compare(0, 5, "/dev/") != 0 || ::stat(m.source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
            continue; // pseudo file systems, overlays, network mounts
        if (m.root != "/" || std::find(seen.begin(), seen.end(), m.source) != seen.end())
            continue; // bind mounts of a part, or a second mount of the same device
        // Recorded only after the root check, so a bind mount of a subfolder that is listed first
        // does not hide the full mount of the same device.
        seen.push_back(m.source);
        DriveEntry d;
        d.letter = letter++;
        d.folder = m.mountPoint;
        d.device = m.source;
        if (m.fsType == "iso9660" || m.fsType == "udf")
            d.type = DRIVE_CDROM;
        else if (IsRemovable(m.majorMinor))
            d.type = DRIVE_REMOVABLE;
        else
            d.type = DRIVE_FIXED;
        d.fileSystem = WindowsFileSystemName(m.fsType);
        d.label = LabelOfDevice(m.source);
        d.serial = HashSerial(m.source);
        t.drives[d.letter] = d;
    }
}

// Accepts whole-disk name prefixes, which leaves out loop and device-mapper entries. The boot and
// rpmb areas of MMC devices, such as mmcblk0boot0, share a disk's prefix and are rejected
// separately.
bool IsDiskName(const std::string& name)
{
    static const char* const prefixes[] = {"sd", "hd", "vd", "xvd", "nvme", "mmcblk"};
    bool match = false;
    for (const char* p : prefixes)
        match = match || name.compare(0, std::strlen(p), p) == 0;
    if (!match)
        return false;
    return name.find("boot") == std::string::npos && name.find("rpmb") == std::string::npos;
}

void AddDefaultDisks(Tables& t)
{
    DIR* dir = ::opendir("/sys/block");
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (names.size() < 256 && IsDiskName(name))
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting makes the numbering repeatable. Only accepted disks
    // use up a number: if sda is unreadable and sdb is readable, sdb becomes disk 0.
    std::sort(names.begin(), names.end());
    int number = 0;
    for (const std::string& name : names) {
        std::string dev = "/dev/" + name;
        struct stat st;
        if (::stat(dev.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
            continue;
        // Only disks this user can read are offered.
        if (::access(dev.c_str(), R_OK) != 0)
            continue;
        t.disks[number] = DiskEntry{number, dev};
        ++number;
    }
}

// Splits a config line into words; "..." keeps spaces inside one value.
std::vector<std::string> SplitWords(const std::string& line)
{
    // Quotes may begin inside a word: folder="/mnt/my disk" yields the single word folder=/mnt/my
    // disk. A pair of quotes with nothing between them still yields an empty word, because inWord
    // is set. '\r' counts as a separator, so files with CRLF line ends parse alike.
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            quoted = true;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

// Takes a name or the Windows numeric value; unrecognized text counts as a fixed drive.
UINT ParseDriveType(const std::string& v)
{
    if (v == "removable" || v == "2") return DRIVE_REMOVABLE;
    if (v == "fixed" || v == "3") return DRIVE_FIXED;
    if (v == "remote" || v == "4") return DRIVE_REMOTE;
    if (v == "cdrom" || v == "5") return DRIVE_CDROM;
    if (v == "ramdisk" || v == "6") return DRIVE_RAMDISK;
    return DRIVE_FIXED;
}

// The first word selects the kind, the second is the letter or disk number, and the rest are
// key=value pairs. Words without '=' are ignored, a repeated key keeps its last value, and a line
// with an unusable letter or number is dropped without an error.
void ApplyConfigLine(Tables& t, const std::vector<std::string>& words)
{
    if (words.size() < 2)
        return;
    std::map<std::string, std::string> keys;
    for (size_t i = 2; i < words.size(); ++i) {
        // Splits at the first '=', so a value may itself contain more of them.
        size_t eq = words[i].find('=');
        if (eq != std::string::npos)
            keys[words[i].substr(0, eq)] = words[i].substr(eq + 1);
    }
    std::string device = keys.count("image") ? keys["image"] : keys["device"];
    if (words[0] == "drive") {
        std::string l = words[1];
        if (!l.empty() && l.back() == ':')
            l.pop_back();
        if (l.size() != 1 || !std::isalpha((unsigned char)l[0]))
            return;
        DriveEntry d;
        d.letter = (char)std::toupper((unsigned char)l[0]);
        d.folder = keys.count("folder") ? StripTrailingSlashes(keys["folder"]) : std::string();
        d.device = device;
        d.type = keys.count("type") ? ParseDriveType(keys["type"]) : DRIVE_FIXED;
        d.label = Utf8ToAnsi(keys["label"]);
        d.fileSystem = keys["fs"];
        d.serial = keys.count("serial") ? (DWORD)std::strtoul(keys["serial"].c_str(), nullptr, 16)
                                        : HashSerial(d.device + d.folder);
        // Disk and start count only as a pair, and each must be a number to its last character. If
        // either fails, both fields keep their defaults.
        if (keys.count("disk") && keys.count("start")) {
            char* end = nullptr;
            long n = std::strtol(keys["disk"].c_str(), &end, 10);
            char* startEnd = nullptr;
            unsigned long long start = std::strtoull(keys["start"].c_str(), &startEnd, 10);
            if (end != keys["disk"].c_str() && *end == 0 && n >= 0 && n <= kMaxDiskNumber &&
                startEnd != keys["start"].c_str() && *startEnd == 0) {
                d.diskNumber = (int)n;
                d.diskStart = start;
            }
        }
        // Replaces the whole entry and merges nothing: a line that gives only a label for D also
        // removes the folder and device detected for D.
        t.drives[d.letter] = d;
    } else if (words[0] == "disk") {
        char* end = nullptr;
        long n = std::strtol(words[1].c_str(), &end, 10);
        if (end == words[1].c_str() || *end != 0 || n < 0 || n > kMaxDiskNumber || device.empty())
            return;
        t.disks[(int)n] = DiskEntry{(int)n, device};
    }
}

// The config file is read before detection because its "replace" line decides whether detection
// runs at all. Its other lines are applied afterwards so that they override detected entries with
// the same letter or number.
void Load(Tables& t)
{
    t.drives.clear();
    t.disks.clear();
    std::vector<std::vector<std::string>> lines;
    bool replace = false;
    const char* config = std::getenv("CORVESSA_DRIVES");
    if (config && *config) {
        std::ifstream in(config);
        std::string line;
        while (lines.size() < kMaxConfigLines && std::getline(in, line)) {
            std::vector<std::string> words = SplitWords(line);
            if (words.empty() || words[0][0] == '#')
                continue;
            // Counts only as the first line that is neither blank nor a comment. Further down it
            // is stored like other lines and ignored by ApplyConfigLine, which needs two words.
            if (lines.empty() && !replace && words.size() == 1 && words[0] == "replace") {
                replace = true;
                continue;
            }
            lines.push_back(std::move(words));
        }
    }
    if (!replace) {
        AddDefaultDrives(t);
        AddDefaultDisks(t);
    }
    for (const auto& words : lines)
        ApplyConfigLine(t, words);
    t.loaded = true;
}

// Call with TablesLock held, and use the reference only while holding it.
Tables& LoadedTables()
{
    Tables& t = TheTables();
    if (!t.loaded)
        Load(t);
    return t;
}

// Letter of "X:", "X:\" or "X:\anything"; 0 when the text names no drive.
char RootLetter(LPCSTR root)
{
    // A null root stands for C here, matching the "C:\" that StatFolderOf substitutes for a null
    // path.
    if (!root)
        return 'C';
    if (std::isalpha((unsigned char)root[0]) && root[1] == ':')
        return (char)std::toupper((unsigned char)root[0]);
    return 0;
}

// A null buffer means the caller does not want the text, which is no error. Otherwise size must
// include the NUL, so "FAT" needs 4; when it does not fit, the buffer is left untouched.
bool CopyText(const std::string& text, LPSTR buffer, DWORD size)
{
    if (!buffer)
        return true;
    if (text.size() + 1 > size)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

// Undoes three-digit octal escapes: "my\040disk" becomes "my disk", since 0 * 64 + 4 * 8 + 0 = 32.
// The first digit may be at most 3, which keeps the value within one byte. A backslash that starts
// no such escape is copied as it is.
std::string UnescapeMountField(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' &&
            field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += (char)((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::optional<DriveEntry> LookupDrive(char letter)
{
    letter = (char)std::toupper((unsigned char)letter);
    std::lock_guard<std::mutex> guard(TablesLock());
    Tables& t = LoadedTables();
    auto it = t.drives.find(letter);
    if (it == t.drives.end())
        return std::nullopt;
    return it->second;
}

std::optional<DiskEntry> LookupPhysicalDrive(int number)
{
    std::lock_guard<std::mutex> guard(TablesLock());
    Tables& t = LoadedTables();
    auto it = t.disks.find(number);
    if (it == t.disks.end())
        return std::nullopt;
    return it->second;
}

// One more than the highest number, not the number of entries: with disks 0 and 4 it returns 5,
// and LookupPhysicalDrive finds nothing for 1 to 3.
int CountPhysicalDrives()
{
    std::lock_guard<std::mutex> guard(TablesLock());
    Tables& t = LoadedTables();
    return t.disks.empty() ? 0 : t.disks.rbegin()->first + 1;
}

namespace {

// Matches whole path components, so "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab". An empty folder,
// as on a drive with only an image, holds nothing.
bool FolderHolds(const std::string& folder, const std::string& path)
{
    if (folder.empty())
        return false;
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The folder of a drive as the host resolves it (symbolic links followed).
std::string RealFolder(const std::string& folder)
{
    char real[PATH_MAX];
    return ::realpath(folder.c_str(), real) ? std::string(real) : folder;
}

// The drive holding path and that drive's folder as it matched; 0 for none.
char DriveHolding(const Tables& t, const std::string& path, std::string& matched)
{
    // The longest matching folder wins, and on a tie the earlier letter stays. Each folder is
    // tried as written and as resolved; matched reports the form that fitted, because the caller
    // cuts exactly that many characters off the path.
    char best = 0;
    for (const auto& [letter, d] : t.drives) {
        for (const std::string& f : {d.folder, RealFolder(d.folder)}) {
            if (FolderHolds(f, path) && (!best || f.size() > matched.size())) {
                best = letter;
                matched = f;
            }
        }
    }
    return best;
}

} // namespace

// Returns the letter of a drive that already covers the folder, possibly through a parent, or else
// adds a path-only drive. The lock spans search and insertion, so two threads cannot both add a
// drive for one folder. The result is 0 for a path that is not absolute or when D to Z are all
// taken.
char EnsureFolderDrive(const std::string& hostFolder)
{
    if (hostFolder.empty() || hostFolder[0] != '/')
        return 0;
    std::string folder = StripTrailingSlashes(hostFolder);
    std::lock_guard<std::mutex> guard(TablesLock());
    Tables& t = LoadedTables();
    std::string matched;
    if (char letter = DriveHolding(t, folder, matched))
        return letter;
    // Searches downwards from Z because detected drives fill the letters upwards from D.
    for (char letter = 'Z'; letter >= 'D'; --letter) {
        if (t.drives.count(letter))
            continue;
        DriveEntry d;
        d.letter = letter;
        d.folder = folder;
        d.type = DRIVE_FIXED;
        d.serial = HashSerial(folder);
        d.pathOnly = true;
        t.drives[letter] = d;
        return letter;
    }
    return 0;
}

// With no drive covering "/data/in/a.txt", its folder "/data/in" gets a letter, say Z, and the
// result is "Z:\a.txt". On failure windowsPath is left unchanged.
bool HostPathToWindowsPath(const std::string& hostPath, std::string& windowsPath)
{
    if (hostPath.empty() || hostPath[0] != '/')
        return false;
    std::string matched;
    char letter;
    {
        // The inner scope releases the mutex before EnsureFolderDrive, which locks it again.
        std::lock_guard<std::mutex> guard(TablesLock());
        letter = DriveHolding(LoadedTables(), hostPath, matched);
    }
    if (!letter) {
        size_t slash = hostPath.rfind('/');
        if (!EnsureFolderDrive(slash == 0 ? std::string("/") : hostPath.substr(0, slash)))
            return false;
        std::lock_guard<std::mutex> guard(TablesLock());
        letter = DriveHolding(LoadedTables(), hostPath, matched);
    }
    if (!letter)
        return false;
    // For the folder "/" only the slash itself is cut. For "/mnt/a" the rest starts with a
    // separator, which is removed next, so the backslash after the colon is not doubled.
    std::string rest = hostPath.substr(matched == "/" ? 1 : matched.size());
    if (!rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
    // '/' is never a trail byte of code page 932, so the separators can be changed after the conversion.
    std::string ansi = Utf8ToAnsi(rest);
    for (char& c : ansi) {
        if (c == '/')
            c = '\\';
    }
    windowsPath = std::string(1, letter) + ":\\" + ansi;
    return true;
}

void ReloadDriveTablesForTest()
{
    std::lock_guard<std::mutex> guard(TablesLock());
    // Only clears the flag. The next lookup rebuilds both tables from the current environment,
    // which also drops drives added by EnsureFolderDrive.
    TheTables().loaded = false;
}

// Bit 0 is A, so drives C and E give 0x14. Path-only drives are left out, which hides them from
// GetLogicalDriveStrings too.
DWORD GetLogicalDrives()
{
    std::lock_guard<std::mutex> guard(TablesLock());
    DWORD mask = 0;
    for (const auto& [letter, entry] : LoadedTables().drives)
        if (!entry.pathOnly)
            mask |= 1u << (letter - 'A');
    if (mask == 0)
        SetLastError(ERROR_SUCCESS);
    return mask;
}

DWORD GetLogicalDriveStrings(DWORD bufferLength, LPSTR buffer)
{
    DWORD mask = GetLogicalDrives();
    std::string text;
    for (int i = 0; i < 26; ++i) {
        if (mask & (1u << i)) {
            text += (char)('A' + i);
            text += ":\\";
            text += '\0';
        }
    }
    // Each drive takes four characters including its NUL, and one more NUL ends the list. For C
    // and E the text is 8 long: a buffer of 9 is needed, success returns 8, and a missing or
    // smaller buffer returns 9.
    if (!buffer || text.size() + 1 > bufferLength)
        return (DWORD)text.size() + 1;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return (DWORD)text.size();
}

UINT GetDriveType(LPCSTR rootPathName)
{
    char letter = RootLetter(rootPathName);
    if (!letter)
        return DRIVE_NO_ROOT_DIR;
    auto drive = LookupDrive(letter);
    return drive && !drive->pathOnly ? drive->type : DRIVE_NO_ROOT_DIR;
}

// Unlike GetDriveType, this also answers for path-only drives. A root without a letter and a
// letter without a drive give different errors.
BOOL GetVolumeInformation(LPCSTR rootPathName, LPSTR volumeNameBuffer, DWORD volumeNameSize,
                          LPDWORD volumeSerialNumber, LPDWORD maximumComponentLength,
                          LPDWORD fileSystemFlags, LPSTR fileSystemNameBuffer, DWORD fileSystemNameSize)
{
    char letter = RootLetter(rootPathName);
    auto drive = letter ? LookupDrive(letter) : std::nullopt;
    if (!drive) {
        SetLastError(letter ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
        return FALSE;
    }
    if (drive->folder.empty() && drive->device.empty()) {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    // The label is copied first, so it may already be in the caller's buffer when the file system
    // name turns out not to fit.
    if (!CopyText(drive->label, volumeNameBuffer, volumeNameSize) ||
        !CopyText(drive->fileSystem, fileSystemNameBuffer, fileSystemNameSize)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    if (volumeSerialNumber)
        *volumeSerialNumber = drive->serial;
    if (maximumComponentLength)
        *maximumComponentLength = 255;
    if (fileSystemFlags) {
        *fileSystemFlags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
        if (drive->type == DRIVE_CDROM)
            *fileSystemFlags |= FILE_READ_ONLY_VOLUME;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace {
bool StatFolderOf(LPCSTR path, struct statvfs& vfs)
{
    MappedPath mapped;
    if (!MapWindowsPath(path ? path : "C:\\", mapped))
        return false;
    if (mapped.kind != PathKind::File) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (::statvfs(mapped.hostPath.c_str(), &vfs) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}
}

BOOL GetDiskFreeSpace(LPCSTR rootPathName, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                      LPDWORD numberOfFreeClusters, LPDWORD totalNumberOfClusters)
{
    struct statvfs vfs;
    if (!StatFolderOf(rootPathName, vfs))
        return FALSE;
    ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    // The lower limit keeps perCluster at 1 or more, so the divisions below cannot divide by zero.
    // A unit of 4096 gives 8 sectors of 512 bytes per cluster.
    if (unit < 512)
        unit = 512;
    ULONGLONG perCluster = unit / 512;
    ULONGLONG clusterBytes = perCluster * 512;
    ULONGLONG freeClusters = (ULONGLONG)vfs.f_bavail * unit / clusterBytes;
    ULONGLONG totalClusters = (ULONGLONG)vfs.f_blocks * unit / clusterBytes;
    if (sectorsPerCluster)
        *sectorsPerCluster = (DWORD)perCluster;
    if (bytesPerSector)
        *bytesPerSector = 512;
    // The counts are clamped so that they do not wrap in 32 bits; with 4096-byte clusters that
    // happens from 16 TiB upwards.
    if (numberOfFreeClusters)
        *numberOfFreeClusters = (DWORD)std::min<ULONGLONG>(freeClusters, 0xFFFFFFFFu);
    if (totalNumberOfClusters)
        *totalNumberOfClusters = (DWORD)std::min<ULONGLONG>(totalClusters, 0xFFFFFFFFu);
    return TRUE;
}

BOOL GetDiskFreeSpaceEx(LPCSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                        PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes)
{
    // A drive that is only an image file: its size, nothing free.
    char letter = RootLetter(directoryName);
    auto drive = letter ? LookupDrive(letter) : std::nullopt;
    struct stat st {};
    // Without a folder there is no mounted file system to ask, so the image's own size is the
    // total. A block device without a folder does not pass the regular-file test and goes on to
    // StatFolderOf.
    if (drive && drive->folder.empty() && !drive->device.empty() && ::stat(drive->device.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode)) {
        if (freeBytesAvailableToCaller)
            freeBytesAvailableToCaller->QuadPart = 0;
        if (totalNumberOfBytes)
            totalNumberOfBytes->QuadPart = (ULONGLONG)st.st_size;
        if (totalNumberOfFreeBytes)
            totalNumberOfFreeBytes->QuadPart = 0;
        return TRUE;
    }
    struct statvfs vfs;
    if (!StatFolderOf(directoryName, vfs))
        return FALSE;
    ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    // f_bavail leaves out blocks reserved for privileged users while f_bfree counts them, so the
    // caller's share can be smaller than the total free space.
    if (freeBytesAvailableToCaller)
        freeBytesAvailableToCaller->QuadPart = (ULONGLONG)vfs.f_bavail * unit;
    if (totalNumberOfBytes)
        totalNumberOfBytes->QuadPart = (ULONGLONG)vfs.f_blocks * unit;
    if (totalNumberOfFreeBytes)
        totalNumberOfFreeBytes->QuadPart = (ULONGLONG)vfs.f_bfree * unit;
    return TRUE;
}
