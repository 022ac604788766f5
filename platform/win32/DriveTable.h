// Drive letters and physical drives: which host folder, device or image file
// stands behind "X:\...", "\\.\X:" and "\\.\PHYSICALDRIVEn".
//
// Default tables (built once, on first use):
// - C: is the user's home folder ($HOME); its raw device is the block device
//   of the file system holding it, when that device can be read.
// - D:, E:, ... are the other mounted block-device file systems of
//   /proc/self/mountinfo in mount order (type 2 when the disk is removable,
//   5 for iso9660/udf, else 3; raw device = the mount source).
// - PHYSICALDRIVE0, 1, ... are the disks of /sys/block (sd*, hd*, vd*, xvd*,
//   nvme*, mmcblk*) whose node exists under /dev, in name order.
//
// The file named by the environment variable CORVESSA_DRIVES adds entries or
// replaces the defaults. One entry a line; '#' starts a comment line:
//
//   replace
//   drive E type=3 image=/path/fat.img folder=/path/mnt label=TEST fs=FAT serial=1234ABCD
//   disk 1 image=/path/disk.img
//
// - "replace" as the first entry line drops every default entry (tests
//   always start with it, so they never see the host's disks).
// - drive X: keys type (2, 3, 4, 5, 6 or removable, fixed, remote, cdrom,
//   ramdisk; default 3), folder (host folder for file paths), image or device
//   (raw device or image file behind "\\.\X:"), label (UTF-8 in the file),
//   fs (file-system name), serial (hexadecimal), disk and start (the letter
//   is the partition of physical drive N that starts at 512-byte sector S:
//   "disk=1 start=2048"; its length is the size of its image or device). A
//   later line for the same letter replaces the earlier entry, default or not.
// - disk N (0..255): image or device.
// - A value holding spaces is written in double quotes: folder="/a b/c".
// Unknown keys and malformed lines are skipped.
#pragma once

#include "platform/win32/Win32Types.h"

#include <optional>
#include <string>

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

// File-system flags of GetVolumeInformation.
#define FILE_CASE_SENSITIVE_SEARCH 0x00000001
#define FILE_CASE_PRESERVED_NAMES 0x00000002
#define FILE_UNICODE_ON_DISK 0x00000004
#define FILE_READ_ONLY_VOLUME 0x00080000

struct DriveEntry {
    char letter = 0;        // 'A'..'Z'
    std::string folder;     // host folder (UTF-8, no trailing '/'), empty: no file access
    std::string device;     // host path of the raw device or image, empty: none
    UINT type = DRIVE_FIXED;
    std::string label;      // code page 932
    DWORD serial = 0;
    std::string fileSystem; // "FAT", "NTFS", "CDFS", "UDF", ...
    bool pathOnly = false;  // given by EnsureFolderDrive: reaches files, never enumerated
    int diskNumber = -1;    // disk=: the physical drive holding it, -1: not declared
    ULONGLONG diskStart = 0; // start=: its first 512-byte sector on that drive
};

struct DiskEntry {
    int number = 0;
    std::string device; // host path of the block device or image
};

// Copies of the entries (the tables may be reloaded by tests).
std::optional<DriveEntry> LookupDrive(char letter);
std::optional<DiskEntry> LookupPhysicalDrive(int number);
// One more than the highest physical drive number (0 when there is none).
int CountPhysicalDrives();

DWORD GetLogicalDrives();
// "C:\<0>D:\<0><0>"; the length without the last 0, or the size needed
// (with the last 0) when the buffer is too small.
DWORD GetLogicalDriveStrings(DWORD bufferLength, LPSTR buffer);
// root: "X:\", "X:" or nullptr (the current drive, C:).
UINT GetDriveType(LPCSTR rootPathName);
BOOL GetVolumeInformation(LPCSTR rootPathName, LPSTR volumeNameBuffer, DWORD volumeNameSize,
                          LPDWORD volumeSerialNumber, LPDWORD maximumComponentLength,
                          LPDWORD fileSystemFlags, LPSTR fileSystemNameBuffer, DWORD fileSystemNameSize);
// From statvfs of the drive's host folder; a drive without a folder fails
// with ERROR_NOT_READY.
BOOL GetDiskFreeSpace(LPCSTR rootPathName, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                      LPDWORD numberOfFreeClusters, LPDWORD totalNumberOfClusters);
BOOL GetDiskFreeSpaceEx(LPCSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                        PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes);

inline BOOL GetVolumeInformationA(LPCSTR root, LPSTR name, DWORD nameSize, LPDWORD serial, LPDWORD maxLen,
                                  LPDWORD flags, LPSTR fsName, DWORD fsNameSize)
{
    return GetVolumeInformation(root, name, nameSize, serial, maxLen, flags, fsName, fsNameSize);
}
inline UINT GetDriveTypeA(LPCSTR root) { return GetDriveType(root); }

// A drive for a host folder (absolute, UTF-8): the drive whose folder holds
// it (the deepest such folder), else a new fixed drive with that folder at
// the last free letter from Z: down to D:. 0 when every such letter is taken.
// A drive added here lasts until the tables are reloaded. It serves paths
// only: GetLogicalDrives and GetLogicalDriveStrings leave it out and
// GetDriveType answers DRIVE_NO_ROOT_DIR for it.
char EnsureFolderDrive(const std::string& hostFolder);
// "X:\a\b" (code page 932) for an absolute host path, its folder given a
// drive by EnsureFolderDrive; false when no drive can be had.
bool HostPathToWindowsPath(const std::string& hostPath, std::string& windowsPath);

// Test hook: forgets the tables; the next lookup reads them again
// (CORVESSA_DRIVES as it is then).
void ReloadDriveTablesForTest();

// Mount-point text of /proc/self/mountinfo with its octal escapes (\040) undone.
std::string UnescapeMountField(const std::string& field);
