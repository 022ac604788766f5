// File sources wait for the platform file calls: until then no file opens.
#include "core/DiskVolume.h"
#include "core/DeviceHelpers.h"
BOOL CDiskVolume::OpenFlatFile(const char*) { return FALSE; }
BOOL CDiskVolume::OpenImageFile(const char*) { return FALSE; }
ULONGLONG CDiskVolume::ReadBinHeader() { return 0; }
int CDiskVolume::ReadImageSectors(BYTE*, ULONGLONG, int) { m_status = 1; return 0; }
int CDiskVolume::WriteImageSectors(const BYTE*, ULONGLONG, int) { m_status = 1; return 0; }
DWORD SeekHandle64(HANDLE, LONGLONG, DWORD) { return ~0u; }
int MarkCdDriveKind(char, DWORD&) { return 1; }
