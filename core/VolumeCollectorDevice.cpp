/*
 * Reads whole sectors from a drive or an image file through Win32 handles. Opening settles the
 * sector size first and then derives the length from it; reads turn sector numbers into byte
 * offsets with the same size.
 */
#include "core/VolumeCollector.h"

#include "platform/win32/Devices.h"
#include "platform/win32/Files.h"

#include "platform/win32/Handle.h"

#include <climits>

namespace {
// Largest sector size taken from a device's geometry.
const DWORD MAX_SECTOR_SIZE = 32768;
}

bool CDeviceSectorReader::Open(const char* name)
{
    Close();
    m_handle = CreateFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE)
        return false;
    m_sectorSize = 512;
    m_totalSectors = 0;
    DISK_GEOMETRY_EX geometry{};
    DWORD got = 0;
    if (DeviceIoControl(m_handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry, &got,
                        nullptr)) {
        DWORD bytes = geometry.Geometry.BytesPerSector;
        // Only a power of two from 512 to 32768 is accepted, which also fits the WORD; otherwise
        // 512 stays.
        if (bytes >= 512 && bytes <= MAX_SECTOR_SIZE && (bytes & (bytes - 1)) == 0)
            m_sectorSize = (WORD)bytes;
        if (geometry.DiskSize.QuadPart > 0)
            m_totalSectors = (ULONGLONG)geometry.DiskSize.QuadPart / m_sectorSize;
    } else {
        // Without drive geometry, as for a plain image file, the file size gives the length; a
        // partial last sector is not counted.
        LARGE_INTEGER size{};
        if (GetFileSizeEx(m_handle, &size) && size.QuadPart > 0)
            m_totalSectors = (ULONGLONG)size.QuadPart / m_sectorSize;
    }
    return true;
}

void CDeviceSectorReader::Close()
{
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
}

DWORD CDeviceSectorReader::Read(void* buffer, ULONGLONG sector, DWORD count)
{
    // Keeps the byte count within 32 bits and the offset within the signed 64 bits the calls take.
    if (m_handle == INVALID_HANDLE_VALUE || count == 0 || count > UINT_MAX / m_sectorSize ||
        sector > (ULONGLONG)LLONG_MAX / m_sectorSize)
        return 0;
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)(sector * m_sectorSize);
    if (!SetFilePointerEx(m_handle, at, nullptr, FILE_BEGIN))
        return 0;
    DWORD got = 0;
    if (!ReadFile(m_handle, buffer, count * m_sectorSize, &got, nullptr))
        return 0;
    // Only complete sectors count: 700 bytes at 512 per sector give 1.
    return got / m_sectorSize;
}
