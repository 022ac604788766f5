#include "unixfs/SysvReader.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"

#include <cstring>
#include <vector>

DWORD SysvSuperblockBlockSize(const BYTE* sb)
{
    DWORD magic = GetLe32(sb + 504);
    if (magic != SYSV_MAGIC_1 && magic != SYSV_MAGIC_2 && magic != HTFS_MAGIC)
        return 0;
    if (magic == HTFS_MAGIC && GetLe32(sb + 496) != 1)
        return 0;
    switch (GetLe32(sb + 508)) {
    case 1:
    case 3: return 512;
    case 2: return 1024;
    case 4: return 2048;
    default: return 0;
    }
}

BOOL ProbeSysvSuperblock(CDiskVolume& v, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size)
{
    if (v.m_sectorSize < 512)
        return FALSE;
    std::vector<BYTE> sb(v.m_sectorSize);
    if (v.ReadSectors(sb.data(), start + 1, 1) != 1)
        return FALSE;
    DWORD blockSize = SysvSuperblockBlockSize(sb.data());
    if (blockSize == 0 || blockSize < v.m_sectorSize)
        return FALSE;
    if (name && nameSize) {
        const char* text = sb[438] ? (const char*)sb.data() + 438 : "HTFS";
        size_t n = 0;
        while (n + 1 < nameSize && n < 6 && text[n])
            ++n;
        memcpy(name, text, n);
        name[n] = 0;
    }
    if (size)
        *size = (ULONGLONG)GetLe32(sb.data() + 4) * (blockSize / v.m_sectorSize);
    return TRUE;
}
