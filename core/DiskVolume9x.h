// The volume of the 95/98/Me family: logical drives through the absolute
// sector services of "\\.\vwin32", whole physical disks and CD/DVD sectors
// through the disk thunk library (RawDisk9x.h).
#pragma once

#include "core/DiskVolume.h"

// m_logicalAccess: the read family chosen by the first read of a logical drive.
enum : DWORD {
    LOGICAL_ACCESS_UNCHOSEN = 0,
    LOGICAL_ACCESS_ABSOLUTE = 0x800,   // Int 25h / 26h
    LOGICAL_ACCESS_EXTENDED = 0x4800,  // Int 21h 7305h
};

class CDiskVolume9x : public CDiskVolume {
public:
    explicit CDiskVolume9x(IVolumeEngine* engine);
    ~CDiskVolume9x() override;

    BOOL OpenCdDrive(const char* root) override;
    int LocateCdDevice(char, WORD, int&) override { return 0; }
    BOOL ProbeIso9660Drive(const char* root, WORD& fsCode) override;
    BOOL LockVolume(BOOL ask) override;
    BOOL UnlockVolume() override;
    BOOL LockIfWin9x(BOOL ask) override { return LockVolume(ask); }
    BOOL UnlockIfWin9x() override { return UnlockVolume(); }
    BOOL LockIfNT(BOOL) override { return TRUE; }
    BOOL UnlockIfNT() override { return TRUE; }
    int CountPhysicalDrives() override;
    BOOL OpenLogicalDrive(const char* root) override;
    BOOL OpenPhysicalDrive(const char* name) override;
    BOOL Close() override;
    BOOL FlushVolume() override { return TRUE; }
    int ReadRaw(BYTE* buffer, ULONGLONG sector, int count) override;
    int WriteRaw(const BYTE* buffer, ULONGLONG sector, int count) override;
    int ReadPhysical(BYTE* buffer, ULONGLONG sector, int count) override;
    int WritePhysical(const BYTE* buffer, ULONGLONG sector, int count) override;

    DWORD m_logicalAccess = LOGICAL_ACCESS_UNCHOSEN;

private:
    bool IsCdDrive() const { return m_driveNumber >= 'A'; }
    BOOL OpenVwin32Handle();
    int TransferPhysical(BYTE* buffer, ULONGLONG sector, int count, bool write);
};

// Absolute sectors of logical drive (1 = A) through vwin32: the extended
// (7305h) and the classic (Int 25h / 26h) families. bufferBytes bounds the
// transfer. 1 when the request went through with the carry clear.
BOOL Int21ReadSectors(HANDLE vwin32, BYTE drive, DWORD sector, WORD count, BYTE* buffer, DWORD bufferBytes);
BOOL Int21WriteSectors(HANDLE vwin32, BYTE drive, DWORD sector, WORD count, const BYTE* buffer, DWORD bufferBytes);
BOOL Int25ReadSectors(HANDLE vwin32, BYTE drive, DWORD sector, WORD count, BYTE* buffer, DWORD bufferBytes);
BOOL Int26WriteSectors(HANDLE vwin32, BYTE drive, DWORD sector, WORD count, const BYTE* buffer, DWORD bufferBytes);

// Volume locks (440Dh, category 48h and then 08h). drive: 1 = A for the
// logical locks, the BIOS drive for the physical ones.
BOOL LockLogicalVolume9x(HANDLE vwin32, BYTE drive, BYTE level, WORD permission);
BOOL LockPhysicalVolume9x(HANDLE vwin32, BYTE drive, BYTE level, WORD permission);
BOOL UnlockLogicalVolume9x(HANDLE vwin32, BYTE drive);
BOOL UnlockPhysicalVolume9x(HANDLE vwin32, BYTE drive);
// The permission word a lock request sends for the caller's level and permission.
WORD LockPermissionWord(BYTE level, WORD permission);

// CD/DVD sectors of 2,048 bytes through the thunk library: the sectors read.
int ReadCdSectors9x(char driveLetter, DWORD sector, WORD count, BYTE* buffer);
