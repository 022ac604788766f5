#include "unixfs/VxfsReader.h"

#include "core/ByteSwap.h"
#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"

#include <cstring>
#include <vector>

namespace {
const int kSuperblockPositions[] = {2, 4, 8, 16, 32, 64};

struct VxfsGeometry {
    DWORD version = 0;
    DWORD blockSize = 0;
    ULONGLONG blocks = 0;
};

DWORD Field32(const BYTE* p, bool swapped)
{
    DWORD v = GetLe32(p);
    return swapped ? ByteSwap32(v) : v;
}

ULONGLONG Field64(const BYTE* p, bool swapped)
{
    ULONGLONG v = GetLe64(p);
    return swapped ? ByteSwap64(v) : v;
}

// The superblock's geometry in either byte order; false for another sector.
bool ReadGeometry(const BYTE* sb, VxfsGeometry& g)
{
    bool swapped;
    if (GetLe32(sb) == VXFS_MAGIC)
        swapped = false;
    else if (ByteSwap32(GetLe32(sb)) == VXFS_MAGIC)
        swapped = true;
    else
        return false;
    g.version = Field32(sb + 4, swapped);
    if (g.version == 6) {
        g.blockSize = Field32(sb + 8, swapped);
        g.blocks = Field64(sb + 48, swapped);
    } else {
        g.blockSize = Field32(sb + 32, swapped);
        g.blocks = Field32(sb + 36, swapped);
    }
    return true;
}
} // namespace

BOOL ProbeVxfsSuperblock(CDiskVolume& v, ULONGLONG start, char* name, size_t nameSize, ULONGLONG* size)
{
    if (v.m_sectorSize < 512)
        return FALSE;
    std::vector<BYTE> sector(v.m_sectorSize);
    for (int k : kSuperblockPositions) {
        if (v.ReadSectors(sector.data(), start + k, 1) != 1)
            return FALSE;
        VxfsGeometry g;
        if (!ReadGeometry(sector.data(), g))
            continue;
        if (g.blockSize < v.m_sectorSize || g.blockSize % v.m_sectorSize != 0)
            return FALSE;
        if (name && nameSize) {
            strncpy(name, "VXFS", nameSize - 1);
            name[nameSize - 1] = 0;
        }
        if (size)
            *size = g.blocks * (g.blockSize / v.m_sectorSize);
        return TRUE;
    }
    return FALSE;
}
