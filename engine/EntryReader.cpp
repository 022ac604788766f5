/*
 * Reads one file record's content as a byte stream or as sectors, whatever file system it lies on.
 * An opening resets the shared state through Prepare, then picks a route and fills what that route
 * needs: a start sector, an extent map, a loaded inode or a borrowed cluster list. ReadSectors
 * dispatches on the route; ReadAt sits above it, serving bytes from the window or passing whole
 * sectors straight through, and LoadWindow refills the window through the same dispatch. Read and
 * the typed readers add a moving position. Reads give 0 until an opening has succeeded.
 */
#include "engine/EntryReader.h"

#include "core/DiskVolume.h"
#include "core/RawArray.h"
#include "core/UnixVolumeServices.h"
#include "engine/ExtentMap.h"
#include "engine/NtfsInode.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/LastError.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
// The bounds repeat the last row of s_openers (6 to 16), so the two must change together.
bool IsUnixCode(WORD code)
{
    return code >= 6 && code <= 16;
}
}

// How each route reads and maps. Routes are chosen once, at open.
const CEntryReader::RouteOps CEntryReader::s_routes[ROUTE_COUNT] = {
    {&CEntryReader::ReadNone, &CEntryReader::ClusterNone, &CEntryReader::SectorNone},                   // NONE
    {&CEntryReader::ReadListSectors, &CEntryReader::ClusterList, &CEntryReader::SectorList},            // LIST
    {&CEntryReader::ReadContiguous, &CEntryReader::ClusterContiguous, &CEntryReader::SectorContiguous}, // CONTIGUOUS
    {&CEntryReader::ReadThroughExtentMap, &CEntryReader::ClusterExtents, &CEntryReader::SectorExtents}, // EXTENTS
    {&CEntryReader::ReadFatRoot, &CEntryReader::ClusterContiguous, &CEntryReader::SectorContiguous},    // FAT_ROOT
    {&CEntryReader::ReadFat, &CEntryReader::ClusterFat, &CEntryReader::SectorFat},                      // FAT
    {&CEntryReader::ReadNtfs, &CEntryReader::ClusterNtfs, &CEntryReader::SectorNtfs},                   // NTFS
    {&CEntryReader::ReadUnixSectors, &CEntryReader::ClusterUnix, &CEntryReader::SectorUnix},            // UNIX
    {&CEntryReader::ReadUdfEmbedded, &CEntryReader::ClusterNone, &CEntryReader::SectorNone},            // UDF_EMBEDDED
};

// Openers by file-system code; a code without a row cannot be read.
const CEntryReader::FileSystemOpener CEntryReader::s_openers[] = {
    {FS_NONE, FS_NONE, &CEntryReader::OpenPlain},
    {FS_FAT, FS_FAT32, &CEntryReader::OpenFat},
    {FS_NTFS, FS_NTFS, &CEntryReader::OpenNtfs},
    {FS_UDF, FS_UDF, &CEntryReader::OpenUdf},
    {FS_CDFS, FS_CDFS, &CEntryReader::OpenPlain},
    {6, 16, &CEntryReader::OpenUnix},
};

// A reader built this way has no volume, so every opening fails until SetVolume supplies one. The
// inode object exists from the start, which lets OpenNtfs and Close use it without a null check.
CEntryReader::CEntryReader() : m_inode(std::make_unique<CNtfsInode>()) {}

CEntryReader::CEntryReader(CDiskVolume* volume) : m_volume(volume), m_inode(std::make_unique<CNtfsInode>()) {}

CEntryReader::~CEntryReader()
{
    // The window comes from malloc, so it must go back through free; a null window is fine here.
    free(m_window);
    ReleaseMap();
}

// Locks through the volume being replaced, because m_volume changes only after the lock is taken.
// An open record and its route are left as they are.
void CEntryReader::SetVolume(CDiskVolume* volume)
{
    auto lock = Lock();
    m_volume = volume;
}

// The mutex is recursive because locked methods call each other: Read calls ReadAt, which calls
// LoadWindow and then ReadSectors, and each takes the lock again on the same thread. Without a
// volume the returned lock owns nothing, so callers still have to check m_volume themselves.
std::unique_lock<std::recursive_mutex> CEntryReader::Lock() const
{
    if (!m_volume)
        return std::unique_lock<std::recursive_mutex>();
    return std::unique_lock<std::recursive_mutex>(m_volume->GetIoLock());
}

// The cached extent describes an entry of the map being freed, so both go together; a cache that
// survived would answer lookups for the next record with the old one's sectors.
void CEntryReader::ReleaseMap()
{
    FreeExtentMap(m_extentMap);
    m_extentMap = nullptr;
    ResetExtentCache();
}

void CEntryReader::ResetExtentCache()
{
    m_cacheIndex = 0;
    m_cacheFirst = m_cacheStart = m_cacheLength = 0;
    m_cacheFlag = 0;
}

// The value -1 in m_windowFirst marks the window as empty, and ReadAt tests for it before
// comparing offsets. The buffer itself stays allocated.
void CEntryReader::EmptyWindow()
{
    m_windowSector = m_windowFirst = m_windowLast = -1;
}

// Brings the reader to a neutral state before an opening, so a record may be opened over another
// without Close in between. The window buffer is reused if it is still there, but its contents are
// dropped because they belong to the previous record.
BOOL CEntryReader::Prepare()
{
    if (!m_volume)
        return FALSE;
    ReleaseMap();
    if (!m_window) {
        m_window = (BYTE*)malloc(ENTRY_WINDOW_SIZE);
        if (!m_window)
            return FALSE;
    }
    m_windowSize = ENTRY_WINDOW_SIZE;
    EmptyWindow();
    m_position = 0;
    m_record = nullptr;
    m_list = nullptr;
    m_listCount = 0;
    m_route = ROUTE_NONE;
    m_dataStart = 0;
    m_dataCluster = 0;
    m_fatFree = false;
    m_fatChainEnded = false;
    m_fatClusters.clear();
    return TRUE;
}

IVolumeEngine* CEntryReader::GetEngine() const
{
    return m_volume ? m_volume->m_engine : nullptr;
}

// Decides whether the record's own extents replace the file system's structures. Needs m_record to
// be set, which is why Open assigns it first. A normal record qualifies only when the engine's
// entries come from a backup.
bool CEntryReader::UsesStoredExtents() const
{
    LONG status = m_record->m_status;
    if (status == RECORD_STATUS_LOG || status == RECORD_STATUS_DB_LIVE || status == RECORD_STATUS_DB_DELETED)
        return true;
    IVolumeEngine* engine = GetEngine();
    return status == RECORD_STATUS_NORMAL && engine && engine->GetEntrySourceMode() == ENTRY_SOURCE_BACKUP;
}

bool CEntryReader::IsFlatFileSource() const
{
    return m_volume && m_volume->m_sourceKind == SOURCE_FLAT_FILE;
}

// Falls back to 1 for a missing volume or a zero count, so the result can be used as a divisor.
DWORD CEntryReader::SectorsPerCluster() const
{
    return m_volume && m_volume->m_sectorsPerCluster ? m_volume->m_sectorsPerCluster : 1;
}

BOOL CEntryReader::Open(const CFileRecord* record, int fatCopy, BOOL clip)
{
    auto lock = Lock();
    // Set before the first check, so that a missing volume, a missing record or a failed window
    // allocation is reported as a failure rather than with the result of an earlier opening.
    m_openFailure = OPEN_FAILED;
    if (!Prepare() || !record)
        return FALSE;
    // Cleared here so that an opener can leave a more precise reason; if it fails without one,
    // OPEN_FAILED is filled in below.
    m_openFailure = OPEN_OK;
    m_clip = clip;
    m_fatCopy = fatCopy;
    m_record = record;
    if (UsesStoredExtents()) {
        m_route = ROUTE_EXTENTS;
        // A backup entry stored without extents or a logged file whose first
        // cluster is in use again has no data to read.
        LONG status = record->m_status;
        if ((status == RECORD_STATUS_NORMAL || status == RECORD_STATUS_LOG) && record->m_size > 0 &&
            !GetExtentMap()) {
            m_openFailure = OPEN_UNREADABLE;
            m_record = nullptr;
            m_route = ROUTE_NONE;
            return FALSE;
        }
        // Returns before the openers run, so the data start stays 0 and the FAT copy plays no part
        // in choosing this route.
        return TRUE;
    }
    WORD code = m_volume->m_fsCode;
    // The first row whose code range holds the volume's code decides; no later row is tried if its
    // opener fails.
    for (const FileSystemOpener& row : s_openers) {
        if (code < row.firstCode || code > row.lastCode)
            continue;
        // An opener may overwrite m_fatCopy, and the test after it sees the new value. OpenNtfs
        // and OpenUnix set 0 for ordinary records, so a caller's -1 cannot turn their route into a
        // contiguous one.
        if (!(this->*row.open)()) {
            if (m_openFailure == OPEN_OK)
                m_openFailure = OPEN_FAILED;
            m_record = nullptr;
            m_route = ROUTE_NONE;
            return FALSE;
        }
        // FAT copy -1: the data runs on from the data start.
        if (m_fatCopy < 0)
            m_route = ROUTE_CONTIGUOUS;
        return TRUE;
    }
    m_openFailure = OPEN_FAILED;
    m_record = nullptr;
    return FALSE;
}

// In the default case the text may point into m_unixFailure, so it holds only until the next UNIX
// opening changes that string.
const char* CEntryReader::GetOpenFailureText() const
{
    switch (m_openFailure) {
    case OPEN_OK:
        return "";
    case OPEN_UNREADABLE:
        return m_volume && m_volume->m_fsCode == FS_NTFS ? "the file's MFT record cannot be read" : "the file's data cannot be read";
    case OPEN_ENCRYPTED:
        return "the file is encrypted and cannot be restored on this system";
    default:
        return m_unixFailure.empty() ? "the file cannot be opened" : m_unixFailure.c_str();
    }
}

BOOL CEntryReader::OpenFat()
{
    DWORD first = FatFirstCluster();
    m_dataCluster = first;
    m_dataStart = m_volume->ClusterToSector(first);
    // A FAT12/FAT16 root directory has no cluster chain but a fixed area, recognised by location 0
    // on a directory. On FAT32 the root is an ordinary chain, so it takes the normal route.
    if (m_volume->m_fsCode == FS_FAT && m_record->m_location == 0 && m_record->IsDirectory()) {
        m_dataCluster = 0;
        m_dataStart = m_volume->ClusterToSector(0);
        m_route = ROUTE_FAT_ROOT;
    } else {
        m_route = ROUTE_FAT;
    }
    return TRUE;
}

BOOL CEntryReader::OpenPlain()
{
    DWORD location = (DWORD)m_record->m_location;
    m_dataCluster = location;
    m_dataStart = m_volume->ClusterToSector(location);
    // ISO 9660 extents and data without a file system run on contiguously.
    m_route = ROUTE_CONTIGUOUS;
    return TRUE;
}

BOOL CEntryReader::OpenNtfs()
{
    // On NTFS a record's location is a sector, whereas the other openers here treat it as a
    // cluster and convert the other way.
    m_dataStart = m_record->m_location;
    m_dataCluster = m_volume->SectorToCluster(m_dataStart);
    // A found item runs on from its sector. Any other record is read through
    // its MFT record's data attribute; a record whose MFT record cannot be
    // loaded is unreadable (its MFT record is never read as its data).
    if (m_record->m_status == RECORD_STATUS_FOUND) {
        m_fatCopy = -1;
        m_route = ROUTE_CONTIGUOUS;
        return TRUE;
    }
    if (m_record->m_recordNumber == RECORD_NO_NUMBER || !m_inode->LoadForRecord(m_volume, *m_record)) {
        m_openFailure = OPEN_UNREADABLE;
        return FALSE;
    }
    // Encrypted data read raw is no file; nothing of it is handed out.
    if (m_inode->IsEncrypted()) {
        m_inode->Clear();
        m_openFailure = OPEN_ENCRYPTED;
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    m_fatCopy = 0;
    m_route = ROUTE_NTFS;
    return TRUE;
}

BOOL CEntryReader::OpenUnix()
{
    if (m_record->m_status == RECORD_STATUS_FOUND) {
        m_fatCopy = -1;
        m_dataCluster = (DWORD)m_record->m_location;
        m_dataStart = m_volume->ClusterToSector(m_dataCluster);
        m_route = ROUTE_CONTIGUOUS;
        return TRUE;
    }
    // The inode's block map, as an extent map of clusters.
    m_fatCopy = 0;
    // Prepare has already released any earlier map, so nothing is lost by assigning over the
    // pointer.
    m_extentMap = BuildUnixExtentMap();
    if (!m_extentMap)
        return FALSE;
    m_route = ROUTE_UNIX;
    return TRUE;
}

// Asks the UNIX services for the inode's runs and copies them one for one, in file order, into a
// new map that the caller owns. If only the map allocation fails, m_unixFailure stays empty and
// the general failure text is shown.
BYTE* CEntryReader::BuildUnixExtentMap()
{
    m_unixFailure.clear();
    IUnixVolumeServices* unix = GetUnixVolumeServices();
    // Records without an inode number carry it in their location instead.
    DWORD number = m_record->m_inode ? m_record->m_inode : (DWORD)m_record->m_location;
    CRunList runs;
    ULONGLONG size = 0;
    const char* reason = nullptr;
    if (!unix || !unix->BuildRunList(*m_volume, number, runs, size, &reason)) {
        m_unixFailure = reason ? reason : "";
        return nullptr;
    }
    // OpenInode knows only the number, so its record starts with size 0. Because it opens with
    // clipping on, every ReadAt would return 0 unless the size found here were stored. Other
    // records are const and keep their own size.
    if (m_record == &m_inodeRecord)
        m_inodeRecord.m_size = size;
    BYTE immediate[96];
    m_immediate.clear();
    if (unix->GetImmediateData(*m_volume, number, immediate))
        m_immediate.assign(immediate, immediate + sizeof immediate);
    BYTE* map = AllocExtentMap((DWORD)runs.GetCount(), EXTENT_MAP_CLUSTERS);
    if (!map)
        return nullptr;
    for (int i = 0; i < runs.GetCount(); ++i) {
        RunEntry run = runs.GetRun(i);
        ExtentEntry e;
        e.start = run.start;
        e.length = run.length;
        SetExtentEntry(map, (DWORD)i, e);
    }
    return map;
}

// The cluster array is not copied, so it must stay valid until Close or the next opening. A null
// array is taken as an empty list, whatever count says.
BOOL CEntryReader::OpenClusterList(const CFileRecord* record, DWORD count, const DWORD* clusters, BOOL clip)
{
    auto lock = Lock();
    m_openFailure = OPEN_FAILED;
    if (!Prepare() || !record)
        return FALSE;
    m_openFailure = OPEN_OK;
    m_clip = clip;
    m_fatCopy = -1;
    m_record = record;
    m_list = clusters;
    m_listCount = clusters ? count : 0;
    m_dataCluster = (DWORD)record->m_location;
    m_dataStart = m_volume->ClusterToSector(m_dataCluster);
    m_route = ROUTE_LIST;
    return TRUE;
}

BOOL CEntryReader::OpenAtCluster(ULONGLONG foundFileSize, int freeTestFatCopy, ULONGLONG sector)
{
    auto lock = Lock();
    if (!m_volume)
        return FALSE;
    // The record lives in a member because Open keeps only a pointer to it; a local one would be
    // gone when this method returns.
    m_foundRecord = CFileRecord();
    m_foundRecord.m_status = RECORD_STATUS_FOUND;
    m_foundRecord.m_recordNumber = RECORD_NO_NUMBER;
    m_foundRecord.m_size = foundFileSize;
    WORD code = m_volume->m_fsCode;
    m_foundRecord.m_location = code == FS_NTFS ? sector : m_volume->SectorToCluster(sector);
    int copy = (code == FS_FAT || code == FS_FAT32) ? freeTestFatCopy : -1;
    // Opened without clipping, so reads may run past foundFileSize.
    return Open(&m_foundRecord, copy, FALSE);
}

BOOL CEntryReader::OpenInode(DWORD inode)
{
    auto lock = Lock();
    m_inodeRecord = CFileRecord();
    m_inodeRecord.m_location = inode;
    m_inodeRecord.m_inode = inode;
    m_inodeRecord.m_status = RECORD_STATUS_NORMAL;
    return Open(&m_inodeRecord, 0, TRUE);
}

BOOL CEntryReader::Close()
{
    auto lock = Lock();
    // After a failed opening there is no record, so Close stops here; the window buffer then waits
    // for the next opening or the destructor.
    if (!m_record)
        return TRUE;
    free(m_window);
    m_window = nullptr;
    EmptyWindow();
    ReleaseMap();
    m_fatClusters.clear();
    m_fatClusters.shrink_to_fit();
    m_inode->Clear();
    m_record = nullptr;
    m_list = nullptr;
    m_listCount = 0;
    m_route = ROUTE_NONE;
    return m_volume ? TRUE : FALSE;
}

// Reading ---------------------------------------------------------------------

int CEntryReader::ReadSectors(BYTE* buffer, ULONGLONG s, int n)
{
    auto lock = Lock();
    if (!m_volume || !m_record || !buffer || n <= 0)
        return 0;
    // The route is the index into s_routes, so the table's rows must stay in the order of the
    // Route enum. Clipping is not applied at this level: m_clip acts in ReadAt and LoadWindow.
    return (this->*s_routes[m_route].read)(buffer, s, n);
}

int CEntryReader::ReadContiguous(BYTE* buffer, ULONGLONG s, int n)
{
    return m_volume->ReadSectors(buffer, m_dataStart + s, n);
}

int CEntryReader::ReadFatRoot(BYTE* buffer, ULONGLONG s, int n)
{
    // The fixed root area only.
    WORD ss = m_volume->m_sectorSize;
    // Rounded up to whole sectors: 512 entries of 32 bytes are 16384 bytes, or 32 sectors of 512.
    // A read of 8 sectors from sector 30 is then cut to 2.
    ULONGLONG rootSectors = ss ? ((ULONGLONG)m_volume->m_rootEntries * 32 + ss - 1) / ss : 0;
    if (s >= rootSectors)
        return 0;
    n = (int)std::min<ULONGLONG>((ULONGLONG)n, rootSectors - s);
    return m_volume->ReadSectors(buffer, m_dataStart + s, n);
}

int CEntryReader::ReadNtfs(BYTE* buffer, ULONGLONG s, int n)
{
    // The unnamed data attribute: resident, plain, sparse (zeros) or compressed.
    DWORD ss = m_volume->m_sectorSize;
    // Keeps the byte count within a positive int and the byte offset s * ss within 64 bits.
    if (ss == 0 || (ULONGLONG)n * ss > 0x7FFFFFFFull || s > ~0ull / ss)
        return 0;
    DWORD bytes = m_inode->ReadAttribute(NTFS_ATTR_DATA, nullptr, s * ss, buffer, (DWORD)n * ss);
    // A partly filled last sector counts as read: 1000 bytes with 512-byte sectors give 2.
    return (int)((bytes + ss - 1) / ss);
}

// Fills the window from file sector w and records the byte range it now holds. The range follows
// the sectors really read, so a short read leaves a shorter window; a read that yields nothing
// empties it.
BOOL CEntryReader::LoadWindow(ULONGLONG w)
{
    DWORD ss = m_volume->m_sectorSize;
    if (ss == 0 || m_windowSize < ss || !m_window)
        return FALSE;
    ULONGLONG first = w * ss;
    ULONGLONG bytes = m_windowSize;
    if (m_clip && m_record) {
        ULONGLONG size = m_record->m_size;
        // Past the end of a clipped file the window becomes all zeros without touching the disk,
        // and this counts as success.
        if (first >= size) {
            memset(m_window, 0, m_windowSize);
            m_windowSector = (LONGLONG)w;
            m_windowFirst = (LONGLONG)first;
            m_windowLast = (LONGLONG)(first + m_windowSize - 1);
            return TRUE;
        }
        // Only the sectors that hold file data are read. With size 1000, 512-byte sectors and w =
        // 1, 488 bytes remain, so one sector is read and the window covers bytes 512 to 1023.
        if (first + bytes > size) {
            bytes = size - first;
            memset(m_window, 0, m_windowSize);
        }
    }
    int sectors = (int)((bytes + ss - 1) / ss);
    int k = ReadSectors(m_window, w, sectors);
    if (k > 0) {
        m_windowSector = (LONGLONG)w;
        m_windowFirst = (LONGLONG)first;
        m_windowLast = (LONGLONG)(first + (ULONGLONG)k * ss - 1);
        return TRUE;
    }
    EmptyWindow();
    return FALSE;
}

// Works in up to three steps: a head from the window, whole sectors directly into the caller's
// buffer, and a tail from a fresh window. With 512-byte sectors and a long enough file, 40000
// bytes from offset 100 split into 32668 from the window, 14 sectors (7168 bytes) read directly,
// and 164 from a window loaded at sector 78. A failure on the way returns the bytes copied so far.
size_t CEntryReader::ReadAt(void* out, ULONGLONG p, size_t n)
{
    auto lock = Lock();
    if (!m_volume || !m_record || !out)
        return 0;
    if (m_clip) {
        ULONGLONG size = m_record->m_size;
        if (p >= size)
            return 0;
        // Cannot underflow, since p < size here: size 1000 and p = 900 cut a request for 500 bytes
        // to 100.
        n = (size_t)std::min<ULONGLONG>(n, size - p);
    }
    if (n == 0)
        return 0;
    DWORD ss = m_volume->m_sectorSize;
    if (ss == 0)
        return 0;
    BYTE* buffer = (BYTE*)out;
    size_t total = 0;
    if (n < m_windowSize || p % ss != 0) {
        bool held = m_windowFirst >= 0 && p >= (ULONGLONG)m_windowFirst && p <= (ULONGLONG)m_windowLast;
        if (!held && !LoadWindow(p / ss))
            return 0;
        ULONGLONG avail = (ULONGLONG)m_windowLast - p + 1;
        size_t c = (size_t)std::min<ULONGLONG>(n, avail);
        memcpy(buffer, m_window + (p - (ULONGLONG)m_windowFirst), c);
        total += c;
        if (c == n)
            return total;
        // The window ends on a sector boundary, so p is now sector-aligned, as the direct reads
        // below require.
        p += c;
        buffer += c;
        n -= c;
    }
    // Whole sectors straight from the mapping, in pieces an int can count.
    const ULONGLONG maxPiece = (ULONGLONG)(INT_MAX / 2) / ss;
    ULONGLONG m = n / ss;
    while (m > 0) {
        // With 512-byte sectors a piece is at most 2097151 sectors, just under 1 GiB.
        int piece = (int)std::min<ULONGLONG>(m, maxPiece);
        int got = ReadSectors(buffer, p / ss, piece);
        if (got < 0)
            got = 0;
        size_t bytes = (size_t)got * ss;
        total += bytes;
        // A short piece means the data ended or could not be read, so the tail is not attempted.
        if (got < piece)
            return total;
        p += bytes;
        buffer += bytes;
        n -= bytes;
        m -= (ULONGLONG)piece;
    }
    if (n > 0) {
        if (!LoadWindow(p / ss))
            return total;
        size_t c = (size_t)std::min<ULONGLONG>(n, (ULONGLONG)(m_windowLast - m_windowFirst + 1));
        // p is aligned here, so the wanted bytes start at the beginning of the window.
        memcpy(buffer, m_window, c);
        total += c;
    }
    return total;
}

// The lock spans both the read and the move of the position, so two threads cannot read the same
// bytes and then both advance.
ULONGLONG CEntryReader::Read(void* buffer, size_t count)
{
    auto lock = Lock();
    size_t got = ReadAt(buffer, m_position, count);
    m_position += got;
    return got;
}

bool CEntryReader::ReadByte(BYTE& out)
{
    return Read(&out, 1) == 1;
}

// Assembles the value low byte first: 0x34 then 0x12 gives 0x1234. If the data ends midway, out is
// untouched but the position stays after the bytes already read.
bool CEntryReader::ReadWord(WORD& out)
{
    auto lock = Lock();
    BYTE b[2];
    for (BYTE& x : b)
        if (!ReadByte(x))
            return false;
    out = (WORD)(b[0] | (b[1] << 8));
    return true;
}

bool CEntryReader::ReadDword(DWORD& out)
{
    auto lock = Lock();
    BYTE b[4];
    for (BYTE& x : b)
        if (!ReadByte(x))
            return false;
    out = (DWORD)b[0] | ((DWORD)b[1] << 8) | ((DWORD)b[2] << 16) | ((DWORD)b[3] << 24);
    return true;
}

bool CEntryReader::ReadInt32(LONG& out)
{
    DWORD v;
    if (!ReadDword(v))
        return false;
    // Reinterprets the same 32 bits as signed, so FF FF FF FF reads as -1.
    out = (LONG)v;
    return true;
}

// Accepts any position, even past the end; a clipped read from there returns 0 bytes.
ULONGLONG CEntryReader::Seek(ULONGLONG position)
{
    auto lock = Lock();
    m_position = position;
    return m_position;
}

// Negative offsets work through unsigned wraparound: position 100 with offset -10 and origin 1
// gives 90. An unknown origin leaves the position alone.
ULONGLONG CEntryReader::SeekFrom(LONGLONG offset, int origin)
{
    auto lock = Lock();
    switch (origin) {
    case 0:
        m_position = (ULONGLONG)offset;
        break;
    case 1:
        m_position += (ULONGLONG)offset;
        break;
    case 2:
        m_position = GetSize() + (ULONGLONG)offset;
        break;
    default:
        return 0;
    }
    return m_position;
}

// Queries ---------------------------------------------------------------------

ULONGLONG CEntryReader::GetSize() const
{
    auto lock = Lock();
    return m_record ? m_record->m_size : 0;
}

const char* CEntryReader::GetEntryName() const
{
    auto lock = Lock();
    return m_record ? m_record->GetName() : nullptr;
}

LONG CEntryReader::GetEntryStatus() const
{
    auto lock = Lock();
    return m_record ? m_record->m_status : 0;
}

// Compares with the record's size even when clipping is off, so an unclipped reader may still
// deliver data after this turns true. With nothing open the size is 0 and the answer is true.
BOOL CEntryReader::IsAtEnd() const
{
    auto lock = Lock();
    return m_position >= GetSize();
}

DWORD CEntryReader::GetSectorSize() const
{
    auto lock = Lock();
    return m_volume ? m_volume->m_sectorSize : 0;
}

DWORD CEntryReader::GetClusterSize() const
{
    auto lock = Lock();
    return m_volume ? (DWORD)m_volume->m_sectorSize * m_volume->m_sectorsPerCluster : 0;
}

// Needs an open record. The engine's own count is preferred when it has a source; otherwise the
// size is rounded up to clusters, so 10000 bytes in 4096-byte clusters give 3, capped at the
// largest DWORD.
DWORD CEntryReader::CountRecordClusters() const
{
    if (IVolumeEngine* engine = GetEngine(); engine && engine->HasSource())
        return engine->GetEntryClusterCount(*m_record);
    DWORD cluster = GetClusterSize();
    if (cluster == 0)
        return 0;
    return (DWORD)std::min<ULONGLONG>((m_record->m_size + cluster - 1) / cluster, 0xFFFFFFFFull);
}

bool CEntryReader::IsUnixVolume() const
{
    return m_volume && IsUnixCode(m_volume->m_fsCode);
}
