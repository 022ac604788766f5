#include "core/DriveBootSectors.h"

#include "core/MemberDisk.h"
#include "core/VolumeEngine.h"
#include "platform/win32/DriveTable.h"

#include <algorithm>
#include <cstring>

namespace {
const size_t kCompared = 512;
const size_t kMinBuffer = 2048;
}

void CDriveBootSectors::Load()
{
    if (!m_engine)
        return;
    FreeAll();
    CMemberDisk* disk = m_engine->CreateMemberDisk(MEMBER_TYPE_LOGICAL);
    if (!disk)
        return;
    for (int i = 0; i < kDrives; ++i) {
        char root[4] = {(char)('C' + i), ':', '\\', 0};
        UINT type = GetDriveType(root);
        if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED)
            continue;
        if (!disk->Open(root))
            continue;
        std::vector<BYTE> sector(std::max<size_t>(disk->GetSectorSize(), kMinBuffer), 0);
        bool read = disk->Read(sector.data(), 0, 1) == 1;
        bool blank = std::all_of(sector.begin(), sector.end(), [](BYTE b) { return b == 0; });
        if (read && !blank && disk->GetSectorSize() >= kCompared)
            m_sectors[i] = std::move(sector);
        disk->Close();
    }
    DeleteMemberDisk(disk);
}

BOOL CDriveBootSectors::FindDriveLetter(const BYTE* sector, char& letter) const
{
    if (!sector)
        return FALSE;
    for (int i = 0; i < kDrives; ++i) {
        if (!m_sectors[i].empty() && memcmp(m_sectors[i].data(), sector, kCompared) == 0) {
            letter = (char)('C' + i);
            return TRUE;
        }
    }
    return FALSE;
}

void CDriveBootSectors::FreeAll()
{
    for (std::vector<BYTE>& s : m_sectors) {
        s.clear();
        s.shrink_to_fit();
    }
}

bool CDriveBootSectors::HasSector(char letter) const
{
    int i = letter - 'C';
    return i >= 0 && i < kDrives && !m_sectors[i].empty();
}
