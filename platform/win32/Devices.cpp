#include "platform/win32/Devices.h"

#include "platform/win32/Vwin32.h"

#include "platform/win32/FileObject.h"
#include "platform/win32/LastError.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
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
    DWORD bytesPerSector = 512;
    DWORD heads = 255, sectors = 63;
    MEDIA_TYPE media = FixedMedia;
    if (f->isBlockDevice) {
        int logical = 0;
        if (::ioctl(f->fd, BLKSSZGET, &logical) == 0 && logical >= 512 && logical <= 65536)
            bytesPerSector = (DWORD)logical;
        struct hd_geometry hd;
        if (::ioctl(f->fd, HDIO_GETGEO, &hd) == 0 && hd.heads && hd.sectors) {
            heads = hd.heads;
            sectors = hd.sectors;
        }
        if (IsRemovableDevice(f->fd))
            media = RemovableMedia;
    }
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
    int fresh = ::open(f->hostPath.c_str(), f->openFlags | O_CLOEXEC | (lock ? O_EXCL : 0));
    if (fresh < 0) {
        SetLastError(errno == EBUSY ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno));
        return false;
    }
    ::close(f->fd);
    f->fd = fresh;
    return true;
}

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

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                     DWORD outBufferSize, LPDWORD bytesReturned, LPOVERLAPPED)
{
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
    bool known = ioControlCode == IOCTL_DISK_GET_DRIVE_GEOMETRY || ioControlCode == IOCTL_DISK_GET_DRIVE_GEOMETRY_EX ||
                 ioControlCode == IOCTL_DISK_GET_LENGTH_INFO || ioControlCode == FSCTL_LOCK_VOLUME ||
                 ioControlCode == FSCTL_UNLOCK_VOLUME;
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
        if (f->locked) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (!Relock(f, true))
            return FALSE;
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
