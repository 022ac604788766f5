#include "core/DriveBootSectors.h"

#include "platform/win32/DriveTable.h"

#include <algorithm>
#include <cstring>

namespace {
const size_t MIN_BOOT_BUFFER = 2048;
const size_t COMPARED_BYTES = 512;
}

std::unique_ptr<CDiskSectorReader> CDriveBootSectors::OpenDrive(char letter)
{
    char name[] = "\\\\.\\X:";
    name[4] = letter;
    auto reader = std::make_unique<CDeviceSectorReader>();
    if (!reader->Open(name))
        return nullptr;
    return reader;
}

void CDriveBootSectors::Load()
{
    FreeAll();
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        char letter = (char)('C' + i);
        char root[] = "X:\\";
        root[0] = letter;
        UINT type = GetDriveType(root);
        if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED)
            continue;
        std::unique_ptr<CDiskSectorReader> reader = OpenDrive(letter);
        if (!reader)
            continue;
        size_t sectorSize = reader->GetSectorSize();
        if (sectorSize < COMPARED_BYTES)
            continue;
        std::vector<BYTE> buffer(std::max(sectorSize, MIN_BOOT_BUFFER));
        if (reader->Read(buffer.data(), 0, 1) != 1)
            continue;
        if (std::all_of(buffer.begin(), buffer.begin() + (ptrdiff_t)sectorSize, [](BYTE b) { return b == 0; }))
            continue;
        m_sectors[i] = std::move(buffer);
    }
}

bool CDriveBootSectors::FindDriveLetter(const BYTE* sector, char& letter) const
{
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (!m_sectors[i].empty() && memcmp(m_sectors[i].data(), sector, COMPARED_BYTES) == 0) {
            letter = (char)('C' + i);
            return true;
        }
    return false;
}

void CDriveBootSectors::FreeAll()
{
    for (std::vector<BYTE>& s : m_sectors) {
        s.clear();
        s.shrink_to_fit();
    }
}

const BYTE* CDriveBootSectors::GetSector(char letter) const
{
    int i = letter - 'C';
    if (i < 0 || i >= DRIVE_COUNT || m_sectors[i].empty())
        return nullptr;
    return m_sectors[i].data();
}
