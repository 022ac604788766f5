/*
 * Serves DOS and BIOS disk requests from a register block by turning them into reads and writes on
 * raw drive and disk devices. Vwin32DeviceIoControl copies the block in, dispatches on the control
 * code under g_stateMutex and copies the altered block back, with the outcome in AX and the carry
 * bit. Buffers arrive as 32-bit numbers, so a CFlatAddress must be alive around the call for
 * ResolveFlatAddress to find the memory. g_stateMutex guards options, locks and log, g_flatMutex
 * the address map; the second may be taken while the first is held, never the reverse.
 */
#include "platform/win32/Vwin32.h"

#include "platform/win32/Devices.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/Handle.h"
#include "platform/win32/LastError.h"
#include "platform/win32/SystemInfo.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// ---- Flat addresses ----
const DWORD FLAT_FIRST = 0x10000000;
// Exclusive upper limit: a buffer and its gap end at or below this address.
const DWORD FLAT_LAST = 0xF0000000;
// Unowned space kept behind each buffer, so an address that runs past the end resolves to null
// instead of landing in the next buffer.
const DWORD FLAT_GAP = 0x10000;

// The memory is borrowed: only the pointer is kept, so the caller's buffer must outlive the
// CFlatAddress that registered it.
struct FlatBuffer {
    BYTE* data;
    DWORD bytes;
};
std::mutex g_flatMutex;
// Keyed by the first flat address of each buffer; the ordering is what lets a lookup find the
// buffer below any inner address.
std::map<DWORD, FlatBuffer> g_flat;
DWORD g_flatNext = FLAT_FIRST;

// ---- Device state ----
struct LockKey {
    bool physical;
    BYTE drive;
    // Logical drive numbers and BIOS numbers can coincide, so the kind is compared first and the
    // two never share an entry.
    bool operator<(const LockKey& o) const { return physical != o.physical ? physical < o.physical : drive < o.drive; }
};
std::mutex g_stateMutex;
Vwin32Options g_options;
// An entry with an empty vector means the same as no entry: nothing is locked.
std::map<LockKey, std::vector<BYTE>> g_locks; // levels held, innermost last
std::vector<Vwin32LockRequest> g_lockLog;

class Vwin32Device : public Win32Object {};

WORD Le16(const BYTE* p) { return (WORD)(p[0] | (p[1] << 8)); }
// Each byte is widened to DWORD before the shift, since shifting a promoted int by 24 could reach
// its sign bit. Reading bytewise also allows unaligned fields, such as the address at offset 6 of
// a DISKIO packet.
DWORD Le32(const BYTE* p) { return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24); }
void PutLe16(BYTE* p, WORD v) { p[0] = (BYTE)v; p[1] = (BYTE)(v >> 8); }
void PutLe32(BYTE* p, DWORD v)
{
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        p[i] = (BYTE)(v >> (8 * i));
}

bool AnswersAsWindows98()
{
    OSVERSIONINFO info;
    // The size field must be filled in before the call; GetVersionEx uses it to tell which
    // structure it was given.
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionEx(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

void Fail(DIOC_REGISTERS& r, WORD error)
{
    // Only AX is replaced; the upper half of EAX goes back to the caller as it came.
    r.reg_EAX = (r.reg_EAX & 0xFFFF0000u) | error;
    r.reg_Flags |= VWIN32_CARRY_FLAG;
}

void Succeed(DIOC_REGISTERS& r)
{
    r.reg_Flags &= ~(DWORD)VWIN32_CARRY_FLAG;
}

// ---- Logical drives ----
struct DriveIo {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD sectorSize = 512;
    // Closes the device on each way out of DriveTransfer, including the early failures.
    ~DriveIo()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

// drive: 1 = A. Opens the drive's raw device and learns its sector size:
// 2,048 bytes on CD/DVD drives, else the boot sector's when it is a valid
// size, else 512.
bool OpenDrive(BYTE drive, bool write, DriveIo& io, WORD& error)
{
    // Preset for the range and table checks below; a failing CreateFile replaces it.
    error = 0x0F; // invalid drive
    if (drive < 1 || drive > 26)
        return false;
    char letter = (char)('A' + drive - 1);
    auto entry = LookupDrive(letter);
    if (!entry)
        return false;
    char name[8];
    snprintf(name, sizeof name, "\\\\.\\%c:", letter);
    // Sharing for both read and write lets the open succeed while others have the drive open, and
    // write access is requested only for a write.
    io.handle = CreateFile(name, GENERIC_READ | (write ? GENERIC_WRITE : 0), FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (io.handle == INVALID_HANDLE_VALUE) {
        error = GetLastError() == ERROR_ACCESS_DENIED ? 0x05 : 0x15; // access denied, not ready
        return false;
    }
    if (entry->type == DRIVE_CDROM) {
        io.sectorSize = 2048;
        return true;
    }
    BYTE boot[512];
    DWORD got = 0;
    if (ReadFile(io.handle, boot, sizeof boot, &got, nullptr) && got == sizeof boot) {
        // Offset 11 of a FAT or NTFS boot sector holds the bytes per sector. Other media can have
        // anything there, so only the four listed sizes are accepted and 512 stays otherwise.
        WORD size = Le16(boot + 11);
        if (size == 512 || size == 1024 || size == 2048 || size == 4096)
            io.sectorSize = size;
    }
    return true;
}

// Transfers sectors at a byte offset; the error is a DOS code (1Bh sector
// not found, 1Eh read fault, 1Dh write fault).
bool Transfer(HANDLE handle, ULONGLONG offset, BYTE* buffer, DWORD bytes, bool write, WORD& error)
{
    LARGE_INTEGER position;
    position.QuadPart = (LONGLONG)offset;
    LARGE_INTEGER size;
    // The end of the transfer is checked before any data moves, so a request that crosses the end
    // of the device fails whole instead of being done in part.
    if (!GetFileSizeEx(handle, &size) || offset + bytes > (ULONGLONG)size.QuadPart) {
        error = 0x1B;
        return false;
    }
    if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) {
        error = 0x1B;
        return false;
    }
    DWORD done = 0;
    BOOL ok = write ? WriteFile(handle, buffer, bytes, &done, nullptr) : ReadFile(handle, buffer, bytes, &done, nullptr);
    // A short transfer counts as a failure even when the call itself succeeded.
    if (!ok || done != bytes) {
        error = GetLastError() == ERROR_NOT_READY ? 0x15 : (write ? 0x1D : 0x1E);
        return false;
    }
    return true;
}

// Absolute sectors of a logical drive; error is a DOS error code.
bool DriveTransfer(BYTE drive, DWORD sector, DWORD count, DWORD address, bool write, WORD& error)
{
    DriveIo io;
    if (!OpenDrive(drive, write, io, error))
        return false;
    // The product is formed in 64 bits and must fit the 32-bit length that ResolveFlatAddress
    // takes. The largest 16-bit count, 65,535 sectors of 4,096 bytes, gives 268,431,360 bytes.
    ULONGLONG bytes = (ULONGLONG)count * io.sectorSize;
    BYTE* buffer = bytes <= 0xFFFFFFFFu ? ResolveFlatAddress(address, (DWORD)bytes) : nullptr;
    if (!buffer || count == 0) {
        error = 0x09; // invalid memory block address
        return false;
    }
    // The sector is widened before multiplying, because byte offsets pass 4 GB at sector 8,388,608
    // with 512-byte sectors.
    return Transfer(io.handle, (ULONGLONG)sector * io.sectorSize, buffer, (DWORD)bytes, write, error);
}

// Int 25h/26h report the DOS critical-error code in AL and a BIOS status in AH.
WORD AbsoluteError(WORD dosError)
{
    // The result goes into AX whole: not ready, 15h, becomes 8002h, that is AH 80h and AL 02h.
    switch (dosError) {
    case 0x15: return 0x8002; // not ready
    case 0x1B: return 0x0408; // sector not found
    case 0x1D: return 0x040A; // write fault
    case 0x0F: return 0x0101; // unknown unit
    default: return 0x080B;   // read fault
    }
}

void Int25(DIOC_REGISTERS& r, bool write)
{
    // AL counts from 0 while DriveTransfer counts from 1. AL FFh wraps to 0, which OpenDrive
    // rejects.
    BYTE drive = (BYTE)((r.reg_EAX & 0xFF) + 1);
    DWORD sector, address, count;
    // CX FFFFh is a marker, not a count: EBX then points to a packet whose 32-bit sector number
    // reaches beyond the 16 bits of DX.
    if ((r.reg_ECX & 0xFFFF) == 0xFFFF) {
        const BYTE* packet = ResolveFlatAddress(r.reg_EBX, DISKIO_SIZE);
        if (!packet) {
            Fail(r, 0x0209);
            return;
        }
        WORD sectors;
        UnpackDiskIo(packet, sector, sectors, address);
        count = sectors;
    } else {
        count = r.reg_ECX & 0xFFFF;
        sector = r.reg_EDX & 0xFFFF;
        address = r.reg_EBX;
    }
    WORD error = 0;
    if (!DriveTransfer(drive, sector, count, address, write, error))
        Fail(r, AbsoluteError(error));
    else
        Succeed(r);
}

void ExtendedAbsolute(DIOC_REGISTERS& r)
{
    if ((r.reg_EAX & 0xFFFF) != 0x7305) {
        Fail(r, 0x0001);
        return;
    }
    if (!g_options.extendedAbsolute) {
        Fail(r, 0x7300); // the function is not there: AL comes back 0
        return;
    }
    const BYTE* packet = r.reg_ECX == 0xFFFFFFFFu ? ResolveFlatAddress(r.reg_EBX, DISKIO_SIZE) : nullptr;
    if (!packet) {
        Fail(r, 0x0057); // invalid parameter
        return;
    }
    DWORD sector, address;
    WORD sectors;
    UnpackDiskIo(packet, sector, sectors, address);
    BYTE drive = (BYTE)(r.reg_EDX & 0xFF);
    if (drive == 0)
        drive = 3; // the current drive, C:
    WORD error = 0;
    // Unlike Int25, this service returns the DOS error code in AX without translating it.
    if (!DriveTransfer(drive, sector, sectors, address, (r.reg_ESI & 1) != 0, error))
        Fail(r, error);
    else
        Succeed(r);
}

// ---- Physical drives ----
struct DiskIo {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DISK_GEOMETRY geometry{};
    ~DiskIo()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

bool OpenDisk(BYTE biosDrive, bool write, DiskIo& io)
{
    // BIOS numbers from 80h up map to entries 0, 1 and so on of the disk table; lower numbers are
    // refused here.
    if (biosDrive < 0x80 || !LookupPhysicalDrive(biosDrive - 0x80))
        return false;
    char name[40];
    snprintf(name, sizeof name, "\\\\.\\PHYSICALDRIVE%d", biosDrive - 0x80);
    io.handle = CreateFile(name, GENERIC_READ | (write ? GENERIC_WRITE : 0), FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (io.handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    // Zero fields are refused because Int13 computes heads - 1 and builds sector numbers from
    // these values. When this returns false after the open, the DiskIo destructor still closes the
    // handle.
    return DeviceIoControl(io.handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &io.geometry, sizeof io.geometry,
                           &returned, nullptr) &&
           io.geometry.BytesPerSector != 0 && io.geometry.TracksPerCylinder != 0 && io.geometry.SectorsPerTrack != 0;
}

// BIOS geometry: at most 1,024 cylinders, 255 heads and 63 sectors a track.
void BiosGeometry(const DiskIo& io, DWORD& cylinders, DWORD& heads, DWORD& sectors)
{
    // Function 08h reports these limited values and functions 02h and 03h address with the same
    // ones, so a caller that works from the reported geometry reaches the sectors it means.
    heads = io.geometry.TracksPerCylinder > 255 ? 255 : io.geometry.TracksPerCylinder;
    sectors = io.geometry.SectorsPerTrack > 63 ? 63 : io.geometry.SectorsPerTrack;
    LONGLONG c = io.geometry.Cylinders.QuadPart;
    cylinders = c > 1024 ? 1024 : (DWORD)(c < 0 ? 0 : c);
}

void SetAh(DIOC_REGISTERS& r, BYTE status)
{
    // Only AH changes; AL, which carries the sector count of a transfer, is left to the caller of
    // this helper.
    r.reg_EAX = (r.reg_EAX & 0xFFFF00FFu) | ((DWORD)status << 8);
}

void Int13(DIOC_REGISTERS& r)
{
    BYTE function = (BYTE)(r.reg_EAX >> 8);
    BYTE drive = (BYTE)r.reg_EDX;
    bool write = function == 0x03;
    DiskIo io;
    // The disk is opened before the function is looked at, so even a reset of a missing drive
    // fails with status 01h.
    if (!OpenDisk(drive, write, io)) {
        SetAh(r, 0x01); // invalid drive or function
        r.reg_Flags |= VWIN32_CARRY_FLAG;
        return;
    }
    DWORD cylinders, heads, sectors;
    BiosGeometry(io, cylinders, heads, sectors);
    switch (function) {
    case 0x00:
        SetAh(r, 0);
        Succeed(r);
        return;
    case 0x08: {
        DWORD maxCylinder = cylinders ? cylinders - 1 : 0;
        // CH takes the low eight cylinder bits, CL bits 6-7 the top two and CL bits 0-5 the sector
        // count. Last cylinder 1,023 with 63 sectors gives CX FFFFh.
        r.reg_ECX = (r.reg_ECX & 0xFFFF0000u) | ((maxCylinder & 0xFF) << 8) | ((maxCylinder >> 2) & 0xC0) | sectors;
        // DH is the highest head number, not the count, so 255 heads are reported as 254; DL is
        // the number of disks.
        r.reg_EDX = (r.reg_EDX & 0xFFFF0000u) | ((heads - 1) << 8) | (DWORD)CountPhysicalDrives();
        SetAh(r, 0);
        Succeed(r);
        return;
    }
    case 0x02:
    case 0x03: {
        DWORD count = r.reg_EAX & 0xFF;
        // Reverses the packing of function 08h: CX 0141h has CH 01h and CL 41h, which gives
        // cylinder 257 and sector 1.
        DWORD cylinder = ((r.reg_ECX >> 8) & 0xFF) | ((r.reg_ECX & 0xC0) << 2);
        DWORD sector = r.reg_ECX & 0x3F;
        DWORD head = (r.reg_EDX >> 8) & 0xFF;
        ULONGLONG bytes = (ULONGLONG)count * io.geometry.BytesPerSector;
        BYTE* buffer = ResolveFlatAddress(r.reg_EBX, (DWORD)bytes);
        // Sectors count from 1 while heads and cylinders count from 0, hence the different
        // comparisons. These checks also keep the sector number below from going under zero.
        if (count == 0 || sector == 0 || sector > sectors || head >= heads || cylinder >= cylinders || !buffer) {
            SetAh(r, 0x01);
            r.reg_EAX &= 0xFFFFFF00u;
            r.reg_Flags |= VWIN32_CARRY_FLAG;
            return;
        }
        // With 255 heads and 63 sectors, cylinder 1, head 2, sector 3 becomes (255 + 2) * 63 + 2 =
        // 16,193.
        ULONGLONG lba = ((ULONGLONG)cylinder * heads + head) * sectors + sector - 1;
        WORD error = 0;
        if (!Transfer(io.handle, lba * io.geometry.BytesPerSector, buffer, (DWORD)bytes, write, error)) {
            SetAh(r, error == 0x1B ? 0x04 : (write ? 0xCC : 0x10)); // not found, write fault, read error
            // AL is the number of sectors transferred, so a failure reports 0.
            r.reg_EAX &= 0xFFFFFF00u;
            r.reg_Flags |= VWIN32_CARRY_FLAG;
            return;
        }
        SetAh(r, 0);
        r.reg_EAX = (r.reg_EAX & 0xFFFFFF00u) | count;
        Succeed(r);
        return;
    }
    default:
        SetAh(r, 0x01);
        r.reg_Flags |= VWIN32_CARRY_FLAG;
    }
}

// ---- Block-device control ----
bool LockTargetExists(bool physical, BYTE drive)
{
    // Physical locks also accept BIOS numbers below 80h, looked up as drive letters from 0 = A,
    // whereas logical drives count from 1.
    if (physical)
        return drive >= 0x80 ? LookupPhysicalDrive(drive - 0x80).has_value()
                             : LookupDrive((char)('A' + drive)).has_value();
    return drive >= 1 && drive <= 26 && LookupDrive((char)('A' + drive - 1)).has_value();
}

// Levels 1 to 3 are taken in order; level 0 can be held any number of times.
void LockRequest(DIOC_REGISTERS& r, BYTE category, BYTE minor)
{
    bool physical = minor == 0x4B || minor == 0x6B;
    bool lock = minor == 0x4A || minor == 0x4B;
    BYTE drive = (BYTE)r.reg_EBX;
    BYTE level = (BYTE)(r.reg_EBX >> 8);
    WORD permission = (WORD)r.reg_EDX;
    // The reference into g_locks relies on g_stateMutex, which Vwin32DeviceIoControl holds for the
    // whole service. Looking up a new key creates an empty entry, even for a target that does not
    // exist.
    std::vector<BYTE>& held = g_locks[LockKey{physical, drive}];
    bool granted = false;
    WORD error = 0x0F;
    if (LockTargetExists(physical, drive)) {
        if (!lock) {
            // An unlock gives back the most recent lock whatever its level; the level in BH is not
            // consulted.
            granted = !held.empty();
            if (granted)
                held.pop_back();
            else
                error = 0xB0; // volume not locked
        } else if (g_options.refuseLocks) {
            error = 0x05;
        } else {
            // The highest level held counts, not the last one, because level 0 may lie on top.
            // With 1 and 0 held, level 2 is granted; with only 1 held, level 3 is refused.
            BYTE top = 0;
            for (BYTE l : held)
                top = l > top ? l : top;
            granted = level == 0 || level == 1 || (level <= 3 && top == level - 1);
            error = granted ? 0 : 0x05;
            if (granted)
                held.push_back(level);
        }
    }
    // Refused requests are logged too. Unlocks are recorded with level and permission 0, whatever
    // the registers held.
    g_lockLog.push_back(Vwin32LockRequest{category, minor, drive, lock ? level : (BYTE)0, lock ? permission : (WORD)0,
                                          granted});
    if (granted)
        Succeed(r);
    else
        Fail(r, error);
}

void PutBlankPadded(BYTE* field, size_t width, const std::string& text)
{
    // The field is filled with blanks first, so short text is padded; longer text is cut at the
    // width, and no terminating zero is written.
    memset(field, ' ', width);
    memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

void MediaId(DIOC_REGISTERS& r)
{
    BYTE drive = (BYTE)r.reg_EBX;
    if (drive == 0)
        drive = 3;
    BYTE* mid = ResolveFlatAddress(r.reg_EDX, MEDIA_ID_SIZE);
    // The range check comes before the letter is formed, and a number above 26 ends as an unknown
    // drive.
    auto entry = drive <= 26 ? LookupDrive((char)('A' + drive - 1)) : std::nullopt;
    if (!mid || !entry) {
        Fail(r, mid ? 0x0F : 0x09);
        return;
    }
    // The fields are written at their packed offsets: level at 0, serial at 2, label at 6 and file
    // system at 17, ending at byte 25.
    PutLe16(mid, 0);
    PutLe32(mid + 2, entry->serial);
    PutBlankPadded(mid + 6, 11, entry->label.empty() ? "NO NAME" : entry->label);
    PutBlankPadded(mid + 17, 8, entry->fileSystem);
    Succeed(r);
}

void DriveMapInfo(DIOC_REGISTERS& r)
{
    BYTE drive = (BYTE)r.reg_EBX;
    if (drive == 0)
        drive = 3;
    BYTE* info = ResolveFlatAddress(r.reg_EDX, DRIVE_MAP_INFO_SIZE);
    auto entry = drive <= 26 ? LookupDrive((char)('A' + drive - 1)) : std::nullopt;
    // The first byte is the caller's statement of how much room it has, so it is read only once
    // the address has resolved.
    if (!info || !entry || info[0] < DRIVE_MAP_INFO_SIZE) {
        Fail(r, !info || (entry && info[0] < DRIVE_MAP_INFO_SIZE) ? 0x0018 : 0x0F);
        return;
    }
    // Byte 0 keeps the caller's length; flags, drive map and partition start stay 0 unless set
    // below.
    memset(info + 1, 0, DRIVE_MAP_INFO_SIZE - 1);
    info[1] = (BYTE)DRIVE_MAP_INFO_SIZE;
    info[3] = 0xFF;
    // A drive whose raw device is a whole disk of the disk table sits at its start.
    int disks = CountPhysicalDrives();
    // The bound of 80h keeps 0x80 + n within one byte.
    for (int n = 0; n < disks && n < 0x80; ++n) {
        auto disk = LookupPhysicalDrive(n);
        if (disk && !entry->device.empty() && disk->device == entry->device) {
            info[3] = (BYTE)(0x80 + n);
            break;
        }
    }
    Succeed(r);
}

void DosIoctl(DIOC_REGISTERS& r)
{
    BYTE category = (BYTE)(r.reg_ECX >> 8);
    BYTE minor = (BYTE)r.reg_ECX;
    // A disabled 48h category gets the same invalid-function error as an unknown one, so a caller
    // can fall back to 08h.
    if ((r.reg_EAX & 0xFFFF) != 0x440D || (category != 0x08 && category != 0x48) ||
        (category == 0x48 && !g_options.category48)) {
        Fail(r, 0x0001);
        return;
    }
    switch (minor) {
    case 0x4A:
    case 0x6A:
    case 0x4B:
    case 0x6B: LockRequest(r, category, minor); return;
    case 0x66: MediaId(r); return;
    case 0x6F: DriveMapInfo(r); return;
    default: Fail(r, 0x0001);
    }
}

} // namespace

void PackDiskIo(BYTE* packet, DWORD startSector, WORD sectors, DWORD bufferAddress)
{
    PutLe32(packet, startSector);
    PutLe16(packet + 4, sectors);
    PutLe32(packet + 6, bufferAddress);
}

void UnpackDiskIo(const BYTE* packet, DWORD& startSector, WORD& sectors, DWORD& bufferAddress)
{
    startSector = Le32(packet);
    sectors = Le16(packet + 4);
    bufferAddress = Le32(packet + 6);
}

CFlatAddress::CFlatAddress(void* buffer, DWORD bytes) : m_address(0)
{
    if (!buffer)
        return;
    std::lock_guard<std::mutex> lock(g_flatMutex);
    // The length is rounded up to whole gaps plus one more: 512 bytes take 0x10000 + 0x10000 =
    // 0x20000. An empty buffer counts as one byte, so it too gets an address of its own.
    DWORD span = ((bytes ? bytes : 1) + FLAT_GAP - 1) / FLAT_GAP * FLAT_GAP + FLAT_GAP;
    if (span > FLAT_LAST - FLAT_FIRST)
        return;
    // Addresses go round; one still in use is stepped over.
    for (int tries = 0; tries < 1024; ++tries) {
        // The search starts over at the bottom when the rest of the range is too short. This also
        // keeps g_flatNext from passing FLAT_LAST, so the subtraction cannot wrap.
        if (g_flatNext < FLAT_FIRST || FLAT_LAST - g_flatNext < span)
            g_flatNext = FLAT_FIRST;
        DWORD candidate = g_flatNext;
        g_flatNext += span;
        auto next = g_flat.lower_bound(candidate);
        // Both neighbours matter: the next buffer must not start inside the span, and the previous
        // one with its gap must not reach the candidate.
        bool clash = next != g_flat.end() && next->first < candidate + span;
        if (next != g_flat.begin()) {
            auto before = std::prev(next);
            clash = clash || before->first + before->second.bytes + FLAT_GAP > candidate;
        }
        if (!clash) {
            g_flat[candidate] = FlatBuffer{(BYTE*)buffer, bytes};
            m_address = candidate;
            return;
        }
    }
}

CFlatAddress::~CFlatAddress()
{
    // Zero means the constructor registered nothing, so there is no entry to erase.
    if (!m_address)
        return;
    std::lock_guard<std::mutex> lock(g_flatMutex);
    g_flat.erase(m_address);
}

BYTE* ResolveFlatAddress(DWORD address, DWORD bytes)
{
    std::lock_guard<std::mutex> lock(g_flatMutex);
    // Stepping back from the first buffer above the address gives the last one starting at or
    // below it, the only one that can contain it.
    auto it = g_flat.upper_bound(address);
    if (it == g_flat.begin())
        return nullptr;
    --it;
    ULONGLONG offset = (ULONGLONG)address - it->first;
    // The sum is 64-bit, so a large length cannot wrap and pass. In a 512-byte buffer, offset 256
    // resolves for 256 bytes but not for 257.
    if (offset + bytes > it->second.bytes)
        return nullptr;
    return it->second.data + offset;
}

bool IsVwin32DeviceName(LPCSTR fileName)
{
    if (!fileName || strncmp(fileName, "\\\\.\\", 4) != 0)
        return false;
    const char* name = fileName + 4;
    const char* want = "VWIN32";
    // A name that is too short ends the loop at its terminating zero, which matches no letter.
    for (; *want; ++name, ++want)
        if (toupper((unsigned char)*name) != *want)
            return false;
    // Reaching the end of the name as well rules out longer names that merely begin with VWIN32.
    return *name == 0;
}

HANDLE OpenVwin32Device(LPCSTR fileName, DWORD, DWORD, DWORD creationDisposition)
{
    if (!IsVwin32DeviceName(fileName) || !AnswersAsWindows98()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (creationDisposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return HandleFromObject(new Vwin32Device);
}

bool IsVwin32Handle(HANDLE handle)
{
    // The otherwise empty Vwin32Device class exists for this test: its type is what tells this
    // device from other handle objects.
    return HandleAs<Vwin32Device>(handle) != nullptr;
}

BOOL Vwin32DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                           LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned)
{
    // Cleared before the checks, so a call that fails reports 0 bytes.
    if (bytesReturned)
        *bytesReturned = 0;
    if (!IsVwin32Handle(device)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Codes 1 to 6 pass except 5, which has no service here; the switch below therefore needs no
    // default.
    if (ioControlCode < VWIN32_DIOC_DOS_IOCTL || ioControlCode > VWIN32_DIOC_DOS_DRIVEINFO ||
        ioControlCode == 5) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!inBuffer || inBufferSize < sizeof(DIOC_REGISTERS) || !outBuffer || outBufferSize < sizeof(DIOC_REGISTERS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DIOC_REGISTERS r;
    // Services work on a local copy, so the caller may pass the same block as input and output.
    memcpy(&r, inBuffer, sizeof r);
    {
        // Held for the whole service, disk transfer included, so requests run one at a time.
        std::lock_guard<std::mutex> lock(g_stateMutex);
        switch (ioControlCode) {
        case VWIN32_DIOC_DOS_IOCTL: DosIoctl(r); break;
        case VWIN32_DIOC_DOS_INT25: Int25(r, false); break;
        case VWIN32_DIOC_DOS_INT26: Int25(r, true); break;
        case VWIN32_DIOC_DOS_INT13: Int13(r); break;
        case VWIN32_DIOC_DOS_DRIVEINFO: ExtendedAbsolute(r); break;
        }
    }
    // Done after a failed service too, since the error code and carry bit travel in this block.
    memcpy(outBuffer, &r, sizeof r);
    if (bytesReturned)
        *bytesReturned = sizeof r;
    return TRUE;
}

void SetVwin32OptionsForTest(const Vwin32Options& options)
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    g_options = options;
}

void ResetVwin32ForTest()
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    g_options = Vwin32Options();
    // Flat addresses are left alone; they belong to their CFlatAddress objects.
    g_locks.clear();
    g_lockLog.clear();
}

std::vector<Vwin32LockRequest> Vwin32LockRequestsForTest()
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    // The return value is a copy made under the lock, so later requests do not change it.
    return g_lockLog;
}
