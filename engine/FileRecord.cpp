/*
 * Holds one file or folder entry as a value that owns its name on the heap, and answers small
 * questions about it. The name pointer also tells whether a record is filled: copying or taking
 * from a record without a name resets the target through SetDefaults instead of copying fields.
 * Both paths free the old name first, then share CopyFields for everything but the name.
 */
#include "engine/FileRecord.h"

#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "core/TextFormat.h"

#include <cstring>
#include <new>

// m_name must be null before anything else runs, because the copy constructor delegates here and
// then assigns, which deletes m_name. SetDefaults leaves the short name and thumbnail fields
// alone, so they are set here.
CFileRecord::CFileRecord() : m_name(nullptr), m_stateTextId(0), m_thumbSlot(-1)
{
    SetDefaults();
    m_shortName[0] = 0;
    m_thumbState = RECORD_THUMB_NONE;
    m_thumbPending = 0;
}

CFileRecord::~CFileRecord()
{
    delete[] m_name;
}

CFileRecord::CFileRecord(const CFileRecord& other) : CFileRecord()
{
    *this = other;
}

void CFileRecord::SetDefaults()
{
    static_cast<CRecordLocation&>(*this) = CRecordLocation();
    m_kind = RECORD_KIND_FOLDER;
    m_created = m_accessed = m_modified = FILETIME{0, 0};
    m_inode = 0;
    m_dataStart = 0;
    m_entryOffset = 0;
    m_entrySpan = 0;
    m_mark = 0;
}

void CFileRecord::CopyFields(const CFileRecord& o)
{
    static_cast<CRecordLocation&>(*this) = static_cast<const CRecordLocation&>(o);
    m_kind = o.m_kind;
    memcpy(m_shortName, o.m_shortName, sizeof m_shortName);
    m_shortName[sizeof m_shortName - 1] = 0;
    m_created = o.m_created;
    m_accessed = o.m_accessed;
    m_modified = o.m_modified;
    m_inode = o.m_inode;
    m_dataStart = o.m_dataStart;
    m_entryOffset = o.m_entryOffset;
    m_entrySpan = o.m_entrySpan;
    m_mark = o.m_mark;
    m_thumbState = o.m_thumbState;
    m_thumbPending = o.m_thumbPending;
}

CFileRecord& CFileRecord::operator=(const CFileRecord& o)
{
    // Without this test the delete below would free the very name that is to be copied.
    if (this == &o)
        return *this;
    delete[] m_name;
    m_name = nullptr;
    if (o.m_name) {
        CopyFields(o);
        SetName(o.m_name);
    } else {
        SetDefaults();
    }
    return *this;
}

// Moves the name pointer without allocating. The source keeps its other fields but loses its name,
// so it counts as empty when copied later.
void CFileRecord::TakeFrom(CFileRecord& o)
{
    if (this == &o)
        return;
    delete[] m_name;
    m_name = nullptr;
    if (o.m_name) {
        CopyFields(o);
        m_name = o.m_name;
        o.m_name = nullptr;
    } else {
        SetDefaults();
    }
}

// Returns false only when memory runs out, and the name is then null. The text must not point into
// the current name, which is freed first.
bool CFileRecord::SetName(const char* text)
{
    delete[] m_name;
    m_name = nullptr;
    if (!text)
        return true;
    size_t n = strlen(text);
    m_name = new (std::nothrow) char[n + 1];
    if (!m_name)
        return false;
    memcpy(m_name, text, n + 1);
    return true;
}

// Cuts text that does not fit and always ends it with a zero; null gives an empty short name.
void CFileRecord::SetShortName(const char* text)
{
    size_t n = text ? strnlen(text, sizeof m_shortName - 1) : 0;
    if (n)
        memcpy(m_shortName, text, n);
    m_shortName[n] = 0;
}

void GetFileNameExtension(const char* name, CString& extension)
{
    extension.Empty();
    if (!name)
        return;
    size_t n = strnlen(name, 1024);
    if (n >= 1024)
        return;
    // Searches back from the end and stops at index 1, so .profile has no extension while a.tar.gz
    // gives .gz, dot included. An extension of 100 bytes or more is left empty.
    for (size_t i = n; i-- > 1;) {
        if (name[i] == '.') {
            if (n - i < 100)
                extension = name + i;
            return;
        }
    }
}

void GetFileRecordExtension(const CFileRecord* record, CString& extension)
{
    GetFileNameExtension(record ? record->m_name : nullptr, extension);
}

bool HasDirectFirstCluster(const CFileRecord* record, const CDiskVolume* volume)
{
    if (!record || !volume)
        return false;
    // Log records qualify whatever the file system, so this comes before the switch.
    if (record->m_kind == RECORD_KIND_LOG)
        return true;
    switch (volume->m_fsCode) {
    case FS_FAT:
    case FS_FAT32:
    case FS_UDF:
    case FS_CDFS:
        return true;
    default:
        return false;
    }
}

DWORD GetRecordFirstCluster(const CFileRecord* record, const CDiskVolume* volume)
{
    // Elsewhere (NTFS) the disk cluster of the record's cluster 0 comes from
    // opening the entry, which this quick answer does not do.
    return HasDirectFirstCluster(record, volume) ? record->GetFirstCluster() : 0;
}

void SetRecordTimesTo1980(CFileRecord& record)
{
    FILETIME t = {0, 0};
    GetFileTime1980(&t);
    record.m_created = record.m_accessed = record.m_modified = t;
}

bool IsIndexDatFile(const CFileRecord* record)
{
    return record && IsIndexDatFileName(record->m_name);
}
