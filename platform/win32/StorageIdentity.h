// Which host storage a Windows path lies on: the answers the destination
// checks compare (the file system's device, the disk behind a partition).
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// The host path behind a Windows path ("X:\a\b"), resolved without links:
// the path itself when it exists, else its nearest existing ancestor. False
// when the path cannot be mapped or nothing of it exists.
bool ResolveWindowsPathOnHost(const char* windowsPath, std::string& resolved, struct stat* st = nullptr);
// The raw device or image file behind a drive letter or a physical drive
// number, resolved; false when the table has none or it does not exist.
bool ResolveDriveDevice(char letter, std::string& resolved, struct stat* st = nullptr);
bool ResolvePhysicalDriveDevice(int number, std::string& resolved, struct stat* st = nullptr);
// The whole disk a partition's device number belongs to (sysfs: the
// partition's folder holds "partition", its parent folder "dev"). False when
// the device is no partition.
bool GetParentDiskDevice(dev_t device, dev_t& disk);
// Test hook: sysfs is read below this folder instead of /sys (empty: /sys).
void SetSysfsRootForTest(const std::string& root);
