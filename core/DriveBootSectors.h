// The first sector of every local drive C: to Z:, so that a partition found
// on a physical disk can be matched with the drive letter it carries.
#pragma once

#include "core/VolumeCollector.h"
#include "platform/win32/Win32Types.h"

#include <memory>
#include <vector>

class CDriveBootSectors {
public:
    CDriveBootSectors() = default;
    virtual ~CDriveBootSectors() { FreeAll(); }
    CDriveBootSectors(const CDriveBootSectors&) = delete;
    CDriveBootSectors& operator=(const CDriveBootSectors&) = delete;

    // Keeps sector 0 of every removable or fixed drive that opens and reads,
    // unless it is all zero.
    void Load();
    // The first drive, C: first, whose kept sector begins with the same 512
    // bytes as sector.
    bool FindDriveLetter(const BYTE* sector, char& letter) const;
    void FreeAll();
    // The kept sector of a letter, nullptr when none.
    const BYTE* GetSector(char letter) const;

protected:
    // The raw reader of a drive, nullptr when it does not open. Reads
    // "\\.\X:" through the device calls until the logical-drive member disk
    // exists.
    virtual std::unique_ptr<CDiskSectorReader> OpenDrive(char letter);

    static const int DRIVE_COUNT = 24; // C: to Z:
    std::vector<BYTE> m_sectors[DRIVE_COUNT];
};
