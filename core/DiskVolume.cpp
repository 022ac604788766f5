/*
 * Converts between clusters, sectors and bytes of the opened source and keeps the geometry these
 * sums rest on. The two reset methods set defaults; a boot sector, manual values or a stored
 * geometry record then replace them, and only after that do the conversions give useful results.
 * Manual sectors per cluster decide the formula first, the file-system code second. Steps that
 * change the MFT record size also drop the cached MFT records.
 */
#include "core/DiskVolume.h"
#include "core/MemberDisk.h"

#include "core/DiskVolumeFields.h"

#include <cstring>

namespace {
const IVolumeEngine g_noEngine;

// Cuts the text to size - 1 bytes and zeroes the rest, so the field is terminated and no bytes of
// a longer old name reach the geometry record. Null gives an empty field; size must not be 0.
void CopyText(char* dest, size_t size, const char* text)
{
    size_t n = text ? strnlen(text, size - 1) : 0;
    memcpy(dest, text ? text : "", n);
    memset(dest + n, 0, size - n);
}
}

CDiskVolume::CDiskVolume(IVolumeEngine* engine) : m_engine(engine), m_handle(INVALID_HANDLE_VALUE)
{
    memset(m_label, 0, sizeof m_label);
    memset(m_fsName, 0, sizeof m_fsName);
    memset(m_isoDescriptors, 0, sizeof m_isoDescriptors);
    memset(m_udfAnchor, 0, sizeof m_udfAnchor);
    memset(m_udfPartition, 0, sizeof m_udfPartition);
    m_cache.Alloc(CSectorCache::DEFAULT_SLOTS, 512);
}

CDiskVolume::~CDiskVolume()
{
    DeleteMemberDisks();
}

void CDiskVolume::DeleteMemberDisks()
{
    for (CMemberDisk* disk : m_memberDisks)
        DeleteMemberDisk(disk);
    m_memberDisks.clear();
    m_memberCount = 0;
}

BOOL CDiskVolume::ProbeIso9660Drive(const char*, WORD&)
{
    return FALSE;
}

void CDiskVolume::SetFsName(const char* name)
{
    CopyText(m_fsName, sizeof m_fsName, name);
}

void CDiskVolume::SetLabelFromFileName(const char* name)
{
    size_t n = strlen(name);
    if (n <= 49) {
        CopyText(m_label, sizeof m_label, name);
        return;
    }
    // A name of 60 bytes is shown as its first 46 and three dots; with the zero left by memset
    // that fills all 50 bytes of m_label.
    memset(m_label, 0, sizeof m_label);
    memcpy(m_label, name, 46);
    memcpy(m_label + 46, "...", 3);
}

void CDiskVolume::ResetSourceState(BOOL partitionChosen)
{
    const IVolumeEngine& engine = m_engine ? *m_engine : g_noEngine;
    m_skipAllBadSectors = engine.GetSkipAllDefault();
    m_baseSector = 0;
    m_manualDataStart = 0;
    m_manualSectorsPerCluster = 0;
    m_chosenIndex = 0;
    m_partition.Clear();
    m_partitionFixed = 0;
    m_wholeDrive = partitionChosen ? 0 : 1;
    m_logicalVolume = 0;
    // Cached sectors and records of the previous source would otherwise answer reads of the new
    // one.
    m_cache.Invalidate();
    InvalidateMftRecordCache();
    m_zeroFilledSectors = 0;
    m_operationZeroFilled = 0;
}

void CDiskVolume::ResetGeometry()
{
    m_sectorSize = 512;
    m_sectorsPerCluster = 1;
    m_clusterSize = 512;
    m_reservedSectors = 0;
    m_fatCount = 0;
    m_rootEntries = 0x7FFF;
    m_totalSectors = DEFAULT_TOTAL_SECTORS;
    m_sectorsPerFat = 0;
    m_sectorsPerTrack = 0;
    m_heads = 0;
    m_sectorsPerCylinder = 0;
    m_fsCode = FS_NONE;
    SetFsName("Unknown");
    m_rootLocation = 0;
    m_clusterCount = 0;
    m_mftCluster = 0;
    m_ntfsRecordBytes = 1024;
    m_ntfsClustersPerRecord = 2;
    m_ntfsRecordSectors = 2;
    m_ntfsIndexRecordBytes = 2048;
    m_ntfsClustersPerIndexRecord = 4;
    m_geometryReserved144 = 0;
    m_firstRecords.clear();
    m_upcaseCount = 0;
    InvalidateMftRecordCache();
}

void CDiskVolume::ApplyManualGeometry()
{
    m_sectorsPerCluster = m_manualSectorsPerCluster;
    WORD spc = m_sectorsPerCluster ? m_sectorsPerCluster : 1;
    // Whole clusters only: with 1,000 sectors, data from sector 100 and 8 per cluster, 900 / 8
    // gives 112 and the last 4 sectors belong to none. A data start past the end gives 0 instead
    // of wrapping.
    m_clusterCount = m_totalSectors > m_manualDataStart ? (m_totalSectors - m_manualDataStart) / spc : 0;
    m_clusterSize = (DWORD)m_sectorSize * m_sectorsPerCluster;
    m_fsCode = (WORD)m_manualFsCode;
    m_ntfsRecordSectors = m_manualRecordSectors;
    m_ntfsRecordBytes = m_manualRecordBytes;
    InvalidateMftRecordCache();
    SetFsName(m_fsCode == FS_NTFS ? "NTFS" : m_fsCode == FS_FAT32 ? "FAT32" : "FAT");
}

// The offsets are the stored format and must match SetGeometryRecord one for one. Writing each
// field by itself keeps struct padding and the machine's byte order out of it. The caller provides
// VOLUME_GEOMETRY_SIZE bytes.
void CDiskVolume::GetGeometryRecord(BYTE* r) const
{
    memset(r, 0, VOLUME_GEOMETRY_SIZE);
    memcpy(r, m_label, sizeof m_label);
    r[49] = 0;
    memcpy(r + 50, m_fsName, sizeof m_fsName);
    r[59] = 0;
    PutLe16(r + 60, m_fsCode);
    PutLe16(r + 62, m_sectorSize);
    PutLe16(r + 64, m_sectorsPerCluster);
    PutLe16(r + 66, m_reservedSectors);
    PutLe16(r + 68, m_fatCount);
    PutLe16(r + 70, m_rootEntries);
    PutLe64(r + 72, m_totalSectors);
    PutLe32(r + 80, m_sectorsPerFat);
    PutLe16(r + 84, m_sectorsPerTrack);
    PutLe16(r + 86, m_heads);
    PutLe32(r + 88, m_rootLocation);
    PutLe32(r + 92, m_clusterSize);
    PutLe32(r + 96, m_ntfsRecordBytes);
    PutLe32(r + 100, m_ntfsClustersPerRecord);
    PutLe32(r + 104, m_ntfsRecordSectors);
    PutLe32(r + 108, m_ntfsIndexRecordBytes);
    PutLe32(r + 112, m_ntfsClustersPerIndexRecord);
    PutLe32(r + 116, m_geometryReserved116);
    PutLe64(r + 120, m_mftCluster);
    PutLe64(r + 128, m_clusterCount);
    PutLe64(r + 136, m_sectorsPerCylinder);
    PutLe32(r + 144, m_geometryReserved144);
    PutLe32(r + 148, m_geometryReserved148);
}

void CDiskVolume::SetGeometryRecord(const BYTE* r)
{
    memcpy(m_label, r, sizeof m_label);
    // The texts come from outside, so their last bytes are forced to zero whatever the record
    // holds.
    m_label[49] = 0;
    memcpy(m_fsName, r + 50, sizeof m_fsName);
    m_fsName[9] = 0;
    m_fsCode = GetLe16(r + 60);
    m_sectorSize = GetLe16(r + 62);
    m_sectorsPerCluster = GetLe16(r + 64);
    m_reservedSectors = GetLe16(r + 66);
    m_fatCount = GetLe16(r + 68);
    m_rootEntries = GetLe16(r + 70);
    m_totalSectors = GetLe64(r + 72);
    m_sectorsPerFat = GetLe32(r + 80);
    m_sectorsPerTrack = GetLe16(r + 84);
    m_heads = GetLe16(r + 86);
    m_rootLocation = GetLe32(r + 88);
    m_clusterSize = GetLe32(r + 92);
    m_ntfsRecordBytes = GetLe32(r + 96);
    m_ntfsClustersPerRecord = GetLe32(r + 100);
    m_ntfsRecordSectors = GetLe32(r + 104);
    m_ntfsIndexRecordBytes = GetLe32(r + 108);
    m_ntfsClustersPerIndexRecord = GetLe32(r + 112);
    m_geometryReserved116 = GetLe32(r + 116);
    m_mftCluster = GetLe64(r + 120);
    m_clusterCount = GetLe64(r + 128);
    m_sectorsPerCylinder = GetLe64(r + 136);
    m_geometryReserved144 = GetLe32(r + 144);
    m_geometryReserved148 = GetLe32(r + 148);
    InvalidateMftRecordCache();
}

ULONGLONG CDiskVolume::ToAbsoluteSector(ULONGLONG s) const
{
    if (m_manualSectorsPerCluster)
        return s + m_manualDataStart;
    switch (m_fsCode) {
    case 7:
    case 9:
    case 15:
    case 16:
        return s + m_baseSector;
    default:
        return s + m_partition.m_startSector;
    }
}

void CDiskVolume::LbaToChs(ULONGLONG s, WORD& cylinder, WORD& head, WORD& sectorNumber) const
{
    if (m_sectorsPerCylinder == 0 || m_sectorsPerTrack == 0) {
        cylinder = head = sectorNumber = 0;
        return;
    }
    // With 63 sectors per track and 16,065 per cylinder, sector 32,323 is cylinder 2 with 193 left
    // over, which is head 3 with 4 left: sector number 5, since these count from 1.
    ULONGLONG c = s / m_sectorsPerCylinder;
    ULONGLONG r = s - c * m_sectorsPerCylinder;
    ULONGLONG h = r / m_sectorsPerTrack;
    cylinder = (WORD)c;
    head = (WORD)h;
    sectorNumber = (WORD)(r - h * m_sectorsPerTrack + 1);
}

ULONGLONG CDiskVolume::ChsToLba(WORD cylinder, WORD head, WORD sectorNumber) const
{
    // Undoes LbaToChs, so 2, 3, 5 gives 32,323 again; the sector number must be at least 1.
    return (ULONGLONG)cylinder * m_sectorsPerCylinder + (ULONGLONG)head * m_sectorsPerTrack + sectorNumber - 1;
}

ULONGLONG CDiskVolume::SectorsToMegabytes(ULONGLONG sectors) const
{
    return sectors * m_sectorSize / 1048576;
}

ULONGLONG CDiskVolume::ClustersToMegabytes(DWORD clusters) const
{
    return (ULONGLONG)clusters * m_sectorsPerCluster * m_sectorSize / 1048576;
}

DWORD CDiskVolume::GetDirEntryFirstCluster(const BYTE* entry) const
{
    if (m_fsCode == FS_FAT || m_fsCode == FS_FAT32)
        return (DWORD)GetLe16(entry + 20) * 65536 + GetLe16(entry + 26);
    if (m_fsCode == FS_NTFS)
        return 0;
    return GetLe16(entry + 26);
}

void PackChs(WORD cylinder, WORD head, WORD sectorNumber, BYTE* chs)
{
    chs[0] = (BYTE)head;
    // The cylinder has 10 bits, the upper two in bits 6 and 7 of this byte. Cylinder 600 (0x258)
    // with sector 5 gives 0x85 here and 0x58 in the next byte; UnpackChs shifts them back.
    // Cylinders above 1,023 lose their top bits.
    chs[1] = (BYTE)((sectorNumber & 0x3F) | ((cylinder >> 2) & 0xC0));
    chs[2] = (BYTE)cylinder;
}

WORD UnpackChs(const BYTE* chs, WORD& cylinder, WORD& head, WORD& sectorNumber)
{
    head = chs[0];
    sectorNumber = chs[1] & 0x3F;
    cylinder = (WORD)(chs[2] + ((chs[1] & 0xC0) << 2));
    return sectorNumber;
}

bool IsExtendedPartitionType(const BYTE* entry)
{
    BYTE type = entry[4];
    return type == 0x05 || type == 0x0F || type == 0x85;
}

// Cluster and sector arithmetic.

ULONGLONG CDiskVolume::ComputeRegionSectors()
{
    // The geometry, startSector, firstCluster and lastCluster must be set before; everything else
    // in the struct is overwritten.
    CRegionBounds& r = m_regionBounds;
    r.counters[0] = 2;
    r.counters[1] = 2;
    r.counters[2] = 0;
    r.length = m_fsCode == FS_NTFS ? ClusterToSector((DWORD)m_mftCluster) : (ULONGLONG)m_reservedSectors;
    r.lastSector = (ULONGLONG)r.startSector + r.length - 1;
    r.secondStart = (ULONGLONG)r.startSector + 2;
    r.secondZero = 0;
    r.firstClusterSector = ClusterToSector(r.firstCluster);
    r.lastClusterSector = ClusterToSector(r.lastCluster + 1) - 1;
    return r.lastClusterSector;
}

ULONGLONG CDiskVolume::ClusterToSector(DWORD k) const
{
    if (m_manualSectorsPerCluster) {
        if (m_fsCode == FS_FAT || m_fsCode == FS_FAT32) {
            if (k < 2)
                return m_manualDataStart;
            k -= 2;
        }
        return m_manualDataStart + (ULONGLONG)k * m_manualSectorsPerCluster;
    }
    ULONGLONG base;
    ULONGLONG start = m_partition.m_startSector;
    switch (m_fsCode) {
    case FS_FAT: {
        // Example: partition at 63, 1 reserved sector, two FATs of 200 and 512 root entries with
        // 512-byte sectors. The root folder starts at 464 and takes 512 * 32 / 512 = 32 sectors,
        // so cluster 2 is at 496 and, with 4 sectors per cluster, cluster 3 at 500.
        ULONGLONG rootStart = start + m_reservedSectors + (ULONGLONG)m_fatCount * m_sectorsPerFat;
        if (k < 2)
            return rootStart;
        base = rootStart + (m_sectorSize ? (ULONGLONG)m_rootEntries * 32 / m_sectorSize : 0);
        k -= 2;
        break;
    }
    case FS_FAT32:
        base = start + m_reservedSectors + (ULONGLONG)m_fatCount * m_sectorsPerFat;
        if (k < 2)
            return base;
        k -= 2;
        break;
    case FS_UDF:
    case FS_CDFS:
        // Cluster numbers already are sector numbers here, so neither partition start nor cluster
        // size enters.
        return k;
    case 7:
    case 8:
    case 9:
    case 15:
    case 16:
        base = m_baseSector;
        break;
    default:
        base = start;
        break;
    }
    return base + (ULONGLONG)k * m_sectorsPerCluster;
}

// Inverse of ClusterToSector: any sector inside a cluster gives that cluster, so 503 gives 3 in
// the example there. A sector before the data area gives 0, which on non-FAT volumes is also a
// real cluster. The end of the volume is not checked.
DWORD CDiskVolume::SectorToCluster(ULONGLONG s) const
{
    bool fat = m_fsCode == FS_FAT || m_fsCode == FS_FAT32;
    if (m_manualSectorsPerCluster) {
        if (s < m_manualDataStart)
            return 0;
        return (DWORD)((s - m_manualDataStart) / m_manualSectorsPerCluster + (fat ? 2 : 0));
    }
    ULONGLONG start = m_partition.m_startSector;
    ULONGLONG base;
    switch (m_fsCode) {
    case FS_FAT: {
        ULONGLONG rootStart = start + m_reservedSectors + (ULONGLONG)m_fatCount * m_sectorsPerFat;
        if (s < rootStart)
            return 0;
        base = rootStart + (m_sectorSize ? (ULONGLONG)m_rootEntries * 32 / m_sectorSize : 0);
        break;
    }
    case FS_FAT32:
        base = start + m_reservedSectors + (ULONGLONG)m_fatCount * m_sectorsPerFat;
        break;
    case FS_UDF:
    case FS_CDFS:
    case 8:
        return (DWORD)s;
    case 7:
    case 9:
    case 15:
    case 16:
        base = m_baseSector;
        break;
    default:
        base = start;
        break;
    }
    if (s < base)
        return 0;
    WORD spc = m_sectorsPerCluster ? m_sectorsPerCluster : 1;
    return (DWORD)((s - base) / spc + (fat ? 2 : 0));
}

DWORD CDiskVolume::GetFirstClusterNumber() const
{
    return (m_fsCode == FS_FAT || m_fsCode == FS_FAT32) ? 2 : 0;
}

DWORD CDiskVolume::GetLastClusterNumber() const
{
    // Numbering from 2 moves the last one up: 100 clusters are 2 to 101 on FAT and 0 to 99
    // elsewhere.
    if (m_fsCode == FS_FAT || m_fsCode == FS_FAT32)
        return (DWORD)(m_clusterCount + 1);
    return (DWORD)(m_clusterCount - 1);
}

DWORD CDiskVolume::GetNextClusterWrap(DWORD k) const
{
    return k < GetLastClusterNumber() ? k + 1 : GetFirstClusterNumber();
}

DWORD CDiskVolume::GetPrevClusterWrap(DWORD k) const
{
    return k > GetFirstClusterNumber() ? k - 1 : GetLastClusterNumber();
}

ULONGLONG CDiskVolume::BytesToClusters(ULONGLONG n) const
{
    if (m_clusterSize == 0)
        return 0;
    return (n + m_clusterSize - 1) / m_clusterSize;
}

ULONGLONG CDiskVolume::BytesToSectors(ULONGLONG n) const
{
    if (m_sectorSize == 0)
        return 0;
    return (n + m_sectorSize - 1) / m_sectorSize;
}

ULONGLONG CDiskVolume::GetDeviceSectorCount() const
{
    return m_sourceKind == SOURCE_PHYSICAL ? m_deviceSectors : m_totalSectors;
}

int CDiskVolume::GetFatCopiesInUse() const
{
    if (m_firstFatOnly == 1 && m_fatCount != 0)
        return 1;
    return m_fatCount;
}

int CDiskVolume::ReadClusterSectors(BYTE* buffer, DWORD cluster, int count)
{
    return ReadSectors(buffer, ClusterToSector(cluster), count);
}

// NTFS geometry.

void CDiskVolume::SetNtfsGeometry(const BYTE* boot)
{
    WORD spc = m_sectorsPerCluster ? m_sectorsPerCluster : 1;
    m_totalSectors = GetLe64(boot + 0x28);
    m_clusterCount = m_totalSectors / spc;
    // A logical drive is cut to whole clusters: 1,003 sectors at 8 per cluster become 1,000.
    if (m_sourceKind == SOURCE_LOGICAL && m_clusterCount * spc < m_totalSectors)
        m_totalSectors = m_clusterCount * spc;
    m_clusterSize = (DWORD)m_sectorSize * m_sectorsPerCluster;

    DWORD v = GetLe32(boot + 0x40);
    m_ntfsClustersPerRecord = v;
    // Up to 128 the value is a count of clusters. From 240 to 247 it is a negative byte whose
    // amount is a power of two in bytes: 246 is -10, so 2^10 = 1,024 bytes, or two 512-byte
    // sectors.
    if (v <= 128)
        m_ntfsRecordSectors = v * m_sectorsPerCluster;
    else if (v >= 240 && v <= 247)
        m_ntfsRecordSectors = m_sectorSize ? (DWORD)((1u << (256 - v)) / m_sectorSize) : 1;
    else
        m_ntfsRecordSectors = 1;
    // A record smaller than a sector divides to 0; it is taken as one whole sector, because
    // records are read in sectors.
    if (m_ntfsRecordSectors == 0)
        m_ntfsRecordSectors = 1;
    m_ntfsRecordBytes = (DWORD)m_sectorSize * m_ntfsRecordSectors;

    DWORD w = GetLe32(boot + 0x44);
    m_ntfsClustersPerIndexRecord = w;
    // Same coding for index records: 244 gives 2^12 = 4,096 bytes. The remainder keeps the shift
    // below 32, from where on it is undefined.
    if (w <= 128)
        m_ntfsIndexRecordBytes = w * m_clusterSize;
    else
        m_ntfsIndexRecordBytes = (DWORD)1u << ((256 - w) % 32);

    m_mftCluster = GetLe64(boot + 0x30);
    m_mftMirrorCluster = GetLe64(boot + 0x38);
    m_upcaseCount = 0;
    m_upcaseTable.clear();
    m_mftInode.reset();
    InvalidateMftRecordCache();
    m_clusterBitmap.clear();
    m_bitmapBits = 0;
    if (m_ntfsAttributeCache)
        m_ntfsAttributeCache->Clear();
}

BOOL CDiskVolume::ApplyMftUpdateSequence(BYTE* record) const
{
    DWORD size = m_ntfsRecordBytes;
    if (size < 48 || GetLe32(record) != 0x454C4946)
        return FALSE;
    WORD offset = GetLe16(record + 4);
    WORD usCount = GetLe16(record + 6);
    if (usCount == 0)
        return FALSE;
    DWORD k = usCount - 1u;
    // The array's first word is the sequence number, the rest one saved word per 512-byte block. A
    // 1,024-byte record has 3 words, so k = 2; blocks and array must both lie inside the record.
    if (k * 512 > size || (DWORD)offset + 2 * k + 2 >= size)
        return FALSE;
    WORD sequence = GetLe16(record + offset);
    for (DWORD i = 0; i < k; ++i) {
        BYTE* word = record + 512 * i + 510;
        // On disk each block ends in the sequence number, and a difference means the record was
        // not written whole. Earlier blocks have been restored by then, so after FALSE the buffer
        // is to be discarded.
        if (GetLe16(word) != sequence)
            return FALSE;
        memcpy(word, record + offset + 2 + 2 * i, 2);
    }
    return TRUE;
}

BOOL CDiskVolume::ParseNtfsBootSector(const BYTE* boot)
{
    SetNtfsGeometry(boot);
    // Geometry entered by hand replaces what the boot sector says, and no records are read.
    if (m_manualSectorsPerCluster) {
        ApplyManualGeometry();
        return TRUE;
    }
    // The first ten records, from the MFT or else from its mirror.
    const ULONGLONG maxCacheBytes = 10ull * 65536;
    ULONGLONG bytes = 10ull * m_ntfsRecordBytes;
    m_firstRecords.clear();
    // The limit is ten records of 65,536 bytes, the largest size the power-of-two form allows.
    // Going over it, like a failed read, still returns TRUE: the volume opens without first
    // records.
    if (m_sectorSize == 0 || bytes > maxCacheBytes)
        return TRUE;
    int sectors = (int)((bytes + m_sectorSize - 1) / m_sectorSize);
    std::vector<BYTE> records((size_t)sectors * m_sectorSize);
    for (ULONGLONG cluster : {m_mftCluster, m_mftMirrorCluster}) {
        // ClusterToSector takes 32 bits; a larger number would be cut to a wrong cluster.
        if (cluster > 0xFFFFFFFFull)
            continue;
        if (ReadSectors(records.data(), ClusterToSector((DWORD)cluster), sectors) != sectors)
            continue;
        // Checks and restores record 0 only, which decides whether this copy is used; records 1 to
        // 9 are kept as read.
        if (ApplyMftUpdateSequence(records.data())) {
            records.resize((size_t)bytes);
            m_firstRecords = std::move(records);
            break;
        }
    }
    if (m_firstRecords.empty() || !m_loadNtfsMetadata)
        return TRUE;
    LoadMftInode();
    if (std::unique_ptr<INtfsFile> upcase = MakeNtfsFile()) {
        if (upcase->Load(this, NTFS_RECORD_UPCASE))
            ReadUpcaseTable(*upcase);
    }
    return TRUE;
}

void CDiskVolume::FreeNtfsBuffers()
{
    // Drops the data read from the volume but keeps the geometry numbers, so sector arithmetic
    // still works.
    InvalidateMftRecordCache();
    m_firstRecords.clear();
    m_upcaseCount = 0;
    m_upcaseTable.clear();
    m_mftInode.reset();
    m_clusterBitmap.clear();
    m_bitmapBits = 0;
    if (m_ntfsAttributeCache)
        m_ntfsAttributeCache->Clear();
}


