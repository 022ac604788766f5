// The object behind a file handle (Files.cpp, Devices.cpp, FaultHooks.cpp).
#pragma once

#include "platform/win32/Files.h"
#include "platform/win32/Handle.h"

#include <mutex>
#include <string>

class FileObject : public Win32Object {
public:
    ~FileObject() override;
    bool OnClose() override;

    int fd = -1;
    PathKind kind = PathKind::File;
    std::string hostPath;
    int openFlags = 0;         // flags of the host open, for reopening
    bool isBlockDevice = false;
    bool isDirectory = false;
    bool locked = false;       // FSCTL_LOCK_VOLUME in force
    char volumeLetter = 0;     // "\\.\X:" handles: X
    bool deleteOnClose = false;
    ULONGLONG position = 0;
    std::mutex lock;           // position and fd swaps
};

inline FileObject* FileFromHandle(HANDLE h)
{
    return HandleAs<FileObject>(h);
}

// Size of the open file; block devices answer BLKGETSIZE64. Sets the last error on failure.
bool HostFileSize(FileObject* file, ULONGLONG& size);
