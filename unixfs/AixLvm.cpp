#include "unixfs/AixLvm.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/HpuxLvm.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {
void Swap16At(DWORD flags, BYTE* p)
{
    if (flags & 1)
        std::swap(p[0], p[1]);
}

void Swap32At(DWORD flags, BYTE* p)
{
    if (flags & 1) {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
}

const ULONGLONG kPvHeaderOffset = 17;
} // namespace

void SwapAixLvmRecord(DWORD flags, BYTE* record)
{
    for (size_t offset : {20, 24, 28, 32, 36, 40, 48, 52, 56})
        Swap32At(flags, record + offset);
    for (size_t offset : {44, 46, 60, 62})
        Swap16At(flags, record + offset);
}

bool IsAixLvmRecord(const BYTE* r)
{
    DWORD area = GetLe32(r + 24);
    WORD pv = GetLe16(r + 44), exponent = GetLe16(r + 46);
    return memcmp(r, "_LVM", 4) == 0 && area >= 32 && area <= 8192 && pv >= 1 && pv <= 32 && exponent >= 20 &&
           exponent <= 30;
}

void SwapAixVgdaHeader(DWORD flags, BYTE* sector)
{
    Swap16At(flags, sector + 24);
    Swap16At(flags, sector + 34);
}

void SwapAixLvEntry(DWORD flags, BYTE* entry)
{
    Swap16At(flags, entry);
    Swap16At(flags, entry + 14);
}

void SwapAixPvHeader(DWORD flags, BYTE* sector)
{
    Swap16At(flags, sector + 16);
}

void SwapAixPpEntry(DWORD flags, BYTE* entry)
{
    Swap16At(flags, entry);
    Swap16At(flags, entry + 6);
    Swap16At(flags, entry + 8);
}

void AixPpEntryPosition(ULONGLONG pv, ULONGLONG j, DWORD sectorSize, ULONGLONG& sector, DWORD& offset)
{
    const ULONGLONG perSector = sectorSize / AIX_PP_ENTRY_SIZE;
    const ULONGLONG first = perSector - 1; // the header takes slot 0
    if (j < first) {
        sector = pv;
        offset = (DWORD)((j + 1) * AIX_PP_ENTRY_SIZE);
    } else {
        sector = pv + 1 + (j - first) / perSector;
        offset = (DWORD)(((j - first) % perSector) * AIX_PP_ENTRY_SIZE);
    }
}

int ReadAixLvm(CDiskVolume& v, WORD lv, CHpuxLvmMap& map)
{
    map.Release();
    map.m_lvDataStart = map.m_lpSectors = 0;
    const DWORD ss = v.m_sectorSize;
    if (ss < 512 || ss % AIX_PP_ENTRY_SIZE != 0)
        return 0;
    std::vector<BYTE> b(ss);
    auto fail = [&]() {
        map.Release();
        return 0;
    };
    if (v.ReadSectors(b.data(), 0, 1) != 1)
        return fail();
    map.m_lvDataStart = AIX_DATA_AREA_START;
    if (v.ReadSectors(b.data(), AIX_LVM_RECORD_SECTOR, 1) != 1)
        return fail();
    SwapAixLvmRecord(1, b.data());
    if (!IsAixLvmRecord(b.data()))
        return fail();
    const int exponent = GetLe16(b.data() + 46);
    map.m_lpSectors = ((ULONGLONG)1 << exponent) / ss;
    if (map.m_lpSectors == 0)
        return fail();
    const ULONGLONG vgda = GetLe32(b.data() + 28);
    if (v.ReadSectors(b.data(), vgda, 1) != 1)
        return fail();
    SwapAixVgdaHeader(1, b.data());
    if (lv == 0 || lv > GetLe16(b.data() + 24))
        return fail();
    const DWORD perSector = ss / AIX_PP_ENTRY_SIZE;
    if (v.ReadSectors(b.data(), vgda + 1 + (lv - 1) / perSector, 1) != 1)
        return fail();
    BYTE* lvEntry = b.data() + ((lv - 1) % perSector) * AIX_PP_ENTRY_SIZE;
    SwapAixLvEntry(1, lvEntry);
    const DWORD count = GetLe16(lvEntry + 14);
    map.m_lpCount = count;
    map.m_lpMap.assign(count, LpMapEntry());

    const ULONGLONG pv = vgda + kPvHeaderOffset;
    if (v.ReadSectors(b.data(), pv, 1) != 1)
        return fail();
    SwapAixPvHeader(1, b.data());
    const DWORD entries = GetLe16(b.data() + 16);
    const ULONGLONG diskSectors = v.GetDiskSectorCount() ? v.GetDiskSectorCount() : v.GetTotalSectors();
    ULONGLONG loaded = pv;
    for (DWORD j = 0; j < entries; ++j) {
        // A partition past the disk's end is no partition of this disk.
        if (AIX_DATA_AREA_START + (ULONGLONG)j * map.m_lpSectors >= diskSectors)
            break;
        ULONGLONG sector;
        DWORD offset;
        AixPpEntryPosition(pv, j, ss, sector, offset);
        if (sector != loaded) {
            if (v.ReadSectors(b.data(), sector, 1) != 1)
                return fail();
            loaded = sector;
        }
        BYTE entry[AIX_PP_ENTRY_SIZE];
        memcpy(entry, b.data() + offset, sizeof entry);
        SwapAixPpEntry(1, entry);
        if (GetLe16(entry) != lv)
            continue;
        DWORD l = GetLe16(entry + 6);
        if (l == 0 || l > count)
            return fail();
        map.m_lpMap[l - 1].copies[0] = LpMapCopy{1, l - 1, j};
    }
    map.m_logicalVolume = 1;
    return 1;
}
