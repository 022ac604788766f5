// The 95/98/Me disk thunk library "ZOZADO.DLL" as a module of the module
// table (Modules.h): BIOS hard disks 80h + n are the disks of the disk table,
// CD/DVD sectors come from the drive table's CD-ROM drives by letter.
// Geometry is the layer's disk geometry (255 heads and 63 sectors a track
// for image files); the legacy parameters stop at 1,024 cylinders.
// Every transfer opens the disk or drive through CreateFile, so the fault
// hooks of a host path (FaultHooks.h) reach it.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>
#include <vector>

#define THUNK_LIBRARY_NAME "ZOZADO.DLL"

// The exports' types.
typedef int (*DllGetVersionProc)(DWORD* major, DWORD* minor);
typedef int (*GetDriveType32Proc)(BYTE drive);
typedef int (*ResetDrive32Proc)(BYTE drive);
typedef int (*ReadPhysicalSector32Proc)(BYTE drive, WORD cylinder, BYTE head, BYTE sector, BYTE count, LPVOID buffer);
typedef int (*WritePhysicalSector32Proc)(BYTE drive, WORD cylinder, BYTE head, BYTE sector, BYTE count, LPVOID buffer);
typedef int (*GetDriveParameter32Proc)(BYTE drive, WORD* cylinders, WORD* heads, WORD* sectorsPerTrack,
                                       DWORD* totalSectors, WORD* bytesPerSector);
typedef int (*CheckExtensionsPresent32Proc)(BYTE drive);
typedef int (*ExtLockDrive32Proc)(BYTE drive);
typedef int (*ExtUnlockDrive32Proc)(BYTE drive);
typedef int (*ExtReadPhysicalSector32Proc)(BYTE drive, DWORD sector, WORD count, LPVOID buffer);
typedef int (*ExtWritePhysicalSector32Proc)(BYTE drive, DWORD sector, WORD count, LPVOID buffer);
typedef int (*ExtGetDriveParameter32Proc)(BYTE drive, WORD* cylinders, WORD* heads, WORD* sectorsPerTrack,
                                          DWORD* totalSectors, WORD* bytesPerSector);
typedef int (*ReadSectorsFromCDProc)(BYTE driveLetter, DWORD sector, WORD count, LPVOID buffer);

struct ThunkLibraryOptions {
    DWORD major = 2;
    DWORD minor = 5;
    bool extensions = true;     // CheckExtensionsPresent32 answers 1
    DWORD extendedTotal = 0;    // nonzero: the total ExtGetDriveParameter32 reports
};

// Registers the library with these options (replacing an earlier registration).
void RegisterThunkLibrary(const ThunkLibraryOptions& options = ThunkLibraryOptions());
// The library is missing: LoadLibrary fails.
void UnregisterThunkLibrary();
// The sector transfers since the registration, in order (for tests).
struct ThunkTransfer {
    std::string exportName;
    DWORD drive;
    ULONGLONG sector; // LBA, also for the CHS calls
    DWORD count;
};
std::vector<ThunkTransfer> ThunkTransfersForTest();
