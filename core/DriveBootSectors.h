// The first sector of every local drive C: to Z:, kept so that a partition
// found on a physical disk can be matched with the drive letter it carries.
#pragma once

#include "platform/win32/Win32Types.h"

#include <memory>
#include <vector>

class IVolumeEngine;

class CDriveBootSectors {
public:
    explicit CDriveBootSectors(IVolumeEngine* engine) : m_engine(engine) {}
    virtual ~CDriveBootSectors() = default;

    // Reads sector 0 of every removable or fixed drive C: to Z: through a
    // logical member disk of the engine; drives that do not open, do not
    // read or hold only zeros keep nothing. Without an engine nothing happens.
    void Load();
    // The first drive, C: first, whose kept sector starts with the 512 bytes
    // of sector; FALSE when none does.
    BOOL FindDriveLetter(const BYTE* sector, char& letter) const;
    void FreeAll();
    bool HasSector(char letter) const;

private:
    static const int kDrives = 24; // C: to Z:
    IVolumeEngine* m_engine;
    std::vector<BYTE> m_sectors[kDrives];
};
