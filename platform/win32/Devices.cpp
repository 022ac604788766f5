/*
 * Answers DeviceIoControl for disks and volumes by turning control codes into Linux ioctls, sysfs
 * reads and file locks. The entry point passes Vwin32 handles on, finds the FileObject, refuses
 * plain files and then works under that object's lock, because a volume lock may replace its
 * descriptor. Geometry and length start from the host size, and fixed-size answers reach the
 * caller through one copying helper that gives all or nothing. Identity requests ask the real
 * drive; for image files they use answers that tests register in a map with a lock of its own.
 */
#include "platform/win32/Devices.h"
#include "platform/win32/DiskIdentify.h"

#include "platform/win32/Vwin32.h"

#include "platform/win32/FileObject.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/LastError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <scsi/sg.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

struct Geometry {
    DISK_GEOMETRY geometry;
    ULONGLONG size;
};

// Looks the device up in sysfs by its number. A partition's folder has no removable file but its
// disk, one level up, does, so that path is tried second. Anything that is not a block device, or
// cannot be read, counts as fixed.
bool IsRemovableDevice(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode))
        return false;
    std::string base = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    for (const char* rel : {"/removable", "/../removable"}) {
        std::ifstream in(base + rel);
        std::string value;
        if (std::getline(in, value))
            return value == "1";
    }
    return false;
}

bool QueryGeometry(FileObject* f, Geometry& g)
{
    std::memset(&g, 0, sizeof g);
    if (!HostFileSize(f, g.size))
        return false;
    // These defaults describe image files, and they also stand for a block device when an ioctl
    // fails or gives an unusable value.
    DWORD bytesPerSector = 512;
    DWORD heads = 255, sectors = 63;
    MEDIA_TYPE media = FixedMedia;
    if (f->isBlockDevice) {
        int logical = 0;
        if (::ioctl(f->fd, BLKSSZGET, &logical) == 0 && logical >= 512 && logical <= 65536)
            bytesPerSector = (DWORD)logical;
        struct hd_geometry hd;
        // Zero heads or sectors are not taken over, because the product of the two is used as a
        // divisor below.
        if (::ioctl(f->fd, HDIO_GETGEO, &hd) == 0 && hd.heads && hd.sectors) {
            heads = hd.heads;
            sectors = hd.sectors;
        }
        if (IsRemovableDevice(f->fd))
            media = RemovableMedia;
    }
    // With 255 heads, 63 sectors and 512 bytes a cylinder has 8,225,280 bytes, so an image of 1
    // GiB gives 130 whole cylinders. The remainder is dropped, so the geometry can describe less
    // than g.size, which stays exact.
    ULONGLONG cylinderBytes = (ULONGLONG)heads * sectors * bytesPerSector;
    g.geometry.Cylinders.QuadPart = (LONGLONG)(g.size / cylinderBytes);
    g.geometry.MediaType = media;
    g.geometry.TracksPerCylinder = heads;
    g.geometry.SectorsPerTrack = sectors;
    g.geometry.BytesPerSector = bytesPerSector;
    return true;
}

// Reopens the device with or without exclusivity and puts the new
// descriptor in place of the old one.
bool Relock(FileObject* f, bool lock)
{
    if (!f->isBlockDevice) {
        // flock belongs to the open file description, so a second open of the same image conflicts
        // even within this process. LOCK_NB makes the call fail at once instead of waiting.
        if (::flock(f->fd, lock ? (LOCK_EX | LOCK_NB) : LOCK_UN) != 0) {
            SetLastError(errno == EWOULDBLOCK ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno));
            return false;
        }
        return true;
    }
    // A write open is exclusive from the start (CreateFile); a read open
    // takes or gives up exclusivity by a fresh open of the device.
    if (f->openFlags & O_EXCL)
        return true;
    // On a block device O_EXCL fails with EBUSY while the device is mounted or claimed by another
    // exclusive open. The new descriptor is opened before the old one is closed, so a failure
    // leaves the handle usable as it was.
    int fresh = ::open(f->hostPath.c_str(), f->openFlags | O_CLOEXEC | (lock ? O_EXCL : 0));
    if (fresh < 0) {
        SetLastError(errno == EBUSY ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno));
        return false;
    }
    ::close(f->fd);
    // When unlocking, closing the old descriptor is what ends the exclusive claim. The caller
    // holds f->lock, so no other device request runs during the exchange.
    f->fd = fresh;
    return true;
}

// Copies the whole answer or nothing. A larger buffer is fine, and the count returned is the size
// of the answer, not of the buffer.
bool Reply(const void* data, DWORD size, LPVOID out, DWORD outSize, LPDWORD returned)
{
    if (!out || outSize < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(out, data, size);
    if (returned)
        *returned = size;
    return true;
}

} // namespace

// ---- Drive identity requests (SMART, storage property, SCSI miniport) ----
namespace {

// Takes the first line without the blanks around it, so "Disk A  " becomes "Disk A". A file that
// cannot be read gives an empty string just like a blank one, and callers treat both as absent.
std::string TrimmedLine(const std::string& path)
{
    std::ifstream in(path);
    std::string value;
    std::getline(in, value);
    size_t begin = value.find_first_not_of(" \t");
    size_t end = value.find_last_not_of(" \t\r");
    return begin == std::string::npos ? std::string() : value.substr(begin, end - begin + 1);
}

// The sysfs device folder of a whole disk (a partition's lies one up).
std::string DeviceFolderOf(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode))
        return std::string();
    std::string base = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    struct stat dummy;
    // Only partitions have this file. For partition 8:1 the result is
    // /sys/dev/block/8:1/../device, the folder of the disk that holds it.
    if (::stat((base + "/partition").c_str(), &dummy) == 0)
        base += "/..";
    return base + "/device";
}

std::mutex g_answerLock;
// Built on first use, so it does not depend on the order of static initialization. Hold
// g_answerLock for as long as the returned reference is in use.
std::map<std::string, DriveIdentityAnswer>& TestAnswers()
{
    static std::map<std::string, DriveIdentityAnswer> answers;
    return answers;
}

// The test answer of an image file; false when it has none.
bool TestAnswer(const FileObject* f, DriveIdentityAnswer& answer)
{
    std::lock_guard<std::mutex> guard(g_answerLock);
    auto it = TestAnswers().find(f->hostPath);
    if (it == TestAnswers().end())
        return false;
    // Copied while the lock is held, so the caller's answer outlives a later change or clearing of
    // the map.
    answer = it->second;
    return true;
}

// IDENTIFY DEVICE or IDENTIFY PACKET DEVICE through ATA PASS-THROUGH(16):
// PIO data in, one 512-byte block, length in the sector count.
bool AtaIdentify(const FileObject* f, BYTE command, BYTE (&data)[IDENTIFY_BUFFER_SIZE])
{
    // An image answers only ID_CMD, and only when the test supplied a full block, so it can appear
    // as an ATA disk but not as an ATAPI one.
    if (!f->isBlockDevice) {
        DriveIdentityAnswer answer;
        if (!TestAnswer(f, answer) || answer.identify.size() != IDENTIFY_BUFFER_SIZE || command != ID_CMD) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return false;
        }
        std::memcpy(data, answer.identify.data(), IDENTIFY_BUFFER_SIZE);
        return true;
    }
    int fd = f->fd;
    BYTE cdb[16] = {};
    cdb[0] = 0x85;       // ATA PASS-THROUGH(16)
    cdb[1] = 4 << 1;     // PIO data in
    // 8 for the direction, 4 for a length in blocks and 2 for taking that length from the sector
    // count add up to 0x0E.
    cdb[2] = 0x0E;       // data from the device, length in blocks, from the sector count
    cdb[6] = 1;          // sector count
    cdb[13] = 0xA0;      // device
    cdb[14] = command;
    BYTE sense[32] = {};
    sg_io_hdr_t io = {};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = sizeof cdb;
    io.mx_sb_len = sizeof sense;
    io.dxfer_len = IDENTIFY_BUFFER_SIZE;
    io.dxferp = data;
    io.cmdp = cdb;
    io.sbp = sense;
    // In milliseconds, so a drive has ten seconds to answer.
    io.timeout = 10000;
    // If the device sends less than a full block, the rest reads as zeros and not as old stack
    // contents.
    std::memset(data, 0, IDENTIFY_BUFFER_SIZE);
    // Success here means only that the request was carried out; whether the device accepted the
    // command is in the info and status fields checked next.
    if (::ioctl(fd, SG_IO, &io) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    // A device that does not take the command reports a check condition.
    if ((io.info & SG_INFO_OK_MASK) != SG_INFO_OK || io.status != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    return true;
}

// Serves both the SMART request, with headerSkip 0, and the SCSI miniport one, where an
// SRB_IO_CONTROL precedes the parameters in both buffers. Both sizes are checked before anything
// is read or written, and the header area of out is left for the caller to fill.
bool IdentifyReply(FileObject* f, const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize, DWORD headerSkip,
                   LPDWORD returned)
{
    if (!in || inSize < headerSkip + SENDCMDINPARAMS_SIZE || !out ||
        outSize < headerSkip + SENDCMDOUTPARAMS_SIZE + IDENTIFY_BUFFER_SIZE) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    // The command byte is the one input that is used; the drive number and the other registers are
    // ignored, since the handle already names the device.
    BYTE command = in[headerSkip + offsetof(SENDCMDINPARAMS, irDriveRegs) + offsetof(IDEREGS, bCommandReg)];
    if (command != ID_CMD && command != ATAPI_ID_CMD) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    // The block is read into a local buffer first, so out stays untouched when the drive refuses
    // the command.
    BYTE data[IDENTIFY_BUFFER_SIZE];
    if (!AtaIdentify(f, command, data))
        return false;
    // Zeroing the header also leaves its driver status at 0, which means no error.
    SENDCMDOUTPARAMS header = {};
    header.cBufferSize = IDENTIFY_BUFFER_SIZE;
    std::memcpy(out + headerSkip, &header, SENDCMDOUTPARAMS_SIZE);
    std::memcpy(out + headerSkip + SENDCMDOUTPARAMS_SIZE, data, IDENTIFY_BUFFER_SIZE);
    if (returned)
        *returned = headerSkip + SENDCMDOUTPARAMS_SIZE + IDENTIFY_BUFFER_SIZE;
    return true;
}

// A code added here also needs a case in IdentityRequest, or it ends in that function's final
// ERROR_NOT_SUPPORTED.
bool IsIdentityRequest(DWORD code)
{
    return code == SMART_GET_VERSION || code == SMART_RCV_DRIVE_DATA || code == IOCTL_STORAGE_QUERY_PROPERTY ||
           code == IOCTL_SCSI_MINIPORT;
}

// Expects f->lock to be held and plain files to be turned away already. The local answer is filled
// for images only; for a block device it stays empty and the drive itself is asked.
BOOL IdentityRequest(FileObject* f, DWORD code, const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize,
                     LPDWORD returned)
{
    // Image files have no drive to ask (unless a test gave them one).
    DriveIdentityAnswer answer;
    if (!f->isBlockDevice && !TestAnswer(f, answer)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    switch (code) {
    case SMART_GET_VERSION: {
        BYTE data[IDENTIFY_BUFFER_SIZE];
        // The ATA command is tried first and the packet form only if that is refused. When both
        // fail, the last error comes from the second attempt.
        bool ata = AtaIdentify(f, ID_CMD, data);
        if (!ata && !AtaIdentify(f, ATAPI_ID_CMD, data))
            return FALSE;
        GETVERSIONINPARAMS v = {};
        v.bVersion = 1;
        v.bRevision = 1;
        // The handle does not know its drive position: every position of
        // the map names the one kind the device answered as.
        v.bIDEDeviceMap = ata ? 0x0F : 0xF0;
        v.fCapabilities = ata ? CAP_ATA_ID_CMD : CAP_ATAPI_ID_CMD;
        return Reply(&v, sizeof v, out, outSize, returned);
    }
    case SMART_RCV_DRIVE_DATA:
        return IdentifyReply(f, in, inSize, out, outSize, 0, returned);
    case IOCTL_SCSI_MINIPORT: {
        if (!in || inSize < sizeof(SRB_IO_CONTROL)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        // Worked on as a copy, because the caller's bytes need not be aligned and the input and
        // output may be the same buffer.
        SRB_IO_CONTROL srb;
        std::memcpy(&srb, in, sizeof srb);
        // The signature fills its 8 bytes with no terminating 0, so it is compared by length and
        // not as a string.
        if (std::memcmp(srb.Signature, "SCSIDISK", 8) != 0 || srb.ControlCode != IOCTL_SCSI_MINIPORT_IDENTIFY) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        if (!IdentifyReply(f, in, inSize, out, outSize, sizeof srb, returned))
            return FALSE;
        srb.ReturnCode = 0;
        // Returns the caller's own header with only ReturnCode changed. IdentifyReply has already
        // checked that out has room for it.
        std::memcpy(out, &srb, sizeof srb);
        return TRUE;
    }
    case IOCTL_STORAGE_QUERY_PROPERTY: {
        STORAGE_PROPERTY_QUERY query = {};
        // Eight bytes cover PropertyId and QueryType, the two fields used here. The full structure
        // is larger because of its trailing parameter bytes, and callers need not send those.
        if (!in || inSize < 8) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(&query, in, 8);
        if (query.PropertyId != StorageDeviceProperty || query.QueryType != PropertyStandardQuery) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        StorageIdentityText text = answer.sysfs;
        // A device is described from sysfs and an image from its test answer; in both cases an
        // empty product name means there is nothing to report.
        if (f->isBlockDevice ? !ReadSysfsStorageIdentity(DeviceFolderOf(f->fd), text) : answer.sysfs.product.empty()) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        // Eight bytes hold Version and Size, which lets a caller read the full size first and ask
        // again with a larger buffer.
        if (!out || outSize < 8) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        DWORD needed = BuildStorageDeviceDescriptor(text, out, outSize);
        // A short buffer still succeeds with a cut answer: if 100 bytes are needed and 8 are
        // offered, 8 are copied and 8 reported.
        if (returned)
            *returned = needed < outSize ? needed : outSize;
        return TRUE;
    }
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

// The physical drive of the table whose device is path; -1 when none.
int DiskNumberOfDevice(const std::string& path)
{
    char want[PATH_MAX];
    // Both sides are resolved to real paths, so a symbolic link to a disk still matches the table
    // entry that names its device node.
    if (!realpath(path.c_str(), want))
        return -1;
    int count = CountPhysicalDrives();
    for (int i = 0; i < count; ++i) {
        auto disk = LookupPhysicalDrive(i);
        char have[PATH_MAX];
        if (disk && realpath(disk->device.c_str(), have) && strcmp(have, want) == 0)
            return i;
    }
    return -1;
}

// On failure value keeps what it had, because the number is parsed into a local first.
bool ReadSysfsNumber(const std::string& file, ULONGLONG& value)
{
    std::ifstream in(file);
    unsigned long long v = 0;
    if (!(in >> v))
        return false;
    value = v;
    return true;
}

// A block-device partition's disk, start and size in bytes, from sysfs.
bool BlockPartitionExtent(const FileObject* f, int& disk, ULONGLONG& start, ULONGLONG& length)
{
    struct stat st;
    if (!f->isBlockDevice || fstat(f->fd, &st) != 0 || !S_ISBLK(st.st_mode))
        return false;
    std::string node = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    // Holds the partition number for a moment; that read only proves the device is a partition,
    // and the size read then replaces it.
    ULONGLONG sectors = 0;
    if (!ReadSysfsNumber(node + "/partition", sectors) || !ReadSysfsNumber(node + "/start", start) ||
        !ReadSysfsNumber(node + "/size", sectors))
        return false;
    char resolved[PATH_MAX];
    if (!realpath(node.c_str(), resolved))
        return false;
    std::string parent = resolved;
    // The resolved path ends in the disk and then the partition, as in .../sda/sda1. Cutting the
    // last part and taking the new last name gives /dev/sda.
    parent = parent.substr(0, parent.find_last_of('/'));
    disk = DiskNumberOfDevice("/dev/" + parent.substr(parent.find_last_of('/') + 1));
    // Sysfs counts in units of 512 bytes whatever the sector size of the disk, so a start of 2048
    // becomes 1,048,576 bytes.
    start *= 512;
    length = sectors * 512;
    // A partition whose disk is not in the drive table has no number to report, so it counts as a
    // failure.
    return disk >= 0;
}

BOOL VolumeDiskExtents(FileObject* f, LPVOID out, DWORD outSize, LPDWORD returned)
{
    int disk = -1;
    ULONGLONG start = 0, length = 0;
    auto drive = LookupDrive(f->volumeLetter);
    // The drive table comes first, when it ties the letter to a disk; only otherwise is the
    // partition looked up in sysfs.
    if (drive && drive->diskNumber >= 0) {
        if (!HostFileSize(f, length))
            return FALSE;
        disk = drive->diskNumber;
        start = drive->diskStart * 512;
    } else if (!BlockPartitionExtent(f, disk, start, length)) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    VOLUME_DISK_EXTENTS answer = {};
    // There is one extent in every answer, so the structure with its single array element is the
    // complete reply.
    answer.NumberOfDiskExtents = 1;
    answer.Extents[0].DiskNumber = (DWORD)disk;
    answer.Extents[0].StartingOffset.QuadPart = (LONGLONG)start;
    answer.Extents[0].ExtentLength.QuadPart = (LONGLONG)length;
    return Reply(&answer, sizeof answer, out, outSize, returned);
}

} // namespace

// Clears text first, then fills what it finds. Success depends on the product name alone; vendor,
// revision and serial may stay empty.
bool ReadSysfsStorageIdentity(const std::string& deviceFolder, StorageIdentityText& text)
{
    text = StorageIdentityText();
    if (deviceFolder.empty())
        return false;
    text.vendor = TrimmedLine(deviceFolder + "/vendor");
    text.product = TrimmedLine(deviceFolder + "/model");
    text.revision = TrimmedLine(deviceFolder + "/rev");
    // NVMe devices name this file firmware_rev.
    if (text.revision.empty())
        text.revision = TrimmedLine(deviceFolder + "/firmware_rev");
    text.serial = TrimmedLine(deviceFolder + "/serial");
    if (text.serial.empty()) {
        // Unit serial number page: 4-byte header, then the text.
        std::ifstream in(deviceFolder + "/vpd_pg80", std::ios::binary);
        char page[260] = {};
        in.read(page, sizeof page);
        size_t got = (size_t)in.gcount();
        // Byte 1 holds the page code and byte 3 the text length. The length is limited to the
        // bytes actually read, so a wrong value cannot reach past them.
        if (got > 4 && (BYTE)page[1] == 0x80) {
            size_t length = std::min<size_t>((BYTE)page[3], got - 4);
            std::string serial(page + 4, length);
            size_t begin = serial.find_first_not_of(' ');
            // The set is a space and a 0 byte; the explicit count of 2 is needed because a plain C
            // string would end at the 0.
            size_t end = serial.find_last_not_of(" \0", std::string::npos, 2);
            if (begin != std::string::npos && end != std::string::npos && end >= begin)
                text.serial = serial.substr(begin, end - begin + 1);
        }
    }
    return !text.product.empty();
}

// Lays out the fixed part, then the texts, each ended by a 0 and found through its offset from the
// start. Returns the full size whatever room says, copies at most room bytes, and copies nothing
// when out is null.
DWORD BuildStorageDeviceDescriptor(const StorageIdentityText& text, BYTE* out, DWORD room)
{
    // Serial: two characters a, b become the digits of b, then of a.
    static const char kHex[] = "0123456789abcdef";
    // "AB" becomes "4241", the digits of B before those of A. With an odd length the missing
    // partner is 0, so "ABC" becomes "42410043".
    std::string serialHex;
    for (size_t i = 0; i < text.serial.size(); i += 2) {
        BYTE a = (BYTE)text.serial[i];
        BYTE b = i + 1 < text.serial.size() ? (BYTE)text.serial[i + 1] : 0;
        for (BYTE c : {b, a}) {
            serialHex += kHex[c >> 4];
            serialHex += kHex[c & 15];
        }
    }
    std::vector<BYTE> answer(offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties), 0);
    STORAGE_DEVICE_DESCRIPTOR d = {};
    d.Version = sizeof d;
    auto add = [&](const std::string& s) -> DWORD {
        // The size before the text is added is where it will start, so the first text lies
        // directly behind the fixed part.
        DWORD at = (DWORD)answer.size();
        answer.insert(answer.end(), s.begin(), s.end());
        answer.push_back(0);
        return at;
    };
    // Vendors keep their 8-character inquiry form; ATA disks name none.
    std::string vendor = text.vendor == "ATA" ? std::string() : text.vendor;
    // A short name is filled with spaces, so "ACME" gets four more; a longer one is kept as it is.
    if (!vendor.empty() && vendor.size() < 8)
        vendor.resize(8, ' ');
    // Offset 0 tells the reader that the text is absent, since a real one cannot lie inside the
    // fixed part.
    d.VendorIdOffset = vendor.empty() ? 0 : add(vendor);
    d.ProductIdOffset = add(text.product);
    d.ProductRevisionOffset = text.revision.empty() ? 0 : add(text.revision);
    d.SerialNumberOffset = serialHex.empty() ? 0 : add(serialHex);
    d.Size = (DWORD)answer.size();
    // Copied last, because the offsets and Size are known only once every text has been added.
    std::memcpy(answer.data(), &d, offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties));
    if (out)
        std::memcpy(out, answer.data(), std::min<size_t>(room, answer.size()));
    return (DWORD)answer.size();
}
// The path must match the hostPath of the opened file exactly, and a second answer for the same
// path replaces the first.
void SetDriveIdentityAnswerForTest(const std::string& hostPath, const DriveIdentityAnswer& answer)
{
    std::lock_guard<std::mutex> guard(g_answerLock);
    TestAnswers()[hostPath] = answer;
}

void ClearDriveIdentityAnswersForTest()
{
    std::lock_guard<std::mutex> guard(g_answerLock);
    TestAnswers().clear();
}
// ---- end of drive identity requests ----

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                     DWORD outBufferSize, LPDWORD bytesReturned, LPOVERLAPPED)
{
    // Must come before the FileObject lookup. On this path bytesReturned is passed on without
    // being zeroed here.
    if (IsVwin32Handle(device))
        return Vwin32DeviceIoControl(device, ioControlCode, inBuffer, inBufferSize, outBuffer, outBufferSize,
                                     bytesReturned);
    if (bytesReturned)
        *bytesReturned = 0;
    FileObject* f = FileFromHandle(device);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (IsIdentityRequest(ioControlCode)) {
        if (f->kind == PathKind::File) {
            SetLastError(ERROR_INVALID_FUNCTION);
            return FALSE;
        }
        // Held for the whole request, because a lock or unlock on another thread may close f->fd
        // and put a new descriptor in its place.
        std::lock_guard<std::mutex> guard(f->lock);
        return IdentityRequest(f, ioControlCode, (const BYTE*)inBuffer, inBufferSize, (BYTE*)outBuffer, outBufferSize,
                               bytesReturned);
    }
    if (ioControlCode == IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS) {
        if (f->kind != PathKind::Volume) {
            SetLastError(ERROR_INVALID_FUNCTION);
            return FALSE;
        }
        std::lock_guard<std::mutex> guard(f->lock);
        return VolumeDiskExtents(f, outBuffer, outBufferSize, bytesReturned);
    }
    bool known = ioControlCode == IOCTL_DISK_GET_DRIVE_GEOMETRY || ioControlCode == IOCTL_DISK_GET_DRIVE_GEOMETRY_EX ||
                 ioControlCode == IOCTL_DISK_GET_LENGTH_INFO || ioControlCode == FSCTL_LOCK_VOLUME ||
                 ioControlCode == FSCTL_UNLOCK_VOLUME;
    // Checked before the kind of handle, so on a plain file an unknown code gives
    // ERROR_NOT_SUPPORTED and a known one ERROR_INVALID_FUNCTION.
    if (!known) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (f->kind == PathKind::File) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(f->lock);
    switch (ioControlCode) {
    case IOCTL_DISK_GET_DRIVE_GEOMETRY: {
        Geometry g;
        return QueryGeometry(f, g) && Reply(&g.geometry, sizeof g.geometry, outBuffer, outBufferSize, bytesReturned);
    }
    case IOCTL_DISK_GET_DRIVE_GEOMETRY_EX: {
        Geometry g;
        if (!QueryGeometry(f, g))
            return FALSE;
        // Ends where Data begins; sizeof the structure would also ask callers for room for that
        // placeholder and its padding.
        BYTE record[offsetof(DISK_GEOMETRY_EX, Data)];
        LARGE_INTEGER size;
        size.QuadPart = (LONGLONG)g.size;
        std::memcpy(record, &g.geometry, sizeof g.geometry);
        std::memcpy(record + offsetof(DISK_GEOMETRY_EX, DiskSize), &size, sizeof size);
        return Reply(record, sizeof record, outBuffer, outBufferSize, bytesReturned);
    }
    case IOCTL_DISK_GET_LENGTH_INFO: {
        ULONGLONG size = 0;
        if (!HostFileSize(f, size))
            return FALSE;
        GET_LENGTH_INFORMATION info;
        info.Length.QuadPart = (LONGLONG)size;
        return Reply(&info, sizeof info, outBuffer, outBufferSize, bytesReturned);
    }
    case FSCTL_LOCK_VOLUME:
        // Needed because taking flock again on the same descriptor would succeed, while a second
        // lock through this handle has to fail.
        if (f->locked) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (!Relock(f, true))
            return FALSE;
        // Set only after Relock succeeds, so the flag and the real state of the descriptor agree;
        // unlocking keeps the same order.
        f->locked = true;
        return TRUE;
    case FSCTL_UNLOCK_VOLUME:
        if (!f->locked) {
            SetLastError(ERROR_NOT_LOCKED);
            return FALSE;
        }
        if (!Relock(f, false))
            return FALSE;
        f->locked = false;
        return TRUE;
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
