// The search of a sector range of a drive for the layout of a lost volume.
// Three kinds of evidence are looked for, sector by sector: a boot sector
// the volume recognises; the first clusters of two FAT folders (their "."
// and ".." entries give the cluster size and the data area's start); an
// NTFS MFT record (the $MFT's own record gives the partition start). Each
// candidate is put to the host; the first one accepted becomes the volume's
// layout. Refused FAT and NTFS layouts are not offered again; a backup boot
// sector or an MFT mirror stands for its primary, offered once at its start;
// evidence inside a volume already offered is not offered; 100 refusals, a
// short read or a cancel end the search.
#pragma once

#include "scans/core/ScanProgress.h"

#include "platform/win32/Win32Types.h"

#include <utility>
#include <vector>

class CDiskVolume;
class CPartitionEntry;
class CRecoveryEngine;

#define IDS_LOST_RANGE_REVERSED 51277
#define IDS_LOST_NO_MEMORY 51303

enum LostPartKind : WORD {
    LOSTPART_BOOT = 0,
    LOSTPART_FAT = 1,
    LOSTPART_NTFS = 3,
};

// One candidate put to the host.
struct CLostPartCandidate {
    WORD kind = LOSTPART_BOOT;
    // The sector the evidence was found in.
    ULONGLONG foundAt = 0;
    // Boot sector: the partition's first sector; FAT: the data area's first
    // sector (cluster 2); NTFS: the partition's first sector. The NTFS
    // question may correct it.
    ULONGLONG start = 0;
    DWORD sectorsPerCluster = 0;
    // NTFS: the MFT record size in bytes.
    DWORD recordSize = 0;
    // Boot sector: what the volume recognised (file-system name, label, size).
    const CPartitionEntry* entry = nullptr;
    // FAT: the answer, 1 FAT12/FAT16 or 2 FAT32.
    WORD fatKind = 0;
};

class ILostPartitionHost : public IScanHost {
public:
    // IDOK accepts the candidate (with the host's corrections); anything else refuses it.
    virtual int AskCandidate(CLostPartCandidate& candidate) = 0;
};

// A layout the user refused.
struct CRefusedLayout {
    WORD kind;
    ULONGLONG start;
    BYTE sectorsPerCluster;
    DWORD recordSize;
};

// A FAT folder's first cluster: where it was found and the "." entry's cluster.
struct CFatFolderFind {
    ULONGLONG sector;
    DWORD cluster;
};

class CLostPartitionSearch {
public:
    static const int kMaxRefused = 100;
    // Sectors are tested as if read 128 at a time; the reads themselves take
    // up to kReadBytes at once, so that they pass the sector cache.
    static const int kChunkSectors = 128;
    static const size_t kReadBytes = 1 << 20;

    CLostPartitionSearch(CRecoveryEngine* engine, CDiskVolume& volume, ILostPartitionHost& host);

    // IDOK when a candidate was accepted (the volume carries its layout),
    // IDCANCEL otherwise.
    int Search(ULONGLONG first, ULONGLONG last);

    bool IsFatLayoutRefused(const CFatFolderFind& find) const;
    bool IsNtfsLayoutRefused(ULONGLONG start, DWORD sectorsPerCluster, DWORD recordSize) const;
    // The NTFS layout an MFT record at sector s gives: its sectors per
    // cluster, and for the $MFT's own record the partition start (all ones
    // otherwise). FALSE when the record cannot be read or holds no usable
    // $STANDARD_INFORMATION, $FILE_NAME and non-resident $DATA.
    BOOL LocateNtfsFromMftRecord(ULONGLONG s, WORD& sectorsPerCluster, ULONGLONG& start);

    const std::vector<CRefusedLayout>& Refused() const { return m_refused; }

private:
    // The candidate put to the host; true when accepted.
    bool Ask(CLostPartCandidate& candidate);
    void Refuse(WORD kind, ULONGLONG start, DWORD sectorsPerCluster, DWORD recordSize);
    // 1 accepted, 0 go on, 2 a boot sector refused, -1 end with cancel.
    int TestBootSector(const BYTE* sector, ULONGLONG s, CPartitionEntry& entry);
    int TestFatFolder(const BYTE* sector, ULONGLONG s);
    int TestMftRecord(const BYTE* sector, ULONGLONG s);
    bool IsDriveSource() const;
    // The sector's file-system code by its boot sector; 0 when unreadable or
    // not recognised.
    WORD BootFsCodeAt(ULONGLONG s, CPartitionEntry& entry);
    // Where the volume of a boot sector found at s begins: s, or the
    // primary's start when s holds a FAT32 or NTFS backup boot sector.
    ULONGLONG PrimaryBootStart(const BYTE* sector, ULONGLONG s, const CPartitionEntry& entry);
    bool WasOffered(ULONGLONG start) const;
    // True when sector s lies inside a volume offered by its boot sector.
    bool IsInsideOffered(ULONGLONG s) const;
    // True when an MFT record (sector, at s, giving start) adds nothing: a
    // volume already offered there, a FAT boot sector there, a record inside
    // a volume already offered, or the mirror of a record offered.
    bool IsKnownMftLayout(const BYTE* sector, ULONGLONG s, ULONGLONG start);

    CRecoveryEngine* m_engine;
    CDiskVolume& m_volume;
    ILostPartitionHost& m_host;
    std::vector<CRefusedLayout> m_refused;
    // Volumes put to the host: start; for a boot sector the sector after
    // the volume (0 otherwise); for an MFT record its first sector, which
    // the MFT mirror repeats.
    struct Offered {
        ULONGLONG start, end;
        std::vector<BYTE> record;
    };
    std::vector<Offered> m_offered;
    // Cluster and record sizes of the NTFS layouts that $MFT records gave.
    std::vector<std::pair<DWORD, DWORD>> m_mftLayouts;
    CFatFolderFind m_finds[2] = {};
    int m_findCount = 0;
};

// The first cluster of a raw 32-byte FAT folder entry, as the engine's
// volume reads it; 0 without an engine.
DWORD GetFatEntryCluster(CRecoveryEngine* engine, const BYTE* entry);

// True when two 512-byte boot sectors agree in the fields that identify a
// volume (the 32-bit values at 0, 4, 8, 20, 24, 28, 32, 36, 40, the 16-bit
// value at 54, bytes 72 to 135 and 236 to 511).
BOOL IsSameBootSector(const BYTE* a, const BYTE* b);
