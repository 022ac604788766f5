// CEntryReader: reads the content of one found entry (CFileRecord) from the
// current volume as if it were a file. Opening a record chooses, once, the
// route that maps file sectors to disk sectors: an explicit cluster list,
// contiguous data, an extent map, the FAT chain, the free clusters after the
// first cluster of a deleted FAT file, the FAT12/FAT16 root area, or the
// readers of the other file systems. Small and unaligned reads go through a
// 32 KB window of whole sectors; large aligned reads go straight to the
// mapping, which merges contiguous disk sectors into batches.
//
// Every call holds the volume's I/O lock, so worker threads can share the
// volume. Sectors the volume could not read and zero-filled are counted by
// the volume (CDiskVolume::GetOperationZeroFilled); holes of a map are not.
#pragma once

#include "engine/FileRecord.h"
#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDiskVolume;
class CNtfsInode;
class IVolumeEngine;

// Bytes of the read window.
const DWORD ENTRY_WINDOW_SIZE = 32768;
// Sectors of one volume write at most.
const int ENTRY_BATCH_SECTORS = 60;
// Sectors of one volume read at most: as many as the sector cache holds, so
// that a full batch goes straight to the device instead of through the cache.
const int ENTRY_READ_BATCH_SECTORS = 2048;

class CEntryReader {
public:
    // How file sectors reach the disk for the open record (chosen at open).
    enum Route : int {
        ROUTE_NONE = 0,     // nothing open, or a file system without a reader
        ROUTE_LIST,         // explicit cluster list
        ROUTE_CONTIGUOUS,   // from the data start sector on
        ROUTE_EXTENTS,      // through the extent map
        ROUTE_FAT_ROOT,     // FAT12/FAT16 root area
        ROUTE_FAT,          // FAT chain, or free clusters for a free first cluster
        ROUTE_NTFS,         // NTFS data attribute (needs the NTFS inode reader)
        ROUTE_UNIX,         // UNIX-family block map (needs the UNIX readers)
        ROUTE_UDF_EMBEDDED, // UDF data embedded in its file entry
        ROUTE_COUNT
    };

    // Why the last Open failed (OPEN_OK after a successful one).
    enum OpenFailure : int {
        OPEN_OK = 0,
        OPEN_FAILED,         // no volume, no record, or no reader for the file system
        OPEN_UNREADABLE,     // the record's MFT entry cannot be read
        OPEN_ENCRYPTED,      // encrypted NTFS data: it cannot be restored on this system
    };

    CEntryReader();
    explicit CEntryReader(CDiskVolume* volume);
    ~CEntryReader();
    CEntryReader(const CEntryReader&) = delete;
    CEntryReader& operator=(const CEntryReader&) = delete;

    void SetVolume(CDiskVolume* volume);
    CDiskVolume* GetVolume() const { return m_volume; }

    // Opening. record is borrowed and must outlive the opening. 1 on success.
    BOOL Open(const CFileRecord* record, int fatCopy, BOOL clip);
    // Reads through count clusters of clusters (borrowed), FAT copy -1.
    BOOL OpenClusterList(const CFileRecord* record, DWORD count, const DWORD* clusters, BOOL clip);
    // A found item starting at sector, of foundFileSize bytes; on FAT the
    // document's FAT copy for free tests maps it, elsewhere it is contiguous.
    BOOL OpenAtCluster(ULONGLONG foundFileSize, int freeTestFatCopy, ULONGLONG sector);
    BOOL OpenInode(DWORD inode);
    BOOL Close();

    // Reading.
    int ReadSectors(BYTE* buffer, ULONGLONG sector, int count);
    // Bytes read at offset; the position does not move.
    size_t ReadAt(void* buffer, ULONGLONG offset, size_t count);
    // ReadAt at the position, which advances by the bytes read.
    ULONGLONG Read(void* buffer, size_t count);
    bool ReadByte(BYTE& out);
    bool ReadWord(WORD& out);
    bool ReadDword(DWORD& out);
    bool ReadInt32(LONG& out);
    ULONGLONG Seek(ULONGLONG position);
    // Origin 0 start, 1 position, 2 end (size + offset); others give 0.
    ULONGLONG SeekFrom(LONGLONG offset, int origin);
    ULONGLONG GetPosition() const { return m_position; }
    int WriteSectors(const BYTE* buffer, ULONGLONG sector, int count);

    // Queries.
    ULONGLONG GetSize() const;
    const char* GetEntryName() const;
    LONG GetEntryStatus() const;
    BOOL IsAtEnd() const;
    DWORD GetSectorSize() const;
    DWORD GetClusterSize() const;
    const CFileRecord* GetRecord() const { return m_record; }
    int GetFatCopy() const { return m_fatCopy; }
    Route GetRoute() const { return m_route; }
    OpenFailure GetOpenFailure() const { return m_openFailure; }
    // The reason of GetOpenFailure as text (empty when the open succeeded).
    const char* GetOpenFailureText() const;
    BOOL IsOpen() const { return m_record != nullptr; }

    // Mapping. ok (optional) tells a failure (0) from a hole (1).
    DWORD GetDiskCluster(DWORD n, BOOL* ok = nullptr);
    ULONGLONG GetDiskSector(ULONGLONG sector, BOOL* ok = nullptr);
    DWORD NextCluster(DWORD cluster);
    DWORD GetFatNthCluster(DWORD n);
    DWORD GetNtfsNthCluster(DWORD n);
    DWORD GetUnixNthCluster(DWORD n);
    ULONGLONG GetUnixDiskSector(ULONGLONG sector, BOOL* ok = nullptr);
    BOOL IsStartClusterFree(int fatCopy);
    BOOL ChainsAgree(int copyA, int copyB);
    BOOL IsResidentData();

    // Extent maps. BuildExtentMap gives a new map (ExtentMap.h) the caller
    // owns, or null; the reader builds its own on first use.
    BYTE* BuildExtentMap();
    const BYTE* GetExtentMap();
    ULONGLONG LookupExtent(ULONGLONG unit, BOOL* flag);
    DWORD MapClusterThroughExtents(DWORD n, BOOL* flag);
    ULONGLONG MapSectorThroughExtents(ULONGLONG sector, BOOL* flag);
    int ReadThroughExtentMap(BYTE* buffer, ULONGLONG sector, int count);
    int ReadUnixSectors(BYTE* buffer, ULONGLONG sector, int count);
    int ReadListSectors(BYTE* buffer, ULONGLONG sector, int count);
    int ReadListBytes(BYTE* buffer, ULONGLONG offset, DWORD count);
    DWORD GetListCluster(DWORD index);

    BOOL m_clip = TRUE;

private:
    struct RouteOps {
        int (CEntryReader::*read)(BYTE*, ULONGLONG, int);
        DWORD (CEntryReader::*cluster)(DWORD, BOOL*);
        ULONGLONG (CEntryReader::*sector)(ULONGLONG, BOOL*);
    };
    static const RouteOps s_routes[ROUTE_COUNT];
    struct FileSystemOpener {
        WORD firstCode, lastCode;
        BOOL (CEntryReader::*open)();
    };
    static const FileSystemOpener s_openers[];

    std::unique_lock<std::recursive_mutex> Lock() const;
    BOOL Prepare();
    void ReleaseMap();
    void ResetExtentCache();
    bool UsesStoredExtents() const;
    bool IsFlatFileSource() const;
    DWORD SectorsPerCluster() const;
    DWORD CountRecordClusters() const;
    IVolumeEngine* GetEngine() const;
    bool IsUnixVolume() const;

    // Openers by file system.
    BOOL OpenFat();
    BOOL OpenNtfs();
    BOOL OpenPlain();
    BOOL OpenUnix();
    // The block map of the record's inode through the UNIX readers; null
    // (with the reason kept) when it cannot be built.
    BYTE* BuildUnixExtentMap();
    BOOL OpenUdf();

    // Route operations.
    int ReadNone(BYTE*, ULONGLONG, int) { return 0; }
    DWORD ClusterNone(DWORD, BOOL* ok);
    ULONGLONG SectorNone(ULONGLONG, BOOL* ok);
    DWORD ClusterList(DWORD n, BOOL*) { return GetListCluster(n); }
    ULONGLONG SectorList(ULONGLONG s, BOOL* ok);
    int ReadContiguous(BYTE* buffer, ULONGLONG s, int n);
    DWORD ClusterContiguous(DWORD n, BOOL*);
    ULONGLONG SectorContiguous(ULONGLONG s, BOOL*);
    DWORD ClusterExtents(DWORD n, BOOL* ok) { return MapClusterThroughExtents(n, ok); }
    ULONGLONG SectorExtents(ULONGLONG s, BOOL* ok) { return MapSectorThroughExtents(s, ok); }
    int ReadFatRoot(BYTE* buffer, ULONGLONG s, int n);
    DWORD ClusterFat(DWORD n, BOOL*) { return GetFatNthCluster(n); }
    ULONGLONG SectorFat(ULONGLONG s, BOOL* ok);
    int ReadFat(BYTE* buffer, ULONGLONG s, int n);
    int ReadNtfs(BYTE* buffer, ULONGLONG s, int n);
    DWORD ClusterNtfs(DWORD n, BOOL*) { return GetNtfsNthCluster(n); }
    ULONGLONG SectorNtfs(ULONGLONG s, BOOL* ok);
    DWORD ClusterUnix(DWORD n, BOOL* ok);
    ULONGLONG SectorUnix(ULONGLONG s, BOOL* ok) { return GetUnixDiskSector(s, ok); }
    int ReadUdfEmbedded(BYTE* buffer, ULONGLONG s, int n);
    // UDF (EntryReaderUdf.cpp): a sector map of every allocation descriptor
    // of the record's file entry (m_inode), or the embedded data.
    BYTE* BuildUdfExtentMap(bool keepEmbedded);

    // FAT cluster cache: the record's clusters in file order, as far as the
    // chain (or the run of free clusters) has been followed.
    DWORD FatFirstCluster() const;
    bool RefreshFatMode();
    bool ExtendFatClusters(DWORD index);
    DWORD NextFreeAfter(DWORD cluster) const;

    // Window.
    BOOL LoadWindow(ULONGLONG sector);
    void EmptyWindow();

    // Where one file sector lies: MAP_DISK (disk sector set), MAP_HOLE (reads
    // as zeros) or MAP_BEYOND (past the data: the read ends there).
    enum SectorPlace : int { MAP_BEYOND = 0, MAP_DISK = 1, MAP_HOLE = 2 };
    typedef int (CEntryReader::*SectorLocator)(ULONGLONG s, ULONGLONG& disk, DWORD& flag);
    int LocateFatSector(ULONGLONG s, ULONGLONG& disk, DWORD& flag);
    int LocateListSector(ULONGLONG s, ULONGLONG& disk, DWORD& flag);
    int LocateExtentSector(ULONGLONG s, ULONGLONG& disk, DWORD& flag);
    int LocateExtent(ULONGLONG unit, ULONGLONG& disk, DWORD& flag);
    // Reads n sectors from s through a locator, in batches of contiguous disk
    // sectors of one flag; holes zero-filled. Sectors read.
    int ReadBatches(BYTE* buffer, ULONGLONG s, int n, SectorLocator locate);
    // Disk cluster of cluster n without looking through an extent map.
    DWORD MapClusterDirect(DWORD n, BOOL* ok);

    int m_fatCopy = 0;
    const CFileRecord* m_record = nullptr;
    DWORD m_listCount = 0;
    const DWORD* m_list = nullptr;
    ULONGLONG m_dataStart = 0;
    DWORD m_dataCluster = 0; // cluster of the data start (contiguous data)
    ULONGLONG m_position = 0;
    BYTE* m_window = nullptr;
    LONGLONG m_windowSector = -1;
    LONGLONG m_windowFirst = -1;
    LONGLONG m_windowLast = -1;
    DWORD m_windowSize = ENTRY_WINDOW_SIZE;
    BYTE* m_extentMap = nullptr;
    DWORD m_cacheIndex = 0; // 1-based index of the cached extent, 0 none
    ULONGLONG m_cacheFirst = 0;
    DWORD m_cacheFlag = 0;
    ULONGLONG m_cacheStart = 0;
    ULONGLONG m_cacheLength = 0;
    CDiskVolume* m_volume = nullptr;
    Route m_route = ROUTE_NONE;
    OpenFailure m_openFailure = OPEN_OK;

    // FAT state.
    bool m_fatFree = false;        // the first cluster is free: read free clusters
    bool m_fatChainEnded = false;  // the cache holds the whole chain
    std::vector<DWORD> m_fatClusters;

    // UNIX: why the inode's block map could not be built.
    std::string m_unixFailure;
    // The data of a file kept in its inode (VxFS immediate data).
    std::vector<BYTE> m_immediate;

    // UDF: data embedded in the file entry.
    std::vector<BYTE> m_udfEmbedded;

    // NTFS: the open record's inode (its data attribute).
    std::unique_ptr<CNtfsInode> m_inode;

    // Records of the openings by cluster and by inode, one per reader.
    CFileRecord m_foundRecord;
    CFileRecord m_inodeRecord;
};
