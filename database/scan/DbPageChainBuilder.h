// The page-chain builder: turns the page entries a SQL Server or Sybase scan
// collected per object into found objects whose pages follow the engine's
// own chains. Entries are sorted by page id; a next link counts only when
// the page it names links back; chains are checked against the table's
// catalogue figures (rows; for SQL Server the single-page allocations of
// its first IAM page and the pages under its index tree) and each chain
// becomes one object in the normal or the deleted collection. Every walk
// is bounded by the number of entries, so cycles and repeated ids end.
#pragma once

#include "core/RawArray.h"
#include "database/DbObjectPages.h"

#include <memory>

class CDiskVolume;
class CSqlServerExtractor;

int ComparePageEntryIds(const DbPageEntry* a, const DbPageEntry* b);
// Sorts entries 1..count by page id (unsigned).
void SortPageEntries(DbPageEntry** entries, int count);
// The earliest entry reached by previous links from index (free entries
// only, at most count steps); index itself when the links loop.
int FindChainHead(DbPageEntry** entries, int count, int index);
bool HasRepeatedPageIds(DbPageEntry** entries, int count);

class CDbPageChainBuilder {
public:
    CDbPageChainBuilder(int engineType, CDiskVolume* volume);
    ~CDbPageChainBuilder();
    // The extractor whose index-tree walk checks SQL Server tables (optional).
    void SetSqlServerExtractor(CSqlServerExtractor* extractor) { m_extractor = extractor; }

    int SumChainRows(DbPageEntry** entries, int count, int head, ULONGLONG* rows);
    int ReadIamSinglePages(CDbTableDef* def, const CDbChainedObject& object);
    int CheckIamChains(CDbTableDef* def, const CDbChainedObject& object, DbPageEntry** entries, int count);
    int IsIamSinglePage(const CDbTableDef* def, int pageId) const;
    // The index of the object's table definition (SQL Server: by its pages' allocation unit); -1 for none.
    int FindObjectDefinition(const CDbChainedObject& object) const;
    int MatchChainsToTable(const CDbChainedObject& object, DbPageEntry** entries, int count);
    int AddChainAsObject(const CDbChainedObject& object, DbPageEntry** entries, int count, int head);
    // Every object of the collection: its entries sorted, matched to its
    // table, then a chain from each free head, then from each entry still
    // free (its chain's head as far as links go back). False when an object
    // could not be recorded.
    bool AddChainedObjects(const CDbChainedObjectArray& chained);
    ULONGLONG GetPagesPlaced() const { return m_placed; }

private:
    // The free entry of the page id that links back to previous; 0 when none.
    int FindLinkedEntry(DbPageEntry** entries, int count, int pageId, int previous) const;

    int m_engineType;
    CDiskVolume* m_volume;
    CSqlServerExtractor* m_extractor = nullptr;
    CDwordSet m_collected;
    ULONGLONG m_placed = 0;
};
