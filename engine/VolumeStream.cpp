/*
 * Serves a device, or one partition of it, as a stream of whole sectors. The open methods
 * configure the volume that the engine created for this stream, then set the window from m_sector
 * to m_endSector and rewind. ReadRaw delivers from that window and moves m_sector forward, while
 * ReadSectors goes straight to the volume and leaves the position alone.
 */
#include "engine/VolumeStream.h"

#include "core/DiskVolume.h"
#include "core/VolumeCollector.h"
#include "engine/RecoveryEngine.h"

#include <algorithm>
#include <cstdio>

namespace {
// Sectors of one device read at most.
const ULONGLONG kMaxReadSectors = 2048;
}

CVolumeStream::CVolumeStream(CRecoveryEngine* engine) : m_engine(engine)
{
    // Without an engine the volume stays null, and the other methods test for that.
    m_volume = m_engine ? m_engine->CreateDiskVolume() : nullptr;
    m_endSector = GetSectorCount();
}

CVolumeStream::~CVolumeStream()
{
    // The volume goes back to the engine that made it, so the engine must outlive the stream.
    if (m_volume) {
        m_volume->Close();
        m_engine->DeleteDiskVolume(m_volume);
    }
}

BOOL CVolumeStream::IsReady()
{
    return m_volume && ByteStream::Open();
}

BOOL CVolumeStream::OpenDrive(int kind, int number)
{
    char name[64];
    // A physical drive is named by its number, any other kind by the character code of its letter:
    // 67 gives "C:\".
    if (kind == SOURCE_PHYSICAL)
        snprintf(name, sizeof name, "\\\\.\\PHYSICALDRIVE%d", number);
    else
        snprintf(name, sizeof name, "%c:\\", (char)number);
    return OpenDevice(name, kind);
}

BOOL CVolumeStream::OpenDevice(const char* name, int kind)
{
    if (!m_volume || !name || !ByteStream::Open())
        return FALSE;
    m_volume->ResetSourceState(FALSE);
    m_volume->m_partitionFixed = 0;
    m_volume->m_wholeDrive = 0;
    BOOL opened = m_volume->OpenSource(name, (DWORD)kind);
    m_driveLetter = name[0];
    m_sector = 0;
    // A failed open leaves an empty window, so ReadRaw returns 0.
    m_endSector = opened ? GetSectorCount() : 0;
    Rewind();
    return opened;
}

BOOL CVolumeStream::OpenPartition(const CVolumeEntry& entry)
{
    if (!m_volume || !ByteStream::Open())
        return FALSE;
    // Only a recognised partition on a physical drive gets a window of its own; other entries open
    // as a whole device.
    if (entry.m_kind != SOURCE_PHYSICAL || !entry.m_recognised)
        return OpenDevice(entry.m_deviceName.c_str(), entry.m_kind) ? TRUE : FALSE;
    m_volume->ResetSourceState(TRUE);
    m_volume->m_baseSector = entry.m_startSector;
    m_volume->m_partition.m_startSector = entry.m_startSector;
    m_volume->m_partition.m_sectorCount = entry.m_sectorCount;
    m_volume->m_partitionFixed = 1;
    m_volume->m_wholeDrive = 1;
    if (!m_volume->OpenSource(entry.m_deviceName.c_str(), SOURCE_PHYSICAL))
        return FALSE;
    m_driveLetter = entry.m_deviceName.empty() ? 0 : entry.m_deviceName[0];
    // The stream reads the partition's sectors, not the drive's from 0.
    ULONGLONG driveEnd = GetSectorCount();
    m_sector = entry.m_startSector;
    // Clipped to the drive: start 1000 and count 500 on a drive of 1200 sectors end at 1200.
    m_endSector = std::min(driveEnd, entry.m_startSector + entry.m_sectorCount);
    Rewind();
    return TRUE;
}

int CVolumeStream::ReadSectors(BYTE* buffer, ULONGLONG sector, int count)
{
    return m_volume ? m_volume->ReadSectors(buffer, sector, count) : 0;
}

ULONGLONG CVolumeStream::ReadRaw(BYTE* buffer, ULONGLONG count)
{
    DWORD bytes = GetBytesPerSector();
    if (!m_volume || bytes == 0 || m_sector >= m_endSector)
        return 0;
    // Rounds down to whole sectors: 1300 bytes at 512 per sector read 2 sectors and return 1024. A
    // count below one sector returns 0, just as the end does.
    ULONGLONG n = std::min({count / bytes, m_endSector - m_sector, kMaxReadSectors});
    if (n == 0)
        return 0;
    int got = m_volume->ReadSectors(buffer, m_sector, (int)n);
    if (got <= 0)
        return 0;
    // Advances by what was really read, so after a short read the next call resumes at the first
    // missing sector.
    m_sector += (ULONGLONG)got;
    return (ULONGLONG)got * bytes;
}

ULONGLONG CVolumeStream::GetSectorCount() const
{
    return m_volume ? m_volume->GetDeviceSectorCount() : 0;
}

DWORD CVolumeStream::GetBytesPerSector() const
{
    return m_volume ? m_volume->m_sectorSize : 0;
}

DWORD CVolumeStream::GetSectorsPerCluster() const
{
    return m_volume ? m_volume->m_sectorsPerCluster : 0;
}

DWORD CVolumeStream::GetBytesPerCluster() const
{
    return m_volume ? (DWORD)m_volume->m_sectorSize * m_volume->m_sectorsPerCluster : 0;
}

const char* CVolumeStream::GetVolumeLabel() const
{
    return m_volume ? m_volume->m_label : "";
}
