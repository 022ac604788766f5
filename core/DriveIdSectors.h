// The sector counts of the drive identity table, by disk position (0 to 31):
// what a disk reported about its own size, for disks whose length the
// platform cannot give.
#pragma once

#include "platform/win32/Win32Types.h"

// 0 when the position is outside the table or the disk did not report a size.
ULONGLONG GetDriveIdSectorCount(int position);
// Positions outside the table are ignored.
void SetDriveIdSectorCount(int position, ULONGLONG sectors);
