// What the volume needs of an NTFS file to reach the master file table, the
// cluster bitmap and the upper-case table. The engine's inode class provides
// it and registers its maker; until a maker is registered the volume has no
// MFT inode and every record load fails.
#pragma once

#include "platform/win32/Win32Types.h"

#include <memory>

class CDiskVolume;

// Attribute types the volume reads.
enum : DWORD {
    NTFS_ATTR_STANDARD_INFORMATION = 0x10,
    NTFS_ATTR_ATTRIBUTE_LIST = 0x20,
    NTFS_ATTR_FILE_NAME = 0x30,
    NTFS_ATTR_DATA = 0x80,
    NTFS_ATTR_INDEX_ROOT = 0x90,
    NTFS_ATTR_INDEX_ALLOCATION = 0xA0,
    NTFS_ATTR_LOGGED_UTILITY_STREAM = 0x100,
    NTFS_ATTR_END = 0xFFFFFFFF,
};

// Well-known MFT records.
enum : DWORD {
    NTFS_RECORD_MFT = 0,
    NTFS_RECORD_BITMAP = 6,
    NTFS_RECORD_UPCASE = 10,
    NTFS_FIRST_USER_RECORD = 16,
};

const DWORD NTFS_RECORD_SIGNATURE = 0x454C4946; // "FILE"
const DWORD NTFS_INDEX_SIGNATURE = 0x58444E49;  // "INDX"
// Largest MFT or index record the readers accept.
const DWORD NTFS_MAX_RECORD_BYTES = 65536;

class INtfsFile {
public:
    virtual ~INtfsFile() = default;
    // Loads MFT record n; TRUE when its attributes were collected.
    virtual BOOL Load(CDiskVolume* volume, LONGLONG recordNumber) = 0;
    // Data size (non-resident) or value length (resident); 0 when absent.
    virtual ULONGLONG GetAttributeSize(DWORD type, const char* name) = 0;
    // Bytes of the attribute read at offset.
    virtual DWORD ReadAttribute(DWORD type, const char* name, ULONGLONG offset, BYTE* buffer, DWORD length) = 0;
    // For the $MFT inode: sector of record n counted from the volume's first
    // sector, or -1 when it cannot be mapped.
    virtual LONGLONG GetRecordSector(ULONGLONG recordNumber) = 0;
};

// Per-volume store the inodes keep their cached attribute lists in; the
// volume only owns and empties it.
class INtfsVolumeCache {
public:
    virtual ~INtfsVolumeCache() = default;
    virtual void Clear() = 0;
};

using NtfsFileMaker = std::unique_ptr<INtfsFile> (*)();
void RegisterNtfsFileMaker(NtfsFileMaker maker);
// A new empty NTFS file, or null when no maker is registered.
std::unique_ptr<INtfsFile> MakeNtfsFile();

// TRUE when the header has the "FILE" signature and an update-sequence
// count in 2 .. 17.
BOOL IsMftRecord(const BYTE* record);
// 100-ns units since 1601 to seconds since 1970.
LONGLONG NtfsTimeToUnix(ULONGLONG fileTime);
