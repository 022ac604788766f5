#include "unixfs/JfsReader.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"

#include <cstring>
#include <vector>

namespace {
const DWORD kJfsSuperblockOffset = 4096;

DWORD GetBe32(const BYTE* p)
{
    return (DWORD)p[0] << 24 | (DWORD)p[1] << 16 | (DWORD)p[2] << 8 | p[3];
}
} // namespace

bool IsJfsSuperblock(const BYTE* sb)
{
    static const BYTE anyVersion[4] = {0x67, 0x29, 0xCF, 0x91};
    static const BYTE earlyVersions[4] = {0x91, 0xCF, 0x29, 0x67};
    static const BYTE third[4] = {0x65, 0x87, 0x21, 0x43};
    static const BYTE fourth[4] = {0x43, 0x21, 0x87, 0x65};
    DWORD version = GetBe32(sb + 48);
    if (memcmp(sb, anyVersion, 4) == 0 || memcmp(sb, third, 4) == 0 || memcmp(sb, fourth, 4) == 0)
        return true;
    return memcmp(sb, earlyVersions, 4) == 0 && (version == 1 || version == 2);
}

BOOL ProbeJfsSuperblock(CDiskVolume& v, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size)
{
    if (v.m_sectorSize == 0 || kJfsSuperblockOffset % v.m_sectorSize != 0)
        return FALSE;
    int sectors = (int)(kJfsSuperblockOffset / v.m_sectorSize);
    std::vector<BYTE> sb(kJfsSuperblockOffset);
    if (v.ReadSectors(sb.data(), start + sectors, sectors) != sectors || !IsJfsSuperblock(sb.data()))
        return FALSE;
    if (name && nameSize) {
        size_t n = 0;
        while (n + 1 < nameSize && n < 6 && sb[24 + n])
            ++n;
        memcpy(name, sb.data() + 24, n);
        name[n] = 0;
    }
    if (size)
        *size = GetBe32(sb.data() + 16);
    return TRUE;
}
