/*
 * Opens hard disks, logical drives and CDs on Windows 9x and moves sectors to and from them
 * through VWIN32 requests and the Int 13h-style helper library. An open method must run first,
 * since it sets the drive number, sector size and geometry that the transfer methods divide and
 * multiply by. ReadRaw and WriteRaw serve logical volumes, with ReadRaw also covering CDs and the
 * remote source, while TransferPhysical addresses a disk by its BIOS number. Transfers return a
 * sector count and leave the outcome in m_status, so a short count goes with a failure status. The
 * lock methods bracket direct writes, and Close returns the object to a state from which it can be
 * opened again.
 */
#include "core/DiskVolume9x.h"

#include "core/DiskVolumeFields.h"
#include "core/RawDisk9x.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
const UINT IDS_CANNOT_OPEN_DRIVE = 51211;
const UINT IDS_HARD_DISK = 51294;
const UINT IDS_CANNOT_LOCK = 51411;
// Upper bound for one physical transfer: 60 sectors of 512 bytes, or 15 of 2,048.
const DWORD PHYSICAL_CALL_BYTES = 30720;
// Equals 409,600 sectors of 2,048 bytes; the comparison in OpenCdDrive is strict, so a disc of
// exactly this size is not searched.
const ULONGLONG UDF_SEARCH_DRIVE_BYTES = 838860800;
// The boot sector is read with room for the largest sector size a drive can
// have: the device moves whole sectors of its own size.
const WORD LARGEST_SECTOR_SIZE = 4096;

// An unlock code is its lock code plus 0x20, and the physical form is the logical form plus one.
BYTE LockMinor(bool physical, bool lock)
{
    return physical ? (lock ? 0x4B : 0x6B) : (lock ? 0x4A : 0x6A);
}

// One 440Dh request, with category 48h and, when that fails, 08h.
BOOL LockRequest9x(HANDLE vwin32, BYTE minor, BYTE drive, BYTE level, WORD permission)
{
    for (BYTE category : {0x48, 0x08}) {
        DIOC_REGISTERS r{};
        r.reg_EAX = 0x440D;
        // BL carries the drive and BH the lock level: drive 3 at level 1 gives 0x0103.
        r.reg_EBX = (DWORD)drive | ((DWORD)level << 8);
        r.reg_ECX = ((DWORD)category << 8) | minor;
        r.reg_EDX = permission;
        // Carry is set beforehand so that a request nobody handles, which leaves the flags alone,
        // still reads as a failure.
        r.reg_Flags = VWIN32_CARRY_FLAG;
        if (CallVwin32(vwin32, VWIN32_DIOC_DOS_IOCTL, r) && !CarrySet(r))
            return TRUE;
    }
    return FALSE;
}

// Int 21h function 7305h. The drive is 1-based here (3 for C:), and bytes must cover count
// sectors, because nothing in this function compares the two.
BOOL ExtendedAbsolute(HANDLE vwin32, BYTE drive, DWORD sector, WORD count, BYTE* buffer, DWORD bytes, bool write)
{
    if (vwin32 == INVALID_HANDLE_VALUE || !buffer || count == 0)
        return FALSE;
    CFlatAddress data(buffer, bytes);
    BYTE packet[DISKIO_SIZE];
    PackDiskIo(packet, sector, count, data.Address());
    // The request passes the address of the packet, and the packet holds the address of the data,
    // so both address objects have to stay in scope until the call returns.
    CFlatAddress packetAddress(packet, sizeof packet);
    DIOC_REGISTERS r{};
    r.reg_EAX = 0x7305;
    r.reg_EBX = packetAddress.Address();
    // This function requires CX to be -1.
    r.reg_ECX = 0xFFFFFFFFu;
    r.reg_EDX = drive;
    r.reg_ESI = write ? 1 : 0;
    r.reg_Flags = VWIN32_CARRY_FLAG;
    return CallVwin32(vwin32, VWIN32_DIOC_DOS_DRIVEINFO, r) && !CarrySet(r);
}

// The older Int 25h/26h route. It takes the same 1-based drive as ExtendedAbsolute but the
// interrupts count from zero, so C: arrives as 3 and is sent as 2; drive 0 is refused because the
// subtraction would wrap.
BOOL ClassicAbsolute(HANDLE vwin32, BYTE drive, DWORD sector, WORD count, BYTE* buffer, DWORD bytes, bool write)
{
    if (vwin32 == INVALID_HANDLE_VALUE || !buffer || count == 0 || drive == 0)
        return FALSE;
    CFlatAddress data(buffer, bytes);
    BYTE packet[DISKIO_SIZE];
    PackDiskIo(packet, sector, count, data.Address());
    CFlatAddress packetAddress(packet, sizeof packet);
    DIOC_REGISTERS r{};
    r.reg_EAX = (DWORD)drive - 1;
    r.reg_EBX = packetAddress.Address();
    // CX of FFFFh tells the interrupt that the sector and count are in a packet rather than in
    // registers.
    r.reg_ECX = 0xFFFF;
    r.reg_Flags = VWIN32_CARRY_FLAG;
    return CallVwin32(vwin32, write ? VWIN32_DIOC_DOS_INT26 : VWIN32_DIOC_DOS_INT25, r) && !CarrySet(r);
}

std::string HardDiskLabel(int number)
{
    std::string label = LoadStringText(IDS_HARD_DISK);
    size_t at = label.find("%d");
    // Replaces the placeholder as text instead of using the resource as a format string, so other
    // percent signs in it do no harm. A string without the placeholder is returned unchanged.
    if (at != std::string::npos)
        label.replace(at, 2, std::to_string(number));
    return label;
}
} // namespace

BOOL Int21ReadSectors(HANDLE vwin32, BYTE drive, DWORD sector, WORD count, BYTE* buffer, DWORD bufferBytes)
{
    return ExtendedAbsolute(vwin32, drive, sector, count, buffer, bufferBytes, false);
}

BOOL Int21WriteSectors(HANDLE vwin32, BYTE drive, DWORD sector, WORD count, const BYTE* buffer, DWORD bufferBytes)
{
    // The device only reads from the buffer of a write.
    return ExtendedAbsolute(vwin32, drive, sector, count, const_cast<BYTE*>(buffer), bufferBytes, true);
}

BOOL Int25ReadSectors(HANDLE vwin32, BYTE drive, DWORD sector, WORD count, BYTE* buffer, DWORD bufferBytes)
{
    return ClassicAbsolute(vwin32, drive, sector, count, buffer, bufferBytes, false);
}

BOOL Int26WriteSectors(HANDLE vwin32, BYTE drive, DWORD sector, WORD count, const BYTE* buffer, DWORD bufferBytes)
{
    return ClassicAbsolute(vwin32, drive, sector, count, const_cast<BYTE*>(buffer), bufferBytes, true);
}

// Fits the permission word to the level. At level 0 it passes only if the bit of value 4 is set,
// so 1 becomes 0 and 4 stays 4; levels 2 and 3 always send 0; other levels lose that bit, so 1
// stays 1 and 5 becomes 1.
WORD LockPermissionWord(BYTE level, WORD permission)
{
    if (level == 0)
        return (permission & 4) ? permission : 0;
    if (level == 2 || level == 3)
        return 0;
    return (WORD)(permission & ~4);
}

BOOL LockLogicalVolume9x(HANDLE vwin32, BYTE drive, BYTE level, WORD permission)
{
    return LockRequest9x(vwin32, LockMinor(false, true), drive, level, LockPermissionWord(level, permission));
}

BOOL LockPhysicalVolume9x(HANDLE vwin32, BYTE drive, BYTE level, WORD permission)
{
    return LockRequest9x(vwin32, LockMinor(true, true), drive, level, LockPermissionWord(level, permission));
}

// Releases one lock per call, so a caller that locked twice must unlock twice.
BOOL UnlockLogicalVolume9x(HANDLE vwin32, BYTE drive)
{
    return LockRequest9x(vwin32, LockMinor(false, false), drive, 0, 0);
}

BOOL UnlockPhysicalVolume9x(HANDLE vwin32, BYTE drive)
{
    return LockRequest9x(vwin32, LockMinor(true, false), drive, 0, 0);
}

// Takes the drive letter itself, not the 1-based number the other sector functions use.
int ReadCdSectors9x(char driveLetter, DWORD sector, WORD count, BYTE* buffer)
{
    return ReadSectorsFromCD((BYTE)driveLetter, sector, count, buffer);
}

CDiskVolume9x::CDiskVolume9x(IVolumeEngine* engine) : CDiskVolume(engine) {}

CDiskVolume9x::~CDiskVolume9x()
{
    Close();
}

// Keeps a handle that is already open, so the open methods may call this repeatedly; the user is
// prompted only when opening fails.
BOOL CDiskVolume9x::OpenVwin32Handle()
{
    if (m_handle != INVALID_HANDLE_VALUE)
        return TRUE;
    m_handle = OpenVwin32();
    if (m_handle != INVALID_HANDLE_VALUE)
        return TRUE;
    PromptMessageId(IDS_CANNOT_OPEN_DRIVE, MB_OK);
    return FALSE;
}

// May be called repeatedly, and on an object that was never opened: the handle is reset once
// closed, so the destructor can follow an open method that already closed after a failure.
BOOL CDiskVolume9x::Close()
{
    if (m_sourceKind == SOURCE_REMOTE)
        CloseRemoteSource();
    else if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    DeleteMemberDisks();
    CloseBackupFile();
    CloseDeletionLog();
    FreeNtfsBuffers();
    AllocSectorCache(CSectorCache::DEFAULT_SLOTS);
    return TRUE;
}

BOOL CDiskVolume9x::OpenLogicalDrive(const char* root)
{
    // Only the first character of root is used, so "C:" and "C:\" lead to the same path.
    char rootPath[4] = {root[0], ':', '\\', 0};
    char label[sizeof m_label] = {0};
    // An unreadable label is not an error; the volume opens with an empty one.
    if (!GetVolumeInformation(rootPath, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0))
        label[0] = 0;
    memcpy(m_label, label, sizeof m_label);
    if (!OpenVwin32Handle())
        return FALSE;
    // Forgets the route chosen for a previous drive, so the next logical read through ReadRaw
    // tests both again. This has to come before the boot sector is read.
    m_logicalAccess = LOGICAL_ACCESS_UNCHOSEN;
    // Turns the letter into a 1-based number: 'C' is 67, giving 3.
    m_driveNumber = (BYTE)(toupper((unsigned char)root[0]) - 64);
    m_sectorSize = LARGEST_SECTOR_SIZE;
    if (!ReadAndParseBootSector(FALSE))
        return FALSE;
    m_deviceSectors = m_totalSectors;
    return TRUE;
}

BOOL CDiskVolume9x::OpenPhysicalDrive(const char* name)
{
    const char* prefix = "\\\\.\\PHYSICALDRIVE";
    // The prefix is 17 characters long, so index 17 must hold the first digit of the disk number.
    if (!name || strncmp(name, prefix, 17) != 0 || !isdigit((unsigned char)name[17]))
        return FALSE;
    int number = atoi(name + 17);
    // BIOS hard disk numbers run from 0x80 to 0xFF, which leaves room for disks 0 to 127 only.
    if (number < 0 || number > 0x7F)
        return FALSE;
    m_driveNumber = (BYTE)(number + 1);
    snprintf(m_label, sizeof m_label, "%s", HardDiskLabel(number + 1).c_str());
    m_biosDrive = (BYTE)(0x80 + number);
    if (!OpenVwin32Handle())
        return FALSE;

    WORD cylinders = 0, heads = 0, sectorsPerTrack = 0, bytesPerSector = 512;
    DWORD total = 0;
    GetDriveParameter32(m_biosDrive, &cylinders, &heads, &sectorsPerTrack, &total, &bytesPerSector);
    m_extendedInt13 = CheckExtensionsPresent32(m_biosDrive) ? 1 : 0;
    if (m_extendedInt13) {
        DWORD legacyTotal = total;
        ExtGetDriveParameter32(m_biosDrive, &cylinders, &heads, &sectorsPerTrack, &total, &bytesPerSector);
        // Extended calls are kept only if they reveal more sectors than the classic query. If both
        // report 16,450,560, the disk stays on cylinder, head and sector addressing, and the
        // classic query is repeated because the extended one may have overwritten the geometry.
        if (total <= legacyTotal) {
            GetDriveParameter32(m_biosDrive, &cylinders, &heads, &sectorsPerTrack, &total, &bytesPerSector);
            m_extendedInt13 = 0;
        }
    }
    // A geometry the transfers cannot divide by is no disk to open.
    if (bytesPerSector < 128 || bytesPerSector > 4096 || (bytesPerSector & (bytesPerSector - 1)) != 0) {
        Close();
        return FALSE;
    }
    m_sectorsPerTrack = sectorsPerTrack;
    m_heads = heads;
    m_sectorsPerCylinder = (ULONGLONG)heads * sectorsPerTrack;
    m_totalSectors = total;
    m_deviceSectors = total;
    m_sectorSize = bytesPerSector;
    // Widened before multiplying: 10,000,000 sectors of 512 bytes are 5,120,000,000 bytes, more
    // than 32 bits hold.
    m_sourceBytes = (ULONGLONG)total * bytesPerSector;
    // A bare disk has no file system yet, so one cluster is made equal to one sector and cluster
    // numbers match sector numbers.
    m_clusterSize = m_sectorSize;
    m_reservedSectors = m_fatCount = m_rootEntries = 0;
    m_sectorsPerFat = 0;
    m_fsCode = FS_NONE;
    SetFsName("Unknown");
    m_rootLocation = 0;
    FreeNtfsBuffers();
    m_sectorsPerCluster = 1;
    m_clusterCount = m_totalSectors;
    if (m_wholeDrive)
        return ReadAndParseBootSector(FALSE);
    if (m_manualSectorsPerCluster)
        ApplyManualGeometry();
    return TRUE;
}

// Makes up to two passes. A disc reported as UDF whose descriptors cannot be read is closed,
// relabelled CDFS and reopened for the second pass; a disc handled as ISO 9660 either succeeds or
// ends the attempt.
BOOL CDiskVolume9x::OpenCdDrive(const char* root)
{
    char rootPath[4] = {root[0], ':', '\\', 0};
    bool udf = false;
    if (!ReadCdDriveFileSystem(rootPath, udf))
        return FALSE;
    SetFsName(udf ? "UDF" : "CDFS");
    m_fsCode = udf ? FS_UDF : FS_CDFS;
    for (int pass = 0; pass < 2; ++pass) {
        if (!OpenVwin32Handle())
            return FALSE;
        DWORD spc = 0, bps = 0, freeClusters = 0, clusters = 0;
        // With no answer from the system the cluster count is zero, which also makes the size test
        // below come out false.
        if (!GetDiskFreeSpace(rootPath, &spc, &bps, &freeClusters, &clusters))
            spc = 1, clusters = 0;
        m_sectorsPerCluster = (WORD)(spc ? spc : 1);
        m_sectorSize = 2048;
        // For a CD this member holds the letter's character code, 68 for D:, and not 4 as for a
        // logical drive; ReadRaw hands it on as a letter.
        m_driveNumber = (BYTE)toupper((unsigned char)root[0]);
        m_biosDrive = 0;
        if (!udf) {
            std::vector<BYTE> buffer(4096);
            if (!ReadIso9660Descriptors(buffer.data()) || !ApplyIso9660Geometry()) {
                Close();
                return FALSE;
            }
            break;
        }
        m_clusterSize = (DWORD)m_sectorSize * m_sectorsPerCluster;
        // With 2,048-byte clusters the search is requested from 409,601 clusters upwards.
        BOOL search = (ULONGLONG)m_clusterSize * clusters > UDF_SEARCH_DRIVE_BYTES;
        if (ReadUdfDescriptors(search)) {
            ApplyUdfDriveGeometry();
            break;
        }
        // Not readable as UDF: the disc is tried as ISO 9660.
        Close();
        SetFsName("CDFS");
        m_fsCode = FS_CDFS;
        udf = false;
        if (pass == 1)
            return FALSE;
    }
    m_deviceSectors = m_totalSectors;
    return TRUE;
}

// Works without opening the VWIN32 handle. fsCode is written only on success, and the previous
// label is kept when the volume query fails.
BOOL CDiskVolume9x::ProbeIso9660Drive(const char* root, WORD& fsCode)
{
    char rootPath[4] = {root[0], ':', '\\', 0};
    char label[sizeof m_label] = {0};
    if (GetVolumeInformation(rootPath, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0))
        memcpy(m_label, label, sizeof m_label);
    std::vector<BYTE> buffer(4096);
    DWORD spc = 0, bps = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpace(rootPath, &spc, &bps, &freeClusters, &clusters)) {
        m_status = VOLUME_FAILED;
        return FALSE;
    }
    m_driveNumber = (BYTE)toupper((unsigned char)root[0]);
    // Disc sectors are 2,048 bytes whatever the query says.
    m_sectorSize = (WORD)(bps >= 2048 && bps <= 4096 ? bps : 2048);
    m_sectorsPerCluster = (WORD)(spc ? spc : 1);
    m_biosDrive = 0;
    if (!ReadIso9660Descriptors(buffer.data())) {
        Close();
        return FALSE;
    }
    fsCode = FS_CDFS;
    return TRUE;
}

// Returns the number of sectors read. Failure is recorded first and cleared only by a complete
// read, so each early return reports it.
int CDiskVolume9x::ReadRaw(BYTE* buffer, ULONGLONG s, int n)
{
    if (m_sourceKind == SOURCE_REMOTE)
        return ReadRemoteSectors(buffer, s, n);
    m_status = VOLUME_FAILED;
    // The requests below carry a 16-bit count and a 32-bit sector number, so larger values are
    // refused rather than cut off by the casts.
    if (n <= 0 || n > 0xFFFF || s > 0xFFFFFFFFu || !buffer)
        return 0;
    // Comes before the handle check because CD reads do not use m_handle.
    if (IsCdDrive()) {
        // The library's count is the result, so sectors it did not read are retried.
        int got = ReadCdSectors9x((char)m_driveNumber, (DWORD)s, (WORD)n, buffer);
        if (got < 0 || got > n)
            got = 0;
        // A partial CD read returns its count but leaves the failure status in place.
        if (got == n)
            m_status = VOLUME_OK;
        return got;
    }
    if (m_handle == INVALID_HANDLE_VALUE)
        return 0;
    ULONGLONG bytes = (ULONGLONG)n * m_sectorSize;
    if (bytes > 0x7FFFFFFF)
        return 0;
    BOOL ok;
    if (m_logicalAccess == LOGICAL_ACCESS_EXTENDED) {
        ok = Int21ReadSectors(m_handle, m_driveNumber, (DWORD)s, (WORD)n, buffer, (DWORD)bytes);
    } else if (m_logicalAccess == LOGICAL_ACCESS_ABSOLUTE) {
        ok = Int25ReadSectors(m_handle, m_driveNumber, (DWORD)s, (WORD)n, buffer, (DWORD)bytes);
    } else {
        // First read since the drive was opened: the extended request is tried, then the absolute
        // one. The last route tried is remembered, and later reads and writes go straight to it.
        m_logicalAccess = LOGICAL_ACCESS_EXTENDED;
        ok = Int21ReadSectors(m_handle, m_driveNumber, (DWORD)s, (WORD)n, buffer, (DWORD)bytes);
        if (!ok) {
            m_logicalAccess = LOGICAL_ACCESS_ABSOLUTE;
            ok = Int25ReadSectors(m_handle, m_driveNumber, (DWORD)s, (WORD)n, buffer, (DWORD)bytes);
        }
    }
    if (!ok)
        return 0;
    m_status = VOLUME_OK;
    return n;
}

int CDiskVolume9x::WriteRaw(const BYTE* buffer, ULONGLONG s, int n)
{
    // The remote source is opened for reading only.
    if (m_sourceKind == SOURCE_REMOTE) {
        m_status = VOLUME_NO_ROUTE;
        return 0;
    }
    m_status = VOLUME_FAILED;
    if (m_handle == INVALID_HANDLE_VALUE || n <= 0 || n > 0xFFFF || s > 0xFFFFFFFFu || !buffer)
        return 0;
    ULONGLONG bytes = (ULONGLONG)n * m_sectorSize;
    if (bytes > 0x7FFFFFFF)
        return 0;
    // Follows the route ReadRaw settled on and does not fall back to the other one; a route not
    // yet chosen goes to Int 26h.
    BOOL ok = m_logicalAccess == LOGICAL_ACCESS_EXTENDED
                  ? Int21WriteSectors(m_handle, m_driveNumber, (DWORD)s, (WORD)n, buffer, (DWORD)bytes)
                  : Int26WriteSectors(m_handle, m_driveNumber, (DWORD)s, (WORD)n, buffer, (DWORD)bytes);
    if (!ok)
        return 0;
    m_status = VOLUME_OK;
    return n;
}

// Splits a transfer into pieces that stay within one track and within PHYSICAL_CALL_BYTES. With 63
// sectors per track, 10 sectors from sector 59 become 4 up to the track's end and then 6 from
// sector 63. The result counts complete pieces only.
int CDiskVolume9x::TransferPhysical(BYTE* buffer, ULONGLONG s, int n, bool write)
{
    m_status = VOLUME_FAILED;
    if (m_handle == INVALID_HANDLE_VALUE || n <= 0 || !buffer || m_sectorsPerTrack == 0 || m_sectorSize == 0)
        return 0;
    // The smallest sector size OpenPhysicalDrive accepts, 128 bytes, gives 240, which still fits
    // the BYTE count of the classic calls.
    int perCall = (int)(PHYSICAL_CALL_BYTES / m_sectorSize);
    if (perCall < 1)
        perCall = 1;
    int done = 0;
    while (done < n) {
        ULONGLONG at = s + (ULONGLONG)done;
        // Sector numbers past 32 bits (extended) or 16-bit cylinders (CHS) cannot be asked for.
        if (at > 0xFFFFFFFFu || (!m_extendedInt13 && at / m_sectorsPerCylinder > 0xFFFF))
            return done;
        WORD cylinder, head, sectorNumber;
        LbaToChs(at, cylinder, head, sectorNumber);
        int k = n - done;
        // Sector numbers within a track start at 1, so starting at 60 of 63 leaves 4 sectors, 60
        // to 63.
        int toTrackEnd = (int)m_sectorsPerTrack - (int)sectorNumber + 1;
        if (k > toTrackEnd)
            k = toTrackEnd;
        if (k > perCall)
            k = perCall;
        BYTE* piece = buffer + (size_t)done * m_sectorSize;
        int got;
        if (m_extendedInt13)
            got = write ? ExtWritePhysicalSector32(m_biosDrive, (DWORD)at, (WORD)k, piece)
                        : ExtReadPhysicalSector32(m_biosDrive, (DWORD)at, (WORD)k, piece);
        else
            got = write ? WritePhysicalSector32(m_biosDrive, cylinder, (BYTE)head, (BYTE)sectorNumber, (BYTE)k, piece)
                        : ReadPhysicalSector32(m_biosDrive, cylinder, (BYTE)head, (BYTE)sectorNumber, (BYTE)k, piece);
        // A short piece is left out of the count even if some of its sectors were moved, and
        // m_status stays failed.
        if (got != k)
            return done;
        done += k;
    }
    m_status = VOLUME_OK;
    return done;
}

int CDiskVolume9x::ReadPhysical(BYTE* buffer, ULONGLONG s, int n)
{
    return TransferPhysical(buffer, s, n, false);
}

int CDiskVolume9x::WritePhysical(const BYTE* buffer, ULONGLONG s, int n)
{
    // The library only reads from the buffer of a write.
    return TransferPhysical(const_cast<BYTE*>(buffer), s, n, true);
}

// A logical volume takes one level 1 lock. A physical disk takes two level 0 locks in order, the
// first sent with permission 0 and the second with 4; if the second is refused, the first is
// released so that no lock is left behind.
BOOL CDiskVolume9x::LockVolume(BOOL ask)
{
    if (m_handle == INVALID_HANDLE_VALUE)
        return FALSE;
    if (m_sourceKind == SOURCE_LOGICAL) {
        BOOL locked = LockLogicalVolume9x(m_handle, m_driveNumber, 1, 1);
        if (!locked && ask)
            PromptMessageId(IDS_CANNOT_LOCK, MB_OK | MB_ICONEXCLAMATION);
        return locked;
    }
    if (LockPhysicalVolume9x(m_handle, m_biosDrive, 0, 1)) {
        if (LockPhysicalVolume9x(m_handle, m_biosDrive, 0, 4))
            return TRUE;
        UnlockPhysicalVolume9x(m_handle, m_biosDrive);
    }
    if (ask == 1)
        PromptMessageId(IDS_CANNOT_LOCK, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

BOOL CDiskVolume9x::UnlockVolume()
{
    if (m_handle == INVALID_HANDLE_VALUE)
        return FALSE;
    if (m_sourceKind == SOURCE_LOGICAL)
        return UnlockLogicalVolume9x(m_handle, m_driveNumber);
    // Two releases match the two locks LockVolume takes on a physical disk; success needs both.
    if (!UnlockPhysicalVolume9x(m_handle, m_biosDrive))
        return FALSE;
    return UnlockPhysicalVolume9x(m_handle, m_biosDrive);
}

// Counts upwards from 0x80 and stops at the first number without an accepted type, so a disk
// beyond a gap is not counted.
int CDiskVolume9x::CountPhysicalDrives()
{
    int count = 0;
    // The counter is an int because a BYTE would wrap from 0xFF to 0 and the loop condition could
    // not end it.
    for (int drive = 0x80; drive <= 0xFF; ++drive) {
        int type = GetDriveType32((BYTE)drive);
        if (type != 2 && type != 3)
            break;
        ++count;
    }
    return count;
}
