// Folder listings that merge what the engine reads from a folder with what
// the scans found of it: on NTFS, the deleted records and the MFT records
// found whose parent is the folder.
#include "engine/CorvessaDoc.h"

#include "core/DiskVolume.h"

namespace {
bool IsChildOf(const CFileRecord& record, DWORD parent)
{
    return record.m_parentRecordNumber == (ULONGLONG)parent && record.m_status != RECORD_STATUS_WIPED;
}

int HasRecordNumber(const CFileRecord* record, void* context)
{
    return record && record->m_recordNumber == *(const ULONGLONG*)context ? 0 : 1;
}

// Stand-in until the NTFS listing can fill a record from an MFT record
// number: no found MFT entry can be read into a record yet.
BOOL FillRecordFromMftEntry(CDiskVolume*, ULONGLONG, CFileRecord&)
{
    return FALSE;
}
}

const FoundMftEntry* CCorvessaDoc::FindFoundMftChildren(DWORD parent) const
{
    if (m_foundMftCount <= 0 || !m_foundMftEntries)
        return nullptr;
    // Sorted by parent, highest first.
    int low = 0, high = m_foundMftCount - 1, hit = -1;
    while (low <= high) {
        int mid = low + (high - low) / 2;
        DWORD p = m_foundMftEntries[mid].parentRecordNumber;
        if (p == parent) {
            hit = mid;
            high = mid - 1;
        } else if (p > parent) {
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return hit < 0 ? nullptr : &m_foundMftEntries[hit];
}

int CCorvessaDoc::AddFoundNtfsChildren(CFileRecordList& list, DWORD parent)
{
    for (CFileRecordList* source : {&m_deletedFolders, &m_deletedFiles})
        for (int i = 0; i < source->GetCount(); ++i) {
            const CFileRecord* record = source->GetAt(i);
            if (record && IsChildOf(*record, parent) && !list.Add(record))
                return 0;
        }
    const FoundMftEntry* entry = FindFoundMftChildren(parent);
    const FoundMftEntry* end = m_foundMftEntries + m_foundMftCount;
    for (; entry && entry < end && entry->parentRecordNumber == parent; ++entry) {
        ULONGLONG number = entry->recordNumber;
        if (list.FindFirst(&number, HasRecordNumber))
            continue;
        CFileRecord record;
        if (FillRecordFromMftEntry(m_volume, number, record) && !list.Add(record))
            return 0;
    }
    return 1;
}

int CCorvessaDoc::HasFoundNtfsSubfolder(DWORD parent) const
{
    for (int i = 0; i < m_deletedFolders.GetCount(); ++i) {
        const CFileRecord* record = m_deletedFolders.GetAt(i);
        if (record && IsChildOf(*record, parent))
            return 1;
    }
    const FoundMftEntry* entry = FindFoundMftChildren(parent);
    const FoundMftEntry* end = m_foundMftEntries + m_foundMftCount;
    for (; entry && entry < end && entry->parentRecordNumber == parent; ++entry)
        if (entry->isFolder)
            return 1;
    return 0;
}

CFileRecordList* CCorvessaDoc::GetFolderList(ULONGLONG key)
{
    CFileRecordList* list = m_engine.ListFolder((DWORD)key);
    if (list && IsNtfs())
        AddFoundNtfsChildren(*list, (DWORD)key);
    return list;
}

CFileRecordList* CCorvessaDoc::GetEntryFolderList(const CFileRecord& record)
{
    CFileRecordList* list = m_engine.ListEntryFolder(record);
    if (list && IsNtfs())
        AddFoundNtfsChildren(*list, (DWORD)record.m_recordNumber);
    return list;
}

int CCorvessaDoc::FillFolderList(ULONGLONG key, CFileRecordList& list)
{
    int result = m_engine.ListFolderInto((DWORD)key, list);
    if (!IsNtfs())
        return result;
    AddFoundNtfsChildren(list, (DWORD)key);
    return list.GetCount() > 0 ? 1 : 0;
}

int CCorvessaDoc::FillEntryFolderList(const CFileRecord& record, CFileRecordList& list)
{
    int result = m_engine.FillEntryFolderList(record, list);
    if (!IsNtfs())
        return result;
    AddFoundNtfsChildren(list, (DWORD)record.m_recordNumber);
    return list.GetCount() > 0 ? 1 : 0;
}

int CCorvessaDoc::HasSubfolder(ULONGLONG key)
{
    if (IsNtfs())
        return HasFoundNtfsSubfolder((DWORD)key) || m_engine.HasSubfolder((DWORD)key) ? 1 : 0;
    return m_engine.HasSubfolder((DWORD)key) ? 1 : 0;
}
