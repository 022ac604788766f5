// File-system backup files (".BUP"): a chain of 512-aligned sections, each
// with a 60-byte header, a small table of (type, value) pairs, folder lists
// of entry records with their extents, location indexes and a folder index.
// The typed readers and writers work at the file's position; all integers
// are little-endian and every offset is a 32-bit byte offset.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>
#include <vector>

enum : DWORD {
    BACKUP_VERSION_20 = 0x200,
    BACKUP_VERSION_21 = 0x201,
};

// Pair types of a section's header block.
enum : DWORD {
    BACKUP_PAIR_MEMBER_TABLES = 1,
    BACKUP_PAIR_BOOT_AREA = 2,
    BACKUP_PAIR_FOLDER_INDEX = 5,
    BACKUP_PAIR_CLUSTERS6 = 6,
    BACKUP_PAIR_CLUSTERS7 = 7,
    BACKUP_PAIR_END = 0xFFFFFFFFu,
};

const DWORD BACKUP_MAGIC_SIZE = 48;
const DWORD BACKUP_HEADER_SIZE = 60;
const DWORD BACKUP_BLOCK = 512;
const DWORD BACKUP_NAME_LENGTH_OFFSET = 232;
// The longest source name whose three pairs still fit in the header block.
const DWORD BACKUP_MAX_SOURCE_NAME = 252;
// Stored source names from this length on are refused by the reader.
const DWORD BACKUP_NAME_LIMIT = 512;
// Pairs a reader looks at per section.
const int BACKUP_PAIR_LIMIT = 10;
// Member names from this count on are refused.
const WORD BACKUP_MEMBER_LIMIT = 257;
const DWORD BACKUP_LP_ENTRY_SIZE = 30;
const DWORD BACKUP_BASE_RECORD_SIZE = 16;
const DWORD BACKUP_DELTA_RECORD_SIZE = 28;
const DWORD BACKUP_FILL = 0xFD;

extern const char BACKUP_MAGIC_21[BACKUP_MAGIC_SIZE];
extern const char BACKUP_MAGIC_20[BACKUP_MAGIC_SIZE];

// Position helpers (32-bit absolute offsets).
BOOL BackupSeek(HANDLE file, DWORD offset);
BOOL BackupTell(HANDLE file, DWORD& offset);

BOOL WriteBackupHeader(HANDLE file, DWORD section);
// Reads the 60-byte header at the position; version (optional) receives
// 0x201 or 0x200 from the magic and is left alone on a mismatch.
BOOL ReadBackupHeader(HANDLE file, DWORD& section, DWORD& time, DWORD& next, DWORD* version);
// 0xFD up to the next multiple of 512; the new position, 0 on failure.
DWORD PadToSector(HANDLE file);

BOOL WriteBytes(HANDLE file, const void* data, DWORD count);
BOOL WriteU16(HANDLE file, WORD value);
BOOL WriteU32(HANDLE file, DWORD value);
BOOL WriteU64(HANDLE file, ULONGLONG value);
BOOL WriteU32PairHighFirst(HANDLE file, DWORD low, DWORD high);
BOOL WriteGeometryRecord(HANDLE file, const BYTE* record);
BOOL WriteTablePair(HANDLE file, DWORD type, DWORD value);
BOOL WriteRecords16(HANDLE file, const BYTE* records, DWORD n);
BOOL WriteRecords24(HANDLE file, const BYTE* records, DWORD n);
BOOL WriteRecords28(HANDLE file, const BYTE* records, DWORD n);
BOOL WriteLocationPairs(HANDLE file, const BYTE* pairs, DWORD n);

// Readers: false unless every byte asked for came back.
BOOL ReadBytes(HANDLE file, void* data, DWORD count);
BOOL ReadU16(HANDLE file, WORD& value);
BOOL ReadU32(HANDLE file, DWORD& value);
BOOL ReadU64(HANDLE file, ULONGLONG& value);
BOOL ReadU32Array(HANDLE file, DWORD* values, DWORD n);
BOOL ReadU32PairHighFirst(HANDLE file, ULONGLONG& time);
BOOL ReadGeometryRecord(HANDLE file, BYTE* record);
BOOL ReadTablePair(HANDLE file, DWORD& type, DWORD& value);
BOOL ReadRecord16(HANDLE file, BYTE* record);
BOOL ReadRecord28(HANDLE file, BYTE* record);
BOOL ReadLocationPairs(HANDLE file, BYTE* pairs, DWORD n);
BOOL ReadRecords16(HANDLE file, BYTE* records, DWORD n);
BOOL ReadRecords24(HANDLE file, BYTE* records, DWORD n);

// Bytes of one stored extent of a kind (24 for kinds 3 and 4, else 16).
DWORD BackupExtentSize(BYTE kind);

// One entry record as stored.
struct CBackupEntryRecord {
    std::string name;
    BYTE attributes = 0;
    ULONGLONG modified = 0;
    ULONGLONG location = 0;
    ULONGLONG size = 0;
    DWORD extentCount = 0;
    BYTE extentKind = 0;
};

// Reads the entry record at the position; nothing is read at or past limit
// (the end of its section). runs (optional) receives the stored extents,
// else they are skipped.
BOOL ReadBackupEntryRecord(HANDLE file, DWORD limit, CBackupEntryRecord& out, std::vector<BYTE>* runs);
class CFileWindow;
// The same through a window of the file at position, which moves past the record.
BOOL ReadBackupEntryRecordAt(CFileWindow& window, ULONGLONG& position, DWORD limit, CBackupEntryRecord& out);
// Writes an entry record and its extents (extentCount runs of the kind's size).
BOOL WriteBackupEntryRecord(HANDLE file, const CBackupEntryRecord& entry, const BYTE* runs);

// The folder keys of one section's folder index.
struct CBackupFolderIndex {
    std::vector<DWORD> m_folderKeys;
    DWORD m_indexOffset = 0;
    DWORD m_recordCount = 0;
};

// A saved-cluster table of one section.
struct CBackupClusterTable {
    std::vector<DWORD> m_clusterNumbers;
    DWORD m_tableOffset = 0;
    DWORD m_clusterDataOffset = 0;
    DWORD m_savedClusterCount = 0;
};
