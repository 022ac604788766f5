// A disk of another machine as the source (kind 3): opened, read and closed
// with requests over the engine's remote link; the file system is recognised
// here from the sectors fetched. The remote source only reads.
#include "core/DiskVolume.h"

#include "core/DiskVolumeFields.h"
#include "core/FileNames.h"
#include "core/RemoteFrame.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
const UINT IDS_CANNOT_OPEN_DRIVE = 51211;
const UINT IDS_UNSUPPORTED_FS = 51210;
// A marker, not a handle from the system: it only has to differ from INVALID_HANDLE_VALUE, which
// CloseRemoteSource takes as closed.
const HANDLE REMOTE_HANDLE = (HANDLE)(intptr_t)0x64;
// 800 MiB, the disc size above which OpenRemoteSource asks for a search of the UDF descriptors.
const ULONGLONG UDF_SEARCH_BYTES = 838860800;
const ULONGLONG FIRST_UNADDRESSABLE = 0x100000000ULL;

enum : DWORD {
    REMOTE_KIND_DRIVE = 1,
    REMOTE_KIND_UDF = 4,
    REMOTE_KIND_ISO = 5,
};

// Takes the path with its prefix, not the stripped text. The 17 characters compared are the whole
// device prefix, and the drive number follows them.
bool IsPhysicalRemotePath(const char* path)
{
    size_t n = strlen(path);
    return (n > 2 && path[0] == '$') || strncmp(path, "\\\\.\\PHYSICALDRIVE", 17) == 0;
}

// One request of the open with a text payload; the reply stays in packet.
bool RemoteTextRequest(IVolumeEngine* engine, BYTE* packet, BYTE type, const char* text, bool& sent)
{
    // The terminating zero is sent too, hence n + 1. The caller has checked that the text fits
    // into the packet. Through sent it can tell a request that never left, for which it shows no
    // message, from a missing reply.
    size_t n = strlen(text);
    SetRemoteHeader(packet, type, (DWORD)n + 1);
    memcpy(packet + REMOTE_HEADER_SIZE, text, n + 1);
    sent = engine->SendRemotePacket(packet);
    return sent && engine->ReceiveRemotePacket(packet, REMOTE_PACKET_SIZE);
}

// The refusal of a geometry record, with the reason.
void ShowGeometryFault(UINT reason, DWORD value)
{
    char because[512];
    // The reason is formatted first and then set into the general text. Reasons without a
    // placeholder simply ignore the value.
    snprintf(because, sizeof because, LoadStringText(reason).c_str(), (unsigned)value);
    char text[1024];
    snprintf(text, sizeof text, LoadStringText(IDS_REMOTE_BAD_GEOMETRY).c_str(), because);
    PromptMessage(IDS_REMOTE_BAD_GEOMETRY, text, MB_OK | MB_ICONSTOP);
}
}

// Returns 0 or the string number of the first check that fails, with value set to the number for
// that message. Without asIs only the sector and cluster sizes are checked, because a boot sector
// or disc descriptor supplies the rest.
UINT RemoteGeometryFault(const BYTE* record, bool asIs, DWORD& value)
{
    const DWORD sectorSize = GetLe16(record + 62);
    DWORD clusterSize = GetLe32(record + 92);
    value = sectorSize;
    // The last test lets only powers of two through: 512 & 511 is 0, but 520 & 519 is 512. It also
    // keeps zero away from the divisions below.
    if (sectorSize < 128 || sectorSize > 4096 || (sectorSize & (sectorSize - 1)) != 0)
        return IDS_REMOTE_BAD_SECTOR_SIZE;
    value = clusterSize;
    // A cluster size of 0 passes here, and the sector size then takes its place.
    if (clusterSize % sectorSize != 0)
        return IDS_REMOTE_BAD_CLUSTER;
    if (!asIs)
        return 0;
    // The file-system fields stand for a boot sector: the same checks.
    const DWORD fsCode = GetLe16(record + 60);
    const DWORD perCluster = GetLe16(record + 64);
    const ULONGLONG total = GetLe64(record + 72);
    if (clusterSize == 0)
        clusterSize = sectorSize;
    value = 0;
    if (perCluster == 0)
        return IDS_REMOTE_NO_CLUSTER_SECTORS;
    value = clusterSize;
    if (clusterSize != sectorSize * perCluster)
        return IDS_REMOTE_BAD_CLUSTER;
    value = 0;
    if (total == 0)
        return IDS_REMOTE_NO_SECTORS;
    value = fsCode;
    if (fsCode < FS_FAT || fsCode > FS_CDFS)
        return IDS_REMOTE_UNKNOWN_FS;
    value = 0;
    const ULONGLONG fats = GetLe16(record + 68);
    const ULONGLONG perFat = GetLe32(record + 80);
    const ULONGLONG root = GetLe32(record + 88);
    switch (fsCode) {
    case FS_FAT:
    case FS_FAT32: {
        // fats and perFat are 64 bits wide, so their product cannot overflow.
        const ULONGLONG fatEnd = GetLe16(record + 66) + fats * perFat;
        if (fats == 0 || perFat == 0 || fatEnd >= total)
            return IDS_REMOTE_FAT_OUTSIDE;
        if (fsCode == FS_FAT) {
            // Root entries take 32 bytes each, rounded up to whole sectors: with 512-byte sectors,
            // 512 entries need 32 sectors and 513 need 33.
            const ULONGLONG rootSectors = ((ULONGLONG)GetLe16(record + 70) * 32 + sectorSize - 1) / sectorSize;
            if (fatEnd + rootSectors >= total)
                return IDS_REMOTE_ROOT_OUTSIDE;
        } else if (root < 2 || fatEnd + (root - 2) * perCluster >= total) {
            // Clusters count from 2, which is tested first so that root - 2 cannot wrap. With
            // fatEnd 1000, root 5 and 8 sectors per cluster the root starts at 1000 + 3 * 8 =
            // 1024, which must lie below total.
            return IDS_REMOTE_ROOT_OUTSIDE;
        }
        return 0;
    }
    // The limit is the cluster count rounded up: 100 sectors at 8 per cluster make 13 clusters, so
    // 12 is the highest value accepted.
    case FS_NTFS:
        // The root folder is a record of the MFT.
        if (GetLe64(record + 120) >= (total + perCluster - 1) / perCluster)
            return IDS_REMOTE_ROOT_OUTSIDE;
        return 0;
    default:
        return root >= total ? (UINT)IDS_REMOTE_ROOT_OUTSIDE : 0;
    }
}

bool IsValidRemoteGeometry(const BYTE* record)
{
    DWORD value = 0;
    return RemoteGeometryFault(record, false, value) == 0;
}

DWORD RemoteSectorsPerRequest(DWORD linkKind, DWORD sectorSize)
{
    if (sectorSize == 0)
        return 1;
    // With 512-byte sectors link kind 1 gets 8 sectors a request and other kinds get 20. A sector
    // larger than the limit is still asked for singly.
    DWORD piece = (linkKind == 1 ? 4096 : 10240) / sectorSize;
    return piece ? piece : 1;
}

BOOL CDiskVolume::OpenRemoteSource(const char* path)
{
    const char* text = StripSourcePrefix(path);
    if (!text || strlen(text) > REMOTE_MAX_PATH_TEXT) {
        PromptMessageId(IDS_CANNOT_OPEN_DRIVE, MB_OK);
        return FALSE;
    }
    if (!m_engine || !m_engine->HasRemoteLink())
        return FALSE;
    BYTE packet[REMOTE_PACKET_SIZE];
    bool sent = false;
    if (!RemoteTextRequest(m_engine, packet, REMOTE_OPEN, text, sent)) {
        if (sent)
            PromptMessageId(IDS_CANNOT_OPEN_DRIVE, MB_OK);
        return FALSE;
    }
    // The length must match exactly, since the whole record is copied out of the packet next.
    if (GetRemoteType(packet) != REMOTE_GEOMETRY || GetRemoteLength(packet) != REMOTE_GEOMETRY_SIZE) {
        PromptMessageId(IDS_CANNOT_OPEN_DRIVE, MB_OK);
        return FALSE;
    }
    // The record is kept: the packet takes the next reply.
    BYTE record[REMOTE_GEOMETRY_SIZE];
    memcpy(record, packet + REMOTE_HEADER_SIZE, sizeof record);
    // Set before the geometry check, because the agent now has the source open and
    // CloseRemoteSource sends its request only while m_handle is not INVALID_HANDLE_VALUE.
    m_handle = REMOTE_HANDLE;
    DWORD value = 0;
    if (UINT fault = RemoteGeometryFault(record, false, value)) {
        // The agent opened something no sector size of ours can read.
        ShowGeometryFault(fault, value);
        Close();
        return FALSE;
    }
    SetGeometryRecord(record);
    // Replaced before the device size and the byte limit are derived from it; a total of 0 would
    // leave nothing readable. The byte limit is capped at the largest 64-bit value if the product
    // would overflow.
    if (m_totalSectors == 0)
        m_totalSectors = DEFAULT_TOTAL_SECTORS;
    m_deviceSectors = m_totalSectors;
    // Reads stop at the disk's claimed end.
    m_sourceBytes = m_totalSectors > ~0ULL / m_sectorSize ? ~0ULL : m_totalSectors * m_sectorSize;
    if (m_clusterSize == 0)
        m_clusterSize = m_sectorSize;
    AllocSectorCache(CSectorCache::DEFAULT_SLOTS);

    if (IsPhysicalRemotePath(path)) {
        // Drive numbers count from 1 here, so PHYSICALDRIVE0 becomes 1.
        if (strncmp(path, "\\\\.\\PHYSICALDRIVE", 17) == 0)
            m_driveNumber = (BYTE)(atoi(path + 17) + 1);
        FreeNtfsBuffers();
        // No boot sector is parsed in this case. Unless manual geometry is set, one sector per
        // cluster makes the cluster count equal to the sector count.
        if (!m_wholeDrive) {
            if (m_manualSectorsPerCluster) {
                ApplyManualGeometry();
            } else {
                m_sectorsPerCluster = 1;
                m_clusterCount = m_totalSectors;
            }
            return TRUE;
        }
        return ReadAndParseBootSector(FALSE);
    }

    if (!RemoteTextRequest(m_engine, packet, REMOTE_SOURCE_KIND, text, sent)) {
        if (sent)
            PromptMessageId(IDS_CANNOT_OPEN_DRIVE, MB_OK);
        Close();
        return FALSE;
    }
    if (GetRemoteType(packet) != REMOTE_SOURCE_KIND || GetRemoteLength(packet) < 8) {
        PromptMessageId(IDS_CANNOT_OPEN_DRIVE, MB_OK);
        Close();
        return FALSE;
    }
    const DWORD kind = GetLe32(packet + REMOTE_HEADER_SIZE);
    const DWORD discSectors = GetLe32(packet + REMOTE_HEADER_SIZE + 4);
    switch (kind) {
    case REMOTE_KIND_DRIVE:
        break;
    case REMOTE_KIND_ISO: {
        std::vector<BYTE> work(4096 + 16);
        if (!ReadIso9660Descriptors(work.data()) || !ApplyIso9660Geometry()) {
            Close();
            PromptMessageId(IDS_UNSUPPORTED_FS, MB_OK);
            return FALSE;
        }
        m_fsCode = FS_CDFS;
        m_deviceSectors = m_totalSectors;
        return TRUE;
    }
    case REMOTE_KIND_UDF: {
        m_clusterSize = (DWORD)m_sectorSize * (m_sectorsPerCluster ? m_sectorsPerCluster : 1);
        // The limit itself does not start a search: 2048-byte clusters and 409600 sectors give
        // exactly 838860800, and one sector more exceeds it.
        BOOL search = (ULONGLONG)m_clusterSize * discSectors > UDF_SEARCH_BYTES;
        if (!ReadUdfDescriptors(search)) {
            Close();
            PromptMessageId(IDS_UNSUPPORTED_FS, MB_OK);
            return FALSE;
        }
        ApplyUdfDriveGeometry();
        m_deviceSectors = discSectors;
        return TRUE;
    }
    default:
        // No boot sector is read: the record's values are the file system's.
        if (UINT fault = RemoteGeometryFault(record, true, value)) {
            ShowGeometryFault(fault, value);
            Close();
            return FALSE;
        }
        return TRUE;
    }
    // A drive letter becomes its place in the alphabet: C is 67 - 64 = 3.
    m_driveNumber = (BYTE)(toupper((unsigned char)path[0]) - 64);
    return ReadAndParseBootSector(FALSE);
}

int CDiskVolume::ReadRemoteSectors(BYTE* buffer, ULONGLONG s, int n)
{
    // Set first, so that early returns report a failure unless they store another status. The
    // return value is the number of whole sectors already in buffer.
    m_status = VOLUME_FAILED;
    if (!m_engine || !m_engine->HasRemoteLink() || m_sectorSize == 0 || n <= 0)
        return 0;
    const DWORD ss = m_sectorSize;
    const DWORD piece = RemoteSectorsPerRequest(m_engine->GetRemoteLinkKind(), ss);
    // Sectors past the disk's claimed end are not asked for.
    const int inside = ClipToSourceEnd(s, n);
    int done = 0;
    // 50 sectors at 20 a request are fetched as 20, 20 and 10.
    while (done < inside) {
        // Request 13 carries 32-bit sector numbers: what lies beyond cannot be asked for.
        if (s >= FIRST_UNADDRESSABLE)
            return done;
        DWORD count = (DWORD)std::min<ULONGLONG>(piece, (ULONGLONG)(inside - done));
        // A request is cut at the 32-bit limit: 8 sectors from 0xFFFFFFFE become 2, and the next
        // turn returns what is done.
        if (s + count > FIRST_UNADDRESSABLE)
            count = (DWORD)(FIRST_UNADDRESSABLE - s);
        // The reply arrives in the buffer that held the request, so there must be room for a full
        // piece and the header.
        const DWORD capacity = piece * ss + REMOTE_HEADER_SIZE;
        BYTE* packet = m_engine->EnsureRemoteBuffer(capacity);
        if (!packet)
            return done;
        SetRemoteHeader(packet, REMOTE_READ, 8);
        PutLe32(packet + REMOTE_HEADER_SIZE, (DWORD)s);
        PutLe32(packet + REMOTE_HEADER_SIZE + 4, count);
        if (!m_engine->SendRemotePacket(packet)) {
            m_status = VOLUME_LINK_LOST;
            return done;
        }
        bool received = m_engine->ReceiveRemotePacket(packet, capacity);
        // Only the sectors asked for, whole, are taken: a short or long
        // payload would place bytes at the wrong sectors.
        if (!received || GetRemoteType(packet) != REMOTE_DATA || GetRemoteLength(packet) != count * ss) {
            // If the link still stands, only this read failed; otherwise the loss is reported as
            // such.
            m_status = m_engine->HasRemoteLink() ? VOLUME_FAILED : VOLUME_LINK_LOST;
            return done;
        }
        memcpy(buffer, packet + REMOTE_HEADER_SIZE, (size_t)count * ss);
        buffer += (size_t)count * ss;
        s += count;
        done += (int)count;
    }
    // A request cut at the end of the disk returns its short count with the status still
    // VOLUME_FAILED.
    if (inside < n)
        return done;
    m_status = VOLUME_OK;
    return n;
}

BOOL CDiskVolume::CloseRemoteSource()
{
    if (m_handle == INVALID_HANDLE_VALUE)
        return FALSE;
    // Cleared before the exchange, so the source counts as closed even if the agent does not
    // answer, and a second call sends nothing.
    m_handle = INVALID_HANDLE_VALUE;
    if (!m_engine)
        return FALSE;
    BYTE packet[REMOTE_PACKET_SIZE];
    SetRemoteHeader(packet, REMOTE_CLOSE, 0);
    if (!m_engine->SendRemotePacket(packet) || !m_engine->ReceiveRemotePacket(packet, REMOTE_PACKET_SIZE))
        return FALSE;
    return GetRemoteType(packet) == REMOTE_CLOSED;
}
