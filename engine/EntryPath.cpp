// Entry paths: climbs from a record's parent to the root (FAT through the
// folders' "." and ".." entries, NTFS through the MFT), the folder path
// cache, lookups of folders and files by path, and live paths.
#include "engine/EntryPath.h"
#include "engine/DeletionLogSource.h"

#include "core/DiskVolume.h"
#include "engine/FileRecord.h"
#include "engine/NtfsFolderReader.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/Files.h"
#include "platform/win32/MbcsLead.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <strings.h>

namespace {
// Steps of one climb at most (folders nest far less deep on any real volume).
const int MAX_CLIMB = 4096;
const ULONGLONG NO_PARENT_NUMBER = 0xFFFFFFFFull;

bool IsFatFamily(WORD code)
{
    return code == FS_FAT || code == FS_FAT32 || (code >= 6 && code <= 16);
}

CString PlaceholderName(DWORD location)
{
    char text[16];
    snprintf(text, sizeof text, "#%u", location);
    return CString(text);
}

bool IsDot(const CFileRecord& r, const char* dot)
{
    return r.GetName() && strcmp(r.GetName(), dot) == 0;
}
}

// ---------------------------------------------------------------------------
// Cache

void CFolderPathCache::Clear()
{
    for (Item& item : m_items) {
        item.m_age = 0;
        item.m_key = 0;
        item.m_path.Empty();
    }
}

int CFolderPathCache::Find(ULONGLONG key) const
{
    // Age is tested as well as key, because a free slot may still hold an old key, and Clear
    // leaves key 0 in each.
    for (int i = 0; i < CAPACITY; ++i)
        if (m_items[i].m_age > 0 && m_items[i].m_key == key)
            return i;
    return -1;
}

int CFolderPathCache::FindSlot() const
{
    // Used slots have distinct ages from 1 to CAPACITY, because Touch lowers them all together and
    // gives the top age to one. A full cache therefore has a slot of age 1, and that one is
    // replaced.
    for (int i = 0; i < CAPACITY; ++i)
        if (m_items[i].m_age <= 1)
            return i;
    return -1;
}

void CFolderPathCache::Touch(int index)
{
    // A repeated hit on the newest entry returns here, so it does not age the others. Any other
    // hit can take an entry from age 1 to 0 and so drop it.
    if (index < 0 || index >= CAPACITY || m_items[index].m_age == CAPACITY)
        return;
    for (Item& item : m_items)
        if (item.m_age > 0)
            --item.m_age;
    m_items[index].m_age = CAPACITY;
}

// Does not look for the key first: the FAT and NTFS climbs store only after Find has missed, which
// keeps keys unique. The key does not name its volume, so a path kept past a change of source
// would be given out for the new one.
void CFolderPathCache::Store(ULONGLONG key, const CString& path)
{
    int slot = FindSlot();
    if (slot < 0)
        return;
    m_items[slot].m_age = 0;
    m_items[slot].m_key = key;
    m_items[slot].m_path = path;
    Touch(slot);
}

BOOL NextPathComponent(const char*& cursor, CString& out)
{
    out.Empty();
    if (!cursor || !*cursor)
        return FALSE;
    const char* p = cursor;
    while (*p && *p != '\\')
        p += IsDBCSLeadByte((BYTE)*p) && p[1] ? 2 : 1;
    out = CString(cursor).Left((int)(p - cursor));
    cursor = *p ? p + 1 : nullptr;
    return TRUE;
}

std::vector<std::pair<size_t, size_t>> MarkedPathComponents(const char* path)
{
    std::vector<std::pair<size_t, size_t>> out;
    if (!path)
        return out;
    size_t i = 0;
    while (path[i]) {
        size_t start = i;
        bool marked = (BYTE)path[i] == 0xE5;
        // 0xE5 is itself a lead byte in code page 932, so without this step the loop below would
        // take the separator as its trail byte: E5 5C 78 would give one component of length 3
        // instead of length 1.
        if (marked && (path[i + 1] == '\\' || !path[i + 1]))
            ++i;
        while (path[i] && path[i] != '\\')
            i += IsDBCSLeadByte((BYTE)path[i]) && path[i + 1] ? 2 : 1;
        if (marked)
            out.emplace_back(start, i - start);
        if (path[i])
            ++i;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Paths

BOOL CRecoveryEngine::GetEntryPath(const CFileRecord& record, CString& text)
{
    text.Empty();
    if (!IsSourceSet() || !m_volume)
        return FALSE;
    // Log records are sent off before the file system matters. A file system that is neither FAT
    // family nor NTFS gives TRUE with an empty path.
    if (record.m_status == RECORD_STATUS_LOG)
        return GetDeletionLogEntryPath(*m_volume, record, text);
    WORD code = m_volume->m_fsCode;
    if (IsFatFamily(code))
        return GetFatEntryPath(record, text);
    if (code == FS_NTFS)
        return GetNtfsEntryPath(record, text);
    return TRUE;
}

// Builds the path from right to left, taking each folder's name from its parent's listing. For a
// parent beta inside alpha, text goes from "beta" to "alpha\beta" and, once the climb reaches the
// root, to "\alpha\beta". A path that stops at a loop or a lost name has no leading "\".
BOOL CRecoveryEngine::GetFatEntryPath(const CFileRecord& record, CString& text)
{
    text.Empty();
    if (!IsSourceSet() || !m_volume)
        return FALSE;
    if (record.m_parentLocation == RECORD_NO_PARENT)
        return TRUE;
    int hit = m_pathCache.Find(record.m_parentLocation);
    if (hit >= 0) {
        text = m_pathCache.GetItem(hit).m_path;
        m_pathCache.Touch(hit);
        return TRUE;
    }
    DWORD m = (DWORD)record.m_parentLocation;
    if (m_volume->IsRootCluster(m)) {
        text = "\\";
        return TRUE;
    }
    BOOL result = TRUE;
    CFileRecord entry;
    DWORD q = 0;
    if (FindFolderEntryInParent(m, &q, entry)) {
        text = entry.GetName();
        std::set<DWORD> visited{m};
        for (int step = 0;; ++step) {
            if (m_volume->IsRootCluster(q)) {
                text = "\\" + text;
                break;
            }
            if (visited.count(q) || step >= MAX_CLIMB)
                break;
            // p may be set even when the lookup fails, since it is filled as soon as q's dot
            // entries are read. The placeholder is tried for p first, then for q, for instance
            // when p is the root.
            DWORD p = 0;
            CFileRecord found;
            if (!FindFolderEntryInParent(q, &p, found)) {
                CFileRecord unnamed;
                if (MakeUnnamedFolderRecord(p, unnamed))
                    text = PlaceholderName(p) + "\\" + text;
                else if (MakeUnnamedFolderRecord(q, unnamed))
                    text = PlaceholderName(q) + "\\" + text;
                else
                    result = FALSE;
                break;
            }
            visited.insert(q);
            text = CString(found.GetName()) + "\\" + text;
            q = (DWORD)found.m_parentLocation;
        }
    } else {
        CFileRecord unnamed;
        if (MakeUnnamedFolderRecord(m, unnamed))
            text = PlaceholderName(m);
        else
            result = FALSE;
    }
    m_pathCache.Store(record.m_parentLocation, text);
    return result;
}

BOOL CRecoveryEngine::GetNtfsEntryPath(const CFileRecord& record, CString& text)
{
    text.Empty();
    if (!IsSourceSet() || !m_volume)
        return FALSE;
    ULONGLONG parent = record.m_parentRecordNumber;
    if (parent == NO_PARENT_NUMBER || parent == RECORD_NO_NUMBER)
        return TRUE;
    if (parent == NTFS_ROOT_RECORD) {
        text = "\\";
        return TRUE;
    }
    int hit = m_pathCache.Find(parent);
    if (hit >= 0) {
        text = m_pathCache.GetItem(hit).m_path;
        m_pathCache.Touch(hit);
        return TRUE;
    }
    CNtfsInode inode;
    std::set<ULONGLONG> visited;
    ULONGLONG r = parent;
    for (int step = 0;; ++step) {
        CFileRecord folder;
        // A climb that cannot go on puts "?\" before what it has: if the folder above b is
        // unreadable the result is "?\b", and an unreadable direct parent gives just "?\". The
        // root's own record must pass this test too, as it comes before the root check.
        if (step >= MAX_CLIMB || !FillRecordFromMft(inode, m_volume, r, folder) || !folder.IsDirectory() ||
            !folder.GetName() || !*folder.GetName()) {
            text = "?\\" + text;
            break;
        }
        if (r == NTFS_ROOT_RECORD) {
            text = "\\" + text;
            break;
        }
        text = text.IsEmpty() ? CString(folder.GetName()) : CString(folder.GetName()) + "\\" + text;
        visited.insert(r);
        r = folder.m_parentRecordNumber;
        if (visited.count(r)) {
            // A loop never reaches the root.
            text = "?\\" + text;
            break;
        }
    }
    m_pathCache.Store(parent, text);
    return TRUE;
}

// Builds the path under which the system itself should see the entry. Unlike GetEntryPath it uses
// no placeholders: a deleted, unreadable or looping folder on the way gives FALSE. A deleted or
// unnamed record gives TRUE with empty text, so callers must check the text as well as the result.
BOOL CRecoveryEngine::GetLiveEntryPath(const CFileRecord& record, CString& text)
{
    text.Empty();
    if (!IsSourceSet() || !m_volume)
        return FALSE;
    if (IsEntryDeleted(&record) || !record.GetName())
        return TRUE;
    CString source;
    GetSourcePath(source);
    if (!source.IsEmpty() && source[source.GetLength() - 1] != '\\')
        source += "\\";
    WORD code = m_volume->m_fsCode;
    CString folders;
    if (IsFatFamily(code)) {
        if (record.m_parentLocation == RECORD_NO_PARENT)
            return TRUE;
        DWORD q = (DWORD)record.m_parentLocation;
        std::set<DWORD> visited;
        while (!m_volume->IsRootCluster(q)) {
            DWORD p = 0;
            CFileRecord found;
            // insert tells when a folder was met before, which ends a looping chain. A deleted
            // result means no live entry was found, since the lookup tries live ones first.
            if (!visited.insert(q).second || visited.size() > (size_t)MAX_CLIMB ||
                !FindFolderEntryInParent(q, &p, found) || IsEntryDeleted(&found))
                return FALSE;
            folders = CString(found.GetName()) + "\\" + folders;
            q = (DWORD)found.m_parentLocation;
        }
    } else if (code == FS_NTFS) {
        ULONGLONG r = record.m_parentRecordNumber;
        CNtfsInode inode;
        std::set<ULONGLONG> visited;
        while (r != NTFS_ROOT_RECORD) {
            CFileRecord folder;
            if (!visited.insert(r).second || visited.size() > (size_t)MAX_CLIMB ||
                !FillRecordFromMft(inode, m_volume, r, folder) || !folder.GetName() || !*folder.GetName() ||
                folder.m_status != RECORD_STATUS_NORMAL)
                return FALSE;
            folders = CString(folder.GetName()) + "\\" + folders;
            r = folder.m_parentRecordNumber;
        }
    } else {
        return TRUE;
    }
    text = source + folders + record.GetName();
    // Mode 0 asks only whether the path exists, so a path put together from disk structures is
    // returned only if the system finds it too.
    if (_access(text, 0) != 0) {
        text.Empty();
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Folder lookups (FAT and UNIX family)

BOOL CRecoveryEngine::FindFolderEntryInParent(DWORD a, DWORD* parentLocation, CFileRecord& out)
{
    if (!m_volume || m_volume->IsRootCluster(a) || !FindFirstEntry(a))
        return FALSE;
    DWORD self = 0, p = 0;
    if (!GetDotEntryLocations(&self, &p)) {
        EndEnumeration();
        return FALSE;
    }
    // Filled before the parent is listed; GetFatEntryPath and GetOutermostFolder use it even after
    // a failure.
    if (parentLocation)
        *parentLocation = p;
    EndEnumeration();
    if (!FindFirstEntry(p))
        return FALSE;
    // The root is exempt, having no dot entries on FAT. Any other parent must have a "." that
    // points to itself, or that location no longer holds the folder.
    if (!m_volume->IsRootCluster(p)) {
        DWORD pSelf = 0, pParent = 0;
        if (!GetDotEntryLocations(&pSelf, &pParent) || pSelf != p) {
            EndEnumeration();
            return FALSE;
        }
    }
    // Live entries come first and deleted ones second, so an old deleted entry with the same
    // location cannot hide the live folder. The first pass uses the enumeration already open; the
    // second starts it again.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && !FindFirstEntry(p))
            break;
        CFileRecord entry;
        while (FindNextEntry(entry)) {
            if (!entry.IsDirectory() || IsDot(entry, ".") || IsDot(entry, ".."))
                continue;
            if ((IsEntryDeleted(&entry) ? 1 : 0) != pass || entry.m_location != a)
                continue;
            out = entry;
            out.m_parentLocation = p;
            EndEnumeration();
            return TRUE;
        }
        EndEnumeration();
    }
    return FALSE;
}

// The caller owns the returned text and releases it with free; null means there is no volume or no
// entry was found.
char* CRecoveryEngine::GetFolderName(DWORD location)
{
    if (!m_volume)
        return nullptr;
    if (m_volume->IsRootCluster(location))
        return strdup("\\");
    CFileRecord entry;
    if (!FindFolderEntryInParent(location, nullptr, entry) || !entry.GetName())
        return nullptr;
    return strdup(entry.GetName());
}

BOOL CRecoveryEngine::FindByName(const CFileRecord& folder, const char* name, bool wantFolder, CFileRecord& out)
{
    if (!name || !m_volume)
        return FALSE;
    // A live entry wins over a deleted one of the same name, wherever they stand in the folder, at
    // the cost of reading the folder twice.
    for (int pass = 0; pass < 2; ++pass) {
        if (!OpenEntryFolder(folder))
            return FALSE;
        CFileRecord entry;
        while (FindNextEntry(entry)) {
            if (!entry.GetName() || IsDot(entry, ".") || IsDot(entry, ".."))
                continue;
            if (entry.IsDirectory() != wantFolder || (IsEntryDeleted(&entry) ? 1 : 0) != pass)
                continue;
            if (strcasecmp(entry.GetName(), name) == 0) {
                out = entry;
                EndEnumeration();
                return TRUE;
            }
        }
        EndEnumeration();
    }
    return FALSE;
}

BOOL CRecoveryEngine::FindFileByName(const CFileRecord& folder, const char* name, CFileRecord& out)
{
    return FindByName(folder, name, false, out);
}

BOOL CRecoveryEngine::FindSubfolderByName(const CFileRecord& folder, const char* name, CFileRecord& out)
{
    return FindByName(folder, name, true, out);
}

BOOL CRecoveryEngine::MakeUnnamedFolderRecord(DWORD location, CFileRecord& out)
{
    if (!m_volume || m_volume->IsRootCluster(location) || !FindFirstEntry(location))
        return FALSE;
    CFileRecord dot, dotDot;
    // A FAT subfolder begins with "." for itself and then "..", which tells it from other data at
    // that location. The order of the calls matters: dotDot is the entry after dot.
    bool ok = FindNextEntry(dot) && FindNextEntry(dotDot) && IsDot(dot, ".") && dot.IsDirectory() &&
              dot.m_location == location && IsDot(dotDot, "..") && dotDot.IsDirectory();
    EndEnumeration();
    if (!ok)
        return FALSE;
    CString name = PlaceholderName(location);
    out = dot;
    out.SetName(name);
    out.SetShortName(name);
    out.m_parentLocation = (DWORD)dotDot.m_location;
    return TRUE;
}

BOOL CRecoveryEngine::MakeRootRecord(CFileRecord& out)
{
    out = CFileRecord();
    out.SetName("\\");
    out.SetShortName("\\");
    out.m_attributes = RECORD_ATTR_FOLDER;
    out.m_kind = RECORD_KIND_FOLDER;
    out.m_created = out.m_accessed = out.m_modified = FILETIME{0, 0};
    out.m_parentLocation = RECORD_NO_PARENT;
    out.m_recordNumber = RECORD_NO_NUMBER;
    out.m_parentRecordNumber = RECORD_NO_NUMBER;
    out.m_size = 0;
    out.m_inode = 0;
    out.m_status = RECORD_STATUS_NORMAL;
    out.m_entryOffset = out.m_entrySpan = 0;
    if (m_volume && m_volume->m_fsCode == FS_NTFS) {
        LONGLONG sector = m_volume->GetMftRecordLocation(NTFS_ROOT_RECORD);
        // A sector of 0 or less is no usable position and is stored as location 0; the record
        // number still identifies the root.
        out.m_location = sector > 0 ? (ULONGLONG)sector : 0;
        out.m_recordNumber = NTFS_ROOT_RECORD;
    } else {
        out.m_location = m_volume ? m_volume->m_rootLocation : 0;
    }
    return TRUE;
}

// Climbs until a folder is no longer listed by its parent, then builds a placeholder record for
// the topmost one it can confirm. Reaching the root returns FALSE although out has been filled, so
// TRUE means the chain is cut off from the root. A loop or too many steps gives FALSE too.
BOOL CRecoveryEngine::GetOutermostFolder(DWORD location, CFileRecord& out)
{
    DWORD a = location;
    std::set<DWORD> visited;
    for (int step = 0; step < MAX_CLIMB && visited.insert(a).second; ++step) {
        DWORD p = 0xFFFFFFFF;
        CFileRecord entry;
        if (!FindFolderEntryInParent(a, &p, entry)) {
            if (p != 0xFFFFFFFF && MakeUnnamedFolderRecord(p, out))
                return TRUE;
            return MakeUnnamedFolderRecord(a, out);
        }
        out = entry;
        if (m_volume->IsRootCluster(p))
            return FALSE;
        a = p;
    }
    return FALSE;
}

BOOL CRecoveryEngine::FindFolderByPath(const char* path, CFileRecord& out)
{
    return FindByPath(path, false, out);
}

BOOL CRecoveryEngine::FindEntryByPath(const char* path, CFileRecord& out)
{
    return FindByPath(path, true, out);
}

BOOL CRecoveryEngine::FindByPath(const char* path, bool lastIsFile, CFileRecord& out)
{
    // At least "X:\" is required, so "X:" fails, as does a path without a drive. The letter itself
    // is not compared with the source.
    if (!path || strlen(path) <= 2 || path[1] != ':' || path[2] != '\\')
        return FALSE;
    MakeRootRecord(out);
    if (strlen(path) == 3)
        return lastIsFile ? FALSE : TRUE;
    const char* cursor = path + 3;
    CString part;
    while (NextPathComponent(cursor, part)) {
        // The cursor turns null only with the last component, so in "X:\alpha\f.txt" alpha is
        // looked up as a folder, and f.txt as a file if lastIsFile is set.
        bool last = cursor == nullptr;
        CFileRecord found;
        BOOL ok = last && lastIsFile ? FindFileByName(out, part, found) : FindSubfolderByName(out, part, found);
        if (!ok)
            return FALSE;
        // out doubles as the folder for the next step, so when a later component is missing it
        // still holds the last folder reached.
        out = found;
    }
    return TRUE;
}
