// Device helpers of the volume layer: 64-bit positioning of a file handle
// and the recognition of CD/DVD drives among logical drives.
#pragma once

#include "platform/win32/Win32Types.h"

// Positions the handle; the low 32 bits of the new position, or all ones for
// an invalid handle (without a call) or a failed positioning.
DWORD SeekHandle64(HANDLE handle, LONGLONG distance, DWORD origin);
// For kind 1 only: becomes 6 when the drive is a CD-ROM drive, or is not
// removable and its file system's name begins with "UDF". Always 1.
int MarkCdDriveKind(char letter, DWORD& kind);
