// The cluster examination of the cluster scans over an input taken as a
// volume (sectors past the input read as zeros). The first byte chooses the
// geometry: bit 2 clear, a FAT volume from the input's boot sector, every
// cluster examined as a lost folder or a found file; bit 2 set, an NTFS
// volume whose MFT records start at sector 0, every record examined.
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "engine/NtfsInode.h"
#include "filetypes/FileTypeRegistry.h"
#include "fuzz/InputVolume.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Allocation tables larger than this are not loaded (the input is small).
const ULONGLONG MAX_FAT_BYTES = 16u << 20;
// Clusters examined at most, so that one input stays quick.
const DWORD MAX_CLUSTERS = 1u << 14;

void Check(bool condition)
{
    if (!condition)
        abort();
}

void ExamineFat(CCorvessaDoc& doc, CInputVolume& v)
{
    DWORD last = std::min<DWORD>(v.GetLastClusterNumber(), v.GetFirstClusterNumber() + MAX_CLUSTERS);
    for (DWORD c = v.GetFirstClusterNumber(); c <= last; ++c)
        if (!doc.ExamineCluster(c, 0))
            break;
}

void ExamineNtfs(CCorvessaDoc& doc, CInputVolume& v, size_t size)
{
    ULONGLONG sectors = std::min<ULONGLONG>(size / v.m_sectorSize, 2 * MAX_CLUSTERS);
    for (ULONGLONG s = 0; s < sectors; s += v.m_ntfsRecordSectors)
        if (!doc.ExamineCluster((DWORD)s, 0))
            break;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1024)
        return 0;
    static bool registered = (RegisterNtfsInodes(), true);
    (void)registered;
    CInputVolume v(data, size);
    v.m_sectorSize = 512;
    bool ntfs = (data[0] & 4) != 0;
    if (ntfs) {
        v.m_fsCode = FS_NTFS;
        v.m_sectorsPerCluster = 1;
        v.m_clusterSize = 512;
        v.m_ntfsRecordBytes = 1024;
        v.m_ntfsRecordSectors = 2;
        v.m_ntfsIndexRecordBytes = 1024;
        v.m_clusterCount = 1 << 16; // more than the input holds
        v.m_totalSectors = v.m_deviceSectors = size / 512 + 1;
        v.m_firstRecords.assign(10240, 0);
    } else {
        if (!v.ParseBootSector(data, TRUE) || (v.m_fsCode != FS_FAT && v.m_fsCode != FS_FAT32))
            return 0;
        if ((ULONGLONG)v.m_sectorsPerFat * v.m_sectorSize * std::max<int>(1, v.GetFatCopiesInUse()) > MAX_FAT_BYTES)
            return 0;
        if (!v.LoadAllocationTables())
            return 0;
    }
    CFileTypeRegistry registry;
    CCorvessaDoc doc;
    doc.m_volume = &v;
    doc.SetFileTypeRegistry(&registry);
    registry.RebuildTypeList(doc);
    doc.m_addFilesFromClusters = 1;
    // A visited folder cluster taken from the input.
    doc.m_visitedFolderClusters.Add(2 + data[1] % 8);
    if (ntfs)
        ExamineNtfs(doc, v, size);
    else
        ExamineFat(doc, v);
    for (int i = 0; i < doc.m_foundFolders.GetCount(); ++i)
        Check(doc.m_foundFolders.GetAt(i)->IsDirectory());
    for (int i = 0; i < doc.m_foundMftFiles.GetCount(); ++i)
        Check(doc.m_foundMftFiles.GetAt(i)->m_kind == RECORD_KIND_FILE);
    doc.m_volume = nullptr;
    doc.SetFileTypeRegistry(nullptr);
    return 0;
}
