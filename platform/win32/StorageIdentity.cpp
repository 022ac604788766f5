/*
 * Answers which host file, device or disk stands behind a Windows path, a drive letter or a disk
 * number. Names go through the drive table first and then through realpath and stat, so callers
 * can compare device numbers from st instead of spellings. GetParentDiskDevice goes on from such a
 * number to the whole disk by reading sysfs. Results count only when true is returned, since
 * resolved may be set before stat fails.
 */
#include "platform/win32/StorageIdentity.h"

#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/sysmacros.h>

namespace {
std::string& SysfsRoot()
{
    static std::string root = "/sys";
    return root;
}

// With only /mnt/e present, /mnt/e/new/a.txt fails twice and then resolves to /mnt/e; st describes
// that folder.
bool ResolveExisting(const std::string& hostPath, std::string& resolved, struct stat* st)
{
    std::string path = hostPath;
    // Each step drops one component, so the walk ends at "/" at the latest.
    for (int step = 0; step < 4096 && !path.empty(); ++step) {
        char buffer[PATH_MAX];
        if (realpath(path.c_str(), buffer)) {
            resolved = buffer;
            struct stat local;
            return stat(resolved.c_str(), st ? st : &local) == 0;
        }
        size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            return false;
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    return false;
}

bool ReadDevFile(const std::string& path, dev_t& out)
{
    std::ifstream in(path);
    unsigned major = 0, minor = 0;
    char colon = 0;
    // Reads text such as 8:16 into major 8 and minor 16.
    if (!(in >> major >> colon >> minor) || colon != ':')
        return false;
    out = makedev(major, minor);
    return true;
}
}

bool ResolveWindowsPathOnHost(const char* windowsPath, std::string& resolved, struct stat* st)
{
    MappedPath mapped;
    if (!windowsPath || !MapWindowsPath(windowsPath, mapped) || mapped.hostPath.empty())
        return false;
    return ResolveExisting(mapped.hostPath, resolved, st);
}

bool ResolveDriveDevice(char letter, std::string& resolved, struct stat* st)
{
    std::optional<DriveEntry> entry = LookupDrive(letter);
    if (!entry || entry->device.empty())
        return false;
    // No walk to an ancestor here: a missing device must fail, or its folder would be taken for
    // it.
    char buffer[PATH_MAX];
    if (!realpath(entry->device.c_str(), buffer))
        return false;
    resolved = buffer;
    struct stat local;
    return stat(resolved.c_str(), st ? st : &local) == 0;
}

bool ResolvePhysicalDriveDevice(int number, std::string& resolved, struct stat* st)
{
    std::optional<DiskEntry> entry = LookupPhysicalDrive(number);
    if (!entry || entry->device.empty())
        return false;
    char buffer[PATH_MAX];
    if (!realpath(entry->device.c_str(), buffer))
        return false;
    resolved = buffer;
    struct stat local;
    return stat(resolved.c_str(), st ? st : &local) == 0;
}

bool GetParentDiskDevice(dev_t device, dev_t& disk)
{
    char name[64];
    snprintf(name, sizeof name, "/dev/block/%u:%u", major(device), minor(device));
    char buffer[PATH_MAX];
    // The sysfs entry is a link. It is resolved first so that the parent of partition 8:1 is its
    // disk's folder, where dev may read 8:0, and not dev/block.
    if (!realpath((SysfsRoot() + name).c_str(), buffer))
        return false;
    std::string folder = buffer;
    struct stat st;
    if (stat((folder + "/partition").c_str(), &st) != 0)
        return false;
    size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    return ReadDevFile(folder.substr(0, slash) + "/dev", disk);
}

void SetSysfsRootForTest(const std::string& root)
{
    SysfsRoot() = root.empty() ? std::string("/sys") : root;
}
