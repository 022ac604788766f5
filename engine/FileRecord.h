// One found entry: a file, folder or found item that the program lists,
// previews or recovers. A plain record copied by value; it owns its name.
#pragma once

#include "core/RecordLocation.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

class CDiskVolume;

// Kind codes (m_kind).
enum : WORD {
    RECORD_KIND_FOLDER = 142,
    RECORD_KIND_FILE = 147,
    RECORD_KIND_FOUND_TYPE = 170, // a found-type folder of the lost-data results
    RECORD_KIND_LOG = 242,        // a record of the deletion log
    RECORD_KIND_MAIL_ITEM = 323,
};

// Thumbnail states (m_thumbState) other than done.
enum : LONG {
    RECORD_THUMB_NONE = -1,
    RECORD_THUMB_IMPOSSIBLE = -2,
};

class CFileRecord : public CRecordLocation {
public:
    CFileRecord();
    ~CFileRecord();
    CFileRecord(const CFileRecord& other);
    // Frees the target's name; a source without a name gives the defaults
    // (kind, attributes, times, locations, numbers, size, status, data start,
    // entry offset and span, mark). The state text id and the thumbnail slot
    // are never copied.
    CFileRecord& operator=(const CFileRecord& other);
    // As operator=, other's name handed over rather than copied: other is
    // left without a name.
    void TakeFrom(CFileRecord& other);

    using CRecordLocation::IsDirectory;
    // False for a null record, else the folder bit.
    static bool IsDirectory(const CFileRecord* record) { return record && record->IsDirectory(); }

    // Replaces the name by a heap copy of text (null: no name). False when
    // memory runs out (the record then has no name).
    bool SetName(const char* text);
    const char* GetName() const { return m_name; }
    // Copies at most 12 bytes and a 0.
    void SetShortName(const char* text);

    WORD m_kind;
    char* m_name;           // display name, code page 932; may be null
    char m_shortName[13];   // "NAME.EXT" on FAT
    FILETIME m_created;     // local times
    FILETIME m_accessed;
    FILETIME m_modified;
    DWORD m_inode;
    ULONGLONG m_dataStart;  // NTFS: sector of the first data cluster
    DWORD m_entryOffset;    // FAT: offset of the entry's first directory record in its folder
    DWORD m_entrySpan;      // bytes of those records through the 8.3 entry
    LONG m_stateTextId;     // scratch of the state-column sort; never copied
    BYTE m_mark;
    LONG m_thumbState;
    DWORD m_thumbPending;
    LONG m_thumbSlot;       // never copied

private:
    void SetDefaults();
    void CopyFields(const CFileRecord& other);
};

// The name's extension from its last '.' (not the first character) with the
// dot, when shorter than 100 characters; empty for names of 1,024 characters
// or more, or without a name.
void GetFileRecordExtension(const CFileRecord* record, CString& extension);
void GetFileNameExtension(const char* name, CString& extension);

// First disk cluster of a record on volume (the current volume of the
// document; null: none): 0 without a record or volume; the location for
// deletion-log records and on FAT, UDF and ISO 9660 volumes.
DWORD GetRecordFirstCluster(const CFileRecord* record, const CDiskVolume* volume);
// True where the record's own first cluster is its first data cluster (FAT,
// UDF, CD file systems, deletion-log entries).
bool HasDirectFirstCluster(const CFileRecord* record, const CDiskVolume* volume);

// All three times become 1980-01-01 00:00:00 UTC.
void SetRecordTimesTo1980(CFileRecord& record);
// The name is longer than 8 characters and ends in "INDEX.DAT" in any case.
bool IsIndexDatFile(const CFileRecord* record);
