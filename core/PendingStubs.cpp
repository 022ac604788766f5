// File sources wait for the platform file calls: until they are there no
// file opens and no device is counted.
#include "core/DiskVolume.h"

#if !(__has_include("platform/win32/Files.h") && __has_include("platform/win32/Devices.h"))

#include "core/DeviceHelpers.h"
#include "core/DiskVolumeNT.h"

BOOL CDiskVolume::OpenFlatFile(const char*) { return FALSE; }
BOOL CDiskVolume::OpenImageFile(const char*) { return FALSE; }
ULONGLONG CDiskVolume::ReadBinHeader() { return 0; }
int CDiskVolume::ReadImageSectors(BYTE*, ULONGLONG, int) { m_status = VOLUME_FAILED; return 0; }
int CDiskVolume::WriteImageSectors(const BYTE*, ULONGLONG, int) { m_status = VOLUME_FAILED; return 0; }
DWORD SeekHandle64(HANDLE, LONGLONG, DWORD) { return ~0u; }
int MarkCdDriveKind(char, DWORD&) { return 1; }

#endif
