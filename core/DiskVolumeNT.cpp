#include "core/DiskVolumeNT.h"
// Built once the platform file and device calls are there.

#include "core/DiskVolumeFields.h"
#include "core/DriveIdSectors.h"
#include "platform/win32/Devices.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/SystemInfo.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {
const UINT IDS_MEMORY_ERROR = 51303;
const UINT IDS_CANNOT_OPEN_DRIVE = 51211;
const UINT IDS_CANNOT_OPEN_NOT_ADMIN = 51212;
const UINT IDS_HARD_DISK = 51294;
const UINT IDS_CANNOT_LOCK = 60214;
const UINT IDS_NOT_READY = 63651;
const int MAX_PHYSICAL_DRIVES = 32;
// Probing for a disk's end makes at most this many reads.
const int PROBE_LIMIT = 128;

HANDLE OpenDevice(const char* name)
{
    return CreateFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

void VolumeName(char letter, char* name, size_t size)
{
    snprintf(name, size, "\\\\.\\%c:", toupper((unsigned char)letter));
}

void PhysicalName(int number, char* name, size_t size)
{
    snprintf(name, size, "\\\\.\\PHYSICALDRIVE%d", number);
}

bool ReadAt(HANDLE handle, ULONGLONG offset, BYTE* buffer, DWORD bytes, DWORD& got)
{
    got = 0;
    LARGE_INTEGER position;
    position.QuadPart = (LONGLONG)offset;
    if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN))
        return false;
    return ReadFile(handle, buffer, bytes, &got, nullptr) != FALSE;
}
}

CDiskVolumeNT::CDiskVolumeNT(IVolumeEngine* engine) : CDiskVolume(engine)
{
    m_ioBuffer = new (std::nothrow) BYTE[m_ioBufferSize];
    if (!m_ioBuffer)
        PromptMessageId(IDS_MEMORY_ERROR, MB_OK | MB_ICONEXCLAMATION);
}

CDiskVolumeNT::~CDiskVolumeNT()
{
    Close();
    delete[] m_ioBuffer;
}

void CDiskVolumeNT::EnsureIoBuffer(DWORD bytes)
{
    if (m_ioBuffer && bytes <= m_ioBufferSize)
        return;
    delete[] m_ioBuffer;
    m_ioBuffer = new (std::nothrow) BYTE[bytes];
    m_ioBufferSize = m_ioBuffer ? bytes : 0;
    if (!m_ioBuffer)
        PromptMessageId(IDS_MEMORY_ERROR, MB_OK | MB_ICONEXCLAMATION);
}

void CDiskVolumeNT::ShowOpenFailure()
{
    // Refused access asks for rights whoever runs; other failures tell an
    // administrator only that the drive did not open.
    bool denied = GetLastError() == ERROR_ACCESS_DENIED;
    bool admin = m_engine && m_engine->IsUserAdmin();
    PromptMessageId(admin && !denied ? IDS_CANNOT_OPEN_DRIVE : IDS_CANNOT_OPEN_NOT_ADMIN, MB_OK);
}

void CDiskVolumeNT::LearnSourceBytes()
{
    LARGE_INTEGER size;
    m_sourceBytes = (GetFileSizeEx(m_handle, &size) && size.QuadPart > 0) ? (ULONGLONG)size.QuadPart : 0;
}

BOOL CDiskVolumeNT::OpenSource(const char* path, DWORD kind)
{
    m_nextSector = ~0ULL;
    return CDiskVolume::OpenSource(path, kind);
}

BOOL CDiskVolumeNT::Close()
{
    if (IsSourceWriteOpen())
        EndSourceWrite();
    if (m_sourceKind == SOURCE_REMOTE)
        CloseRemoteSource();
    else if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    DeleteMemberDisks();
    CloseBackupFile();
    CloseDeletionLog();
    FreeNtfsBuffers();
    m_nextSector = ~0ULL;
    return TRUE;
}

BOOL CDiskVolumeNT::OpenLogicalDrive(const char* root)
{
    char rootPath[4] = {root[0], ':', '\\', 0};
    char label[sizeof m_label] = {0};
    if (GetVolumeInformation(rootPath, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0))
        memcpy(m_label, label, sizeof m_label);
    DWORD spc = 0, bps = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpace(rootPath, &spc, &bps, &freeClusters, &clusters))
        bps = 0;
    m_driveNumber = (BYTE)(toupper((unsigned char)root[0]) - 64);
    char name[16];
    VolumeName(root[0], name, sizeof name);
    m_handle = OpenDevice(name);
    if (m_handle == INVALID_HANDLE_VALUE) {
        ShowOpenFailure();
        return FALSE;
    }
    if (bps == 0) {
        DISK_GEOMETRY g;
        if (!GetDiskGeometryNT(m_handle, g)) {
            Close();
            m_status = VOLUME_FAILED;
            PromptMessageId(IDS_CANNOT_OPEN_DRIVE, MB_OK);
            return FALSE;
        }
        bps = g.BytesPerSector;
        spc = 1;
    }
    if (bps == 0 || bps > 4096) {
        Close();
        m_status = VOLUME_FAILED;
        PromptMessageId(IDS_CANNOT_OPEN_DRIVE, MB_OK);
        return FALSE;
    }
    m_sectorSize = (WORD)bps;
    m_sectorsPerCluster = (WORD)(spc ? spc : 1);
    m_biosDrive = 0;
    LearnSourceBytes();
    EnsureIoBuffer((DWORD)m_sectorSize + 1024 > 32784 ? (DWORD)m_sectorSize + 1024 : 32784);
    if (!m_ioBuffer || !ParseBootSectorBuffer(m_ioBuffer, FALSE))
        return FALSE;
    m_deviceSectors = m_totalSectors;
    return TRUE;
}

BOOL CDiskVolumeNT::OpenPhysicalDrive(const char* name)
{
    const char* prefix = "\\\\.\\PHYSICALDRIVE";
    int number = strncmp(name, prefix, 17) == 0 ? atoi(name + 17) : 0;
    m_driveNumber = (BYTE)(number + 1);
    std::string label = LoadStringText(IDS_HARD_DISK);
    size_t at = label.find("%d");
    char digits[16];
    snprintf(digits, sizeof digits, "%d", number + 1);
    if (at != std::string::npos)
        label.replace(at, 2, digits);
    snprintf(m_label, sizeof m_label, "%s", label.c_str());

    m_handle = OpenDevice(name);
    if (m_handle == INVALID_HANDLE_VALUE) {
        ShowOpenFailure();
        return FALSE;
    }
    DISK_GEOMETRY g;
    if (!GetDiskGeometryNT(m_handle, g) || g.BytesPerSector == 0 || g.BytesPerSector > 4096) {
        Close();
        return FALSE;
    }
    m_sectorSize = (WORD)g.BytesPerSector;
    m_sectorsPerTrack = (WORD)g.SectorsPerTrack;
    m_heads = (WORD)g.TracksPerCylinder;
    m_sectorsPerCylinder = (ULONGLONG)m_heads * m_sectorsPerTrack;
    m_clusterSize = m_sectorSize;
    m_reservedSectors = m_fatCount = m_rootEntries = 0;
    m_sectorsPerFat = 0;
    m_totalSectors = GetPhysicalDriveSectorCountNT(m_driveNumber, m_handle, g);
    m_deviceSectors = m_totalSectors;
    m_sourceBytes = m_totalSectors * m_sectorSize;
    m_fsCode = FS_NONE;
    snprintf(m_fsName, sizeof m_fsName, "Unknown");
    m_rootLocation = 0;
    m_biosDrive = 0;
    m_sectorsPerCluster = 1;
    m_clusterCount = m_totalSectors;
    if (m_wholeDrive) {
        EnsureIoBuffer(32784);
        return m_ioBuffer && ParseBootSectorBuffer(m_ioBuffer, FALSE);
    }
    if (m_manualSectorsPerCluster)
        ApplyManualGeometry();
    return TRUE;
}

int CDiskVolumeNT::LocateCdDevice(char letter, WORD bytesPerSector, int& driveNumber)
{
    char name[40];
    VolumeName(letter, name, sizeof name);
    std::vector<BYTE> sector(bytesPerSector < 2048 ? 2048 : bytesPerSector);
    HANDLE h = OpenDevice(name);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD got = 0;
        DWORD want = bytesPerSector > 2048 ? 2048 : bytesPerSector;
        bool ok = ReadAt(h, 0, sector.data(), want, got);
        CloseHandle(h);
        if (ok && got > 0)
            return 1;
    }
    int drives = m_engine ? m_engine->GetPhysicalDriveCount() : 0;
    for (int d = 0; d < drives && d < MAX_PHYSICAL_DRIVES; ++d) {
        PhysicalName(d, name, sizeof name);
        h = OpenDevice(name);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        DWORD got = 0;
        bool ok = ReadAt(h, 256ull * bytesPerSector, sector.data(), bytesPerSector, got);
        CloseHandle(h);
        if (ok && got >= 4 && GetLe16(sector.data()) == 2 &&
            (GetLe16(sector.data() + 2) == 2 || GetLe16(sector.data() + 2) == 3)) {
            driveNumber = d;
            return 2;
        }
    }
    return 0;
}

// The device behind a CD drive letter: its volume, or the physical drive that holds it.
bool CDiskVolumeNT::CdDeviceName(char letter, char* name, size_t size)
{
    int drive = 0;
    int where = LocateCdDevice(letter, 2048, drive);
    if (where == 1)
        VolumeName(letter, name, size);
    else if (where == 2)
        PhysicalName(drive, name, size);
    return where == 1 || where == 2;
}

BOOL CDiskVolumeNT::OpenCdDrive(const char* root)
{
    char rootPath[4] = {root[0], ':', '\\', 0};
    bool udf = false;
    if (!ReadCdDriveFileSystem(rootPath, udf))
        return FALSE;
    for (int pass = 0; pass < 2; ++pass) {
        DWORD spc = 0, bps = 0, freeClusters = 0, clusters = 0;
        if (!GetDiskFreeSpace(rootPath, &spc, &bps, &freeClusters, &clusters))
            spc = 1;
        m_driveNumber = (BYTE)(toupper((unsigned char)root[0]) - 64);
        char name[40];
        if (!CdDeviceName(root[0], name, sizeof name))
            return FALSE;
        m_handle = CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE) {
            PromptMessageId(IDS_CANNOT_OPEN_DRIVE, MB_OK);
            return FALSE;
        }
        LearnSourceBytes();
        m_sectorSize = 2048;
        m_sectorsPerCluster = (WORD)(spc ? spc : 1);
        m_biosDrive = 0;
        if (!udf) {
            EnsureIoBuffer(4096);
            if (!m_ioBuffer || !ReadIso9660Descriptors(m_ioBuffer) || !ApplyIso9660Geometry()) {
                Close();
                return FALSE;
            }
            m_fsCode = FS_CDFS;
            break;
        }
        m_clusterSize = (DWORD)m_sectorSize * m_sectorsPerCluster;
        if (ReadUdfDescriptors(FALSE)) {
            ApplyUdfDriveGeometry();
            break;
        }
        // Not readable as UDF: try the disc as ISO 9660.
        Close();
        snprintf(m_fsName, sizeof m_fsName, "CDFS");
        udf = false;
        if (pass == 1)
            return FALSE;
    }
    m_deviceSectors = m_totalSectors;
    return TRUE;
}

BOOL CDiskVolumeNT::ProbeIso9660Drive(const char* root, WORD& fsCode)
{
    char rootPath[4] = {root[0], ':', '\\', 0};
    DWORD spc = 0, bps = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpace(rootPath, &spc, &bps, &freeClusters, &clusters)) {
        m_status = VOLUME_FAILED;
        PromptMessageId(IDS_CANNOT_OPEN_DRIVE, MB_OK);
        return FALSE;
    }
    m_driveNumber = (BYTE)(toupper((unsigned char)root[0]) - 64);
    char name[40];
    if (!CdDeviceName(root[0], name, sizeof name))
        return FALSE;
    m_handle = OpenDevice(name);
    if (m_handle == INVALID_HANDLE_VALUE)
        return FALSE;
    LearnSourceBytes();
    EnsureIoBuffer(4096);
    m_sectorSize = (WORD)(bps >= 2048 && bps <= 4096 ? bps : 2048);
    m_sectorsPerCluster = (WORD)(spc ? spc : 1);
    m_biosDrive = 0;
    BOOL found = m_ioBuffer && ReadIso9660Descriptors(m_ioBuffer);
    CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    if (!found)
        return FALSE;
    fsCode = FS_CDFS;
    return TRUE;
}

BOOL CDiskVolumeNT::LockVolume(BOOL ask)
{
    if (m_handle == INVALID_HANDLE_VALUE)
        return FALSE;
    if (m_sourceKind != SOURCE_LOGICAL)
        return TRUE;
    DWORD returned = 0;
    if (DeviceIoControl(m_handle, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr))
        return TRUE;
    if (ask)
        return PromptMessageId(IDS_CANNOT_LOCK, MB_YESNO) == IDYES;
    return FALSE;
}

BOOL CDiskVolumeNT::UnlockVolume()
{
    if (m_handle == INVALID_HANDLE_VALUE)
        return FALSE;
    if (m_sourceKind != SOURCE_LOGICAL)
        return TRUE;
    DWORD returned = 0;
    return DeviceIoControl(m_handle, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
}

int CDiskVolumeNT::CountPhysicalDrives()
{
    int count = 0;
    for (int d = 0; d < MAX_PHYSICAL_DRIVES; ++d) {
        char name[40];
        PhysicalName(d, name, sizeof name);
        HANDLE h = OpenDevice(name);
        if (h != INVALID_HANDLE_VALUE) {
            ++count;
            CloseHandle(h);
        }
    }
    return count;
}

BOOL CDiskVolumeNT::FlushVolume()
{
    if (m_sourceKind != SOURCE_LOGICAL)
        return TRUE;
    BOOL flushed = FlushFileBuffers(m_handle);
    if (!m_engine)
        return flushed;
    LockVolume(FALSE);
    UnlockVolume();
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    CString path = m_engine->GetSourcePath();
    char name[16];
    VolumeName(path.IsEmpty() ? 'C' : path[0], name, sizeof name);
    m_handle = OpenDevice(name);
    return m_handle != INVALID_HANDLE_VALUE;
}

// Marks the volume failed until the transfer succeeds and moves the handle to
// sector s for n sectors; false (nothing to transfer) when that cannot be done.
bool CDiskVolumeNT::SeekForTransfer(ULONGLONG s, int n, ULONGLONG& bytes)
{
    m_status = VOLUME_FAILED;
    if (m_handle == INVALID_HANDLE_VALUE || n <= 0 || m_sectorSize == 0)
        return false;
    bytes = (ULONGLONG)n * m_sectorSize;
    if (bytes > 0x7FFFFFFF)
        return false;
    LARGE_INTEGER position;
    position.QuadPart = (LONGLONG)(s * m_sectorSize);
    if (!SetFilePointerEx(m_handle, position, nullptr, FILE_BEGIN)) {
        m_nextSector = ~0ULL;
        return false;
    }
    m_nextSector = s + (ULONGLONG)n;
    return true;
}

int CDiskVolumeNT::ReadRaw(BYTE* buffer, ULONGLONG s, int n)
{
    if (m_sourceKind == SOURCE_REMOTE)
        return ReadRemoteSectors(buffer, s, n);
    ULONGLONG bytes = 0;
    if (!SeekForTransfer(s, n, bytes))
        return 0;
    // The caller's buffer takes the bytes directly; what did not come is zeroed.
    DWORD got = 0;
    BOOL ok = ReadFile(m_handle, buffer, (DWORD)bytes, &got, nullptr);
    if (got < bytes)
        memset(buffer + got, 0, (size_t)(bytes - got));
    if (!ok && GetLastError() == ERROR_NOT_READY) {
        Close();
        m_status = VOLUME_NOT_READY;
        PromptMessage(IDS_NOT_READY, "The device is not ready", MB_OK);
        return 0;
    }
    if (ok)
        m_status = VOLUME_OK;
    return (int)(got / m_sectorSize);
}

int CDiskVolumeNT::WriteRaw(const BYTE* buffer, ULONGLONG s, int n)
{
    // The remote source is opened for reading only.
    if (m_sourceKind == SOURCE_REMOTE) {
        m_status = VOLUME_NO_ROUTE;
        return 0;
    }
    ULONGLONG bytes = 0;
    if (!SeekForTransfer(s, n, bytes))
        return 0;
    DWORD written = 0;
    if (WriteFile(m_handle, buffer, (DWORD)bytes, &written, nullptr))
        m_status = VOLUME_OK;
    return (int)(written / m_sectorSize);
}

BOOL GetDiskGeometryNT(HANDLE handle, DISK_GEOMETRY& geometry)
{
    DWORD returned = 0;
    return DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry, &returned,
                           nullptr) &&
           returned >= sizeof geometry;
}

ULONGLONG GetPhysicalDriveSectorCountNT(int driveNumber, HANDLE handle, const DISK_GEOMETRY& g)
{
    ULONGLONG c = (ULONGLONG)g.Cylinders.QuadPart * g.TracksPerCylinder * g.SectorsPerTrack;
    if (g.BytesPerSector == 0 || g.BytesPerSector > 0xFFFF)
        return c;
    const ULONGLONG bps = g.BytesPerSector;
    ULONGLONG r = 0;
    DISK_GEOMETRY_EX ex;
    DWORD returned = 0;
    if (DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &ex, sizeof ex, &returned, nullptr) &&
        returned >= offsetof(DISK_GEOMETRY_EX, Data) && ex.DiskSize.QuadPart > 0) {
        r = (ULONGLONG)ex.DiskSize.QuadPart / bps;
    } else if (driveNumber > 0) {
        r = GetDriveIdSectorCount(driveNumber - 1);
        if (r == 0) {
            ULONGLONG start = c * bps;
            ULONGLONG guess = (c + (ULONGLONG)g.TracksPerCylinder * g.SectorsPerTrack) * bps;
            ULONGLONG last = FindDeviceEndByProbing(handle, start, guess, (WORD)bps);
            // The probe answers the offset of the last readable sector; the
            // count takes that sector in, and nothing when even the start was unreadable.
            std::vector<BYTE> sector(bps);
            DWORD got = 0;
            if (ReadAt(handle, last, sector.data(), (DWORD)bps, got) && got == bps)
                r = last / bps + 1;
            if (r)
                SetDriveIdSectorCount(driveNumber - 1, r);
        }
    }
    return r > c ? r : c;
}

ULONGLONG FindDeviceEndByProbing(HANDLE handle, ULONGLONG a, ULONGLONG b, WORD step)
{
    if (step == 0)
        return a;
    std::vector<BYTE> buffer(step);
    int reads = 0;
    auto readable = [&](ULONGLONG p) {
        ++reads;
        DWORD got = 0;
        return ReadAt(handle, p, buffer.data(), step, got) && got == step;
    };
    a = a / step * step;
    b = b / step * step;
    if (b <= a)
        b = a + step;
    if (!readable(a))
        return a;
    // The end may lie past the guess: double the guess while it still reads.
    while (reads < PROBE_LIMIT && b <= (~0ULL >> 2) && readable(b)) {
        a = b;
        b *= 2;
    }
    // Then halve the distance between the last readable and the first unreadable offset.
    while (b - a > step && reads < PROBE_LIMIT) {
        ULONGLONG p = a + (b - a) / 2 / step * step;
        if (readable(p))
            a = p;
        else
            b = p;
    }
    return a;
}

BOOL GetDiskGeometryExNT(HANDLE handle, BYTE (&geometry)[40])
{
    DWORD returned = 0;
    memset(geometry, 0, sizeof geometry);
    return DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, geometry, sizeof geometry, &returned,
                           nullptr) &&
           returned >= offsetof(DISK_GEOMETRY_EX, Data);
}

namespace {
BOOL VolumeRequest(HANDLE handle, DWORD code)
{
    DWORD returned = 0;
    return DeviceIoControl(handle, code, nullptr, 0, nullptr, 0, &returned, nullptr) ? 1 : 0;
}

// Media types answered by the last GetSupportedMediaTypesNT.
DISK_GEOMETRY g_mediaTypes[20];
int g_mediaTypeCount = 0;

bool IsNt5OrLater()
{
    OSVERSIONINFO version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionEx(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion > 4;
}
}

BOOL LockVolumeNT(HANDLE handle)
{
    return VolumeRequest(handle, FSCTL_LOCK_VOLUME);
}

BOOL UnlockVolumeNT(HANDLE handle)
{
    return VolumeRequest(handle, FSCTL_UNLOCK_VOLUME);
}

BOOL DismountVolumeNT(HANDLE handle)
{
    return VolumeRequest(handle, FSCTL_DISMOUNT_VOLUME);
}

BOOL GetVolumeExtentOnDisk(int driveNumber, const char* root, WORD bytesPerSector, ULONGLONG& start,
                           ULONGLONG& count)
{
    if (!root || !root[0] || bytesPerSector == 0 || !IsNt5OrLater())
        return 0;
    char name[16];
    VolumeName(root[0], name, sizeof name);
    // Read access is enough for the question.
    HANDLE h = OpenDevice(name);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    alignas(8) BYTE answer[1024] = {};
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, answer, sizeof answer, &returned,
                              nullptr);
    CloseHandle(h);
    if (!ok || returned < offsetof(VOLUME_DISK_EXTENTS, Extents))
        return 0;
    const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(answer);
    DWORD room = (returned - (DWORD)offsetof(VOLUME_DISK_EXTENTS, Extents)) / (DWORD)sizeof(DISK_EXTENT);
    DWORD n = std::min<DWORD>(extents->NumberOfDiskExtents, room);
    for (DWORD i = 0; i < n; ++i) {
        const DISK_EXTENT& e = extents->Extents[i];
        if ((int)e.DiskNumber == driveNumber - 1) {
            start = (ULONGLONG)e.StartingOffset.QuadPart / bytesPerSector;
            count = (ULONGLONG)e.ExtentLength.QuadPart / bytesPerSector;
            return 1;
        }
    }
    return 0;
}

BOOL IsVolumeAtDiskSector(int driveNumber, ULONGLONG sector, WORD bytesPerSector, const char* root)
{
    ULONGLONG start = 0, count = 0;
    return GetVolumeExtentOnDisk(driveNumber, root, bytesPerSector, start, count) && start == sector;
}

BOOL FindDriveLetterAtDiskSector(int driveNumber, ULONGLONG sector, WORD bytesPerSector, char& letter)
{
    if (bytesPerSector == 0)
        return 0;
    for (char c = 'A'; c <= 'Z'; ++c) {
        char root[4] = {c, ':', '\\', 0};
        UINT type = GetDriveType(root);
        if ((type == DRIVE_REMOVABLE || type == DRIVE_FIXED) &&
            IsVolumeAtDiskSector(driveNumber, sector, bytesPerSector, root)) {
            letter = c;
            return 1;
        }
    }
    return 0;
}

int GetSupportedMediaTypesNT(HANDLE handle)
{
    DWORD returned = 0;
    g_mediaTypeCount = 0;
    if (DeviceIoControl(handle, IOCTL_DISK_GET_MEDIA_TYPES, nullptr, 0, g_mediaTypes, sizeof g_mediaTypes, &returned,
                        nullptr))
        g_mediaTypeCount = (int)(std::min<DWORD>(returned, sizeof g_mediaTypes) / sizeof(DISK_GEOMETRY));
    return g_mediaTypeCount;
}

BOOL FormatTracksNT(HANDLE handle, const DISK_GEOMETRY& g)
{
    if (g.TracksPerCylinder == 0)
        return 0;
    std::vector<BYTE> badTracks((size_t)g.TracksPerCylinder * 2);
    for (LONGLONG c = 0; c < g.Cylinders.QuadPart; ++c) {
        FORMAT_PARAMETERS p = {};
        p.MediaType = g.MediaType;
        p.StartCylinderNumber = p.EndCylinderNumber = (DWORD)c;
        p.StartHeadNumber = 0;
        p.EndHeadNumber = g.TracksPerCylinder - 1;
        DWORD returned = 0;
        if (!DeviceIoControl(handle, IOCTL_DISK_FORMAT_TRACKS, &p, sizeof p, badTracks.data(),
                             (DWORD)badTracks.size(), &returned, nullptr))
            return 0;
    }
    return 1;
}

MEDIA_TYPE GetGeometryMediaType(const DISK_GEOMETRY& g)
{
    return g.MediaType;
}

void PrintGeometry(const char* drive, const DISK_GEOMETRY& g)
{
    printf("Geometry for Drive %s\n", drive ? drive : "");
    printf("    Media Type %d\n    Cylinders %lld\n    Tracks/Cylinder %lu\n    Sectors/Track %lu\n"
           "    Bytes/Sector %lu\n",
           (int)g.MediaType, (long long)g.Cylinders.QuadPart, (unsigned long)g.TracksPerCylinder,
           (unsigned long)g.SectorsPerTrack, (unsigned long)g.BytesPerSector);
}
