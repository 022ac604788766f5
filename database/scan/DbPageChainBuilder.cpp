#include "database/scan/DbPageChainBuilder.h"

#include "core/DiskVolume.h"
#include "database/DatabaseCore.h"
#include "database/DbPageGeometry.h"
#include "database/sqlserver/SqlServerCatalog.h"
#include "database/sqlserver/SqlServerExtractor.h"

#include <algorithm>
#include <vector>

namespace {

const int kIamPageSize = 8192;

WORD Get16(const BYTE* p)
{
    return (WORD)(p[0] | p[1] << 8);
}

DWORD Get32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

bool IsFree(const DbPageEntry* e)
{
    return e->sequence != 0;
}

int SinglePageCount(const CDbTableDef* def)
{
    return std::clamp(def->engineValue9, 0, 8);
}

} // namespace

int ComparePageEntryIds(const DbPageEntry* a, const DbPageEntry* b)
{
    DWORD x = (DWORD)a->pageId, y = (DWORD)b->pageId;
    return x < y ? -1 : x > y ? 1 : 0;
}

void SortPageEntries(DbPageEntry** entries, int count)
{
    if (!entries || count < 2)
        return;
    std::stable_sort(entries + 1, entries + 1 + count,
                     [](const DbPageEntry* a, const DbPageEntry* b) { return ComparePageEntryIds(a, b) < 0; });
}

int FindChainHead(DbPageEntry** entries, int count, int index)
{
    if (!entries || index < 1 || index > count)
        return index;
    int current = index;
    for (int steps = 0; steps < count; ++steps) {
        int previous = FindPageEntry(entries, count, (DWORD)entries[current]->prevPageId);
        if (previous == 0 || !IsFree(entries[previous]))
            return current;
        current = previous;
    }
    return index;
}

bool HasRepeatedPageIds(DbPageEntry** entries, int count)
{
    if (!entries || count < 2)
        return false;
    int n = std::min(count, 1000);
    int limit = count > 100 ? n / 10 : n / 3;
    int repeated = 0;
    for (int j = 1; j < n; ++j) {
        if (entries[j]->pageId == entries[j + 1]->pageId && ++repeated >= limit)
            return true;
    }
    return false;
}

CDbPageChainBuilder::CDbPageChainBuilder(int engineType, CDiskVolume* volume)
    : m_engineType(engineType), m_volume(volume)
{
}

CDbPageChainBuilder::~CDbPageChainBuilder() = default;

int CDbPageChainBuilder::FindLinkedEntry(DbPageEntry** entries, int count, int pageId, int previous) const
{
    int found = FindPageEntry(entries, count, (DWORD)pageId);
    if (found == 0)
        return 0;
    // Among entries of one page id, the free one that links back.
    int first = found;
    while (first > 1 && entries[first - 1]->pageId == pageId)
        --first;
    for (int i = first; i <= count && entries[i]->pageId == pageId; ++i)
        if (IsFree(entries[i]) && entries[i]->prevPageId == previous)
            return i;
    return 0;
}

int CDbPageChainBuilder::SumChainRows(DbPageEntry** entries, int count, int head, ULONGLONG* rows)
{
    if (rows)
        *rows = 0;
    if (!entries || head < 1 || head > count || !IsFree(entries[head]) || entries[head]->prevPageId != 0)
        return 0;
    ULONGLONG total = 0;
    int current = head;
    for (int steps = 0; steps < count; ++steps) {
        const DbPageEntry* e = entries[current];
        total += (ULONGLONG)e->rows;
        if (e->nextPageId == 0) {
            if (rows)
                *rows = total;
            return 1;
        }
        current = FindLinkedEntry(entries, count, e->nextPageId, e->pageId);
        if (current == 0)
            return 0;
    }
    return 0;
}

int CDbPageChainBuilder::ReadIamSinglePages(CDbTableDef* def, const CDbChainedObject& object)
{
    if (!def || !m_volume)
        return 0;
    std::fill(std::begin(def->singlePages), std::end(def->singlePages), 0);
    WORD sectorSize = m_volume->m_sectorSize ? m_volume->m_sectorSize : 512;
    if (sectorSize > kIamPageSize || def->catalogPage == 0 || sectorSize < 192)
        return 0;
    std::vector<BYTE> sector(sectorSize);
    if (m_volume->ReadSectors(sector.data(), def->catalogPage * (kIamPageSize / sectorSize), 1) != 1)
        return 0;
    const BYTE* p = sector.data();
    if (p[0] != 1 || p[1] != 10 || Get16(p + 14) != 90 || (int)Get32(p + 24) != object.objectId ||
        Get16(p + 22) != 2 || Get16(p + 96) != 0 || Get16(p + 98) != 94)
        return 0;
    for (int i = 0; i < 8 && i < def->engineValue9; ++i) {
        DWORD page = Get32(p + 142 + 6 * i);
        if (page == 0)
            break;
        def->singlePages[i] = (int)page;
    }
    return 1;
}

int CDbPageChainBuilder::CheckIamChains(CDbTableDef* def, const CDbChainedObject& object, DbPageEntry** entries,
                                        int count)
{
    if (m_engineType != DB_ENGINE_SQLSERVER || !def || !ReadIamSinglePages(def, object))
        return 0;
    if (def->engineValue9 < 2 || def->engineValue9 > 8)
        return 0;
    ULONGLONG total = 0;
    int chains = 0;
    for (int i = 0; i < def->engineValue9 && def->singlePages[i] != 0; ++i) {
        int head = FindPageEntry(entries, count, (DWORD)def->singlePages[i]);
        ULONGLONG rows = 0;
        if (head == 0 || !SumChainRows(entries, count, head, &rows))
            return 0;
        total += rows;
        if (total > def->catalogRows)
            return 0;
        ++chains;
    }
    def->engineValue9 = chains;
    return 1;
}

int CDbPageChainBuilder::IsIamSinglePage(const CDbTableDef* def, int pageId) const
{
    if (!def)
        return 0;
    for (int i = 0; i < SinglePageCount(def); ++i)
        if (def->singlePages[i] == pageId && pageId != 0)
            return 1;
    return 0;
}

int CDbPageChainBuilder::FindObjectDefinition(const CDbChainedObject& object) const
{
    const CDbTableList& list = GetDbTableList();
    if (m_engineType == DB_ENGINE_SQLSERVER)
        return FindSqlServerTableDef(list, object.objectId, object.kind);
    return list.FindByObjectId(object.objectId);
}

int CDbPageChainBuilder::MatchChainsToTable(const CDbChainedObject& object, DbPageEntry** entries, int count)
{
    CDbTableList& list = GetDbTableList();
    int index = FindObjectDefinition(object);
    if (index < 0)
        return 0;
    CDbTableDef* def = list.GetAt(index);
    def->chainsMatched = 0;
    m_collected.SetSize(0);
    if (m_engineType == DB_ENGINE_SQLSERVER && m_extractor) {
        m_extractor->SetPageEntryTable(entries, count);
        m_extractor->SetIndexKind(def->engineValue7, def->engineValue6);
        m_extractor->OpenByIndexTree((DWORD)def->engineValue3);
        m_extractor->EndPageListRead();
        m_extractor->SetPageEntryTable(nullptr, 0);
        const CDwordSet& pages = m_extractor->GetListedPages();
        for (int i = 0; i < pages.GetCount(); ++i)
            m_collected.Insert(pages.GetValue(i));
        if (m_collected.GetCount() == count) {
            def->chainsMatched = 1;
            return 1;
        }
    }
    if (CheckIamChains(def, object, entries, count)) {
        def->chainsMatched = 1;
        return 1;
    }
    ULONGLONG total = 0;
    int chains = 0;
    for (int i = 1; i <= count; ++i) {
        if (!IsFree(entries[i]) || entries[i]->prevPageId != 0)
            continue;
        ULONGLONG rows = 0;
        if (!SumChainRows(entries, count, i, &rows))
            return 0;
        total += rows;
        ++chains;
    }
    if ((def->engineValue7 == 1 || (chains != def->engineValue9 && chains != def->engineValue10)) &&
        total > def->catalogRows)
        return 0;
    def->chainsMatched = 1;
    return 1;
}

int CDbPageChainBuilder::AddChainAsObject(const CDbChainedObject& object, DbPageEntry** entries, int count, int head)
{
    if (!entries || head < 1 || head > count || !IsFree(entries[head]) || !IsDbGeometryUsable())
        return 0;
    const DbPageEntry* h = entries[head];
    CDbTableList& list = GetDbTableList();
    int index = FindObjectDefinition(object);
    const CDbTableDef* def = index >= 0 ? list.GetAt(index) : nullptr;
    bool single = h->prevPageId == 0 && h->nextPageId == 0;
    bool merge = false;
    CDbObjectPagesArray* target = &GetDbDeletedObjects();
    if (def && (m_collected.Contains((DWORD)h->pageId) ||
                (h->prevPageId == 0 && (def->chainsMatched || IsIamSinglePage(def, h->pageId))) ||
                (m_engineType == DB_ENGINE_SQLSERVER && !def->chainsMatched && def->engineValue7 == 0 && single))) {
        target = &GetDbNormalObjects();
        merge = true;
    } else if (def && h->pageId == def->engineValue1) {
        target = &GetDbNormalObjects();
    } else if (!def && m_engineType == DB_ENGINE_SQLSERVER && single) {
        merge = true;
    }
    CDbObjectPages* o = merge ? target->Find(object.objectId, object.kind) : nullptr;
    if (o) {
        o->maxColumns = std::max(o->maxColumns, object.maxColumns);
    } else {
        auto made = std::make_unique<CDbObjectPages>();
        made->objectId = object.objectId;
        made->objectKind = object.kind;
        made->maxColumns = object.maxColumns;
        made->chainPrevOfFirst = h->prevPageId;
        made->chainFirstPage = h->pageId;
        o = made.get();
        if (!target->Add(made.release()))
            return 0;
    }
    int current = head;
    for (int steps = 0; current != 0 && steps < count; ++steps) {
        DbPageEntry* e = entries[current];
        if (!target->AddPageTo(o, e->diskSector, (DWORD)e->pageId, (WORD)e->rows, false))
            return 0;
        e->sequence = 0;
        ++m_placed;
        o->chainLastPage = e->pageId;
        o->chainNextOfLast = e->nextPageId;
        current = e->nextPageId ? FindLinkedEntry(entries, count, e->nextPageId, e->pageId) : 0;
    }
    return 1;
}

bool CDbPageChainBuilder::AddChainedObjects(const CDbChainedObjectArray& chained)
{
    for (int i = 0; i < chained.GetCount(); ++i) {
        const CDbChainedObject* object = chained.GetAt(i);
        std::unique_ptr<DbPageEntry*[]> pointers(object->entries.GetEntryPointers());
        if (!pointers)
            continue;
        DbPageEntry** entries = pointers.get();
        int count = object->entries.GetTotal();
        SortPageEntries(entries, count);
        MatchChainsToTable(*object, entries, count);
        for (int k = 1; k <= count; ++k)
            if (IsFree(entries[k]) && entries[k]->prevPageId == 0 && !AddChainAsObject(*object, entries, count, k))
                return false;
        // Chains whose head was not found: from as far back as the links go.
        for (int k = 1; k <= count; ++k) {
            if (IsFree(entries[k]) && !AddChainAsObject(*object, entries, count, FindChainHead(entries, count, k)))
                return false;
            // A head found by page id alone may not lead back to the entry.
            if (IsFree(entries[k]) && !AddChainAsObject(*object, entries, count, k))
                return false;
        }
    }
    return true;
}
