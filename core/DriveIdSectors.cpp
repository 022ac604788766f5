#include "core/DriveIdSectors.h"

#include <atomic>

namespace {
const int kPositions = 32;
std::atomic<ULONGLONG> g_sectors[kPositions];
}

ULONGLONG GetDriveIdSectorCount(int position)
{
    return position >= 0 && position < kPositions ? g_sectors[position].load() : 0;
}

void SetDriveIdSectorCount(int position, ULONGLONG sectors)
{
    if (position >= 0 && position < kPositions)
        g_sectors[position] = sectors;
}
