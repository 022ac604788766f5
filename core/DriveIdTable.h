// What the hard disks report about themselves (model, serial, firmware,
// addressable sectors), kept for the whole process in 32 entries indexed
// by disk position and filled once at start-up.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

struct DriveIdEntry {
    char m_model[50];
    char m_serial[50];
    char m_firmware[52];
    ULONGLONG m_sectorCount; // 0 when the disk did not report it
    DWORD m_filled;          // 1 once recorded; later methods leave it alone
};

class CDriveIdTable {
public:
    static const int ENTRIES = 32;

    CDriveIdTable();

    // Runs IdentifyDisks (the frame's initialisation).
    void Identify();

    // Records entry `position` from 512 bytes of IDENTIFY data (256
    // little-endian words); false when the position is out of range or the
    // entry was filled before.
    bool RecordFromIdentify(int position, const BYTE* identify);
    // Records entry `position` from a storage device property answer of
    // `size` bytes; false as above or when the answer is malformed.
    bool RecordFromStorageDescriptor(int position, const BYTE* descriptor, DWORD size);

    // Null for a position out of range.
    const DriveIdEntry* GetEntry(int position) const;
    DriveIdEntry* GetEntry(int position);
    // "model firmware" of a filled entry; false (and an empty text) otherwise.
    bool FormatTitle(int position, char* out, size_t room) const;

    DriveIdEntry m_entries[ENTRIES];
};

// The table, created zeroed on first use; null only when memory ran out.
CDriveIdTable* GetDriveIdTable();
// Deletes the table (the frame's destruction).
void FreeDriveIdTable();
// Fills the table by the platform's methods: on NT the SMART, storage
// property and SCSI miniport requests; otherwise the Windows 9x identify
// driver, up to 10 runs until one records a disk.
void IdentifyDisks();
