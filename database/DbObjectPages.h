// Found database objects: the disk extents of an object's pages (its virtual
// file), its rows per 128 KB block, optionally its page-number runs, kept in
// two process-wide collections (objects of live rows and of deleted rows);
// and the page-entry lists from which chain scans rebuild page chains.
#pragma once

#include "core/RawArray.h"
#include "database/DbPageRun.h"
#include "database/DbTableDef.h"
#include "engine/FileRecord.h"

#include <memory>
#include <utility>
#include <vector>

struct DbObjectPart {
    int blocks = 0;
    ULONGLONG bytes = 0;
};

class CDbObjectPages {
public:
    CDbObjectPages();

    void AddPageRows(WORD rows);
    bool FindBlockOfRecord(ULONGLONG record, int* block, ULONGLONG* firstRecord, DWORD* rowsInBlock) const;
    ULONGLONG BlockOffset(int block) const;
    bool LocateRecord(ULONGLONG record, ULONGLONG* blockPos, ULONGLONG* firstRecord, DWORD* rowsInBlock) const;
    bool FindPageOffset(DWORD page, ULONGLONG* offset) const { return pageRuns.FindPageOffset(page, offset); }
    // Takes other's pages, counters and runs (same objectId); other is left
    // without page runs and must then be discarded.
    bool Merge(CDbObjectPages& other);
    // The second object id is not 0 and both ids equal the given pair.
    bool MatchesObjectIds(int firstId, int secondId) const;

    char tableName[DB_NAME_SIZE];
    int objectKey1 = 0;
    int objectKey2 = 0;
    int objectId = 0;
    int chainPrevOfFirst = 0;
    int chainFirstPage = 0;
    int chainLastPage = 0;
    int chainNextOfLast = 0;
    BYTE objectKind = 0;
    int maxColumns = 0;
    ULONGLONG sectorCount = 0;
    ULONGLONG byteSize = 0;
    CRunList extents;
    ULONGLONG rowCount = 0;
    std::vector<WORD> blockRowCounts;
    CDbPageRunList pageRuns;
    std::vector<DbObjectPart> parts;
    CDbTableDef tableDef;
    // The engine type whose scan found the object; 0 until the scan's
    // caller records it.
    int engineType = 0;
};

class CDbObjectPagesArray {
public:
    CDbObjectPages* GetAt(int index) const;
    int GetCount() const { return (int)m_objects.size(); }
    bool Add(CDbObjectPages* object); // takes ownership
    CDbObjectPages* Find(int objectId, BYTE kind) const;
    CDbObjectPages* FindByKeys(int key1, int key2, int objectId) const;
    bool AddPage(ULONGLONG diskSector, int objectId, BYTE kind, DWORD pageNumber, WORD rows, WORD listed,
                 int columns);
    bool AddPageByKeys(ULONGLONG diskSector, int key1, int key2, int objectId, WORD rows);
    void RemoveAll();
    int IndexOf(const CDbObjectPages* object) const;
    // Exchanges the objects (and the listed-pages state) with other's.
    void Swap(CDbObjectPagesArray& other)
    {
        m_objects.swap(other.m_objects);
        std::swap(m_last, other.m_last);
        std::swap(m_listedPages, other.m_listedPages);
    }

    WORD m_listedPages = 0;

    // One page of sectors, its rows and (listed) its page run added to the object.
    bool AddPageTo(CDbObjectPages* object, ULONGLONG diskSector, DWORD pageNumber, WORD rows, bool listed);

private:

    std::vector<std::unique_ptr<CDbObjectPages>> m_objects;
    CDbObjectPages* m_last = nullptr;
};

// The two collections for the whole run, and both as the document sees them.
CDbObjectPagesArray& GetDbNormalObjects();
CDbObjectPagesArray& GetDbDeletedObjects();
IDbObjectCollections& GetDbObjectCollectionsInterface();

CDbObjectPages* FindDbObjectPages(const CFileRecord* record);
bool MakeDbObjectRecord(int objectId, CFileRecord* out);
// A new sector extent map of the object behind a record of status 4 or 5.
BYTE* BuildDbObjectExtents(const CFileRecord& record);

struct DbPageEntry {
    ULONGLONG diskSector = 0;
    int sequence = 0;
    int pageId = 0;
    int nextPageId = 0;
    int prevPageId = 0;
    int rows = 0;
};

const int DB_PAGE_ENTRY_BLOCK = 1024;

// Bisection over entries 1..count sorted by page id (unsigned): the index of
// an entry with the page id; 0 for page id 0 or when none has it.
int FindPageEntry(DbPageEntry** entries, int count, DWORD pageId);

class CDbPageEntryBlocks {
public:
    CDbPageEntryBlocks() = default;
    ~CDbPageEntryBlocks() { Free(); }
    CDbPageEntryBlocks(const CDbPageEntryBlocks&) = delete;
    CDbPageEntryBlocks& operator=(const CDbPageEntryBlocks&) = delete;

    bool Push(ULONGLONG diskSector, int pageId, int nextPageId, int prevPageId, WORD rows);
    // total + 1 pointers: element 0 an all-zero entry, then the entries in
    // order; null when empty. The caller frees the array with delete[].
    DbPageEntry** GetEntryPointers() const;
    void Free();
    int GetTotal() const { return m_total; }
    int GetBlockCount() const { return m_blockCount; }

private:
    struct Block {
        DbPageEntry entries[DB_PAGE_ENTRY_BLOCK];
        Block* next = nullptr;
    };
    int m_total = 0;
    int m_blockCount = 0;
    int m_inLast = 0;
    Block* m_first = nullptr;
    Block* m_last = nullptr;
};

struct CDbChainedObject {
    int objectId = 0;
    BYTE kind = 0;
    int maxColumns = 0;
    CDbPageEntryBlocks entries;
};

class CDbChainedObjectArray {
public:
    bool AddPage(ULONGLONG diskSector, int objectId, BYTE kind, int pageId, int nextPageId, int prevPageId,
                 WORD rows, int columns);
    CDbChainedObject* GetAt(int index) const;
    int GetCount() const { return (int)m_objects.size(); }
    void RemoveAll();

private:
    std::vector<std::unique_ptr<CDbChainedObject>> m_objects;
    CDbChainedObject* m_last = nullptr;
};
