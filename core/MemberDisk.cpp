/*
 * Reads raw sectors of one drive by four routes, picked by platform and by whether the drive is
 * named as a letter or as a physical drive. Open turns the name into a handle, a sector size and
 * sometimes a geometry; Read depends on that state and returns 0 when there is no handle. The disk
 * classes' Read methods set the error flag on entry and clear it after the full count has arrived,
 * so a short read can be told from a complete one. OpenMemberDiskReader joins creation, opening
 * and ownership in one reader object.
 */
#include "core/MemberDisk.h"

#include "core/DiskVolume9x.h"
#include "core/DiskVolumeNT.h"
#include "core/RawDisk9x.h"
#include "core/VolumeEngine.h"
#include "platform/win32/Devices.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char kPhysicalPrefix[] = "\\\\.\\PHYSICALDRIVE";
// Four characters of "\\.\" and thirteen of the word, without the terminator, so the digits begin
// at this offset.
const size_t kPhysicalPrefixLength = 17;
const DWORD kMaxTransferBytes = 0x7FFFFFFF;

// The drive index behind "\\.\PHYSICALDRIVEn"; -1 for any other name.
int PhysicalDriveIndex(const char* name)
{
    if (!name || strncmp(name, kPhysicalPrefix, kPhysicalPrefixLength) != 0)
        return -1;
    const char* digits = name + kPhysicalPrefixLength;
    // strtol would also take leading blanks or a sign; asking for a digit first turns "+3" away.
    if (!isdigit((unsigned char)*digits))
        return -1;
    long n = strtol(digits, nullptr, 10);
    // An overlong number saturates in strtol and fails this range as well.
    return n >= 0 && n < 256 ? (int)n : -1;
}

bool ValidSectorSize(DWORD bytes)
{
    // A power of two shares no bit with its predecessor: 512 & 511 is 0, while 520 & 519 is 512
    // and is refused. The upper limit also lets callers store the size in a WORD without loss.
    return bytes >= 128 && bytes <= 4096 && (bytes & (bytes - 1)) == 0;
}

// A is 1 and E is 5 in either case; 0 means no letter, and the Open methods refuse it. The root
// must not be null.
BYTE LetterNumber(const char* root)
{
    int c = toupper((unsigned char)root[0]);
    return (c >= 'A' && c <= 'Z') ? (BYTE)(c - 'A' + 1) : 0;
}
}

// Open calls this first, so a failed reopen leaves neither the old handle nor the old name. Sector
// size and totals keep their last values.
BOOL CMemberDisk::Close()
{
    CloseHandleOnly();
    m_name.clear();
    return TRUE;
}

// The base destructor closes nothing, so the derived destructors call this. Resetting the handle
// makes a second call do nothing.
void CMemberDisk::CloseHandleOnly()
{
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
}

// ---- kind 1 ----

CVwin32MemberDisk::~CVwin32MemberDisk()
{
    CloseHandleOnly();
}

BOOL CVwin32MemberDisk::Open(const char* root)
{
    Close();
    if (!root || !LetterNumber(root))
        return FALSE;
    m_handle = OpenVwin32();
    if (m_handle == INVALID_HANDLE_VALUE)
        return FALSE;
    m_driveNumber = LetterNumber(root);
    // Forgets the route found earlier, so the first read after opening tries the extended call
    // again.
    m_readMethod = 0;
    m_sectorSize = 512;
    m_name = root;
    return TRUE;
}

int CVwin32MemberDisk::Read(BYTE* buffer, ULONGLONG sector, int count)
{
    m_error = 1;
    // Both read calls take the count as a WORD, hence the upper limit.
    if (m_handle == INVALID_HANDLE_VALUE || !buffer || count <= 0 || count > 0xFFFF)
        return 0;
    DWORD bytes = (DWORD)count * m_sectorSize;
    DWORD low = (DWORD)sector;
    BOOL ok;
    if (m_readMethod == 0) {
        // The first read settles the route: if the extended call fails, 0x0800 stays in place
        // until the next Open, whatever the second call returns.
        m_readMethod = 0x4800;
        ok = Int21ReadSectors(m_handle, m_driveNumber, low, (WORD)count, buffer, bytes);
        if (!ok) {
            m_readMethod = 0x0800;
            ok = Int25ReadSectors(m_handle, m_driveNumber, low, (WORD)count, buffer, bytes);
        }
    } else if (m_readMethod == 0x4800) {
        ok = Int21ReadSectors(m_handle, m_driveNumber, low, (WORD)count, buffer, bytes);
    } else {
        ok = Int25ReadSectors(m_handle, m_driveNumber, low, (WORD)count, buffer, bytes);
    }
    if (!ok)
        return 0;
    m_error = 0;
    return count;
}

// ---- kind 2 ----

CThunkMemberDisk::~CThunkMemberDisk()
{
    CloseHandleOnly();
}

BOOL CThunkMemberDisk::Open(const char* name)
{
    Close();
    int n = PhysicalDriveIndex(name);
    // The BIOS number 0x80 + n has to fit in a byte, so 0x7F (giving 0xFF) is the last index
    // accepted. Index 2 becomes drive number 3 and BIOS drive 0x82.
    if (n < 0 || n > 0x7F)
        return FALSE;
    m_driveNumber = (BYTE)(n + 1);
    m_biosDrive = (BYTE)(0x80 + n);
    m_handle = OpenVwin32();
    if (m_handle == INVALID_HANDLE_VALUE)
        return FALSE;
    // These starting values count when the query fills nothing in: Open still succeeds, but the
    // zero geometry makes Read refuse.
    WORD cylinders = 0, heads = 0, sectorsPerTrack = 0, bytesPerSector = 512;
    DWORD total = 0;
    GetDriveParameter32(m_biosDrive, &cylinders, &heads, &sectorsPerTrack, &total, &bytesPerSector);
    m_sectorsPerTrack = sectorsPerTrack;
    m_heads = heads;
    m_sectorsPerCylinder = (ULONGLONG)heads * sectorsPerTrack;
    m_totalSectors = total;
    m_sectorSize = ValidSectorSize(bytesPerSector) ? bytesPerSector : 512;
    m_extended = CheckExtensionsPresent32(m_biosDrive) ? 1 : 0;
    if (m_extended) {
        WORD c2 = 0, h2 = 0, s2 = 0, b2 = 512;
        DWORD total2 = 0;
        ExtGetDriveParameter32(m_biosDrive, &c2, &h2, &s2, &total2, &b2);
        // Extended reads are kept when they reach more sectors than the classic geometry; an equal
        // or smaller total switches them off.
        if (total2 > m_totalSectors)
            m_totalSectors = total2;
        else
            m_extended = 0;
    }
    m_name = name;
    return TRUE;
}

// The inverse of the split in Read. With 63 sectors per track, head 1 and sector 61 of cylinder 0
// give 63 + 61 - 1 = 123.
ULONGLONG CThunkMemberDisk::PositionToSector(WORD cylinder, WORD head, WORD sectorInTrack) const
{
    return (ULONGLONG)cylinder * m_sectorsPerCylinder + (ULONGLONG)head * m_sectorsPerTrack + sectorInTrack - 1;
}

int CThunkMemberDisk::Read(BYTE* buffer, ULONGLONG sector, int count)
{
    m_error = 1;
    if (m_handle == INVALID_HANDLE_VALUE || !buffer || count <= 0)
        return 0;
    // Without a geometry no sector can be placed on a track.
    if (m_sectorsPerTrack == 0 || m_heads == 0 || m_sectorsPerCylinder == 0)
        return 0;
    int total = 0;
    while (count > 0) {
        ULONGLONG cylinder = sector / m_sectorsPerCylinder;
        ULONGLONG rest = sector - cylinder * m_sectorsPerCylinder;
        WORD head = (WORD)(rest / m_sectorsPerTrack);
        WORD inTrack = (WORD)(rest - (ULONGLONG)head * m_sectorsPerTrack + 1);
        int chunk = count;
        // No call may run past a track's end. With 63 sectors per track, 10 sectors from 123 start
        // at sector 61 of a track, so the first chunk is 63 - 61 + 1 = 3 and the next pass reads 7
        // from 126.
        if (inTrack + count > m_sectorsPerTrack)
            chunk = m_sectorsPerTrack - inTrack + 1;
        int got;
        if (m_extended)
            got = ExtReadPhysicalSector32(m_biosDrive, (DWORD)sector, (WORD)chunk, buffer);
        else
            got = ReadPhysicalSector32(m_biosDrive, (WORD)cylinder, (BYTE)head, (BYTE)inTrack, (BYTE)chunk, buffer);
        // Clamped so that the returned total cannot fall below zero or exceed what was asked for.
        if (got < 0 || got > chunk)
            got = got < 0 ? 0 : chunk;
        total += got;
        if (got != chunk)
            return total;
        sector += (ULONGLONG)chunk;
        buffer += (size_t)chunk * m_sectorSize;
        count -= chunk;
    }
    m_error = 0;
    return total;
}

// ---- kinds 3 and 4 ----

CDeviceMemberDisk::~CDeviceMemberDisk()
{
    CloseHandleOnly();
}

BOOL CDeviceMemberDisk::Open(const char* root)
{
    Close();
    if (!root || !LetterNumber(root))
        return FALSE;
    char rootPath[4] = {root[0], ':', '\\', 0};
    DWORD spc = 0, bps = 0, freeClusters = 0, clusters = 0;
    bool known = GetDiskFreeSpace(rootPath, &spc, &bps, &freeClusters, &clusters) && ValidSectorSize(bps);
    // A drive whose files cannot be reached (only its device is there)
    // answers no free-space query; its device still tells the sector size.
    if (!known && GetDriveType(rootPath) == DRIVE_NO_ROOT_DIR) {
        m_error = 1;
        return FALSE;
    }
    m_driveNumber = LetterNumber(root);
    char device[8];
    snprintf(device, sizeof device, "\\\\.\\%c:", root[0]);
    // Read access only: member disks never write.
    m_handle = CreateFile(device, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE) {
        // The flag stays clear when the free-space query worked but the device would not open,
        // which separates a refused device from an absent drive.
        m_error = known ? 0 : 1;
        return FALSE;
    }
    if (!known) {
        DISK_GEOMETRY g;
        if (!GetDiskGeometryNT(m_handle, g) || !ValidSectorSize(g.BytesPerSector)) {
            CloseHandleOnly();
            m_error = 1;
            return FALSE;
        }
        bps = g.BytesPerSector;
    }
    m_sectorSize = (WORD)bps;
    // The size is not queried for this kind; 0 stands for unknown.
    m_totalSectors = 0;
    m_name = root;
    return TRUE;
}

int CDeviceMemberDisk::Read(BYTE* buffer, ULONGLONG sector, int count)
{
    m_error = 1;
    if (m_handle == INVALID_HANDLE_VALUE || !buffer || count <= 0 || m_sectorSize == 0)
        return 0;
    ULONGLONG bytes = (ULONGLONG)count * m_sectorSize;
    // Dividing the limit, instead of multiplying the sector, keeps the check itself from
    // overflowing. The byte count then fits ReadFile's DWORD and the position fits a signed 64-bit
    // offset.
    if (bytes > kMaxTransferBytes || sector > (ULONGLONG)0x7FFFFFFFFFFFFFFFLL / m_sectorSize)
        return 0;
    LARGE_INTEGER position;
    position.QuadPart = (LONGLONG)(sector * m_sectorSize);
    if (!SetFilePointerEx(m_handle, position, nullptr, FILE_BEGIN))
        return 0;
    DWORD got = 0;
    BOOL ok = ReadFile(m_handle, buffer, (DWORD)bytes, &got, nullptr);
    // A read that stops short (the end of the device) keeps the error flag.
    if (ok && got == bytes)
        m_error = 0;
    return (int)(got / m_sectorSize);
}

BOOL CPhysicalDeviceMemberDisk::Open(const char* name)
{
    Close();
    int index = PhysicalDriveIndex(name);
    if (index < 0)
        return FALSE;
    m_handle = CreateFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE)
        return FALSE;
    DISK_GEOMETRY g;
    if (!GetDiskGeometryNT(m_handle, g) || !ValidSectorSize(g.BytesPerSector)) {
        CloseHandleOnly();
        return FALSE;
    }
    m_sectorSize = (WORD)g.BytesPerSector;
    m_sectorsPerTrack = (WORD)g.SectorsPerTrack;
    m_tracksPerCylinder = (WORD)g.TracksPerCylinder;
    m_sectorsPerCylinder = (ULONGLONG)m_sectorsPerTrack * m_tracksPerCylinder;
    // The sector count is asked for by a drive number that starts at 1, hence index + 1.
    m_totalSectors = GetPhysicalDriveSectorCountNT(index + 1, m_handle, g);
    m_name = name;
    return TRUE;
}

// ---- creation ----

CMemberDisk* CreateMemberDiskFor(IVolumeEngine* owner, DWORD platform, int type)
{
    const DWORD win9x = 1, nt = 2;
    if (type == MEMBER_TYPE_LOGICAL)
        return platform == win9x ? (CMemberDisk*)new CVwin32MemberDisk(owner)
               : platform == nt  ? (CMemberDisk*)new CDeviceMemberDisk(owner)
                                 : nullptr;
    if (type == MEMBER_TYPE_PHYSICAL)
        return platform == win9x ? (CMemberDisk*)new CThunkMemberDisk(owner)
               : platform == nt  ? (CMemberDisk*)new CPhysicalDeviceMemberDisk(owner)
                                 : nullptr;
    return nullptr;
}

void DeleteMemberDisk(CMemberDisk* disk)
{
    if (!disk)
        return;
    if (disk->m_kind >= MEMBER_9X_LOGICAL && disk->m_kind <= MEMBER_NT_PHYSICAL)
        delete disk;
}

DWORD CMemberDiskReader::Read(void* buffer, ULONGLONG sector, DWORD count)
{
    // The upper limit keeps the cast to int from turning negative.
    if (!m_disk || count == 0 || count > 0x7FFFFFFF)
        return 0;
    int got = m_disk->Read((BYTE*)buffer, sector, (int)count);
    return got > 0 ? (DWORD)got : 0;
}

std::unique_ptr<CDiskSectorReader> OpenMemberDiskReader(IVolumeEngine* engine, int type, const char* name)
{
    if (!engine)
        return nullptr;
    // The pointer owns the disk before Open is tried, so a failed open deletes it on return.
    MemberDiskPtr disk(engine->CreateMemberDisk(type));
    if (!disk || !disk->Open(name))
        return nullptr;
    return std::make_unique<CMemberDiskReader>(std::move(disk));
}
