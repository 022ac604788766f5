// A disk of another machine as the source (kind 3): opened, read and closed
// with requests over the engine's remote link; the file system is recognised
// here from the sectors fetched. The remote source only reads.
#include "core/DiskVolume.h"

#include "core/DiskVolumeFields.h"
#include "core/FileNames.h"
#include "core/RemoteFrame.h"
#include "platform/win32/Prompt.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
const UINT IDS_CANNOT_OPEN_DRIVE = 51211;
const UINT IDS_UNSUPPORTED_FS = 51210;
const HANDLE REMOTE_HANDLE = (HANDLE)(intptr_t)0x64;
const ULONGLONG UDF_SEARCH_BYTES = 838860800;
const ULONGLONG FIRST_UNADDRESSABLE = 0x100000000ULL;

enum : DWORD {
    REMOTE_KIND_DRIVE = 1,
    REMOTE_KIND_UDF = 4,
    REMOTE_KIND_ISO = 5,
};

bool IsPhysicalRemotePath(const char* path)
{
    size_t n = strlen(path);
    return (n > 2 && path[0] == '$') || strncmp(path, "\\\\.\\PHYSICALDRIVE", 17) == 0;
}

// One request of the open with a text payload; the reply stays in packet.
bool RemoteTextRequest(IVolumeEngine* engine, BYTE* packet, BYTE type, const char* text, bool& sent)
{
    size_t n = strlen(text);
    SetRemoteHeader(packet, type, (DWORD)n + 1);
    memcpy(packet + REMOTE_HEADER_SIZE, text, n + 1);
    sent = engine->SendRemotePacket(packet);
    return sent && engine->ReceiveRemotePacket(packet, REMOTE_PACKET_SIZE);
}
}

bool IsValidRemoteGeometry(const BYTE* record)
{
    DWORD sectorSize = GetLe16(record + 62);
    DWORD clusterSize = GetLe32(record + 92);
    if (sectorSize < 128 || sectorSize > 4096 || (sectorSize & (sectorSize - 1)) != 0)
        return false;
    return clusterSize == 0 || clusterSize % sectorSize == 0;
}

DWORD RemoteSectorsPerRequest(DWORD linkKind, DWORD sectorSize)
{
    if (sectorSize == 0)
        return 1;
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
    if (GetRemoteType(packet) != REMOTE_GEOMETRY || GetRemoteLength(packet) != REMOTE_GEOMETRY_SIZE) {
        PromptMessageId(IDS_CANNOT_OPEN_DRIVE, MB_OK);
        return FALSE;
    }
    const BYTE* record = packet + REMOTE_HEADER_SIZE;
    m_handle = REMOTE_HANDLE;
    if (!IsValidRemoteGeometry(record)) {
        // The agent opened something no sector size of ours can read.
        PromptMessageId(IDS_CANNOT_OPEN_DRIVE, MB_OK);
        Close();
        return FALSE;
    }
    SetGeometryRecord(record);
    if (m_totalSectors == 0)
        m_totalSectors = DEFAULT_TOTAL_SECTORS;
    m_deviceSectors = m_totalSectors;
    if (m_clusterSize == 0)
        m_clusterSize = m_sectorSize;
    AllocSectorCache(CSectorCache::DEFAULT_SLOTS);

    if (IsPhysicalRemotePath(path)) {
        if (strncmp(path, "\\\\.\\PHYSICALDRIVE", 17) == 0)
            m_driveNumber = (BYTE)(atoi(path + 17) + 1);
        FreeNtfsBuffers();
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
        return TRUE;
    }
    m_driveNumber = (BYTE)(toupper((unsigned char)path[0]) - 64);
    return ReadAndParseBootSector(FALSE);
}

int CDiskVolume::ReadRemoteSectors(BYTE* buffer, ULONGLONG s, int n)
{
    m_status = VOLUME_FAILED;
    if (!m_engine || !m_engine->HasRemoteLink() || m_sectorSize == 0 || n <= 0)
        return 0;
    const DWORD ss = m_sectorSize;
    const DWORD piece = RemoteSectorsPerRequest(m_engine->GetRemoteLinkKind(), ss);
    int done = 0;
    while (done < n) {
        // Request 13 carries 32-bit sector numbers: what lies beyond cannot be asked for.
        if (s >= FIRST_UNADDRESSABLE)
            return done;
        DWORD count = (DWORD)std::min<ULONGLONG>(piece, (ULONGLONG)(n - done));
        if (s + count > FIRST_UNADDRESSABLE)
            count = (DWORD)(FIRST_UNADDRESSABLE - s);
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
            m_status = m_engine->HasRemoteLink() ? VOLUME_FAILED : VOLUME_LINK_LOST;
            return done;
        }
        memcpy(buffer, packet + REMOTE_HEADER_SIZE, (size_t)count * ss);
        buffer += (size_t)count * ss;
        s += count;
        done += (int)count;
    }
    m_status = VOLUME_OK;
    return n;
}

BOOL CDiskVolume::CloseRemoteSource()
{
    if (m_handle == INVALID_HANDLE_VALUE)
        return FALSE;
    m_handle = INVALID_HANDLE_VALUE;
    if (!m_engine)
        return FALSE;
    BYTE packet[REMOTE_PACKET_SIZE];
    SetRemoteHeader(packet, REMOTE_CLOSE, 0);
    if (!m_engine->SendRemotePacket(packet) || !m_engine->ReceiveRemotePacket(packet, REMOTE_PACKET_SIZE))
        return FALSE;
    return GetRemoteType(packet) == REMOTE_CLOSED;
}
