// What the database tests share: a document over a volume in memory whose
// pages the test places, the found-object collections filled as a scan
// fills them, and the object records the document makes of them.
#pragma once

#include "core/MemoryVolumeForTest.h"
#include "database/DatabaseCore.h"
#include "database/test/TestDbEngine.h"
#include "engine/CorvessaDoc.h"

#include <memory>
#include <vector>

namespace testdb {

class DbBench {
public:
    explicit DbBench(ULONGLONG sectors = 4096, WORD sectorSize = 512)
        : m_volume(std::make_unique<CMemoryVolume>(&m_engine, sectors, sectorSize))
    {
        RegisterDatabaseCore(&m_doc);
        SetDbPageSize(8192, sectorSize);
        m_doc.m_volume = m_volume.get();
        GetDbNormalObjects().RemoveAll();
        GetDbDeletedObjects().RemoveAll();
    }
    ~DbBench()
    {
        m_doc.m_volume = nullptr;
        GetDbNormalObjects().RemoveAll();
        GetDbDeletedObjects().RemoveAll();
        GetDbNormalObjects().m_listedPages = 0;
        GetDbDeletedObjects().m_listedPages = 0;
        SetDbPageSize(8192, 512);
    }

    // Writes a page at a sector and records it as a scan would (live rows in
    // the normal collection, deleted rows in the deleted one).
    void PlacePage(const CDbTableDef& def, int objectId, const std::vector<Row>& rows, ULONGLONG sector,
                   bool deletedCollection = false, DWORD pageNumber = 0, WORD listed = 0)
    {
        int pageSize = (int)g_dbGeometry.pageSize;
        std::vector<BYTE> page = BuildPage(def, objectId, rows, pageSize);
        std::memcpy(&m_volume->m_data[(size_t)sector * m_volume->m_sectorSize], page.data(), page.size());
        WORD counted = 0;
        for (const Row& r : rows)
            counted += (r.flag == 1) == deletedCollection ? 1 : 0;
        CDbObjectPagesArray& objects = deletedCollection ? GetDbDeletedObjects() : GetDbNormalObjects();
        objects.AddPage(sector, objectId, 0, pageNumber, counted, listed, def.GetColumnCount());
    }

    // Records of the found objects, as the document makes them.
    void MakeRecords()
    {
        m_doc.m_dbNormalObjects.RemoveAll();
        m_doc.m_dbDeletedObjects.RemoveAll();
        m_doc.AddDbObjectRecords();
    }
    CFileRecord* Normal(int i) { return m_doc.m_dbNormalObjects.GetAt(i); }
    CFileRecord* Deleted(int i) { return m_doc.m_dbDeletedObjects.GetAt(i); }

    CMemoryVolume& Volume() { return *m_volume; }
    CCorvessaDoc& Doc() { return m_doc; }

private:
    TestEngine m_engine;
    CCorvessaDoc m_doc;
    std::unique_ptr<CMemoryVolume> m_volume;
};

// A table: ID INT, NAME CHAR(len), and further CHAR columns as asked.
inline CDbTableDef MakeTable(const char* name, int charColumns = 1, int charLength = 40)
{
    CDbTableDef def;
    std::snprintf(def.name, sizeof def.name, "%s", name);
    CDbColumnDef c;
    c.Set("ID", 11, 0, 0, 0, 1, 0);
    def.AddColumn(c);
    for (int i = 0; i < charColumns; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, i == 0 ? "NAME" : "TEXT%d", i);
        c.Set(n, 1, charLength, 0, 1, (short)(i + 2), 0);
        def.AddColumn(c);
    }
    return def;
}

// count rows with ids first, first + 1, ... and names "name<id>".
inline std::vector<Row> NumberedRows(const CDbTableDef& def, int first, int count)
{
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
        Row r;
        r.values.push_back(std::to_string(first + i));
        for (int c = 1; c < def.GetColumnCount(); ++c)
            r.values.push_back("name" + std::to_string(first + i) + (c > 1 ? "_" + std::to_string(c) : ""));
        rows.push_back(r);
    }
    return rows;
}

// Places pages of consecutive numbered rows from sector start on (one page
// after another, gap sectors between pages); the ids run from 0.
inline void PlaceNumberedObject(DbBench& bench, const CDbTableDef& def, int objectId, int records, int perPage,
                                ULONGLONG start, ULONGLONG gap = 0)
{
    ULONGLONG sector = start;
    for (int first = 0; first < records; first += perPage) {
        int n = std::min(perPage, records - first);
        bench.PlacePage(def, objectId, NumberedRows(def, first, n), sector);
        sector += g_dbGeometry.sectorsPerPage + gap;
    }
}

// Writes every record of an opened extractor (at most limit); the records written.
inline int WriteAllRecords(CDbTableExtractor& x, int limit = -1)
{
    int n = 0;
    if (x.GetRecordCount() == 0)
        return 0;
    do {
        x.WriteRecord();
        ++n;
    } while ((limit < 0 || n < limit) && x.MoveNext());
    return n;
}

} // namespace testdb
