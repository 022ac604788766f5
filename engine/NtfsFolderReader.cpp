// NTFS folder listings through the $I30 walk, and records filled from MFT
// records (by number, found at a sector, or for an entry reader).
#include "engine/NtfsFolderReader.h"

#include "core/DiskVolumeFields.h"
#include "core/DiskVolume.h"
#include "engine/FileRecord.h"
#include "engine/FolderSource.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/Time.h"

#include <cstring>

namespace {
// Largest index entry handed out by the walk (a file name key of 255
// characters is 16 + 66 + 510 bytes).
const DWORD INDEX_ENTRY_CAPACITY = 4096;
// Longest file name value the name text accepts.
const DWORD MAX_FILE_NAME_VALUE = 2048;
// Fields of a file name value (and of an index entry's key).
const DWORD FN_PARENT = 0, FN_CREATED = 8, FN_MODIFIED = 16, FN_ACCESSED = 32, FN_DATA_SIZE = 48,
            FN_NAME_LENGTH = 64, FN_NAMESPACE = 65, FN_NAME = 66;
// Marks a generated 8.3 name, which stands beside the long name of the same file, so a listing
// that took both would show the file twice.
const BYTE NAMESPACE_DOS = 2;
// An index entry has a 16-byte header, and its key, a whole file name value, starts right after
// it.
const DWORD INDEX_KEY = 16;
// Reaches past the four times (bytes 0 to 31) to the attribute flags at offset 32, the last field
// read here.
const DWORD STANDARD_INFO_BYTES = 48;

const char* const kMetadataNames[] = {"$MFT",   "$MFTMirr", "$LogFile", "$Volume", "$AttrDef", "$I30",
                                      "$Bitmap", "$Boot",    "$BadClus", "$Quota",  "$UpCase"};

// Splits the 64-bit time into the two halves of a FILETIME. When the system cannot convert it, the
// UTC value is kept, so the result is still a usable time.
FILETIME ToLocal(ULONGLONG value)
{
    FILETIME utc{(DWORD)value, (DWORD)(value >> 32)};
    FILETIME local{};
    if (!FileTimeToLocalFileTime(&utc, &local))
        local = utc;
    return local;
}

// Room for the ANSI text of a file name value's name and its end.
const size_t FILE_NAME_TEXT_BYTES = 2 * 256 + 1;

// The UTF-16 units of a file name value's name (length bytes); 0 when it
// has none or the value is too short for it.
DWORD FileNameUnits(const BYTE* value, DWORD length)
{
    if (length < FN_NAME)
        return 0;
    DWORD count = value[FN_NAME_LENGTH];
    return FN_NAME + 2 * count > length ? 0 : count;
}

// The name of a file name value (length bytes) in the ANSI code page, into
// narrow (FILE_NAME_TEXT_BYTES); empty when the value is too short for its
// name.
void ConvertFileNameInto(const BYTE* value, DWORD length, char* narrow)
{
    narrow[0] = 0;
    DWORD count = FileNameUnits(value, length);
    if (count == 0)
        return;
    WCHAR wide[256];
    for (DWORD i = 0; i < count; ++i)
        wide[i] = GetLe16(value + FN_NAME + 2 * i);
    WideToAnsi(narrow, wide, (int)count);
}

CString ConvertFileName(const BYTE* value, DWORD length)
{
    char narrow[FILE_NAME_TEXT_BYTES];
    ConvertFileNameInto(value, length, narrow);
    return CString(narrow);
}

// The file name attribute a record is named by: the first one that is not a
// DOS 8.3 name, else the first one.
const CNtfsAttribute* FindNameAttribute(const CNtfsInode& inode)
{
    const CNtfsAttribute* first = nullptr;
    for (const CNtfsAttribute& a : inode.GetAttributes()) {
        // The size test makes the namespace byte at offset 65 readable below, and the fixed fields
        // readable for callers.
        if (a.m_type != NTFS_ATTR_FILE_NAME || !a.IsResident() || a.m_value.size() < FN_NAME)
            continue;
        if (!first)
            first = &a;
        if (a.m_value[FN_NAMESPACE] != NAMESPACE_DOS)
            return &a;
    }
    // Reached when the record has nothing but DOS names, or no usable name at all (null). The
    // pointer goes into the inode's attribute array and ends with its next load.
    return first;
}

// What makes a record a folder here is its $I30 index root; the folder bit in the stored
// attributes is overruled by this test.
bool HasFolderIndex(CNtfsInode& inode)
{
    return inode.FindAttribute(NTFS_ATTR_INDEX_ROOT, "$I30") != nullptr;
}

// The first sector of the data, or the record's own location when the data
// has no cluster (resident, or no runs).
ULONGLONG DataStart(CNtfsInode& inode, CDiskVolume* volume, ULONGLONG location)
{
    // For a folder without unnamed data, GetDataLcn falls back to the $I30 index allocation, so
    // the start is then that of the folder's index records.
    DWORD lcn = inode.GetDataLcn(0);
    return lcn ? volume->ClusterToSector(lcn) : location;
}

// Turns a negative "not found" result into 0, because the record's location fields are unsigned.
ULONGLONG LocationOf(CDiskVolume* volume, ULONGLONG n)
{
    LONGLONG sector = volume->GetMftRecordLocation(n);
    return sector > 0 ? (ULONGLONG)sector : 0;
}

// Reads the attributes and times (unless told not to) shared by the fillers;
// FALSE when the record's standard information cannot be read.
bool ReadStandardInformation(CNtfsInode& inode, CFileRecord& record, bool times = true)
{
    // A short read fails the whole step, before the record has been touched.
    BYTE info[STANDARD_INFO_BYTES] = {};
    if (inode.ReadAttribute(NTFS_ATTR_STANDARD_INFORMATION, nullptr, 0, info, STANDARD_INFO_BYTES) !=
        STANDARD_INFO_BYTES)
        return false;
    if (times)
        NtfsTimesToLocal(info, record);
    BYTE attributes = info[32];
    // The kind set here is needed by FillNameAndSize, which chooses the size by it; this step must
    // therefore come first.
    if (HasFolderIndex(inode)) {
        record.m_attributes = attributes | RECORD_ATTR_FOLDER;
        record.m_kind = RECORD_KIND_FOLDER;
    } else {
        record.m_attributes = attributes & ~RECORD_ATTR_FOLDER;
        record.m_kind = RECORD_KIND_FILE;
    }
    return true;
}

// Brings a record to the "nothing found" state: kind 0, no number, no name. The fillers start from
// it and return to it when a record turns out not to be listable.
void ResetForFill(CFileRecord& record)
{
    record = CFileRecord();
    record.m_attributes = 0;
    record.m_kind = 0;
    record.m_recordNumber = RECORD_NO_NUMBER;
    record.m_parentRecordNumber = 0xFFFFFFFFull;
    record.SetName("");
}

// True when the name of a file name value converts to an empty text: no
// name (FileNameUnits) or a name that begins with U+0000.
bool IsEmptyFileName(const BYTE* value, DWORD length)
{
    return FileNameUnits(value, length) == 0 || GetLe16(value + FN_NAME) == 0;
}

// Steps shared by both fillers after the load: name (FILE_NAME_TEXT_BYTES),
// size. FALSE when the record is no listable file or folder. Without
// wantName the name is converted only when the record's place in the
// metadata hangs on it (name then undefined).
bool FillNameAndSize(CNtfsInode& inode, CFileRecord& record, char* name, ULONGLONG& parent, bool wantName = true)
{
    const CNtfsAttribute* fn = FindNameAttribute(inode);
    if (!fn || fn->m_value.size() > MAX_FILE_NAME_VALUE)
        return false;
    parent = GetLe32(fn->m_value.data() + FN_PARENT);
    if (wantName || parent <= 15) {
        ConvertFileNameInto(fn->m_value.data(), (DWORD)fn->m_value.size(), name);
        if (!name[0] || (parent <= 15 && IsNtfsMetadataName(name)))
            return false;
    } else if (IsEmptyFileName(fn->m_value.data(), (DWORD)fn->m_value.size())) {
        return false;
    }
    if (record.m_kind == RECORD_KIND_FOLDER) {
        record.m_size = 0;
    } else {
        CNtfsAttribute* data = inode.FindAttribute(NTFS_ATTR_DATA, nullptr);
        if (!data)
            return false;
        record.m_size = data->GetSize();
    }
    return true;
}

// Result for a record that gave nothing to list: TRUE lets a caller go on to the next record,
// FALSE tells it that the volume itself failed.
BOOL FinalResult(CDiskVolume* volume)
{
    return volume && volume->m_status == VOLUME_OK ? TRUE : FALSE;
}
}

BOOL IsNtfsMetadataName(const char* name)
{
    // Null is simply not a metadata name. The comparison below is exact, so case matters.
    if (!name)
        return FALSE;
    for (const char* m : kMetadataNames)
        if (strcmp(name, m) == 0)
            return TRUE;
    return FALSE;
}

// Reads 32 bytes of the value. The time at offset 16, the change of the MFT record itself, is
// passed over, which is why the last access is taken from 24.
void NtfsTimesToLocal(const BYTE* info, CFileRecord& record)
{
    record.m_created = ToLocal(GetLe64(info + 0));
    record.m_modified = ToLocal(GetLe64(info + 8));
    record.m_accessed = ToLocal(GetLe64(info + 24));
}

BOOL FillRecordFromMft(CNtfsInode& inode, CDiskVolume* volume, ULONGLONG n, CFileRecord& record, NtfsFill fill)
{
    ResetForFill(record);
    const bool loaded = volume && n <= 0x7FFFFFFFFFFFull && inode.Load(volume, (LONGLONG)n);
    const bool whole = fill == NtfsFill::Whole || !loaded || !(inode.GetRecordFlags() & 1);
    if (!loaded || !ReadStandardInformation(inode, record, whole)) {
        record.m_kind = 0;
        record.m_attributes = 0;
        return FinalResult(volume);
    }
    char name[FILE_NAME_TEXT_BYTES];
    ULONGLONG parent = 0;
    if (!FillNameAndSize(inode, record, name, parent, whole)) {
        ResetForFill(record);
        return FinalResult(volume);
    }
    if (whole)
        record.SetName(name);
    record.m_recordNumber = n;
    record.m_location = LocationOf(volume, n);
    record.m_parentRecordNumber = parent;
    record.m_parentLocation = LocationOf(volume, parent);
    record.m_dataStart = DataStart(inode, volume, record.m_location);
    record.m_status = (inode.GetRecordFlags() & 1) ? RECORD_STATUS_NORMAL : RECORD_STATUS_DELETED;
    return TRUE;
}

// Same steps as FillRecordFromMft, but the record's own number is not known from the caller. A
// file keeps the sector as its number; LoadForRecord copes with that by checking number against
// location.
BOOL CNtfsInode::FillRecordFromSector(CDiskVolume* volume, ULONGLONG sector, CFileRecord& record)
{
    ResetForFill(record);
    if (!volume || !LoadAtSector(volume, sector) || !ReadStandardInformation(*this, record)) {
        record.m_kind = 0;
        record.m_attributes = 0;
        return FinalResult(volume);
    }
    char name[FILE_NAME_TEXT_BYTES];
    ULONGLONG parent = 0;
    if (!FillNameAndSize(*this, record, name, parent)) {
        ResetForFill(record);
        return FinalResult(volume);
    }
    record.SetName(name);
    record.m_location = sector;
    record.m_recordNumber = sector;
    record.m_parentRecordNumber = parent;
    record.m_parentLocation = LocationOf(volume, parent);
    record.m_dataStart = DataStart(*this, volume, sector);
    record.m_status = (GetRecordFlags() & 1) ? RECORD_STATUS_NORMAL : RECORD_STATUS_DELETED;
    if (record.m_kind == RECORD_KIND_FOLDER) {
        // A folder's own number is the parent reference of its entries.
        std::vector<BYTE> entry(INDEX_ENTRY_CAPACITY);
        // With no entry to read, the call returns FALSE although the other fields are already set,
        // so callers must go by the result.
        if (!BeginIndexWalk() || !NextIndexEntry(entry.data(), INDEX_ENTRY_CAPACITY))
            return FALSE;
        if (GetLe16(entry.data() + 10) < FN_NAME)
            return FALSE;
        record.m_recordNumber = GetLe32(entry.data() + INDEX_KEY + FN_PARENT);
        // Numbers up to 15 belong to the file system's own records and are not reported as found
        // folders.
        return record.m_recordNumber > 15 ? TRUE : FALSE;
    }
    return TRUE;
}

BOOL CNtfsInode::GetFileNameText(CString& out)
{
    out.Empty();
    const CNtfsAttribute* fn = FindNameAttribute(*this);
    if (!fn || fn->m_value.size() > MAX_FILE_NAME_VALUE)
        return FALSE;
    out = ConvertFileName(fn->m_value.data(), (DWORD)fn->m_value.size());
    return out.IsEmpty() ? FALSE : TRUE;
}

// Loads by number when the volume places that number at the record's own location, else from the
// sector. The check is needed because FillRecordFromSector may have stored a sector as the number,
// which would otherwise load some unrelated record.
BOOL CNtfsInode::LoadForRecord(CDiskVolume* volume, const CFileRecord& record)
{
    if (!volume)
        return FALSE;
    ULONGLONG n = record.m_recordNumber;
    if (n != RECORD_NO_NUMBER && n <= 0x7FFFFFFFFFFFull) {
        LONGLONG sector = volume->GetMftRecordLocation(n);
        if (sector > 0 && (ULONGLONG)sector == record.m_location)
            return Load(volume, (LONGLONG)n);
    }
    return LoadAtSector(volume, record.m_location);
}

// ---------------------------------------------------------------------------
// Folder listings

CNtfsFolderReader::CNtfsFolderReader() : m_entry(INDEX_ENTRY_CAPACITY) {}

// Needs Bind first. The previous listing is closed at once, so after a failed Open, ReadEntry
// returns FALSE instead of going on with the old folder.
BOOL CNtfsFolderReader::Open(DWORD n)
{
    m_open = false;
    if (!m_volume || m_volume->m_fsCode != FS_NTFS)
        return FALSE;
    if (!m_folder.Load(m_volume, n) || !m_folder.BeginIndexWalk())
        return FALSE;
    m_open = true;
    return TRUE;
}

// Takes entries from the folder's index walk until one is listable, then completes it from the
// child's MFT record. m_child is separate from m_folder because loading a child into the folder's
// inode would destroy the walk.
BOOL CNtfsFolderReader::ReadEntry(CFileRecord& out)
{
    if (!m_open)
        return FALSE;
    BYTE* e = m_entry.data();
    for (;;) {
        // The end of the index closes the listing; further calls return FALSE until the next Open.
        if (!m_folder.NextIndexEntry(e, INDEX_ENTRY_CAPACITY)) {
            m_open = false;
            return FALSE;
        }
        DWORD entryLength = GetLe16(e + 8);
        DWORD keyLength = GetLe16(e + 10);
        // The smallest entry that passes has 16 + 66 = 82 bytes. One with a damaged length is
        // skipped and the walk goes on.
        if (keyLength < FN_NAME || INDEX_KEY + keyLength > entryLength || entryLength > INDEX_ENTRY_CAPACITY)
            continue;
        const BYTE* key = e + INDEX_KEY;
        DWORD number = GetLe32(e);
        if (number < NTFS_FIRST_USER_RECORD || key[FN_NAMESPACE] == NAMESPACE_DOS)
            continue;
        CString name = ConvertFileName(key, keyLength);
        if (name.IsEmpty())
            continue;
        out = CFileRecord();
        out.SetName(name);
        out.m_attributes = 0;
        out.m_created = ToLocal(GetLe64(key + FN_CREATED));
        out.m_modified = ToLocal(GetLe64(key + FN_MODIFIED));
        out.m_accessed = ToLocal(GetLe64(key + FN_ACCESSED));
        out.m_recordNumber = number;
        // Times and size come from the index key, a copy kept in the folder, which may lag behind
        // the child's own record.
        out.m_size = GetLe64(key + FN_DATA_SIZE);
        out.m_parentRecordNumber = GetLe32(key + FN_PARENT);
        out.m_location = LocationOf(m_volume, number);
        out.m_parentLocation = LocationOf(m_volume, out.m_parentRecordNumber);
        // An entry whose child cannot be loaded is still listed, with attributes 0 and its data
        // start left at the default.
        if (m_child.Load(m_volume, number)) {
            BYTE info[STANDARD_INFO_BYTES] = {};
            if (m_child.ReadAttribute(NTFS_ATTR_STANDARD_INFORMATION, nullptr, 0, info, STANDARD_INFO_BYTES) ==
                STANDARD_INFO_BYTES)
                out.m_attributes = info[32];
            // As in ReadStandardInformation, the index root overrules the stored folder bit.
            if (HasFolderIndex(m_child))
                out.m_attributes |= RECORD_ATTR_FOLDER;
            else
                out.m_attributes &= ~RECORD_ATTR_FOLDER;
            out.m_dataStart = DataStart(m_child, m_volume, out.m_location);
        }
        out.m_kind = out.IsDirectory() ? RECORD_KIND_FOLDER : RECORD_KIND_FILE;
        out.m_status = RECORD_STATUS_NORMAL;
        return TRUE;
    }
}

// ---------------------------------------------------------------------------
// The engine's NTFS folder source

namespace {
// Passes the engine's general folder calls on to its NTFS methods. Those come back through
// GetNtfsReader for the m_reader held here, so the source owns the listing state and the engine
// the volume.
class CNtfsFolderSource : public CFolderSource {
public:
    explicit CNtfsFolderSource(CRecoveryEngine& engine) : m_engine(engine) {}
    ULONGLONG FolderKey(const CDiskVolume&, const CFileRecord& folder) const override
    {
        return (DWORD)folder.m_recordNumber;
    }
    int Open(ULONGLONG key) override { return m_engine.OpenNtfsFolder((DWORD)key); }
    int Next(CFileRecord& out) override { return m_engine.ReadNtfsIndexEntry(out); }
    CNtfsFolderReader m_reader;

private:
    // Not owned; the engine must outlive the source.
    CRecoveryEngine& m_engine;
};
}

std::unique_ptr<CFolderSource> MakeNtfsFolderSource(CRecoveryEngine& engine)
{
    return std::make_unique<CNtfsFolderSource>(engine);
}

CNtfsFolderReader& CRecoveryEngine::GetNtfsReader()
{
    // The cast is unchecked: the source registered for FS_NTFS must be one made by
    // MakeNtfsFolderSource.
    auto* source = static_cast<CNtfsFolderSource*>(m_sources->ForFileSystem(FS_NTFS));
    // Bound on every call, so that the next Open uses the engine's current volume. Binding does
    // not reload a folder that is already open.
    source->m_reader.Bind(m_volume);
    return source->m_reader;
}

int CRecoveryEngine::OpenNtfsFolder(DWORD recordNumber)
{
    return GetNtfsReader().Open(recordNumber);
}

int CRecoveryEngine::FindFirstNtfsEntry(DWORD recordNumber, CFileRecord& out)
{
    return OpenNtfsFolder(recordNumber) && ReadNtfsIndexEntry(out) ? 1 : 0;
}

int CRecoveryEngine::ReadNtfsIndexEntry(CFileRecord& out)
{
    return GetNtfsReader().ReadEntry(out);
}
