#include "engine/CorvessaDoc.h"

#include "core/DiskVolume.h"
#include "platform/win32/Mbcs.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace {
// Not an owner. The atomic covers the pointer alone, not the contents of the document.
std::atomic<CCorvessaDoc*> g_document{nullptr};
}

CCorvessaDoc* GetDocument()
{
    return g_document;
}

int ReadCurrentMemberSectors(int member, BYTE* buffer, ULONGLONG first, int count)
{
    CCorvessaDoc* document = GetDocument();
    CDiskVolume* volume = document ? document->m_volume : nullptr;
    if (!volume || volume->m_memberDisks.empty())
        return 0;
    // Held for the whole read, so other users of this lock cannot come between. It is recursive,
    // so a thread already holding it may call here.
    std::lock_guard<std::recursive_mutex> lock(volume->GetIoLock());
    return volume->ReadMemberSectors(member, buffer, first, count);
}

CCorvessaDoc::CCorvessaDoc()
    : m_fileTypes(&GetEmptyFileTypeRegistry()),
      m_mail(&GetEmptyMailResultModel()),
      m_dbTables(&GetEmptyDocumentModel()),
      m_customFormats(&GetEmptyDocumentModel())
{
    // The engine keeps these defaults too; the document sets them again.
    m_engine.m_skipAllDefault = 1;
    m_engine.m_mailTextOption = 1;
    g_document = this;
}

CCorvessaDoc::~CCorvessaDoc()
{
    ClearResults();
    CCorvessaDoc* self = this;
    // Clears the pointer only if it still names this document: after building A and then B,
    // destroying A leaves B registered. The local copy is needed because a failed exchange
    // overwrites it.
    g_document.compare_exchange_strong(self, nullptr);
}

BOOL CCorvessaDoc::OnNewDocument()
{
    return m_engine.Initialize();
}

void CCorvessaDoc::SetFileTypeRegistry(IFileTypeRegistry* registry)
{
    m_fileTypes = registry ? registry : &GetEmptyFileTypeRegistry();
}

void CCorvessaDoc::ClearResults()
{
    for (CFileRecordList* list : {&m_foundFolders, &m_rootEntries, &m_deletedFolders, &m_deletedFiles, &m_lostItems,
                                  &m_fileTypeFolders, &m_spareList, &m_foundMftFiles, &m_dbNormalObjects,
                                  &m_dbDeletedObjects})
        list->RemoveAll();
    GetDbObjectCollections().RemoveAll(DB_OBJECTS_NORMAL);
    GetDbObjectCollections().RemoveAll(DB_OBJECTS_DELETED);
    m_indexDatFiles.RemoveAll();
    m_deletedIndexDatFiles.RemoveAll();
    m_fileTypes->ClearFoundLists();
    // The TAR header sectors stay: they describe the source, not a run.
    for (CLocationList* list : {&m_visitedFolderClusters, &m_knownFileClusters, &m_deletedFolderClusters,
                             &m_deletedFileClusters, &m_scanClusters, &m_knownFileRecords, &m_claimedClusters})
        list->RemoveAll();
    for (CFileRecordList* list : {&m_oe4Stores, &m_dbxStores, &m_netscapeStores, &m_eudoraStores, &m_bmfStores,
                                  &m_alMailFolders, &m_alMailStores, &m_alMailBoxMessages, &m_alMailBoxFolders,
                                  &m_pstStores})
        list->RemoveAll();
    // A list that is not owned is only forgotten, since someone else deletes it.
    if (m_ownsCurrentList && m_currentList)
        delete m_currentList;
    // The ownership flag keeps its value here; the null pointer is what prevents a second delete.
    m_currentList = nullptr;
    m_selectedFolderPath = "";
    FreeFoundMftEntries();
}

void CCorvessaDoc::SetCurrentList(CFileRecordList* list, DWORD owned)
{
    // Setting the same list again must not delete it; only its ownership is updated.
    if (m_ownsCurrentList && m_currentList && m_currentList != list) {
        delete m_currentList;
        m_currentList = nullptr;
    }
    m_currentList = list;
    m_ownsCurrentList = owned;
}

int CCorvessaDoc::IsNameInList(const char* name) const
{
    if (!name || !name[0])
        return 0;
    // Whole names are compared without regard to case, and empty filter entries match nothing.
    for (const CString& entry : m_filterNames)
        if (!entry.IsEmpty() && _mbsicmp(name, (const char*)entry) == 0)
            return 1;
    return 0;
}

CFileRecord* CCorvessaDoc::FindFolderRecordByPath(const char* path)
{
    static CFileRecord found;
    if (!path || !path[0])
        return nullptr;
    char working[1024];
    snprintf(working, sizeof working, "%s", path);
    // The search fills a local record, so a failed call leaves the last result as it was.
    CFileRecord record;
    if (!m_engine.FindFolderByPath(working, record))
        return nullptr;
    found = record;
    return &found;
}

int CCorvessaDoc::DetectTypeAt(const CFileRecord* record, int type, BYTE* data)
{
    if (!record || !m_volume)
        return 0;
    CEntryReader reader(m_volume);
    if (!reader.Open(record, m_engine.m_freeTestFatCopy, FALSE))
        return 0;
    return m_fileTypes->MatchTypeAt(type, *this, reader, data) ? 1 : 0;
}

WORD CCorvessaDoc::GetVolumeSectorSize() const
{
    return m_volume ? m_volume->m_sectorSize : 0;
}

int CCorvessaDoc::ReadClusterFirstSector(DWORD cluster, BYTE* buffer)
{
    if (!m_volume || !buffer)
        return 0;
    // The buffer must hold one sector of the volume, whatever the cluster size.
    return m_volume->ReadSectors(buffer, m_volume->ClusterToSector(cluster), 1) == 1 ? 1 : 0;
}

void CCorvessaDoc::FreeFoundMftEntries()
{
    delete[] m_foundMftEntries;
    m_foundMftEntries = nullptr;
    m_foundMftCount = 0;
}

void CCorvessaDoc::SetFoundMftEntries(const std::vector<FoundMftEntry>& entries, DWORD recordCount)
{
    // The old table goes even when the new one is empty, and the record count is stored in both
    // cases.
    FreeFoundMftEntries();
    m_foundMftRecordCount = recordCount;
    if (entries.empty())
        return;
    m_foundMftEntries = new FoundMftEntry[entries.size()];
    std::copy(entries.begin(), entries.end(), m_foundMftEntries);
    // Puts the children of one parent side by side, in the order they were given: parents 5, 9, 5
    // become 9, 5, 5 with the two fives in their old order.
    std::stable_sort(m_foundMftEntries, m_foundMftEntries + entries.size(),
                     [](const FoundMftEntry& a, const FoundMftEntry& b) {
                         return a.parentRecordNumber > b.parentRecordNumber;
                     });
    m_foundMftCount = (int)entries.size();
}

bool CCorvessaDoc::IsNtfs() const
{
    return m_volume && m_volume->m_fsCode == FS_NTFS;
}
