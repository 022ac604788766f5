// The "\\.\vwin32" device of the 95/98/Me family: DOS and BIOS disk services
// through DeviceIoControl, served from the drive and disk tables. It exists
// only while the version query answers as that family (SetWindows98VersionForTest);
// with the NT answer the open fails with ERROR_FILE_NOT_FOUND, as on NT.
//
// Requests (the in and out buffers are one DIOC_REGISTERS block; a failed
// service sets the carry bit of reg_Flags and an error code in AX):
//   1 DOS IOCTL, AX 440Dh: CH category (08h, 48h), CL minor code
//       4Ah/6Ah lock/unlock logical volume (BL drive, 1 = A; BH lock level; DX permission)
//       4Bh/6Bh lock/unlock physical volume (BL BIOS drive, 80h + n)
//       66h get media ID, 6Fh get drive map information (BL drive, EDX buffer)
//   2 / 3 absolute read / write (Int 25h / 26h): AL drive (0 = A); CX FFFFh
//       with EBX a DISKIO packet, else CX sectors from sector DX into EBX
//   4 BIOS disk (Int 13h): AH 00h reset, 02h/03h read/write AL sectors at
//       CH/CL/DH (cylinder, sector from 1, head) of drive DL into EBX, 08h geometry
//   6 extended absolute read/write (Int 21h 7305h): EBX a DISKIO packet,
//       ECX FFFFFFFFh, DL drive (1 = A), SI bit 0 set for a write
//
// Registers hold 32-bit values, so buffers are passed as flat addresses that
// CFlatAddress gives out for the lifetime of a call; the device checks every
// transfer against the bytes the address was given for.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>
#include <vector>

#define VWIN32_DIOC_DOS_IOCTL 1
#define VWIN32_DIOC_DOS_INT25 2
#define VWIN32_DIOC_DOS_INT26 3
#define VWIN32_DIOC_DOS_INT13 4
#define VWIN32_DIOC_DOS_DRIVEINFO 6

// Carry bit of reg_Flags: set by the caller, cleared by a service that succeeds.
#define VWIN32_CARRY_FLAG 0x0001

// Register block of one request: seven 32-bit values in this order (28 bytes).
struct DIOC_REGISTERS {
    DWORD reg_EBX;
    DWORD reg_EDX;
    DWORD reg_ECX;
    DWORD reg_EAX;
    DWORD reg_EDI;
    DWORD reg_ESI;
    DWORD reg_Flags;
};
static_assert(sizeof(DIOC_REGISTERS) == 28, "DIOC_REGISTERS is seven 32-bit registers");

// Transfer packet of the absolute reads and writes, 10 bytes without padding:
// 32-bit first sector, 16-bit sector count, 32-bit buffer address.
const size_t DISKIO_SIZE = 10;
void PackDiskIo(BYTE* packet, DWORD startSector, WORD sectors, DWORD bufferAddress);
void UnpackDiskIo(const BYTE* packet, DWORD& startSector, WORD& sectors, DWORD& bufferAddress);

// Media ID record of minor code 66h (25 bytes): info level, serial, label
// (11 bytes), file-system type (8 bytes), blank padded.
const size_t MEDIA_ID_SIZE = 25;
// Drive map information of minor code 6Fh (16 bytes): allocation length,
// info length, flags, Int 13h unit (FFh unknown), drive map, 64-bit partition start.
const size_t DRIVE_MAP_INFO_SIZE = 16;

// A buffer reachable through a 32-bit register value while the object lives.
class CFlatAddress {
public:
    CFlatAddress(void* buffer, DWORD bytes);
    ~CFlatAddress();
    CFlatAddress(const CFlatAddress&) = delete;
    CFlatAddress& operator=(const CFlatAddress&) = delete;
    DWORD Address() const { return m_address; }

private:
    DWORD m_address;
};
// The bytes at a flat address, or null when [address, address + bytes) is
// not inside one buffer given out.
BYTE* ResolveFlatAddress(DWORD address, DWORD bytes);

// ---- The device behind CreateFile and DeviceIoControl ----
bool IsVwin32DeviceName(LPCSTR fileName);
// "\\.\vwin32" (any case) opened for any access with OPEN_EXISTING; fails
// with ERROR_FILE_NOT_FOUND unless the version answers as the 95/98 family.
HANDLE OpenVwin32Device(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition);
bool IsVwin32Handle(HANDLE handle);
// FALSE (ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED)
// when the call itself fails; a service failure is a TRUE call with the
// carry bit set in the returned registers.
BOOL Vwin32DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                           LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned);

// ---- Test hooks ----
struct Vwin32Options {
    bool extendedAbsolute = true; // Int 21h 7305h (missing before Windows 95 OSR2)
    bool category48 = true;       // the 48h category of 440Dh
    bool refuseLocks = false;     // every lock request fails (another program holds the volume)
};
struct Vwin32LockRequest {
    BYTE category, minor, drive, level;
    WORD permission;
    bool granted;
};
void SetVwin32OptionsForTest(const Vwin32Options& options);
// Default options, no locks held, the request log emptied.
void ResetVwin32ForTest();
// Every lock and unlock request since the last reset, in order.
std::vector<Vwin32LockRequest> Vwin32LockRequestsForTest();
