// Raw disk access of the 95/98/Me family: the disk thunk library, bound on
// first use (version 2.5 or later, loaded at most once a run), and the small
// vwin32 service calls. Without the library every function answers 0.
#pragma once

#include "platform/win32/ThunkLibrary.h"
#include "platform/win32/Vwin32.h"
#include "platform/win32/Win32Types.h"

// The library's functions; drives are 80h + n for BIOS hard disks.
int GetDriveType32(BYTE drive);
int ResetDrive32(BYTE drive);
int ReadPhysicalSector32(BYTE drive, WORD cylinder, BYTE head, BYTE sector, BYTE count, LPVOID buffer);
int WritePhysicalSector32(BYTE drive, WORD cylinder, BYTE head, BYTE sector, BYTE count, LPVOID buffer);
int GetDriveParameter32(BYTE drive, WORD* cylinders, WORD* heads, WORD* sectorsPerTrack, DWORD* totalSectors,
                        WORD* bytesPerSector);
int CheckExtensionsPresent32(BYTE drive);
int ExtLockDrive32(BYTE drive);
int ExtUnlockDrive32(BYTE drive);
int ExtReadPhysicalSector32(BYTE drive, DWORD sector, WORD count, LPVOID buffer);
int ExtWritePhysicalSector32(BYTE drive, DWORD sector, WORD count, LPVOID buffer);
int ExtGetDriveParameter32(BYTE drive, WORD* cylinders, WORD* heads, WORD* sectorsPerTrack, DWORD* totalSectors,
                           WORD* bytesPerSector);
int ReadSectorsFromCD(BYTE driveLetter, DWORD sector, WORD count, LPVOID buffer);

// Test hook: back to "not tried yet", the library freed, every entry at its stub.
void ResetThunkBindingForTest();

// ---- vwin32 ----
// Opens "\\.\vwin32" for reading, sharing reading and writing.
HANDLE OpenVwin32();
// One request on an open vwin32 handle: TRUE when the call went through
// (the carry bit tells the service's own result).
BOOL CallVwin32(HANDLE vwin32, DWORD controlCode, DIOC_REGISTERS& registers);
inline bool CarrySet(const DIOC_REGISTERS& registers)
{
    return (registers.reg_Flags & VWIN32_CARRY_FLAG) != 0;
}

// Each opens the device, makes one request with the carry bit preset, and closes it.
BOOL Vwin32DosIoctl(DIOC_REGISTERS& registers);
BOOL Vwin32Int13(DIOC_REGISTERS& registers);
// drive: 1 = A. TRUE when the call went through and the carry came back clear.
BOOL ReadMediaId9x(BYTE drive, BYTE* mediaId /* MEDIA_ID_SIZE bytes */);
BOOL ReadDriveMapInfo9x(BYTE drive, BYTE* info /* DRIVE_MAP_INFO_SIZE bytes */);
