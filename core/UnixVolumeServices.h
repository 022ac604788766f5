// What the volume and the entry reader need of the UNIX-family readers,
// which live in a higher layer and register themselves here at start-up.
// Without a registration every UNIX operation answers as failure.
#pragma once

#include "platform/win32/Win32Types.h"

class CDiskVolume;
class CPartitionList;
struct CHpuxLvmMap;
class CRawArray;
class CRunList;
struct CUnixInode;
struct CUnixVolumeInfo;

class IUnixVolumeServices {
public:
    virtual ~IUnixVolumeServices() = default;
    // Tries the mounts, the preferred code's first when it names one; on
    // success the volume's code, geometry and information block are set.
    virtual BOOL Mount(CDiskVolume& volume, WORD preferredCode) = 0;
    // Why the last mount refused a file system it recognised ("" when none).
    virtual const char* GetRefusal() const = 0;
    // Fills the inode whose number is set (raw: 128 bytes or null).
    virtual BOOL LoadInode(CDiskVolume& volume, CUnixInode* inode, BYTE* raw) = 0;
    virtual BOOL GetInodeLocation(CDiskVolume& volume, DWORD number, ULONGLONG& position, DWORD& size) = 0;
    // Appends the indirect blocks of the inode's first count clusters.
    virtual BOOL CollectIndirectBlocks(CDiskVolume& volume, const CUnixInode* inode, DWORD count,
                                       CRawArray* list) = 0;
    // Marks the metadata areas in the in-memory cluster map.
    virtual void MarkMetadataClusters(CDiskVolume& volume) = 0;
    virtual DWORD GetLastInode(const CDiskVolume& volume) = 0;
    // The run list of the first clusters of inode number; size receives the
    // inode's size. FALSE (with a reason) when the inode cannot be mapped.
    virtual BOOL BuildRunList(CDiskVolume& volume, DWORD number, CRunList& runs, ULONGLONG& size,
                              const char** reason) = 0;
    // First data cluster of a loaded inode, 0 for none.
    virtual DWORD GetFirstBlock(CDiskVolume& volume, const CUnixInode* inode) = 0;
    // The disk-label search's first-sector examination of the open drive
    // (its headless form: recognised volumes only) into list; 0 when sector
    // 0 cannot be read.
    virtual int ScanFirstSectors(CDiskVolume&, CPartitionList&) { return 0; }
    // A file whose data the inode holds itself (VxFS immediate data): true
    // with its 96 bytes.
    virtual bool GetImmediateData(CDiskVolume&, DWORD, BYTE (&)[96]) { return false; }
    // The map of AIX logical volume lv of the open drive; 1 when built.
    virtual int ReadAixLvm(CDiskVolume&, WORD, CHpuxLvmMap&) { return 0; }
};

void RegisterUnixVolumeServices(IUnixVolumeServices* services);
// The registered services, or null.
IUnixVolumeServices* GetUnixVolumeServices();

inline bool IsUnixFsCode(WORD code)
{
    return code >= 6 && code <= 16;
}
