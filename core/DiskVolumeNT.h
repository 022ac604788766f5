// The volume of the NT family: logical drives as "\\.\X:", physical disks as
// "\\.\PHYSICALDRIVEn", CD/DVD drives, positioned reads and writes, disk
// geometry and volume locks. Sources are opened for reading only.
#pragma once

#include "core/DiskVolume.h"

struct DISK_GEOMETRY;
enum MEDIA_TYPE : int32_t;

class CDiskVolumeNT : public CDiskVolume {
public:
    explicit CDiskVolumeNT(IVolumeEngine* engine);
    ~CDiskVolumeNT() override;

    BOOL OpenCdDrive(const char* root) override;
    int LocateCdDevice(char letter, WORD bytesPerSector, int& driveNumber) override;
    BOOL ProbeIso9660Drive(const char* root, WORD& fsCode) override;
    BOOL LockVolume(BOOL ask) override;
    BOOL UnlockVolume() override;
    BOOL LockIfWin9x(BOOL) override { return TRUE; }
    BOOL UnlockIfWin9x() override { return TRUE; }
    BOOL LockIfNT(BOOL ask) override { return LockVolume(ask); }
    BOOL UnlockIfNT() override { return UnlockVolume(); }
    int CountPhysicalDrives() override;
    BOOL OpenSource(const char* path, DWORD kind) override;
    BOOL OpenLogicalDrive(const char* root) override;
    BOOL OpenPhysicalDrive(const char* name) override;
    BOOL Close() override;
    BOOL FlushVolume() override;
    int ReadRaw(BYTE* buffer, ULONGLONG sector, int count) override;
    int WriteRaw(const BYTE* buffer, ULONGLONG sector, int count) override;
    int ReadPhysical(BYTE* buffer, ULONGLONG sector, int count) override { return ReadRaw(buffer, sector, count); }
    int WritePhysical(const BYTE* buffer, ULONGLONG sector, int count) override
    {
        return WriteRaw(buffer, sector, count);
    }

    // Grows the I/O buffer to at least bytes; message 51303 and no buffer when memory runs out.
    void EnsureIoBuffer(DWORD bytes);

    DWORD m_ioBufferSize = 0x8000;
    BYTE* m_ioBuffer = nullptr;
    ULONGLONG m_nextSector = ~0ULL;

private:
    bool CdDeviceName(char letter, char* name, size_t size);
    bool SeekForTransfer(ULONGLONG sector, int count, ULONGLONG& bytes);
    void ShowOpenFailure();
    void LearnSourceBytes();
};

BOOL GetDiskGeometryNT(HANDLE handle, DISK_GEOMETRY& geometry);
// Sectors of a physical disk: the larger of the CHS product and the size the
// extended geometry (or probing for the end) gives.
ULONGLONG GetPhysicalDriveSectorCountNT(int driveNumber, HANDLE handle, const DISK_GEOMETRY& geometry);
// Offset of the last readable step-sized block at or after start: the end
// guess is doubled while it reads, then the gap is halved. start itself
// when nothing reads there.
ULONGLONG FindDeviceEndByProbing(HANDLE handle, ULONGLONG start, ULONGLONG endGuess, WORD step);

// The 40-byte extended geometry (the geometry, then the disk size in bytes).
BOOL GetDiskGeometryExNT(HANDLE handle, BYTE (&geometry)[40]);
// One volume request each on the handle: 1/0.
BOOL LockVolumeNT(HANDLE handle);
BOOL UnlockVolumeNT(HANDLE handle);
BOOL DismountVolumeNT(HANDLE handle);
// The extent of the drive of root ("X:\") on physical drive driveNumber
// (counted from 1), in sectors of bytesPerSector: 1/0. Windows NT 5.0 and
// later only.
BOOL GetVolumeExtentOnDisk(int driveNumber, const char* root, WORD bytesPerSector, ULONGLONG& start,
                           ULONGLONG& count);
// 1 when the drive of root starts at sector on physical drive driveNumber.
BOOL IsVolumeAtDiskSector(int driveNumber, ULONGLONG sector, WORD bytesPerSector, const char* root);
// The first removable or fixed drive letter starting at sector on the disk.
BOOL FindDriveLetterAtDiskSector(int driveNumber, ULONGLONG sector, WORD bytesPerSector, char& letter);
// Geometries the device supports (a table of 20 kept process-wide).
int GetSupportedMediaTypesNT(HANDLE handle);
// One format request per cylinder over all heads: 1/0.
BOOL FormatTracksNT(HANDLE handle, const DISK_GEOMETRY& geometry);
MEDIA_TYPE GetGeometryMediaType(const DISK_GEOMETRY& geometry);
// "Geometry for Drive %s" and the geometry on the standard output.
void PrintGeometry(const char* drive, const DISK_GEOMETRY& geometry);
