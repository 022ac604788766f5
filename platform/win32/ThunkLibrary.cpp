/*
 * Answers the library's disk and CD calls by opening the drive anew for each call through the
 * layer's file functions. RegisterThunkLibrary stores the options, empties the transfer log and
 * enters the functions in the module table, from which callers reach them by name. Hard disk calls
 * pass through OpenDisk, which checks the drive and reads its geometry, and then through Transfer
 * or DriveParameters where data or sizes are wanted. Failure is answered with 0, and transfers
 * answer the number of whole sectors moved.
 */
#include "platform/win32/ThunkLibrary.h"

#include "platform/win32/Devices.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/Modules.h"

#include <cctype>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// Guards the options and the log. It is held just long enough to copy or change them, not during
// device access.
std::mutex g_mutex;
ThunkLibraryOptions g_options;
std::vector<ThunkTransfer> g_transfers;

void Log(const char* name, BYTE drive, ULONGLONG sector, DWORD count)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // The log stops growing at 100,000 entries; later transfers still happen but are not recorded.
    if (g_transfers.size() < 100000)
        g_transfers.push_back(ThunkTransfer{name, drive, sector, count});
}

// Returns a copy, so a caller works with one consistent set even if the library is registered
// again meanwhile.
ThunkLibraryOptions Options()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_options;
}

// Owns the open handle and closes it on every way out, including an OpenDisk that fails after
// CreateFile. Pass it by reference: a copy would close the same handle again.
struct Disk {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DISK_GEOMETRY geometry{};
    ULONGLONG sectors = 0;
    ~Disk()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

// Maps BIOS numbers to disk table indexes, so 81h opens \\.\PHYSICALDRIVE1. Write access is
// requested for writes only. The geometry and sector count are usable only after a true answer.
bool OpenDisk(BYTE drive, bool write, Disk& disk)
{
    if (drive < 0x80 || !LookupPhysicalDrive(drive - 0x80))
        return false;
    char name[40];
    snprintf(name, sizeof name, "\\\\.\\PHYSICALDRIVE%d", drive - 0x80);
    disk.handle = CreateFile(name, GENERIC_READ | (write ? GENERIC_WRITE : 0), FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (disk.handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    LARGE_INTEGER size;
    // A zero in any of these fields is refused because later code divides by them.
    if (!DeviceIoControl(disk.handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &disk.geometry,
                         sizeof disk.geometry, &returned, nullptr) ||
        disk.geometry.BytesPerSector == 0 || disk.geometry.TracksPerCylinder == 0 ||
        disk.geometry.SectorsPerTrack == 0 || !GetFileSizeEx(disk.handle, &size))
        return false;
    // Rounds down, so a partial sector at the end of the disk is not addressable.
    disk.sectors = (ULONGLONG)size.QuadPart / disk.geometry.BytesPerSector;
    return true;
}

// Address conversion and reported parameters must share these limits. Otherwise a caller computing
// cylinder, head and sector from GetDriveParameter32 would reach the wrong sector.
DWORD LegacyHeads(const Disk& d) { return d.geometry.TracksPerCylinder > 255 ? 255 : d.geometry.TracksPerCylinder; }
DWORD LegacySectors(const Disk& d) { return d.geometry.SectorsPerTrack > 63 ? 63 : d.geometry.SectorsPerTrack; }

// Whole sectors moved at sector lba; the count of those that moved.
int Transfer(Disk& disk, ULONGLONG lba, DWORD count, LPVOID buffer, bool write)
{
    if (!buffer || count == 0 || lba >= disk.sectors)
        return 0;
    // The subtraction cannot wrap, as lba is below the sector count here. On a disk of 1,000
    // sectors, 5 sectors at 998 become 2.
    if (count > disk.sectors - lba)
        count = (DWORD)(disk.sectors - lba);
    DWORD bps = disk.geometry.BytesPerSector;
    LARGE_INTEGER position;
    position.QuadPart = (LONGLONG)(lba * bps);
    if (!SetFilePointerEx(disk.handle, position, nullptr, FILE_BEGIN))
        return 0;
    DWORD done = 0;
    if (write)
        WriteFile(disk.handle, buffer, count * bps, &done, nullptr);
    else
        ReadFile(disk.handle, buffer, count * bps, &done, nullptr);
    // A partly moved sector does not count: 1,300 bytes at 512 a sector answer 2.
    return (int)(done / bps);
}

int DllGetVersion(DWORD* major, DWORD* minor)
{
    ThunkLibraryOptions o = Options();
    if (major)
        *major = o.major;
    if (minor)
        *minor = o.minor;
    return 1;
}

int GetDriveType32(BYTE drive)
{
    // From 80h up the number is a hard disk, which must open to be reported. Below that 0 is A:
    // and 25 is Z:, and only removable drives get a nonzero answer.
    if (drive >= 0x80) {
        Disk disk;
        return OpenDisk(drive, false, disk) ? 3 : 0;
    }
    auto entry = drive < 26 ? LookupDrive((char)('A' + drive)) : std::nullopt;
    return entry && entry->type == DRIVE_REMOVABLE ? 2 : 0;
}

int ResetDrive32(BYTE drive)
{
    Disk disk;
    // The answer says whether the disk can be opened; its contents and state are left alone.
    return OpenDisk(drive, false, disk) ? 1 : 0;
}

int ChsTransfer(BYTE drive, WORD cylinder, BYTE head, BYTE sector, BYTE count, LPVOID buffer, bool write)
{
    Disk disk;
    if (!OpenDisk(drive, write, disk))
        return 0;
    DWORD heads = LegacyHeads(disk), sectors = LegacySectors(disk);
    // Sectors count from 1 but heads from 0, hence the different comparisons. Addresses refused
    // here do not reach the log.
    if (sector == 0 || sector > sectors || head >= heads)
        return 0;
    // With 255 heads and 63 sectors, cylinder 1, head 2, sector 3 gives (1 * 255 + 2) * 63 + 3 - 1
    // = 16193.
    ULONGLONG lba = ((ULONGLONG)cylinder * heads + head) * sectors + sector - 1;
    // Records the count asked for; Transfer may move fewer.
    Log(write ? "WritePhysicalSector32" : "ReadPhysicalSector32", drive, lba, count);
    return Transfer(disk, lba, count, buffer, write);
}

int ReadPhysicalSector32(BYTE drive, WORD cylinder, BYTE head, BYTE sector, BYTE count, LPVOID buffer)
{
    return ChsTransfer(drive, cylinder, head, sector, count, buffer, false);
}

int WritePhysicalSector32(BYTE drive, WORD cylinder, BYTE head, BYTE sector, BYTE count, LPVOID buffer)
{
    return ChsTransfer(drive, cylinder, head, sector, count, buffer, true);
}

// Serves both parameter calls. The legacy form uses the limited geometry, the extended form the
// disk's own values; each output pointer may be null.
void DriveParameters(const Disk& disk, bool extended, WORD* cylinders, WORD* heads, WORD* sectors, DWORD* total,
                     WORD* bytesPerSector)
{
    DWORD h = extended ? disk.geometry.TracksPerCylinder : LegacyHeads(disk);
    DWORD s = extended ? disk.geometry.SectorsPerTrack : LegacySectors(disk);
    // At 255 heads and 63 sectors a cylinder holds 16,065 sectors. A disk of 20,000,000 sectors
    // has 1,244 whole cylinders, which the legacy form cuts to 1,024.
    ULONGLONG c = disk.sectors / ((ULONGLONG)h * s);
    ULONGLONG limit = extended ? 0xFFFF : 1024;
    if (c > limit)
        c = limit;
    // The legacy total covers only what the reported geometry can address, here 1,024 * 16,065 =
    // 16,450,560. The extended total is the real count, held at the largest DWORD if it is
    // greater.
    ULONGLONG t = extended ? disk.sectors : c * h * s;
    if (t > 0xFFFFFFFFu)
        t = 0xFFFFFFFFu;
    if (cylinders)
        *cylinders = (WORD)c;
    if (heads)
        *heads = (WORD)h;
    if (sectors)
        *sectors = (WORD)s;
    if (total)
        *total = (DWORD)t;
    if (bytesPerSector)
        *bytesPerSector = (WORD)disk.geometry.BytesPerSector;
}

int GetDriveParameter32(BYTE drive, WORD* cylinders, WORD* heads, WORD* sectors, DWORD* total, WORD* bytesPerSector)
{
    Disk disk;
    if (!OpenDisk(drive, false, disk))
        return 0;
    DriveParameters(disk, false, cylinders, heads, sectors, total, bytesPerSector);
    return 1;
}

int CheckExtensionsPresent32(BYTE drive)
{
    Disk disk;
    // With extensions switched off the disk is not opened at all.
    return Options().extensions && OpenDisk(drive, false, disk) ? 1 : 0;
}

int ExtLockDrive32(BYTE drive)
{
    Disk disk;
    return OpenDisk(drive, false, disk) ? 1 : 0;
}

int ExtUnlockDrive32(BYTE drive)
{
    Disk disk;
    return OpenDisk(drive, false, disk) ? 1 : 0;
}

int ExtReadPhysicalSector32(BYTE drive, DWORD sector, WORD count, LPVOID buffer)
{
    // Logged before any check, so refused calls appear too, unlike in ChsTransfer.
    Log("ExtReadPhysicalSector32", drive, sector, count);
    Disk disk;
    return Options().extensions && OpenDisk(drive, false, disk) ? Transfer(disk, sector, count, buffer, false) : 0;
}

int ExtWritePhysicalSector32(BYTE drive, DWORD sector, WORD count, LPVOID buffer)
{
    Log("ExtWritePhysicalSector32", drive, sector, count);
    Disk disk;
    return Options().extensions && OpenDisk(drive, true, disk) ? Transfer(disk, sector, count, buffer, true) : 0;
}

int ExtGetDriveParameter32(BYTE drive, WORD* cylinders, WORD* heads, WORD* sectors, DWORD* total,
                           WORD* bytesPerSector)
{
    Disk disk;
    ThunkLibraryOptions o = Options();
    if (!o.extensions || !OpenDisk(drive, false, disk))
        return 0;
    DriveParameters(disk, true, cylinders, heads, sectors, total, bytesPerSector);
    // Replaces the computed total only; the geometry values stay those of the disk.
    if (o.extendedTotal && total)
        *total = o.extendedTotal;
    return 1;
}

int ReadSectorsFromCD(BYTE driveLetter, DWORD sector, WORD count, LPVOID buffer)
{
    Log("ReadSectorsFromCD", driveLetter, sector, count);
    // Takes a letter in either case, not a drive number as the other calls do.
    char letter = (char)toupper(driveLetter);
    auto entry = letter >= 'A' && letter <= 'Z' ? LookupDrive(letter) : std::nullopt;
    if (!entry || entry->type != DRIVE_CDROM || !buffer || count == 0)
        return 0;
    // The path takes six characters and a terminator, so eight bytes are enough.
    char name[8];
    snprintf(name, sizeof name, "\\\\.\\%c:", letter);
    HANDLE h = CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER position;
    // Offsets and lengths use 2,048-byte sectors whatever the drive reports; sector 16 starts at
    // byte 32,768.
    position.QuadPart = (LONGLONG)sector * 2048;
    DWORD done = 0;
    if (SetFilePointerEx(h, position, nullptr, FILE_BEGIN))
        ReadFile(h, buffer, (DWORD)count * 2048, &done, nullptr);
    CloseHandle(h);
    return (int)(done / 2048);
}

} // namespace

void RegisterThunkLibrary(const ThunkLibraryOptions& options)
{
    {
        // The options are in place before the functions can be found in the module table, and the
        // lock is released before RegisterModule is called.
        std::lock_guard<std::mutex> lock(g_mutex);
        g_options = options;
        g_transfers.clear();
    }
    RegisterModule(THUNK_LIBRARY_NAME, {
                                           {"DllGetVersion", ModuleProc(&DllGetVersion)},
                                           {"GetDriveType32", ModuleProc(&GetDriveType32)},
                                           {"ResetDrive32", ModuleProc(&ResetDrive32)},
                                           {"ReadPhysicalSector32", ModuleProc(&ReadPhysicalSector32)},
                                           {"WritePhysicalSector32", ModuleProc(&WritePhysicalSector32)},
                                           {"GetDriveParameter32", ModuleProc(&GetDriveParameter32)},
                                           {"CheckExtensionsPresent32", ModuleProc(&CheckExtensionsPresent32)},
                                           {"ExtLockDrive32", ModuleProc(&ExtLockDrive32)},
                                           {"ExtUnlockDrive32", ModuleProc(&ExtUnlockDrive32)},
                                           {"ExtReadPhysicalSector32", ModuleProc(&ExtReadPhysicalSector32)},
                                           {"ExtWritePhysicalSector32", ModuleProc(&ExtWritePhysicalSector32)},
                                           {"ExtGetDriveParameter32", ModuleProc(&ExtGetDriveParameter32)},
                                           {"ReadSectorsFromCD", ModuleProc(&ReadSectorsFromCD)},
                                       });
}

void UnregisterThunkLibrary()
{
    UnregisterModule(THUNK_LIBRARY_NAME);
}

std::vector<ThunkTransfer> ThunkTransfersForTest()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_transfers;
}
