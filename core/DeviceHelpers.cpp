/*
 * Splits a 64-bit distance for SetFilePointer, and turns drive kind 1 into 6 from what Windows
 * reports about the drive's root.
 */
#include "core/DeviceHelpers.h"
// Built once the platform file and device calls are there.

#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"

#include <cctype>
#include <cstring>

DWORD SeekHandle64(HANDLE handle, LONGLONG distance, DWORD origin)
{
    if (handle == INVALID_HANDLE_VALUE)
        return 0xFFFFFFFFu;
    LONG high = (LONG)(distance >> 32);
    // The low half travels as a bit pattern: distance 0x180000000 is passed as high 1 and low
    // 0x80000000, which the call joins again.
    return SetFilePointer(handle, (LONG)(DWORD)distance, &high, origin);
}

int MarkCdDriveKind(char letter, DWORD& kind)
{
    if (kind != 1)
        return 1;
    char root[4] = {letter, ':', '\\', 0};
    UINT type = GetDriveType(root);
    if (type == DRIVE_CDROM) {
        kind = 6;
        return 1;
    }
    if (type != DRIVE_REMOVABLE) {
        char fsName[32] = {0};
        if (GetVolumeInformation(root, nullptr, 0, nullptr, nullptr, nullptr, fsName, sizeof fsName) &&
            strncmp(fsName, "UDF", 3) == 0)
            kind = 6;
    }
    return 1;
}

