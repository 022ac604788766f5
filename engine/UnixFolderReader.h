// The folder reader of the UNIX-family volumes (codes 6 to 16), which lives
// in a higher layer and registers its maker at start-up. Without one no
// UNIX folder opens.
#pragma once

#include "platform/win32/Win32Types.h"

#include <memory>

class CDiskVolume;
class CFileRecord;

class IUnixFolderReader {
public:
    virtual ~IUnixFolderReader() = default;
    // 1 when the folder of that inode opened.
    virtual int Open(DWORD inode) = 0;
    // 1 with the next entry, 0 at the end.
    virtual int Next(CFileRecord& out) = 0;
    // Inodes of "." and ".." of the folder just opened.
    virtual DWORD GetSelfInode() const = 0;
    virtual DWORD GetParentInode() const = 0;
};

using UnixFolderReaderMaker = std::unique_ptr<IUnixFolderReader> (*)(CDiskVolume* volume);
void RegisterUnixFolderReaderMaker(UnixFolderReaderMaker maker);
// A reader for the volume's code, or null when none is registered.
std::unique_ptr<IUnixFolderReader> MakeUnixFolderReader(CDiskVolume* volume);
