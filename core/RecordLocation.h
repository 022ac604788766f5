// The fields of a found entry that say where it lives on the volume and what
// it is. The volume's record operations (allocation-table tests, record
// locations) read and write these; the engine's CFileRecord derives from it.
#pragma once

#include "platform/win32/Win32Types.h"

// Attribute bits in FAT form.
enum : BYTE {
    RECORD_ATTR_READONLY = 0x01,
    RECORD_ATTR_HIDDEN = 0x02,
    RECORD_ATTR_SYSTEM = 0x04,
    RECORD_ATTR_FOLDER = 0x10,
    RECORD_ATTR_ARCHIVE = 0x20,
};

// How an entry was found (m_status).
enum : LONG {
    RECORD_STATUS_NORMAL = 0,    // read from a folder (FAT deleted entries too)
    RECORD_STATUS_DELETED = 1,   // NTFS record not in use, deleted-file scans
    RECORD_STATUS_FOUND = 2,     // content scan: data contiguous from m_location
    RECORD_STATUS_LOG = 3,       // deletion log: data through the log's extents
    RECORD_STATUS_DB_LIVE = 4,   // database object
    RECORD_STATUS_DB_DELETED = 5,
    RECORD_STATUS_WIPED = 6,     // directory entry or MFT record erased
    RECORD_STATUS_MAIL = 7,
    RECORD_STATUS_MAIL_OTHER = 9,
    RECORD_STATUS_LOG_FOLDER = 10,
    RECORD_STATUS_LOG_FOLDER_DELETED = 11,
};

// m_parentLocation of an entry without a parent folder.
const ULONGLONG RECORD_NO_PARENT = 0xFFFFFFFFull;
// m_recordNumber and m_parentRecordNumber when unknown.
const ULONGLONG RECORD_NO_NUMBER = ~0ull;

struct CRecordLocation {
    // FAT first cluster; ISO 9660 extent; UDF file-entry block; NTFS sector
    // of the MFT record (relative to the volume); found items their first cluster.
    ULONGLONG m_location = 0;
    ULONGLONG m_parentLocation = RECORD_NO_PARENT;
    ULONGLONG m_recordNumber = RECORD_NO_NUMBER;
    ULONGLONG m_parentRecordNumber = RECORD_NO_NUMBER;
    ULONGLONG m_size = 0;
    LONG m_status = RECORD_STATUS_NORMAL;
    BYTE m_attributes = 0;

    bool IsDirectory() const { return (m_attributes & RECORD_ATTR_FOLDER) != 0; }
    DWORD GetFirstCluster() const { return (DWORD)m_location; }
};

// The entry was read from a folder (status 0 or 1) rather than found by a scan.
inline bool IsStatusFromFolder(const CRecordLocation& record)
{
    return record.m_status == RECORD_STATUS_NORMAL || record.m_status == RECORD_STATUS_DELETED;
}
