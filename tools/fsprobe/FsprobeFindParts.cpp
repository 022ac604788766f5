// fsprobe findparts SOURCE: the drive opened whole, as the partition scan page
// opens it, and searched cylinder by cylinder for FAT and NTFS boot sectors.
// One line per find, by start: start sector, sector count, file-system code
// (1 FAT12/16, 2 FAT32, 3 NTFS) and the volume's name.
#include "tools/fsprobe/FsprobeFindParts.h"

#include "core/DiskVolume.h"
#include "core/PartitionList.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/CodePage.h"
#include "tools/fsprobe/FsprobeParts.h"
#include "unixfs/PartitionSearch.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

CDiskVolume* OpenWholeDrive(CRecoveryEngine& engine, const std::string& source)
{
    // The partition form of the source names the drive; its start 0 is dropped.
    std::string disk = source + "@s0";
    if (!ResolvePartitionSource(disk))
        return nullptr;
    disk = disk.substr(0, disk.rfind('@'));
    CDiskVolume* volume = engine.Initialize() ? engine.GetVolume() : nullptr;
    if (!volume) {
        fprintf(stderr, "fsprobe: no volume\n");
        return nullptr;
    }
    engine.SetSource(SOURCE_PHYSICAL, (atoi(disk.c_str() + 17) & 0xFF) + 1, disk.c_str());
    // The whole drive is addressed: no partition offset.
    volume->ResetSourceState(FALSE);
    volume->m_partitionFixed = 0;
    volume->m_wholeDrive = 0;
    volume->m_baseSector = 0;
    if (volume->OpenSource(disk.c_str(), SOURCE_PHYSICAL) != 1) {
        fprintf(stderr, "fsprobe: %s: cannot open the drive\n", source.c_str());
        return nullptr;
    }
    return volume;
}

int RunFindParts(const std::string& source)
{
    CRecoveryEngine engine;
    CDiskVolume* volume = OpenWholeDrive(engine, source);
    if (!volume)
        return 1;
    CPartitionList list;
    SearchDrivePartitions(*volume, list, nullptr);
    volume->Close();
    for (int i = 0; i < list.GetCount(); ++i) {
        const CPartitionEntry& e = list.GetAt(i);
        printf("%" PRIu64 "\t%" PRIu64 "\t%d\t%s\n", (uint64_t)e.m_startSector, (uint64_t)e.m_sectorCount,
               (int)e.m_fsCode, AnsiToUtf8(e.m_label).c_str());
    }
    return 0;
}
