// A volume over sectors in memory for the read-path tests: a logical drive
// (or physical drive) whose raw transfers can be made to fail at chosen
// sectors, and which records every raw call.
#pragma once

#include "core/DiskVolume.h"

#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

class TestEngine : public IVolumeEngine {
public:
    int skipAll = 1;
    int GetSkipAllDefault() const override { return skipAll; }
};

class CMemoryVolume : public CDiskVolume {
public:
    CMemoryVolume(IVolumeEngine* engine, ULONGLONG sectors, WORD sectorSize = 512, DWORD kind = SOURCE_LOGICAL)
        : CDiskVolume(engine), m_data((size_t)sectors * sectorSize)
    {
        for (size_t i = 0; i < m_data.size(); ++i)
            m_data[i] = (BYTE)(i / sectorSize * 7 + i % 251);
        m_sectorSize = sectorSize;
        m_sourceKind = kind;
        m_sourceBytes = m_data.size();
        m_totalSectors = m_deviceSectors = sectors;
        m_handle = (HANDLE)(intptr_t)0x100;
    }

    // Raw reads touching a bad sector fail; each failure uses one of its
    // remaining failures (-1: always fails).
    std::map<ULONGLONG, int> m_bad;
    // Physical reads come back this many sectors short, once.
    int m_shortBy = 0;
    std::vector<std::pair<ULONGLONG, int>> m_calls;
    std::vector<BYTE> m_data;

    const BYTE* SectorData(ULONGLONG s) { return &m_data[(size_t)s * m_sectorSize]; }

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
        m_calls.emplace_back(s, n);
        m_status = VOLUME_FAILED;
        for (int i = 0; i < n; ++i) {
            auto it = m_bad.find(s + (ULONGLONG)i);
            if (it != m_bad.end() && it->second != 0) {
                if (it->second > 0)
                    --it->second;
                return 0;
            }
        }
        memcpy(buffer, SectorData(s), (size_t)n * m_sectorSize);
        m_status = VOLUME_OK;
        return n;
    }
    int WriteRaw(const BYTE* buffer, ULONGLONG s, int n) override
    {
        m_status = VOLUME_FAILED;
        memcpy(&m_data[(size_t)s * m_sectorSize], buffer, (size_t)n * m_sectorSize);
        m_status = VOLUME_OK;
        return n;
    }
    int ReadPhysical(BYTE* buffer, ULONGLONG s, int n) override
    {
        if (m_shortBy > 0 && n > m_shortBy) {
            int got = ReadRaw(buffer, s, n - m_shortBy);
            memset(buffer + (size_t)got * m_sectorSize, 0, (size_t)(n - got) * m_sectorSize);
            m_shortBy = 0;
            return got;
        }
        return ReadRaw(buffer, s, n);
    }
    int WritePhysical(const BYTE* buffer, ULONGLONG s, int n) override { return WriteRaw(buffer, s, n); }
};
