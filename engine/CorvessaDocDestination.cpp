// Destination checks: nothing recovered is written onto the source being
// scanned. The scanned source is a drive letter, a physical disk or an image
// file; a destination is refused when it lies on the same storage under any
// name: the same letter, another letter or folder on the same device, any
// partition of the scanned disk, or the scanned image file itself. A folder
// beside an image file is allowed.
#include "engine/CorvessaDoc.h"

#include "core/FileNames.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StorageIdentity.h"
#include "platform/win32/TempFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {
char UpperLetter(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
}

bool IsLetter(char c)
{
    c = UpperLetter(c);
    return c >= 'A' && c <= 'Z';
}

// The drive a Windows path names: its letter, the current drive (C:) for a
// path without one, 0 for UNC and device paths.
char DestinationLetter(const char* path)
{
    if (IsLetter(path[0]) && path[1] == ':')
        return UpperLetter(path[0]);
    if ((path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'))
        return 0;
    return 'C';
}

// What stands behind the scanned source.
struct ScannedStorage {
    enum Kind { NONE, IMAGE_FILE, BLOCK_DEVICE, FOLDER } kind = NONE;
    struct stat st = {}; // the image file, the block device or the folder
    bool wholeDisk = false; // a physical disk: its partitions count too
};

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A device number lies on the scanned storage.
bool DeviceOnScanned(dev_t device, const ScannedStorage& scanned)
{
    switch (scanned.kind) {
    case ScannedStorage::BLOCK_DEVICE: {
        if (device == scanned.st.st_rdev)
            return true;
        dev_t disk;
        return scanned.wholeDisk && GetParentDiskDevice(device, disk) && disk == scanned.st.st_rdev;
    }
    case ScannedStorage::FOLDER:
        return device == scanned.st.st_dev;
    default:
        return false;
    }
}

bool DescribeDevice(const std::string& resolved, const struct stat& st, bool wholeDisk, ScannedStorage& out)
{
    (void)resolved;
    out.st = st;
    out.wholeDisk = wholeDisk;
    if (S_ISBLK(st.st_mode))
        out.kind = ScannedStorage::BLOCK_DEVICE;
    else if (S_ISREG(st.st_mode))
        out.kind = ScannedStorage::IMAGE_FILE;
    else
        return false;
    return true;
}

bool DescribeScanned(const CRecoveryEngine& engine, ScannedStorage& out)
{
    const char* source = engine.GetSourcePathText();
    std::string resolved;
    struct stat st;
    switch (engine.GetSourceKind()) {
    case SOURCE_LOGICAL:
    case SOURCE_CD_DRIVE: {
        if (!IsLetter(source[0]) || source[1] != ':')
            return false;
        char letter = UpperLetter(source[0]);
        if (ResolveDriveDevice(letter, resolved, &st) && DescribeDevice(resolved, st, false, out))
            return true;
        std::optional<DriveEntry> drive = LookupDrive(letter);
        if (drive && !drive->folder.empty() && stat(drive->folder.c_str(), &st) == 0) {
            out.kind = ScannedStorage::FOLDER;
            out.st = st;
            return true;
        }
        return false;
    }
    case SOURCE_PHYSICAL: {
        const size_t prefix = 17;
        if (strncmp(source, "\\\\.\\PHYSICALDRIVE", prefix) != 0)
            return false; // member-set partitions are checked with the member disks
        char* end = nullptr;
        long number = strtol(source + prefix, &end, 10);
        if (end == source + prefix || number < 0 || number > 255)
            return false;
        return ResolvePhysicalDriveDevice((int)number, resolved, &st) && DescribeDevice(resolved, st, true, out);
    }
    case SOURCE_FLAT_FILE:
    case SOURCE_DISK_IMAGE: {
        MappedPath mapped;
        if (!MapWindowsPath(source, mapped) || stat(mapped.hostPath.c_str(), &st) != 0)
            return false;
        return DescribeDevice(mapped.hostPath, st, true, out);
    }
    default:
        return false;
    }
}
}

int CCorvessaDoc::IsOnScannedDrive(const char* path)
{
    if (!path || !path[0])
        return 0;
    const char* source = m_engine.GetSourcePathText();
    const char letter = DestinationLetter(path);
    const int kind = m_engine.GetSourceKind();
    if ((kind == SOURCE_LOGICAL || kind == SOURCE_CD_DRIVE) && letter && IsLetter(source[0]) && source[1] == ':' &&
        letter == UpperLetter(source[0]))
        return 1;
    ScannedStorage scanned;
    if (!DescribeScanned(m_engine, scanned))
        return 0;

    // The destination's drive under another name: its raw device.
    if (letter) {
        std::string device;
        struct stat st;
        if (ResolveDriveDevice(letter, device, &st)) {
            if (scanned.kind == ScannedStorage::IMAGE_FILE && SameFile(st, scanned.st))
                return 1;
            if (S_ISBLK(st.st_mode) && DeviceOnScanned(st.st_rdev, scanned))
                return 1;
        }
    }
    // Where the destination lands on the host.
    std::string resolved;
    struct stat st;
    if (!ResolveWindowsPathOnHost(path, resolved, &st))
        return 0;
    if (scanned.kind == ScannedStorage::IMAGE_FILE)
        return SameFile(st, scanned.st) ? 1 : 0;
    if (S_ISBLK(st.st_mode) && DeviceOnScanned(st.st_rdev, scanned))
        return 1;
    return DeviceOnScanned(st.st_dev, scanned) ? 1 : 0;
}

int CCorvessaDoc::RefuseSameDriveDestination(const char* path)
{
    int refused = IsOnScannedDrive(path);
    if (refused)
        PromptMessageId(IDS_SAME_DRIVE_DESTINATION, MB_OK);
    return refused;
}

namespace {

DeleteProtectionTest g_deleteProtectionTest = nullptr;

} // namespace

DeleteProtectionTest SetDeleteProtectionTest(DeleteProtectionTest test)
{
    DeleteProtectionTest previous = g_deleteProtectionTest;
    g_deleteProtectionTest = test;
    return previous;
}

int CCorvessaDoc::IsDeleteProtectedDestination(const char* path)
{
    // The wizard's main window registers the test; without it nothing is protected.
    if (!g_deleteProtectionTest || !path)
        return 0;
    return g_deleteProtectionTest(path);
}

CString GetTempFolder()
{
    std::string host, windows;
    if (!GetPrivateTempFolder(host) || !HostPathToWindowsPath(host, windows))
        return CString();
    if (windows.empty() || windows.back() != '\\')
        windows += '\\';
    return CString(windows);
}

BOOL MakeRandomTempName(const char* folder, char* out, size_t outSize, const char* sourceName)
{
    static std::atomic<unsigned> counter{0};
    if (!out || outSize == 0)
        return FALSE;
    out[0] = 0;
    CString base = folder ? CString(folder) : GetTempFolder();
    if (base.IsEmpty())
        return FALSE;

    const char* extension = "tmp";
    const char* dot = sourceName ? strrchr(sourceName, '.') : nullptr;
    if (dot && dot != sourceName && dot[1] != 0)
        extension = dot + 1;

    std::random_device device;
    std::mt19937 random(device());
    const char* separator = EndsWithBackslash(base) ? "" : "\\";
    // A few attempts: a name taken since it was drawn is never reused.
    for (int attempt = 0; attempt < 64; ++attempt) {
        char letters[16];
        for (int i = 0; i < 15; ++i)
            letters[i] = (char)('a' + random() % 24);
        letters[15] = 0;
        int number = (int)((random() & 0x7FFF) + counter.fetch_add(1));
        int length = snprintf(out, outSize, "%s%s%s%d.%s", (const char*)base, separator, letters, number, extension);
        if (length < 0 || (size_t)length >= outSize) {
            out[0] = 0;
            return FALSE;
        }
        MappedPath mapped;
        if (!MapWindowsPath(out, mapped) || mapped.kind != PathKind::File) {
            out[0] = 0;
            return FALSE;
        }
        int error = CreateExclusiveHostFile(mapped.hostPath);
        if (error == 0)
            return TRUE;
        if (error != EEXIST)
            break;
    }
    out[0] = 0;
    return FALSE;
}
