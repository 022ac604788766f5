// What the content scans hand the document: files found by signature,
// folders per file type, database objects, placeholder folders for the
// missing parents of found MFT records, and the test of known clusters.
#include "engine/CorvessaDoc.h"

#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "engine/DbTableMatching.h"
#include "engine/NtfsFolderReader.h"
#include "platform/win32/Time.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// A recogniser may propose a name of up to this many bytes.
const size_t kFoundNameSize = 1024;

void SetCurrentTimes(CFileRecord& record)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME time{};
    SystemTimeToFileTime(&now, &time);
    record.m_created = record.m_accessed = record.m_modified = time;
}

ULONGLONG Location(DWORD low, DWORD high)
{
    return ((ULONGLONG)high << 32) | low;
}

// A record found by content: no number, no parent.
void MakeFoundRecord(CFileRecord& record, WORD kind, LONG status)
{
    record.m_kind = kind;
    record.m_status = status;
    record.m_attributes = RECORD_ATTR_ARCHIVE;
    SetCurrentTimes(record);
    record.m_recordNumber = RECORD_NO_NUMBER;
    record.m_parentRecordNumber = RECORD_NO_NUMBER;
    record.m_parentLocation = RECORD_NO_PARENT;
}
}

namespace {
// A found file's record appended to its type's list: sector where its first
// sector lies, location what the record keeps, number what it is named after.
int AddFoundFileRecord(CCorvessaDoc& doc, IFileTypeRegistry& types, ULONGLONG sector, ULONGLONG location,
                       ULONGLONG number, const BYTE* data, FoundFilePlace* place = nullptr)
{
    ULONGLONG size = 0;
    char detected[kFoundNameSize];
    detected[0] = 0;
    int type = types.DetectFileType(doc, nullptr, sector, data, size, 1, detected, sizeof detected);
    if (type < 0)
        return 0;
    CFileRecordList* list = types.GetFoundList(type);
    if (!list)
        return 0;
    char name[kFoundNameSize];
    if (detected[0])
        snprintf(name, sizeof name, "%s", detected);
    else
        snprintf(name, sizeof name, "#%llu%s", (unsigned long long)number, types.GetTypeName(doc, type));
    CFileRecord record;
    if (!record.SetName(name))
        return 0;
    MakeFoundRecord(record, RECORD_KIND_FILE, RECORD_STATUS_FOUND);
    record.m_location = location;
    record.m_size = size ? size : (ULONGLONG)(DWORD)doc.m_foundFileSize;
    if (!list->Add(record))
        return 0;
    if (place)
        *place = {type, list->GetCount() - 1, size != 0 && types.MeasuresSize(type)};
    return 1;
}
} // namespace

int CCorvessaDoc::AddFoundFile(DWORD cluster, DWORD high, const BYTE* data, FoundFilePlace* place)
{
    if (!m_volume || !data)
        return 0;
    ULONGLONG sector = m_volume->ClusterToSector(cluster);
    return AddFoundFileRecord(*this, *m_fileTypes, sector, IsNtfs() ? sector : Location(cluster, high), cluster,
                              data, place);
}

int CCorvessaDoc::AddFoundFileAtSector(ULONGLONG sector, const BYTE* data)
{
    if (!m_volume || !data)
        return 0;
    if (IsNtfs())
        return AddFoundFileRecord(*this, *m_fileTypes, sector, sector, sector, data);
    DWORD cluster = m_volume->SectorToCluster(sector);
    if (m_volume->ClusterToSector(cluster) != sector)
        return 0;
    return AddFoundFileRecord(*this, *m_fileTypes, sector, cluster, cluster, data);
}

int CCorvessaDoc::AddFoundMailStore(DWORD position, DWORD high, const BYTE* data, char* nameOut, size_t nameSize)
{
    if (nameOut && nameSize)
        nameOut[0] = 0;
    if (!m_volume || !data)
        return 0;
    const WORD fs = m_volume->m_fsCode;
    const bool ntfs = fs == FS_NTFS;
    const bool unix = fs >= 6 && fs <= 16;
    if (!ntfs && !unix && m_knownFileClusters.ContainsSorted(position))
        return 0;
    ULONGLONG sector = ntfs ? Location(position, high) : m_volume->ClusterToSector(position);
    DWORD cluster = ntfs ? m_volume->SectorToCluster(sector) : position;
    ULONGLONG size = 0;
    char detected[kFoundNameSize] = {0};
    int type = m_fileTypes->DetectFileType(*this, nullptr, sector, data, size, 1, detected, sizeof detected);
    if (type < 0)
        return 0;
    if (m_deletedFileClusters.GetCount() > 0 && m_deletedFileClusters.Contains(cluster))
        return 0;
    struct StoreRow {
        WORD kind;
        CFileRecordList CCorvessaDoc::*list;
        const char* suffix;
    };
    static const StoreRow kStores[] = {
        {RECORD_KIND_STORE_OE4, &CCorvessaDoc::m_oe4Stores, ".mbx"},
        {RECORD_KIND_STORE_DBX_OR_PST, &CCorvessaDoc::m_dbxStores, " "},
        {RECORD_KIND_STORE_NETSCAPE, &CCorvessaDoc::m_netscapeStores, ".mbx(netscape)"},
        {RECORD_KIND_STORE_EUDORA, &CCorvessaDoc::m_eudoraStores, ".mbx(eudora)"},
        {RECORD_KIND_MAIL_ITEM, &CCorvessaDoc::m_alMailStores, ".alm"},
        {RECORD_KIND_STORE_DBX_OR_PST, &CCorvessaDoc::m_pstStores, ".pst"},
        {RECORD_KIND_STORE_BMF, &CCorvessaDoc::m_bmfStores, ".bmf"},
    };
    if (type >= (int)(sizeof kStores / sizeof kStores[0]))
        return 0;
    const StoreRow& row = kStores[type];
    char name[kFoundNameSize];
    // A name read from the medium is kept only when it is a valid file name.
    if (detected[0] && IsValidFileName(detected))
        snprintf(name, sizeof name, "%s%s", detected, row.suffix);
    else
        snprintf(name, sizeof name, "#%lu%s", (unsigned long)cluster, row.suffix);
    CFileRecord record;
    if (!record.SetName(name))
        return 0;
    MakeFoundRecord(record, row.kind, RECORD_STATUS_DELETED);
    record.m_location = Location(position, high);
    record.m_size = size ? size : (ULONGLONG)(DWORD)m_foundFileSize;
    if (nameOut && nameSize)
        snprintf(nameOut, nameSize, "%s", name);
    return (this->*row.list).Add(record) ? 1 : 0;
}

void CCorvessaDoc::AddFileTypeFolders()
{
    int count = m_fileTypes->GetTypeCount();
    for (int i = 0; i < count; ++i) {
        CFileRecordList* found = m_fileTypes->GetFoundList(i);
        if (!found || found->GetCount() == 0)
            continue;
        CFileRecord folder;
        folder.m_kind = RECORD_KIND_FOUND_TYPE;
        folder.m_attributes = RECORD_ATTR_FOLDER;
        SetCurrentTimes(folder);
        if (!folder.SetName(m_fileTypes->GetTypeName(*this, i)))
            continue;
        folder.m_location = (ULONGLONG)(LONGLONG)i;
        folder.m_recordNumber = (ULONGLONG)(LONGLONG)i;
        if (!m_fileTypeFolders.Add(folder))
            return;
    }
}

void CCorvessaDoc::AddDbObjectRecords()
{
    IDbObjectCollections& objects = GetDbObjectCollections();
    struct Pass {
        DbObjectCollection which;
        LONG status;
        const char* format;
        CFileRecordList* list;
    };
    const Pass passes[] = {
        {DB_OBJECTS_NORMAL, RECORD_STATUS_DB_LIVE, "N%05d", &m_dbNormalObjects},
        {DB_OBJECTS_DELETED, RECORD_STATUS_DB_DELETED, "D%05d", &m_dbDeletedObjects},
    };
    WORD sectorSize = m_volume ? m_volume->m_sectorSize : 0;
    for (const Pass& pass : passes) {
        int count = objects.GetCount(pass.which);
        for (int i = 0; i < count; ++i) {
            ULONGLONG sectors = 0;
            if (!objects.GetSectorCount(pass.which, i, sectors))
                break;
            char name[16];
            snprintf(name, sizeof name, pass.format, i + 1);
            CFileRecord record;
            if (!record.SetName(name))
                return;
            record.m_kind = RECORD_KIND_FILE;
            record.m_attributes = RECORD_ATTR_ARCHIVE;
            record.m_status = pass.status;
            record.m_location = (ULONGLONG)i;
            record.m_recordNumber = (ULONGLONG)i;
            record.m_size = sectors * sectorSize;
            if (!pass.list->Add(record))
                return;
            MatchDbObjectTableDef(*this, pass.list->GetAt(pass.list->GetCount() - 1));
        }
    }
}

void CCorvessaDoc::AddLostNtfsParentFolders()
{
    if (!IsNtfs() || m_foundMftRecordCount == 0 || m_foundMftCount <= 0 || !m_foundMftEntries)
        return;
    std::vector<DWORD> folders;
    folders.reserve(std::min<size_t>(m_foundMftRecordCount, (size_t)m_foundMftCount));
    for (int i = 0; i < m_foundMftCount; ++i)
        if (m_foundMftEntries[i].isFolder)
            folders.push_back(m_foundMftEntries[i].recordNumber);
    std::sort(folders.begin(), folders.end());
    bool havePrevious = false;
    DWORD previous = 0;
    for (int i = 0; i < m_foundMftCount; ++i) {
        const FoundMftEntry& entry = m_foundMftEntries[i];
        if (entry.recordNumber == 0)
            continue;
        DWORD parent = entry.parentRecordNumber;
        bool repeat = havePrevious && parent == previous;
        havePrevious = true;
        previous = parent;
        if (repeat || parent == NTFS_ROOT_RECORD || std::binary_search(folders.begin(), folders.end(), parent))
            continue;
        char name[24];
        snprintf(name, sizeof name, "# %ld", (long)parent);
        CFileRecord folder;
        if (!folder.SetName(name))
            return;
        folder.m_kind = RECORD_KIND_FOLDER;
        folder.m_attributes = RECORD_ATTR_FOLDER;
        folder.m_status = RECORD_STATUS_DELETED;
        folder.m_location = parent;
        folder.m_recordNumber = parent;
        if (!m_deletedFolders.Add(folder))
            return;
    }
}

int CCorvessaDoc::IsClusterKnown(ULONGLONG cluster) const
{
    return m_visitedFolderClusters.ContainsSorted(cluster) || m_knownFileClusters.ContainsSorted(cluster) ||
                   m_claimedClusters.ContainsSorted(cluster)
               ? 1
               : 0;
}
