/*
 * Reads and writes the sector count of one drive identity entry by disk position, through the
 * process-wide table, which is created on the first call.
 */
#include "core/DriveIdSectors.h"

#include "core/DriveIdTable.h"

ULONGLONG GetDriveIdSectorCount(int position)
{
    CDriveIdTable* table = GetDriveIdTable();
    const DriveIdEntry* entry = table ? table->GetEntry(position) : nullptr;
    return entry ? entry->m_sectorCount : 0;
}

void SetDriveIdSectorCount(int position, ULONGLONG sectors)
{
    CDriveIdTable* table = GetDriveIdTable();
    DriveIdEntry* entry = table ? table->GetEntry(position) : nullptr;
    if (entry)
        entry->m_sectorCount = sectors;
}
