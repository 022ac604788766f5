#include "tools/fsprobe/FsprobeIso.h"

#include "core/DiskVolume.h"
#include "engine/IsoFolderReader.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

bool IsIsoVolume(const CDiskVolume& volume)
{
    return volume.m_fsCode == FS_CDFS;
}

std::string IsoIdText(const CDiskVolume& volume, DWORD folderKey, const CFileRecord& record)
{
    DWORD extent = volume.IsRootCluster(folderKey) ? volume.m_rootLocation : folderKey;
    DWORD size = volume.m_sectorSize ? volume.m_sectorSize : 2048;
    ULONGLONG sector = volume.ClusterToSector(extent) + record.m_entryOffset / size;
    char id[48];
    snprintf(id, sizeof id, "iso:%" PRIu64 ":%u", (uint64_t)sector, record.m_entryOffset % size);
    return id;
}

bool FindIsoRecordById(CDiskVolume& volume, const char* id, CFileRecord& out)
{
    if (strncmp(id, "iso:", 4) != 0)
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long sector = strtoull(id + 4, &end, 10);
    if (errno || end == id + 4 || *end != ':')
        return false;
    const char* offsetText = end + 1;
    unsigned long offset = strtoul(offsetText, &end, 10);
    DWORD size = volume.m_sectorSize;
    if (end == offsetText || *end != 0 || size == 0 || offset >= size || sector > volume.GetLastSector())
        return false;
    std::vector<BYTE> buffer(size);
    if (volume.ReadSectors(buffer.data(), sector, 1) != 1)
        return false;
    return ParseIsoDirectoryRecord(volume, buffer.data() + offset, size - (DWORD)offset, RECORD_NO_PARENT, out);
}
