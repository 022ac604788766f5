// The opened source as a sector device: its description, the geometry of the
// file system found on it, the sector cache and the read and write path.
// One object lives for the whole run and is reopened for every source; the
// platform class behind it supplies the device access.
#pragma once

#include "core/BackupFile.h"
#include "core/BinImageHandleFile.h"
#include "core/BinImageReader.h"
#include "core/DbSectorSize.h"
#include "core/FileWindow.h"
#include "core/NtfsFile.h"
#include "core/PageAlignedBuffer.h"
#include "core/PartitionList.h"
#include "core/SectorCache.h"
#include "core/VolumeEngine.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Source kinds (argument of OpenSource).
enum : DWORD {
    SOURCE_LOGICAL = 1,
    SOURCE_PHYSICAL = 2,
    SOURCE_REMOTE = 3,
    SOURCE_FLAT_FILE = 4,
    SOURCE_DISK_IMAGE = 5,
    SOURCE_CD_DRIVE = 6,
};

// File-system codes.
enum : WORD {
    FS_NONE = 0,
    FS_FAT = 1, // FAT12 or FAT16, told apart by the name
    FS_FAT32 = 2,
    FS_NTFS = 3,
    FS_UDF = 4,
    FS_CDFS = 5,
};

// Volume status values.
enum : LONG {
    VOLUME_OK = 0,
    VOLUME_FAILED = 1,
    VOLUME_LINK_LOST = 2,
    VOLUME_NO_ROUTE = 3,
    VOLUME_NOT_READY = 6,
};

const size_t VOLUME_GEOMETRY_SIZE = 152;

// The agent's geometry record is usable: a sector size that is a power of
// two from 128 to 4,096, a cluster size of 0 or a whole multiple of it.
bool IsValidRemoteGeometry(const BYTE* record);
// Why the agent's geometry record cannot be used, as a message text id (0:
// it can); value is the field named. asIs: no boot sector follows, the
// record's file-system fields are used as they stand and are checked as a
// boot sector's are (file-system code, cluster, total, FAT and root inside).
enum : UINT {
    IDS_REMOTE_BAD_GEOMETRY = 51922,
    IDS_REMOTE_BAD_SECTOR_SIZE = 51923,
    IDS_REMOTE_BAD_CLUSTER = 51924,
    IDS_REMOTE_NO_SECTORS = 51925,
    IDS_REMOTE_UNKNOWN_FS = 51926,
    IDS_REMOTE_FAT_OUTSIDE = 51927,
    IDS_REMOTE_ROOT_OUTSIDE = 51928,
    IDS_REMOTE_NO_CLUSTER_SECTORS = 51929,
};
UINT RemoteGeometryFault(const BYTE* record, bool asIs, DWORD& value);
// Sectors of one remote read request: 4,096 bytes over SPX (link kind 1),
// 10,240 over TCP/IP, at least one sector.
DWORD RemoteSectorsPerRequest(DWORD linkKind, DWORD sectorSize);
const ULONGLONG DEFAULT_TOTAL_SECTORS = 0x10000000;

struct CUnixInode;
struct CUnixVolumeInfo;
struct CRecordLocation;
class CFileRecord;
struct RunEntry;
class CRawArray;

// How a walk along a FAT chain ended (CDiskVolume::WalkFatChain).
enum FatChainEnd : int {
    FAT_CHAIN_END_MARK = 0,    // reached an end-of-chain value
    FAT_CHAIN_FREE = 1,        // a free entry (0) inside the chain
    FAT_CHAIN_BAD = 2,         // a bad-cluster mark
    FAT_CHAIN_OUT_OF_RANGE = 3, // a link outside the volume's clusters (or a bad start)
    FAT_CHAIN_LOOP = 4,        // a link back to a cluster of the chain
    FAT_CHAIN_LIMIT = 5,       // the caller's cluster limit was reached
};

struct FatChainWalk {
    DWORD count = 0;         // clusters visited, the start included
    DWORD last = 0;          // last cluster of the walk
    DWORD endValue = 0;      // the entry that ended it
    FatChainEnd end = FAT_CHAIN_END_MARK;
};

// What a write of the FAT areas did (CDiskVolume::WriteAllocationTables).
struct FatWriteOutcome {
    ULONGLONG written = 0;      // sectors written whole
    bool failed = false;        // a sector was not written
    ULONGLONG failedSector = 0; // the first that failed
    DWORD error = 0;            // its system error
};

// Region bounds kept with a member set in the backup file: three inputs and
// the sector values derived from them (carried as the format keeps them).
struct CRegionBounds {
    DWORD startSector = 0;
    DWORD firstCluster = 0;
    DWORD lastCluster = 0;
    ULONGLONG counters[3] = {0, 0, 0};
    ULONGLONG length = 0;
    ULONGLONG lastSector = 0;
    ULONGLONG secondStart = 0;
    ULONGLONG secondZero = 0;
    ULONGLONG firstClusterSector = 0;
    ULONGLONG lastClusterSector = 0;
};

class CDiskVolume {
public:
    explicit CDiskVolume(IVolumeEngine* engine);
    virtual ~CDiskVolume();
    CDiskVolume(const CDiskVolume&) = delete;
    CDiskVolume& operator=(const CDiskVolume&) = delete;

    // Virtual operations, in slot order.
    virtual BOOL OpenCdDrive(const char* root) = 0;
    virtual int LocateCdDevice(char letter, WORD bytesPerSector, int& driveNumber) = 0;
    virtual BOOL ProbeIso9660Drive(const char* root, WORD& fsCode);
    virtual BOOL LockVolume(BOOL ask) = 0;
    virtual BOOL UnlockVolume() = 0;
    virtual BOOL LockIfWin9x(BOOL ask) = 0;
    virtual BOOL UnlockIfWin9x() = 0;
    virtual BOOL LockIfNT(BOOL ask) = 0;
    virtual BOOL UnlockIfNT() = 0;
    virtual int CountPhysicalDrives() = 0;
    virtual BOOL OpenSource(const char* path, DWORD kind);
    virtual BOOL OpenLogicalDrive(const char* root) = 0;
    virtual BOOL OpenPhysicalDrive(const char* name) = 0;
    virtual BOOL Close() = 0;
    virtual BOOL FlushVolume() = 0;
    virtual int ReadRaw(BYTE* buffer, ULONGLONG sector, int count) = 0;
    virtual int WriteRaw(const BYTE* buffer, ULONGLONG sector, int count) = 0;
    virtual int ReadPhysical(BYTE* buffer, ULONGLONG sector, int count) = 0;
    virtual int WritePhysical(const BYTE* buffer, ULONGLONG sector, int count) = 0;

    // Lifecycle and state.
    void ResetSourceState(BOOL partitionChosen);
    void ResetGeometry();
    void ApplyManualGeometry();
    // The 152-byte little-endian geometry record (backup files, remote replies).
    void GetGeometryRecord(BYTE* record) const;
    void SetGeometryRecord(const BYTE* record);

    // Geometry helpers.
    ULONGLONG ToAbsoluteSector(ULONGLONG sector) const;
    void LbaToChs(ULONGLONG sector, WORD& cylinder, WORD& head, WORD& sectorNumber) const;
    ULONGLONG ChsToLba(WORD cylinder, WORD head, WORD sectorNumber) const;
    ULONGLONG SectorsToMegabytes(ULONGLONG sectors) const;
    ULONGLONG ClustersToMegabytes(DWORD clusters) const;
    DWORD GetDirEntryFirstCluster(const BYTE* entry) const;
    // Fills the region bounds from their three inputs; the last sector of
    // cluster lastCluster.
    ULONGLONG ComputeRegionSectors();
    CRegionBounds m_regionBounds;

    // Cluster and sector arithmetic.
    ULONGLONG ClusterToSector(DWORD cluster) const;
    DWORD SectorToCluster(ULONGLONG sector) const;
    DWORD GetFirstClusterNumber() const;
    DWORD GetLastClusterNumber() const;
    DWORD GetNextClusterWrap(DWORD cluster) const;
    DWORD GetPrevClusterWrap(DWORD cluster) const;
    ULONGLONG BytesToClusters(ULONGLONG bytes) const;
    ULONGLONG BytesToSectors(ULONGLONG bytes) const;
    ULONGLONG GetPartitionStart() const { return m_partition.m_startSector; }
    ULONGLONG GetTotalSectors() const { return m_totalSectors; }
    ULONGLONG GetLastSector() const { return m_partition.m_startSector + m_totalSectors - 1; }
    ULONGLONG GetDiskSectorCount() const { return m_deviceSectors; }
    ULONGLONG GetDeviceSectorCount() const;
    int GetFatCopiesInUse() const;

    // FAT copies and cluster maps (core/DiskVolumeFat.cpp). A copy index
    // counts from 0; a negative copy means no FAT: chains run through
    // consecutive clusters. Nothing here shows a message.
    BOOL LoadAllocationTables();
    void FreeAllocationTables();
    BOOL ReadFatCopies(BYTE* buffer);
    // Writes the loaded copies back, and the first copy over every FAT area
    // that was not loaded; only ever called on request. With the write gate
    // open (BeginSourceWrite) every sector goes through it; outcome
    // (optional) tells what was written and where it stopped.
    BOOL WriteAllocationTables(struct FatWriteOutcome* outcome = nullptr);
    // The volume sectors that WriteAllocationTables writes: their count (0
    // when nothing would be written) and the first of them.
    ULONGLONG GetFatAreaSectors(ULONGLONG& first) const;
    void BuildNtfsClusterMap();
    bool HasAllocationTables() const { return !m_fatCopies.empty(); }
    int GetLoadedFatCopies() const { return (int)m_fatCopies.size(); }
    // Bytes of one loaded copy (sectors per FAT times sector size), null without it.
    const BYTE* GetFatCopyData(int copy) const;
    size_t GetFatCopyBytes() const { return m_fatCopyBytes; }
    // FAT32 entries read masked to 28 bits.
    DWORD GetFatEntry(int copy, DWORD cluster) const;
    void SetFatEntry(int copy, DWORD cluster, DWORD value);
    int SetFatEntryAllCopies(DWORD cluster, DWORD value);
    BOOL CompareFatCopies(int a, int b) const;
    // Reads the window of the chosen copy on the volume.
    BOOL LoadFatWindow(int copy, DWORD cluster);
    DWORD ReadFatEntryFromDisk(int copy, DWORD cluster);
    BOOL IsEndOfChain(DWORD value) const;
    BOOL IsBadClusterMark(DWORD value) const;
    DWORD GetEndOfChainMark() const;
    DWORD GetBadClusterMark() const;
    BOOL IsValidChainValue(DWORD value) const;
    DWORD GetNextChainCluster(int copy, DWORD cluster) const;
    BOOL IsFatEntryFree(int copy, DWORD cluster) const;
    // Follows a chain from first for at most limit clusters (0: the cluster
    // count); stops at an end mark, a free or bad entry, a link out of range
    // or back into the chain. clusters (optional) receives the clusters visited.
    FatChainWalk WalkFatChain(int copy, DWORD first, DWORD limit, std::vector<DWORD>* clusters) const;
    // Clusters 0 and the FAT32 root cluster (m_rootLocation) name the root folder.
    bool IsRootCluster(DWORD cluster) const { return cluster == 0 || cluster == m_rootLocation; }

    // Record tests on a copy (first cluster = low half of m_location, size m_size).
    BOOL IsChainComplete(const CRecordLocation& record, int copy) const;
    BOOL AreFileClustersFree(const CRecordLocation& record, int copy) const;
    BOOL IsFirstClusterFree(const CRecordLocation& record, int copy) const;

    // Searches: at most cluster-count steps around the circle; 0 when none.
    DWORD FindNextFreeFatCluster(int copy, DWORD cluster) const;
    DWORD FindNextUsedFatCluster(int copy, DWORD cluster) const;
    DWORD FindPrevFreeFatCluster(int copy, DWORD cluster) const;
    DWORD FindPrevUsedFatCluster(int copy, DWORD cluster) const;
    BOOL IsClusterUnused(int copy, DWORD cluster) const;
    DWORD SeekFreeClusterForward(int copy, DWORD cluster) const;
    DWORD SeekUsedClusterForward(int copy, DWORD cluster) const;
    DWORD SeekFreeClusterBackward(int copy, DWORD cluster) const;
    DWORD SeekUsedClusterBackward(int copy, DWORD cluster) const;

    // Chain writers: change the loaded copies only. clusterCount is the
    // engine's cluster count of the record; the caller has opened the record
    // with the entry reader first.
    BOOL FreeEntryChain(int copy, const CRecordLocation& record, DWORD clusterCount);
    BOOL RebuildEntryChain(int copy, const CRecordLocation& record, DWORD clusterCount);
    BOOL WriteClusterChain(DWORD count, const DWORD* clusters);
    BOOL WriteRunsAsChain(const RunEntry* runs, int runCount);
    // The record's runs as the entry reader maps them, chained in the
    // loaded copies; 0 without copies or when no reader opens on the record.
    BOOL MarkEntryRunsInFat(const CFileRecord& record);

    // Record locations (core/DiskVolumeRecords.cpp).
    DWORD GetEntryLocationCluster(const CRecordLocation& record) const;
    void SetEntryLocationCluster(CRecordLocation& record, DWORD value) const;
    DWORD GetEntryParentLocation(const CRecordLocation& record) const;
    BOOL GetInodeLocation(ULONGLONG number, ULONGLONG& position, DWORD& size) const;
    BOOL GetEntryLocation(const CRecordLocation& record, ULONGLONG& position, DWORD& size) const;
    void MakeParentFolderEntry(const CRecordLocation& record, CRecordLocation& out) const;
    ULONGLONG GetEntryStartSector(const CUnixInode* inode, int flag);
    // UFS: appends the indirect blocks of the inode's first count clusters.
    BOOL PrepareUnixEntry(const CUnixInode* inode, DWORD count, CRawArray* list);

    // 1: builds a cluster map for non-FAT volumes on load.
    DWORD m_buildClusterMap = 0;
    DWORD m_clusterMapEntryWidth = 4;

    // Opening and recognition.
    BOOL ReadAndParseBootSector(BOOL quiet);
    BOOL ParseBootSectorBuffer(BYTE* buffer, BOOL quiet);
    BOOL ParseBootSector(const BYTE* boot, BOOL quiet);
    BOOL ReadBootSector(BYTE* buffer);
    BOOL ReadProbeSectors(BYTE* buffer, ULONGLONG sector, int count);
    BOOL ReadVolumeSectors(BYTE* buffer, ULONGLONG sector, int count);
    BOOL DetectVolumeType(const BYTE* sector, CPartitionEntry& entry);
    BOOL ReadIso9660Descriptors(BYTE* buffer);
    BOOL ApplyIso9660Geometry();
    ULONGLONG FindIso9660RootSector(ULONGLONG start);
    BOOL ReadUdfDescriptors(BOOL search);
    // A CD drive's label into m_label; TRUE when its file system is CDFS or
    // UDF (udf set for the latter).
    BOOL ReadCdDriveFileSystem(const char* rootPath, bool& udf);
    // After the UDF descriptors of a drive: its sectors from the partition descriptor.
    void ApplyUdfDriveGeometry();
    // The root folder's ICB block through the logical volume descriptor's
    // file-set descriptor; 0 when it cannot be followed.
    ULONGLONG FindUdfRootFromLvd(const std::vector<BYTE>& lvd, ULONGLONG partitionStart);
    BOOL SetMemberNames(int count, const char* const* names, DWORD setType);
    BOOL SetSingleMember(const char* name);
    BOOL OpenMemberSet();
    BOOL OpenPhysicalDriveByNumber(int driveNumber);

    // NTFS geometry.
    void SetNtfsGeometry(const BYTE* boot);
    BOOL ParseNtfsBootSector(const BYTE* boot);
    BOOL ApplyMftUpdateSequence(BYTE* record) const;
    void FreeNtfsBuffers();

    // ---- NTFS metadata: MFT access, cluster bitmap, upper-case table ----
    // (core/DiskVolumeNtfs.cpp)
    // The MFT inode and the bitmap; TRUE when the MFT inode exists.
    BOOL LoadMftInode();
    // Reads the first 256 upper-case entries from record 10's inode.
    void ReadUpcaseTable(INtfsFile& upcase);
    // Record n (record 0 from the first-records cache) with its update
    // sequence applied.
    BOOL LoadMftRecord(ULONGLONG n, BYTE* buffer);
    // count consecutive records from n; every one must pass the check.
    BOOL LoadMftRecords(ULONGLONG n, DWORD count, BYTE* buffer);
    // Raw records through the MFT inode's data; TRUE when bytes came back.
    BOOL ReadMftRecordFromMft(ULONGLONG n, BYTE* buffer);
    BOOL ReadMftRecords(ULONGLONG n, DWORD count, BYTE* buffer);
    // The record at a sector, checked.
    BOOL ReadMftRecord(ULONGLONG sector, BYTE* buffer);
    // Sector of record n counted from the volume's first sector; 0 without
    // an MFT inode, -1 when it cannot be mapped.
    LONGLONG GetMftRecordLocation(ULONGLONG n);
    // Records the MFT's data attribute (on-disk header of attributeLength
    // bytes) holds.
    ULONGLONG GetMftRecordCount(const BYTE* attribute, DWORD attributeLength) const;
    ULONGLONG GetMftRecordCount();
    // length bytes at offset from the first byte of cluster.
    BOOL ReadClusterBytes(DWORD cluster, ULONGLONG offset, DWORD length, BYTE* buffer);
    BOOL IsClusterFree(DWORD cluster) const;
    DWORD FindNextFreeCluster(DWORD cluster) const;
    DWORD FindNextUsedCluster(DWORD cluster) const;
    DWORD FindPrevFreeCluster(DWORD cluster) const;
    DWORD FindPrevUsedCluster(DWORD cluster) const;
    // "INDX" records: restores the protected words; FALSE on a mismatch.
    BOOL ApplyIndexUpdateSequence(BYTE* record) const;
    // An index entry's name against an 8-bit name, without case.
    int CompareIndexName(const BYTE* entry, const char* name, int length) const;
    WORD UpcaseChar(WORD c) const;
    // Recently loaded records: when records are asked for in ascending
    // order, the ones that follow in the same run of the MFT are read with
    // the asked one in a single transfer and fixed up one by one. A window
    // that cannot be read whole is dropped without a question or a zero
    // fill, and the record is read on its own. Emptied on close, reset,
    // reopen and every write.
    void InvalidateMftRecordCache();
    // Records served from the window (for measurements and tests).
    ULONGLONG GetMftCacheHits() const { return m_mftCacheHits; }
    INtfsFile* GetMftInode() const { return m_mftInode.get(); }
    bool HasNtfsBitmap() const { return !m_clusterBitmap.empty(); }
    INtfsVolumeCache* GetNtfsAttributeCache() const { return m_ntfsAttributeCache.get(); }
    void SetNtfsAttributeCache(std::unique_ptr<INtfsVolumeCache> cache) { m_ntfsAttributeCache = std::move(cache); }

    std::unique_ptr<INtfsFile> m_mftInode;
    std::vector<BYTE> m_clusterBitmap; // bit k set: cluster k in use
    DWORD m_bitmapBits = 0;
    std::vector<WORD> m_upcaseTable;
    std::unique_ptr<INtfsVolumeCache> m_ntfsAttributeCache;
    // ---- end of NTFS metadata ----

    // UNIX volumes (core/DiskVolumeUnix.cpp): the mounts tried when no boot
    // sector is recognised, and the inode loader of the mounted file system
    // (number and information pointer set); FALSE without one.
    BOOL MountUnixVolume();
    BOOL LoadInode(CUnixInode* inode, int flag);
    // The information block of the mounted UNIX file system (null when none).
    std::shared_ptr<CUnixVolumeInfo> m_unixInfo;
    // UNIX geometry the recognisers read: bit 0 of the byte-order flag set
    // for big-endian metadata, and the lowest valid block number.
    DWORD m_unixByteOrder = 0;
    DWORD m_unixFirstBlock = 0;

    // File and image sources.
    BOOL OpenFlatFile(const char* name);
    BOOL OpenImageFile(const char* name);
    ULONGLONG ReadBinHeader();
    int ReadImageSectors(BYTE* buffer, ULONGLONG sector, int count);
    int WriteImageSectors(const BYTE* buffer, ULONGLONG sector, int count);

    // Read and write path.
    int ReadSectors(BYTE* buffer, ULONGLONG sector, int count);
    int WriteSectors(const BYTE* buffer, ULONGLONG sector, int count);
    int ReadClusterSectors(BYTE* buffer, DWORD cluster, int count);
    int ReadMemberSectors(int member, BYTE* buffer, ULONGLONG sector, int count);
    int ReadSpannedSectors(BYTE* buffer, ULONGLONG sector, int count);
    int ReadSectorsCached(BYTE* buffer, ULONGLONG sector, int count);
    // Brings the leading sectors of the range that the cache does not hold
    // into it in one transfer, without retry, question or zero fill; false
    // when that transfer fell short (nothing stored) or the route has no
    // cache. The status stays as it was.
    bool PrefetchSectors(ULONGLONG sector, int count);
    // As PrefetchSectors, the transfer made into buffer (room for count
    // sectors) and kept there: the sectors read, 0 when the first is cached
    // already, -1 when the transfer fell short or the route has no cache.
    int PrefetchSectorsInto(BYTE* buffer, ULONGLONG sector, int count);
    int ReadSectorsDirect(BYTE* buffer, ULONGLONG sector, int count);
    int WriteThroughCache(const BYTE* buffer, ULONGLONG sector, int count);
    int WriteSectorsDirect(const BYTE* buffer, ULONGLONG sector, int count);
    int ReadLogicalRetry(BYTE* buffer, ULONGLONG sector, int count);
    int WriteLogicalRetry(const BYTE* buffer, ULONGLONG sector, int count);
    int ReadPhysicalOnce(BYTE* buffer, ULONGLONG sector, int count);
    int WritePhysicalRetry(const BYTE* buffer, ULONGLONG sector, int count);
    int ReadImageRetry(BYTE* buffer, ULONGLONG sector, int count);
    int WriteImageRetry(const BYTE* buffer, ULONGLONG sector, int count);
    int PromptBadSector(ULONGLONG sector);
    int IsRemoteLinkLost() const;

    // Remote source (core/DiskVolumeRemote.cpp), over the engine's link.
    BOOL OpenRemoteSource(const char* path);
    int ReadRemoteSectors(BYTE* buffer, ULONGLONG sector, int count);
    // TRUE when the agent answered the close; nothing is sent when closed.
    BOOL CloseRemoteSource();
    int ReadSectorsChs(BYTE* buffer, WORD cylinder, WORD head, WORD sectorNumber, int count);
    int WriteSectorsChs(const BYTE* buffer, WORD cylinder, WORD head, WORD sectorNumber, int count);

    // Writing to the source (core/DiskVolumeWriteGate.cpp): the one way the
    // sector tools write to what is scanned. BeginSourceWrite refuses the
    // sources that cannot be written in place (member sets, logical-volume
    // maps, remote sources, backup files, sector images, CD drives, a source
    // without a handle) and opens a second handle for reading and writing,
    // exclusively: an image file is locked, a block device in use (mounted)
    // refuses. The reads keep the read-only handle. reason (optional)
    // receives the string id of a refusal.
    BOOL BeginSourceWrite(UINT* reason);
    // One sector through the open gate, never through the bad-sector
    // question: TRUE only when the sector was written whole; error
    // (optional) the system error of a failure.
    BOOL WriteSourceSector(const BYTE* buffer, ULONGLONG sector, DWORD* error);
    // Flushes, closes the write handle and empties the sector cache, the
    // read-ahead and the MFT record window. FALSE when the flush failed.
    BOOL EndSourceWrite();
    BOOL IsSourceWriteOpen() const { return m_writeHandle != INVALID_HANDLE_VALUE; }

    // Cache.
    void InvalidateSectorCache()
    {
        m_cache.Invalidate();
        InvalidateMftRecordCache();
    }
    void AllocSectorCache(int slots) { m_cache.Alloc(slots, m_sectorSize); }
    void ResizeCacheForSectorSize() { m_cache.ResizeForSectorSize(m_sectorSize); }
    CSectorCache& GetSectorCache() { return m_cache; }

    // Read-ahead window of 64 KB for scans that step in small pieces.
    BOOL AllocReadAhead();
    void FreeReadAhead();
    const BYTE* GetReadAheadSectors(ULONGLONG sector, int& got, int count);

    // Zero-filled sectors: since the last reset, and since the caller's mark.
    ULONGLONG GetZeroFilledSectors() const { return m_zeroFilledSectors; }
    void ResetOperationZeroFill() { m_operationZeroFilled = 0; }
    ULONGLONG GetOperationZeroFilled() const { return m_operationZeroFilled; }

    // One lock for every transfer, so worker threads can share the volume.
    std::recursive_mutex& GetIoLock() { return m_ioLock; }

    IVolumeEngine* m_engine;
    int m_skipAllBadSectors = 0;
    HANDLE m_handle;
    HANDLE m_writeHandle = INVALID_HANDLE_VALUE;
    LONG m_status = VOLUME_OK;
    DWORD m_writeFailures = 0;
    DWORD m_sourceKind = 0;
    LONG m_sourceClass = 0;
    ULONGLONG m_manualDataStart = 0;
    WORD m_manualSectorsPerCluster = 0;
    SHORT m_manualFsCode = 0;
    DWORD m_manualRecordSectors = 0;
    DWORD m_manualRecordBytes = 0;
    SHORT m_firstFatOnly = 1;
    BYTE m_driveNumber = 0;
    BYTE m_biosDrive = 0;
    DWORD m_setType = 0;
    int m_chosenIndex = 0;
    CPartitionEntry m_partition;
    DWORD m_partitionFixed = 1;
    DWORD m_wholeDrive = 1;
    ULONGLONG m_baseSector = 0;
    DWORD m_extendedInt13 = 0;
    ULONGLONG m_deviceSectors = 0;
    // Bytes of the open file or device when known (0 unknown): reads stop at its end.
    ULONGLONG m_sourceBytes = 0;

    // Geometry record fields.
    char m_label[50];
    char m_fsName[10];
    WORD m_fsCode = 0;
    WORD m_sectorSize = 512;
    WORD m_sectorsPerCluster = 1;
    WORD m_reservedSectors = 0;
    WORD m_fatCount = 0;
    WORD m_rootEntries = 0x7FFF;
    ULONGLONG m_totalSectors = DEFAULT_TOTAL_SECTORS;
    DWORD m_sectorsPerFat = 0;
    WORD m_sectorsPerTrack = 0;
    WORD m_heads = 0;
    DWORD m_rootLocation = 0;
    DWORD m_clusterSize = 512;
    DWORD m_ntfsRecordBytes = 1024;
    DWORD m_ntfsClustersPerRecord = 2;
    DWORD m_ntfsRecordSectors = 2;
    DWORD m_ntfsIndexRecordBytes = 2048;
    DWORD m_ntfsClustersPerIndexRecord = 4;
    DWORD m_geometryReserved116 = 0;
    ULONGLONG m_mftCluster = 0;
    ULONGLONG m_clusterCount = 0;
    ULONGLONG m_sectorsPerCylinder = 0;
    DWORD m_geometryReserved144 = 0;
    DWORD m_geometryReserved148 = 0;

    // NTFS state.
    ULONGLONG m_mftMirrorCluster = 0;
    std::vector<BYTE> m_firstRecords; // first 10 MFT records, empty when unread
    DWORD m_loadNtfsMetadata = 1;
    DWORD m_upcaseCount = 0;

    // Member sets and logical volumes.
    DWORD m_memberSetValues[2] = {0, 0};
    std::vector<CString> m_memberNames;
    int m_memberCount = 0;
    // The open member disks of a member set, in set order (owned).
    std::vector<CMemberDisk*> m_memberDisks;
    void DeleteMemberDisks();
    LONG m_logicalVolume = 0;

    // ISO 9660 and UDF.
    LONG m_isoKind = 0; // 0 none, 1 High Sierra, 2 ISO 9660
    const BYTE* m_isoPrimary = nullptr;
    const BYTE* m_isoJoliet = nullptr;
    const BYTE* m_isoHighSierra = nullptr;
    BYTE m_isoDescriptors[2][2048];
    LONG m_jolietLevel = 0;
    const BYTE* m_isoRootRecord = nullptr;
    BYTE m_udfAnchor[512];
    BYTE m_udfPartition[512];

    // Sector image: its ranges are read back to back as one row of sectors of
    // the size the image was written with.
    LONG m_isBinImage = 0;
    CBinImageHandleFile m_binFile;
    CBinImageReader m_binReader{m_binFile};

    // ---- File-system backup file as a source (core/DiskVolumeBackup.cpp) ----
    BOOL OpenBackupFile(BOOL writable);
    BOOL CloseBackupFile();
    void SetBackupListing(BOOL on);
    int CountBackupSections();
    BOOL BuildBackupSectionOffsets();
    // The offset where a new section is appended, the file positioned there;
    // 0xFFFFFFFF when the chain ends in a section that cannot be followed.
    DWORD SeekBackupEnd();
    BOOL FindBackupTableEntry(int section, DWORD type, DWORD& value);
    BOOL LoadBackupMemberTables();
    BOOL LoadBackupBootAreaOffset();
    BOOL LoadBackupFolderIndexes();
    BOOL LoadBackupFolderIndex(int section);
    BOOL LoadBackupClusterTables6();
    BOOL LoadBackupClusterTables7();
    BOOL ReadBaseFolderRecord(DWORD key, BYTE* record);
    BOOL ReadDeltaFolderRecord(int section, DWORD key, BYTE* record);
    BOOL OpenBackupFolderInSection(int section, DWORD key);
    BOOL FindFirstBackupEntry(DWORD key);
    // The next stored entry of the folder being enumerated, newest section
    // first, each location once; false at the end of the folder.
    BOOL ReadNextBackupEntry(CBackupEntryRecord& out);
    DWORD SeekBackupLocationIndex(int section, DWORD key);
    BOOL SeekBackupEntry(const CRecordLocation& record);
    // The newest stored record of the entry with its stored runs.
    BOOL ReadBackupEntryRuns(const CRecordLocation& record, CBackupEntryRecord& entry, std::vector<BYTE>& runs);
    BOOL ReadBackupClusters(BYTE* buffer, DWORD cluster, int count);
    BOOL WriteBackupMemberTables(HANDLE file);
    // Bytes of the boot area from the backup file at offset (boot-area reads).
    BOOL ReadBackupBootArea(BYTE* buffer, ULONGLONG offset, ULONGLONG bytes);
    // The end of a section (its next offset, or the end of the file).
    DWORD GetBackupSectionEnd(int section) const;
    DWORD GetBackupVersion() const { return m_backupVersion; }
    HANDLE GetBackupFile() const { return m_backupFile; }

    CString m_backupPath;
    HANDLE m_backupFile = INVALID_HANDLE_VALUE;
    LONG m_bootFromBackup = 0;
    LONG m_contentFromBackup = 0;
    LONG m_entrySource = 0;
    DWORD m_bootAreaOffset = 512;
    LONG m_sectionCount = 0;
    std::vector<DWORD> m_sectionOffsets;
    std::unordered_set<DWORD> m_seenLocations;
    DWORD m_backupFolderKey = 0;
    LONG m_backupSection = 0;
    LONG m_backupRecordKind = 2;
    LONG m_backupRemaining = 0;
    std::vector<CBackupFolderIndex> m_folderIndexes;
    std::vector<CBackupClusterTable> m_clusterTables6, m_clusterTables7;

    // ---- Deletion log of the outside logging service (core/DiskVolumeLog.cpp) ----
    // Starts listing the files deleted on the day of a FILETIME; false
    // without a log drive, a readable log or a day.
    BOOL OpenDeletionLogDay(DWORD low, DWORD high);
    BOOL FindFirstDeletionLogEntry(ULONGLONG key);
    // The next record of the scan (its L bytes, zero-padded to the record
    // buffer) and its offset; false when the scan has ended.
    BOOL ReadNextDeletionLogRecord(std::vector<BYTE>& record, DWORD& length, ULONGLONG& offset);
    static BOOL ReadDeletionLogHeader(HANDLE file, ULONGLONG& writePos, ULONGLONG& oldestPos);
    static BOOL TellLogPosition(HANDLE file, ULONGLONG& position);
    static BOOL SeekLogPosition(HANDLE file, ULONGLONG position);
    // The day (year, month, day of month) of a FILETIME as the log's days
    // are compared: local time, unless the user locale is 0x409.
    static void GetLogDay(const FILETIME& time, WORD& year, WORD& month, WORD& day);
    void CloseDeletionLog();

    FILETIME m_logDayTime = {0, 0};
    HANDLE m_logFile = INVALID_HANDLE_VALUE;
    char m_logDrive = 0;
    DWORD m_logBlockCount = 0;
    WORD m_logYear = 0, m_logMonth = 0, m_logDate = 0;
    ULONGLONG m_logWritePos = 0;
    LONG m_logScanMode = 0;
    ULONGLONG m_logSize = 0;
    ULONGLONG m_logScanStart = 0; // where the scan began (one pass over the file)
    int m_logWraps = 0;
    ULONGLONG m_logPos = 0;       // the scan's position in the log
    CFileWindow m_logWindow;

    // The map of a logical volume (core/DiskVolumeLogicalMap.cpp): taken
    // from a map that was read, the disk sector of a volume sector, and the
    // reads through it.
    void SetLogicalVolumeMap(const struct CHpuxLvmMap& map);
    ULONGLONG MapLogicalSector(ULONGLONG s) const;
    int ReadLogicalVolumeSectors(BYTE* buffer, ULONGLONG s, int n);
    // Logical-volume map of a logical volume or a mapped member set: reads
    // of sector s go to the copy that holds logical partition s >> m_lpShift.
    ULONGLONG m_lvDataStart = 0;
    ULONGLONG m_lpSectors = 0;
    DWORD m_lpShift = 0;
    DWORD m_lpCount = 0;
    std::vector<BYTE> m_lpMap; // m_lpCount entries of 30 bytes, as stored
    // The 16-byte member-set header and the 16 bytes kept with each member name.
    BYTE m_memberSetHeader[16] = {};
    std::vector<std::vector<BYTE>> m_memberNameExtras;

protected:
    int TransferRetry(BYTE* buffer, const BYTE* source, ULONGLONG sector, int count, bool write,
                      int (CDiskVolume::*transfer)(BYTE*, const BYTE*, ULONGLONG, int));
    int ClipToSourceEnd(ULONGLONG sector, int count) const;
    void SetLabelFromFileName(const char* name);
    void SetFsName(const char* name);
    BOOL ReadIsoDescriptorSector(BYTE* buffer, ULONGLONG sector);
    void CountZeroFilled();

private:
    DWORD m_backupVersion = BACKUP_VERSION_21;
    ULONGLONG m_backupFileSize = 0;
    std::vector<DWORD> m_sectionEnds;
    // Entry records are read through a window of the file.
    CFileWindow m_backupWindow;
    ULONGLONG m_backupPos = 0;
    bool m_backupWritable = false;
    std::vector<std::unordered_map<DWORD, DWORD>> m_folderKeyIndex;
    int RawReadTransfer(BYTE* buffer, const BYTE*, ULONGLONG sector, int count);
    int RawWriteTransfer(BYTE*, const BYTE* source, ULONGLONG sector, int count);
    int PhysicalReadTransfer(BYTE* buffer, const BYTE*, ULONGLONG sector, int count);
    int PhysicalWriteTransfer(BYTE*, const BYTE* source, ULONGLONG sector, int count);
    int ImageReadTransfer(BYTE* buffer, const BYTE*, ULONGLONG sector, int count);
    int ImageWriteTransfer(BYTE*, const BYTE* source, ULONGLONG sector, int count);
    int MemberReadTransfer(BYTE* buffer, const BYTE*, ULONGLONG sector, int count);
    int RemoteReadTransfer(BYTE* buffer, const BYTE*, ULONGLONG sector, int count);
    CMemberDisk* m_retryMember = nullptr;

    // MFT record window (core/DiskVolumeNtfs.cpp).
    BOOL CopyWindowRecord(ULONGLONG n, BYTE* buffer, bool& held);
    bool FillMftWindow(ULONGLONG n);
    // count sectors in one transfer of the source's route: no retry, no
    // question, no zero fill; true only when every sector came back. The
    // status is left as it was unless the device went away.
    bool ReadSectorsOnce(BYTE* buffer, ULONGLONG sector, int count);
    CPageAlignedBuffer m_mftWindow;     // fixed-up records from m_mftWindowFirst
    std::vector<BYTE> m_mftWindowValid; // 1: the record passed its fix-up
    ULONGLONG m_mftWindowFirst = 0;
    DWORD m_mftWindowCount = 0;
    DWORD m_mftWindowRecordBytes = 0;
    ULONGLONG m_mftLastRequest = ~0ULL;
    // After a window that could not be read: no window before this record.
    ULONGLONG m_mftWindowBlockedUntil = 0;
    ULONGLONG m_mftCacheHits = 0;

    CSectorCache m_cache;
    CPageAlignedBuffer m_prefetch; // the transfer of PrefetchSectors
    std::vector<BYTE> m_readAhead;
    ULONGLONG m_readAheadFirst = ~0ULL;
    DWORD m_readAheadCount = 0;
    ULONGLONG m_zeroFilledSectors = 0;
    ULONGLONG m_operationZeroFilled = 0;
    std::recursive_mutex m_ioLock;

    // FAT tables: every loaded copy in one block, the start of each, and the
    // 3-sector window of on-disk FAT sectors with the clusters it holds.
    int GetFatKind() const;
    BYTE* FatCopy(int copy) const;
    DWORD DecodeFatEntry(const BYTE* table, size_t tableBytes, DWORD cluster) const;
    std::vector<BYTE> m_fatBlock;
    std::vector<BYTE*> m_fatCopies;
    size_t m_fatCopyBytes = 0;
    std::vector<BYTE> m_fatWindow;
    LONG m_fatWindowFirst = -1;
    LONG m_fatWindowLast = -1;
    int m_fatWindowCopy = -1;
};

// Small helpers on partition tables.
void PackChs(WORD cylinder, WORD head, WORD sectorNumber, BYTE* chs);
WORD UnpackChs(const BYTE* chs, WORD& cylinder, WORD& head, WORD& sectorNumber);
bool IsExtendedPartitionType(const BYTE* entry);
// The first test of CDiskVolume::DetectVolumeType: the sector ends in the
// boot signature or holds a CD or UDF descriptor. Nothing else is recognised.
bool MayBeVolumeStart(const BYTE* sector);

