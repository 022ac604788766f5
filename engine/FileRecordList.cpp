#include "engine/FileRecordList.h"

#include "core/DiskVolume.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/Time.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
const UINT IDS_MEMORY_ERROR = 51303;
int g_blockLimit = 0;

const char* NameOf(const char* name)
{
    return name ? name : "";
}

bool IsDot(const CFileRecord& r)
{
    return r.m_name && strcmp(r.m_name, ".") == 0;
}

bool IsDotDot(const CFileRecord& r)
{
    return r.m_name && strcmp(r.m_name, "..") == 0;
}

template <typename T>
int Order(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareColumn(const CFileRecord& a, const CFileRecord& b, const CRecordSortKey& key)
{
    switch (key.column) {
    case RECORD_COLUMN_NAME:
        return lstrcmpi(NameOf(a.m_name), NameOf(b.m_name));
    case RECORD_COLUMN_SHORT_NAME:
        return lstrcmpi(a.m_shortName, b.m_shortName);
    case RECORD_COLUMN_STATE:
        return Order(a.m_stateTextId, b.m_stateTextId);
    case RECORD_COLUMN_POSITION:
        if (key.fsCode == FS_NTFS && !a.IsDirectory() && !b.IsDirectory())
            return Order(a.m_dataStart, b.m_dataStart);
        return Order(a.m_location, b.m_location);
    case RECORD_COLUMN_SIZE:
        return Order(a.m_size, b.m_size);
    case RECORD_COLUMN_CREATED:
        return CompareFileTime(&a.m_created, &b.m_created);
    case RECORD_COLUMN_MODIFIED:
        return CompareFileTime(&a.m_modified, &b.m_modified);
    case RECORD_COLUMN_ACCESSED:
        return CompareFileTime(&a.m_accessed, &b.m_accessed);
    case RECORD_COLUMN_EXTENSION: {
        if (!key.hasDocument)
            return 0;
        CString x, y;
        GetFileRecordExtension(&a, x);
        GetFileRecordExtension(&b, y);
        return lstrcmpi(x.GetString(), y.GetString());
    }
    case RECORD_COLUMN_PARENT:
        if (key.fsCode == FS_FAT || key.fsCode == FS_FAT32)
            return Order(a.m_parentLocation, b.m_parentLocation);
        if (key.fsCode == FS_NTFS)
            return Order(a.m_parentRecordNumber, b.m_parentRecordNumber);
        return 0;
    default:
        return 0;
    }
}
}

int CompareFileRecords(const CFileRecord& a, const CFileRecord& b, const CRecordSortKey& key)
{
    bool folderA = a.IsDirectory();
    bool folderB = b.IsDirectory();
    if (folderA != folderB)
        return folderA ? -1 : 1;
    if (folderA) {
        // "." then ".."; two equal dot names fall through, so the order stays strict.
        bool dotA = IsDot(a), dotB = IsDot(b);
        if (dotA != dotB)
            return dotA ? -1 : 1;
        bool dotDotA = IsDotDot(a), dotDotB = IsDotDot(b);
        if (!dotA && dotDotA != dotDotB)
            return dotDotA ? -1 : 1;
    }
    int r = CompareColumn(a, b, key);
    if (key.direction != 1)
        r = r < 0 ? 1 : (r > 0 ? -1 : 0);
    return r;
}

void SetFileRecordBlockLimitForTest(int maxBlocks)
{
    g_blockLimit = maxBlocks;
}

CFileRecordList::CFileRecordList() : m_count(0), m_blockCount(0), m_blocks(nullptr), m_compare(CompareFileRecords)
{
}

CFileRecordList::~CFileRecordList()
{
    RemoveAll();
}

void CFileRecordList::RemoveAll()
{
    m_count = 0;
    for (int b = 0; b < m_blockCount && m_blocks[b]; ++b)
        delete[] m_blocks[b];
    delete[] m_blocks;
    m_blocks = nullptr;
    m_blockCount = 0;
    std::vector<int>().swap(m_index);
}

CFileRecord* CFileRecordList::Storage(int i) const
{
    return &m_blocks[i / BLOCK_RECORDS][i % BLOCK_RECORDS];
}

CFileRecord* CFileRecordList::AllocSlot()
{
    int b = m_count / BLOCK_RECORDS;
    if (b >= m_blockCount) {
        CFileRecord** table = new (std::nothrow) CFileRecord*[(size_t)m_blockCount + BLOCK_TABLE_STEP]();
        if (!table) {
            PromptMessageId(IDS_MEMORY_ERROR, MB_OK | MB_ICONEXCLAMATION);
            return nullptr;
        }
        if (m_blocks)
            memcpy(table, m_blocks, sizeof(CFileRecord*) * (size_t)m_blockCount);
        delete[] m_blocks;
        m_blocks = table;
        m_blockCount += BLOCK_TABLE_STEP;
    }
    if (!m_blocks[b]) {
        if (g_blockLimit > 0 && b >= g_blockLimit) {
            PromptMessageId(IDS_MEMORY_ERROR, MB_OK | MB_ICONEXCLAMATION);
            return nullptr;
        }
        m_blocks[b] = new (std::nothrow) CFileRecord[BLOCK_RECORDS];
        if (!m_blocks[b]) {
            PromptMessageId(IDS_MEMORY_ERROR, MB_OK | MB_ICONEXCLAMATION);
            return nullptr;
        }
    }
    return Storage(m_count);
}

BOOL CFileRecordList::Add(const CFileRecord* record)
{
    if (!record)
        return FALSE;
    CFileRecord* slot = AllocSlot();
    if (!slot)
        return FALSE;
    *slot = *record;
    if (record->m_name && !slot->m_name)
        return FALSE; // the name could not be copied
    ++m_count;
    return TRUE;
}

CFileRecord* CFileRecordList::GetAt(int i)
{
    return const_cast<CFileRecord*>(static_cast<const CFileRecordList*>(this)->GetAt(i));
}

const CFileRecord* CFileRecordList::GetAt(int i) const
{
    if (i < 0 || i >= m_count)
        return nullptr;
    if (!m_index.empty()) {
        // The view covers the records of the last sort only.
        if (i >= (int)m_index.size())
            return nullptr;
        return Storage(m_index[(size_t)i]);
    }
    return Storage(i);
}

const char* CFileRecordList::GetName(int i) const
{
    const CFileRecord* r = GetAt(i);
    return r ? r->m_name : nullptr;
}

BOOL CFileRecordList::SetName(int i, const char* text)
{
    CFileRecord* r = GetAt(i);
    return r && r->SetName(text);
}

BOOL CFileRecordList::RemoveAt(int i)
{
    if (m_count == 0)
        return TRUE;
    if (i < 0 || i >= m_count)
        return FALSE;
    int s = i; // storage index of the record removed
    if (!m_index.empty()) {
        if (i >= (int)m_index.size())
            return FALSE;
        s = m_index[(size_t)i];
        m_index.erase(m_index.begin() + i);
        // The records after s move down one place; so do their view entries.
        for (int& v : m_index) {
            if (v > s)
                --v;
        }
    }
    for (int k = s; k + 1 < m_count; ++k)
        *Storage(k) = *Storage(k + 1);
    *Storage(m_count - 1) = CFileRecord();
    --m_count;
    return TRUE;
}

CFileRecord* CFileRecordList::FindFirst(void* context, FileRecordPredicate predicate)
{
    if (!predicate)
        return nullptr;
    for (int i = 0; i < m_count; ++i) {
        CFileRecord* r = GetAt(i);
        if (r && predicate(r, context) == 0)
            return r;
    }
    return nullptr;
}

void CFileRecordList::Sort(int column, int direction, const IRecordSortContext* document)
{
    std::vector<int>().swap(m_index);
    if (m_count == 0 || direction == 0)
        return;
    std::vector<int> view;
    try {
        view.resize((size_t)m_count);
    } catch (const std::bad_alloc&) {
        PromptMessageId(IDS_MEMORY_ERROR, MB_OK);
        return;
    }
    const CDiskVolume* volume = document ? document->GetVolume() : nullptr;
    CRecordSortKey key;
    key.column = column;
    key.direction = direction;
    key.fsCode = volume ? volume->m_fsCode : (WORD)FS_NONE;
    key.hasDocument = document != nullptr;
    for (int i = 0; i < m_count; ++i) {
        view[(size_t)i] = i;
        CFileRecord& r = *Storage(i);
        if (column == RECORD_COLUMN_STATE && document)
            r.m_stateTextId = document->GetStateTextId(r);
        if (column == RECORD_COLUMN_POSITION && key.fsCode == FS_NTFS && !r.IsDirectory()) {
            DWORD first = GetRecordFirstCluster(&r, volume);
            if (first == 0) {
                DWORD holding = volume->SectorToCluster(r.m_location);
                r.m_dataStart = holding ? holding : r.m_location;
            } else {
                r.m_dataStart = first;
            }
        }
    }
    FileRecordCompare compare = m_compare ? m_compare : CompareFileRecords;
    std::stable_sort(view.begin(), view.end(),
                     [&](int a, int b) { return compare(*Storage(a), *Storage(b), key) < 0; });
    m_index = std::move(view);
}
