// CVolumeStream: a ByteStream over whole sectors of a device: a drive of the
// drive table, a physical drive, or one partition of a physical drive. It
// takes its own volume from the engine and gives it back when destroyed.
#pragma once

#include "core/ByteStream.h"

class CDiskVolume;
class CRecoveryEngine;
class CVolumeEntry;

class CVolumeStream : public ByteStream {
public:
    explicit CVolumeStream(CRecoveryEngine* engine);
    ~CVolumeStream() override;

    ULONGLONG ReadRaw(BYTE* buffer, ULONGLONG count) override;

    // kind 2: "\\.\PHYSICALDRIVE<number>"; otherwise the drive letter number.
    BOOL OpenDrive(int kind, int number);
    // The device with its own geometry, without file-system recognition.
    BOOL OpenDevice(const char* name, int kind);
    // A partition of a physical drive: the stream covers its sectors.
    BOOL OpenPartition(const CVolumeEntry& entry);
    int ReadSectors(BYTE* buffer, ULONGLONG sector, int count);

    CDiskVolume* GetVolume() const { return m_volume; }
    ULONGLONG GetSectorCount() const;
    DWORD GetBytesPerSector() const;
    DWORD GetSectorsPerCluster() const;
    DWORD GetBytesPerCluster() const;
    const char* GetVolumeLabel() const;
    BOOL IsReady();
    char GetDriveLetter() const { return m_driveLetter; }
    ULONGLONG GetNextSector() const { return m_sector; }
    ULONGLONG GetEndSector() const { return m_endSector; }

private:
    CRecoveryEngine* m_engine;
    ULONGLONG m_sector = 0;
    ULONGLONG m_endSector = 0;
    CDiskVolume* m_volume = nullptr;
    char m_driveLetter = 0;
};
