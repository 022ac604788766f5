// A volume over the fuzz input: sector s reads the input's bytes at
// (s - firstSector) x sector size; sectors before firstSector and past the
// input read as zeros. Every other slot answers without touching a device.
#pragma once

#include "core/DiskVolume.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

class CInputVolume : public CDiskVolume {
public:
    CInputVolume(const uint8_t* data, size_t size, ULONGLONG firstSector = 0)
        : CDiskVolume(nullptr), m_bytes(data, data + size), m_firstSector(firstSector)
    {
        m_sourceKind = SOURCE_LOGICAL;
        m_handle = (HANDLE)(intptr_t)0x100;
        m_skipAllBadSectors = 1;
    }
    BOOL OpenCdDrive(const char*) override { return FALSE; }
    int LocateCdDevice(char, WORD, int&) override { return 0; }
    BOOL LockVolume(BOOL) override { return TRUE; }
    BOOL UnlockVolume() override { return TRUE; }
    BOOL LockIfWin9x(BOOL) override { return TRUE; }
    BOOL UnlockIfWin9x() override { return TRUE; }
    BOOL LockIfNT(BOOL) override { return TRUE; }
    BOOL UnlockIfNT() override { return TRUE; }
    int CountPhysicalDrives() override { return 0; }
    BOOL OpenLogicalDrive(const char*) override { return FALSE; }
    BOOL OpenPhysicalDrive(const char*) override { return FALSE; }
    BOOL Close() override { return TRUE; }
    BOOL FlushVolume() override { return TRUE; }
    int ReadRaw(BYTE* buffer, ULONGLONG s, int n) override
    {
        size_t ss = m_sectorSize;
        for (int i = 0; i < n; ++i) {
            BYTE* out = buffer + (size_t)i * ss;
            memset(out, 0, ss);
            ULONGLONG sector = s + (ULONGLONG)i;
            if (sector < m_firstSector)
                continue;
            ULONGLONG at = (sector - m_firstSector) * ss;
            if (at < m_bytes.size())
                memcpy(out, &m_bytes[at], std::min<size_t>(ss, m_bytes.size() - at));
        }
        m_status = VOLUME_OK;
        return n;
    }
    int WriteRaw(const BYTE*, ULONGLONG, int) override { return 0; }
    int ReadPhysical(BYTE*, ULONGLONG, int) override { return 0; }
    int WritePhysical(const BYTE*, ULONGLONG, int) override { return 0; }

    std::vector<BYTE> m_bytes;
    ULONGLONG m_firstSector;
};

// The input as a medium of 512-byte sectors that ends with the input's last
// sector: reads past it come back short, as at the end of a drive or image.
class CEndedInputVolume : public CInputVolume {
public:
    CEndedInputVolume(const uint8_t* data, size_t size) : CInputVolume(data, size)
    {
        m_sectorSize = 512;
        m_clusterSize = 512;
        m_sectorsPerCluster = 1;
        m_totalSectors = m_deviceSectors = m_clusterCount = (size + 511) / 512;
        // Without its size, reads past the end would fail and, bad sectors
        // being skipped, come back as zeros without end.
        m_sourceBytes = m_totalSectors * 512;
    }
    int ReadRaw(BYTE* buffer, ULONGLONG s, int n) override
    {
        if (s + (ULONGLONG)n > m_totalSectors) {
            m_status = VOLUME_FAILED;
            return 0;
        }
        return CInputVolume::ReadRaw(buffer, s, n);
    }
};
