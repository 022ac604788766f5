/*
 * Gathers database pages found on a disk into objects, each with its disk extents, size and rows
 * per block, and keeps normal and deleted ones in two global arrays. AddPage and AddPageByKeys
 * find or create the object and hand the page to AddPageTo, which appends it to a virtual file of
 * pages in order of arrival. The counts per block then lead from a record number to a position in
 * that file. File records refer to an object by its array index, from which its extents are copied
 * into a map. Separate collections keep the links of chained pages in fixed-size blocks.
 */
#include "database/DbObjectPages.h"

#include "core/DiskVolume.h"
#include "database/DbPageGeometry.h"
#include "engine/CorvessaDoc.h"
#include "engine/ExtentMap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
CDbObjectPagesArray g_normalObjects;
CDbObjectPagesArray g_deletedObjects;

// The collections as the document sees them. Defined after them, so it is
// destroyed first and leaves the document the empty collections.
class CDbObjectCollections : public IDbObjectCollections {
public:
    // Withdraws only itself: another registered collection stays in place.
    ~CDbObjectCollections() override
    {
        if (&GetDbObjectCollections() == this)
            SetDbObjectCollections(nullptr);
    }
    void RemoveAll(DbObjectCollection which) override { Pick(which).RemoveAll(); }
    int GetCount(DbObjectCollection which) const override { return Pick(which).GetCount(); }
    bool GetSectorCount(DbObjectCollection which, int index, ULONGLONG& sectors) const override
    {
        CDbObjectPages* object = Pick(which).GetAt(index);
        if (!object)
            return false;
        sectors = object->sectorCount;
        return true;
    }

private:
    static CDbObjectPagesArray& Pick(DbObjectCollection which)
    {
        return which == DB_OBJECTS_DELETED ? g_deletedObjects : g_normalObjects;
    }
};

CDbObjectCollections g_collections;

WORD CurrentSectorSize()
{
    CCorvessaDoc* document = GetDocument();
    if (document && document->m_volume)
        return document->m_volume->m_sectorSize;
    return 0;
}
}

IDbObjectCollections& GetDbObjectCollectionsInterface()
{
    return g_collections;
}

CDbObjectPagesArray& GetDbNormalObjects()
{
    return g_normalObjects;
}

CDbObjectPagesArray& GetDbDeletedObjects()
{
    return g_deletedObjects;
}

// ---- CDbObjectPages ----

CDbObjectPages::CDbObjectPages()
{
    std::memset(tableName, 0, sizeof tableName);
}

// Expects sectorCount from before this page is added: a multiple of the block size then means that
// the page opens a new block. With 16 sectors per page and 128 per block, pages 1 to 8 share one
// count and page 9 starts the next. Without a block size, one count takes all pages.
void CDbObjectPages::AddPageRows(WORD rows)
{
    ULONGLONG perBlock = g_dbGeometry.sectorsPerBlock;
    if (blockRowCounts.empty() || (perBlock && sectorCount % perBlock == 0))
        blockRowCounts.push_back(rows);
    else
        blockRowCounts.back() = (WORD)(blockRowCounts.back() + rows);
    rowCount += rows;
}

// Adds up the block counts until they pass the record. With counts 3, 0 and 2, record 3 is in
// block 2, whose first record is 3; the empty block is never chosen because the sum must exceed
// the record. Past the last record the outputs stay untouched.
bool CDbObjectPages::FindBlockOfRecord(ULONGLONG record, int* block, ULONGLONG* firstRecord,
                                       DWORD* rowsInBlock) const
{
    ULONGLONG sum = 0;
    for (size_t i = 0; i < blockRowCounts.size(); ++i) {
        ULONGLONG next = sum + blockRowCounts[i];
        if (next > record) {
            if (block)
                *block = (int)i;
            if (firstRecord)
                *firstRecord = sum;
            if (rowsInBlock)
                *rowsInBlock = blockRowCounts[i];
            return true;
        }
        sum = next;
    }
    return false;
}

// Without parts, blocks lie back to back. In a merged object a part may end in a partly filled
// block, so whole parts count by their bytes and only the rest by blocks: after a first part of 2
// blocks and 90,000 bytes, block 3 is at 90,000 plus one block.
ULONGLONG CDbObjectPages::BlockOffset(int block) const
{
    if (parts.empty())
        return (ULONGLONG)block * DB_BLOCK_SIZE;
    ULONGLONG sum = 0;
    for (const DbObjectPart& part : parts) {
        if (block < part.blocks)
            return sum + (ULONGLONG)block * DB_BLOCK_SIZE;
        sum += part.bytes;
        block -= part.blocks;
    }
    return byteSize;
}

bool CDbObjectPages::LocateRecord(ULONGLONG record, ULONGLONG* blockPos, ULONGLONG* firstRecord,
                                  DWORD* rowsInBlock) const
{
    int block = 0;
    if (!FindBlockOfRecord(record, &block, firstRecord, rowsInBlock)) {
        // When no block holds the record, blockPos still gets the end of the data.
        if (blockPos)
            *blockPos = byteSize;
        return false;
    }
    if (blockPos)
        *blockPos = BlockOffset(block);
    return true;
}

// Appends another object with the same id behind this one. The other is changed in doing so: the
// offsets of its page runs are shifted, so it must not be merged a second time.
bool CDbObjectPages::Merge(CDbObjectPages& other)
{
    if (other.objectId != objectId || &other == this)
        return false;
    try {
        size_t needed = parts.size() + (parts.empty() ? 1 : 0) + std::max<size_t>(other.parts.size(), 1);
        if (parts.capacity() < needed)
            parts.reserve(needed + 1024);
        // Has to record the block count and size as they were before the other's are added below.
        if (parts.empty())
            parts.push_back({(int)blockRowCounts.size(), byteSize});
        if (other.parts.empty())
            parts.push_back({(int)other.blockRowCounts.size(), other.byteSize});
        else
            parts.insert(parts.end(), other.parts.begin(), other.parts.end());
        blockRowCounts.insert(blockRowCounts.end(), other.blockRowCounts.begin(), other.blockRowCounts.end());
    } catch (const std::bad_alloc&) {
        parts.clear();
        return false;
    }
    if (!extents.Append(other.extents))
        return false;
    // The other's pages now lie after this object's in the virtual file.
    for (int i = 0; i < other.pageRuns.GetCount(); ++i)
        other.pageRuns.GetAt(i)->offset += byteSize;
    chainLastPage = other.chainLastPage;
    chainNextOfLast = other.chainNextOfLast;
    maxColumns = std::max(maxColumns, other.maxColumns);
    sectorCount += other.sectorCount;
    // Grows only now, since the loop above shifts the runs by the old size.
    byteSize += other.byteSize;
    rowCount += other.rowCount;
    return pageRuns.Append(other.pageRuns);
}

bool CDbObjectPages::MatchesObjectIds(int firstId, int secondId) const
{
    return secondId != 0 && objectKey2 == secondId && objectId == firstId;
}

// ---- CDbObjectPagesArray ----

CDbObjectPages* CDbObjectPagesArray::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_objects[(size_t)index].get();
}

bool CDbObjectPagesArray::Add(CDbObjectPages* object)
{
    std::unique_ptr<CDbObjectPages> owned(object);
    try {
        m_objects.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int CDbObjectPagesArray::IndexOf(const CDbObjectPages* object) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_objects[(size_t)i].get() == object)
            return i;
    return -1;
}

CDbObjectPages* CDbObjectPagesArray::Find(int objectId, BYTE kind) const
{
    for (const auto& o : m_objects)
        if (o->objectId == objectId && o->objectKind == kind)
            return o.get();
    return nullptr;
}

CDbObjectPages* CDbObjectPagesArray::FindByKeys(int key1, int key2, int objectId) const
{
    for (const auto& o : m_objects)
        if (o->objectKey1 == key1 && o->objectKey2 == key2 && o->objectId == objectId)
            return o.get();
    return nullptr;
}

// The order matters: AddPageRows needs the sector count, and the page run the byte size, from
// before this page. The old byte size is the page's offset in the virtual file.
bool CDbObjectPagesArray::AddPageTo(CDbObjectPages* object, ULONGLONG diskSector, DWORD pageNumber, WORD rows,
                                    bool listed)
{
    try {
        object->AddPageRows(rows);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (listed && !object->pageRuns.AddPage(object->byteSize, pageNumber))
        return false;
    object->sectorCount += g_dbGeometry.sectorsPerPage;
    if (object->extents.AddRun(diskSector, g_dbGeometry.sectorsPerPage) < 0)
        return false;
    object->byteSize += g_dbGeometry.pageSize;
    return true;
}

bool CDbObjectPagesArray::AddPage(ULONGLONG diskSector, int objectId, BYTE kind, DWORD pageNumber, WORD rows,
                                  WORD listed, int columns)
{
    if (!IsDbGeometryUsable())
        return false;
    CDbObjectPages* object = m_last && m_last->objectId == objectId && m_last->objectKind == kind
                                 ? m_last
                                 : Find(objectId, kind);
    // Once a listed page has arrived, every later page added here gets a page run too, whatever
    // its own flag.
    if (listed)
        m_listedPages = 1;
    if (object) {
        m_last = object;
        object->maxColumns = std::max(object->maxColumns, columns);
        return AddPageTo(object, diskSector, pageNumber, rows, m_listedPages != 0);
    }
    CDbObjectPages* created = new (std::nothrow) CDbObjectPages;
    if (!created)
        return false;
    created->objectId = objectId;
    created->objectKind = kind;
    created->maxColumns = columns;
    if (!AddPageTo(created, diskSector, pageNumber, rows, m_listedPages != 0) || !Add(created)) {
        if (IndexOf(created) < 0)
            delete created;
        return false;
    }
    m_last = created;
    return true;
}

// Works like AddPage but tells objects apart by three keys, and records no page runs, so the page
// number passed on is a mere 0.
bool CDbObjectPagesArray::AddPageByKeys(ULONGLONG diskSector, int key1, int key2, int objectId, WORD rows)
{
    if (!IsDbGeometryUsable())
        return false;
    CDbObjectPages* object =
        m_last && m_last->objectKey1 == key1 && m_last->objectKey2 == key2 && m_last->objectId == objectId
            ? m_last
            : FindByKeys(key1, key2, objectId);
    if (object) {
        m_last = object;
        return AddPageTo(object, diskSector, 0, rows, false);
    }
    CDbObjectPages* created = new (std::nothrow) CDbObjectPages;
    if (!created)
        return false;
    created->objectKey1 = key1;
    created->objectKey2 = key2;
    created->objectId = objectId;
    if (!AddPageTo(created, diskSector, 0, rows, false) || !Add(created)) {
        if (IndexOf(created) < 0)
            delete created;
        return false;
    }
    m_last = created;
    return true;
}

void CDbObjectPagesArray::RemoveAll()
{
    m_objects.clear();
    // Would otherwise point at a destroyed object, which the next AddPage looks at first.
    m_last = nullptr;
}

// ---- records ----

CDbObjectPages* FindDbObjectPages(const CFileRecord* record)
{
    if (!record)
        return nullptr;
    CDbObjectPagesArray& objects = record->m_status == RECORD_STATUS_DB_DELETED ? g_deletedObjects : g_normalObjects;
    // The record's location is an index into the array, so it stays meaningful only while the
    // array keeps its objects.
    return objects.GetAt((int)(DWORD)record->m_location);
}

// Takes the first normal object with the id, whatever its kind. Kind, attributes and status are
// set before the search and so also change when nothing is found.
bool MakeDbObjectRecord(int objectId, CFileRecord* out)
{
    out->m_kind = RECORD_KIND_FILE;
    out->m_attributes = RECORD_ATTR_ARCHIVE;
    out->m_status = RECORD_STATUS_DB_LIVE;
    for (int i = 0; i < g_normalObjects.GetCount(); ++i) {
        CDbObjectPages* object = g_normalObjects.GetAt(i);
        if (object->objectId != objectId)
            continue;
        out->m_location = (ULONGLONG)i;
        out->m_recordNumber = (ULONGLONG)i;
        // Without an open volume the sector size is 0, and so is the record's size.
        out->m_size = object->sectorCount * CurrentSectorSize();
        return true;
    }
    return false;
}

// The returned map passes to the caller. Null stands for a record of another status, an index out
// of range, an object without extents or a failed allocation.
BYTE* BuildDbObjectExtents(const CFileRecord& record)
{
    if (record.m_status != RECORD_STATUS_DB_LIVE && record.m_status != RECORD_STATUS_DB_DELETED)
        return nullptr;
    CDbObjectPages* object = FindDbObjectPages(&record);
    if (!object || object->extents.GetCount() == 0)
        return nullptr;
    DWORD count = (DWORD)object->extents.GetCount();
    BYTE* map = AllocExtentMap(count, EXTENT_MAP_SECTORS);
    if (!map)
        return nullptr;
    for (DWORD i = 0; i < count; ++i) {
        RunEntry run = object->extents.GetRun((int)i);
        ExtentEntry e;
        e.start = run.start;
        e.length = run.length;
        SetExtentEntry(map, i, e);
    }
    return map;
}

// ---- page entries ----

bool CDbPageEntryBlocks::Push(ULONGLONG diskSector, int pageId, int nextPageId, int prevPageId, WORD rows)
{
    // Entries go into blocks that never move, so pointers from GetEntryPointers stay good while
    // further pages are pushed.
    if (!m_last || m_inLast == DB_PAGE_ENTRY_BLOCK) {
        Block* block = new (std::nothrow) Block();
        if (!block)
            return false;
        if (m_last)
            m_last->next = block;
        else
            m_first = block;
        m_last = block;
        ++m_blockCount;
        m_inLast = 0;
    }
    DbPageEntry& e = m_last->entries[m_inLast++];
    e.diskSector = diskSector;
    e.sequence = m_total + 1;
    e.pageId = pageId;
    e.nextPageId = nextPageId;
    e.prevPageId = prevPageId;
    e.rows = rows;
    ++m_total;
    return true;
}

// Binary search in slots 1 to count, which must be in ascending order of page id taken as
// unsigned. Slot 0 is not looked at, so a result of 0 means not found. For ids 5, 9, 20, the id 9
// is met at once in slot 2.
int FindPageEntry(DbPageEntry** entries, int count, DWORD pageId)
{
    if (!entries || pageId == 0)
        return 0;
    int low = 1, high = count;
    while (low <= high) {
        int mid = low + (high - low) / 2;
        DWORD id = (DWORD)entries[mid]->pageId;
        if (id == pageId)
            return mid;
        if (id < pageId)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return 0;
}

// The caller gets an array to release with delete[]; the entries stay with the blocks and die with
// Free. Slot 0 holds a shared zero entry, and the rest follow in push order, so FindPageEntry
// needs them sorted first.
DbPageEntry** CDbPageEntryBlocks::GetEntryPointers() const
{
    static DbPageEntry zero;
    if (m_total == 0)
        return nullptr;
    DbPageEntry** pointers = new (std::nothrow) DbPageEntry*[(size_t)m_total + 1]();
    if (!pointers)
        return nullptr;
    pointers[0] = &zero;
    int n = 1;
    // The second bound stops within the last block, which may be only partly filled.
    for (Block* b = m_first; b && n <= m_total; b = b->next)
        for (int i = 0; i < DB_PAGE_ENTRY_BLOCK && n <= m_total; ++i)
            pointers[n++] = &b->entries[i];
    return pointers;
}

void CDbPageEntryBlocks::Free()
{
    for (Block* b = m_first; b;) {
        Block* next = b->next;
        delete b;
        b = next;
    }
    m_first = m_last = nullptr;
    m_total = m_blockCount = m_inLast = 0;
}

bool CDbChainedObjectArray::AddPage(ULONGLONG diskSector, int objectId, BYTE kind, int pageId, int nextPageId,
                                    int prevPageId, WORD rows, int columns)
{
    CDbChainedObject* object = m_last && m_last->objectId == objectId && m_last->kind == kind ? m_last : nullptr;
    for (size_t i = 0; !object && i < m_objects.size(); ++i)
        if (m_objects[i]->objectId == objectId && m_objects[i]->kind == kind)
            object = m_objects[i].get();
    if (!object) {
        try {
            auto created = std::make_unique<CDbChainedObject>();
            created->objectId = objectId;
            created->kind = kind;
            created->maxColumns = columns;
            m_objects.push_back(std::move(created));
        } catch (const std::bad_alloc&) {
            return false;
        }
        object = m_objects.back().get();
    }
    // Stays valid when the vector grows, because the vector holds pointers and not the objects
    // themselves.
    m_last = object;
    object->maxColumns = std::max(object->maxColumns, columns);
    return object->entries.Push(diskSector, pageId, nextPageId, prevPageId, rows);
}

CDbChainedObject* CDbChainedObjectArray::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_objects[(size_t)index].get();
}

void CDbChainedObjectArray::RemoveAll()
{
    m_objects.clear();
    m_last = nullptr;
}
