/*
 * Tries positions across a cluster range as starts of database pages and records the pages that
 * the engine's probe accepts. RunDbPageScan checks engine, geometry and range, then hands over to
 * one CPageScan run method per engine. The run methods pass a probe to the shared Loop, which
 * handles buffering, stepping, host updates and the cancel check. Oracle, DB2 and Informix pages
 * go straight into the global collections, while SQL Server and Sybase pages are gathered per
 * object and moved there after the loop. g_dbGeometry is shared state and must be set first, since
 * probes and Loop take their sizes from it.
 */
#include "database/scan/DbPageScan.h"

#include "core/DiskVolume.h"
#include "core/ElapsedTime.h"
#include "database/DatabaseCore.h"
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/db2/Db2Catalog.h"
#include "database/db2/Db2Extractor.h"
#include "database/informix/InformixCatalog.h"
#include "database/informix/InformixRootInfo.h"
#include "database/oracle/OracleDictionary.h"
#include "database/oracle/OracleExtractor.h"
#include "database/scan/DbPageChainBuilder.h"
#include "database/sqlserver/SqlServerCatalog.h"
#include "database/sqlserver/SqlServerExtractor.h"
#include "database/sybase/SybaseCatalog.h"
#include "database/sybase/SybaseExtractor.h"
#include "engine/CorvessaDoc.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// These are the values of the Win32 IDOK and IDCANCEL, which callers get back from RunDbPageScan.
const int kIdOk = 1;
const int kIdCancel = 2;

// Decimal text of a number (the scan sets one for every position it tries).
void FormatDecimal(unsigned long long value, char* out)
{
    // Digits come out lowest first, so 507 is stored as 7, 0, 5 and then copied in reverse. The
    // do-while gives "0" for zero. A 64-bit value has at most 20 digits, and out needs room for
    // them plus the terminator.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    out[n] = 0;
}

// Holds references to the document, volume, host and stats, so all four must outlive the object.
// One object serves one run, because m_firstReadDone is not reset between runs.
class CPageScan {
public:
    CPageScan(CCorvessaDoc& doc, CDiskVolume& volume, DWORD first, DWORD last, IDbPageScanHost& host,
              DbPageScanStats& stats)
        : m_doc(doc), m_volume(volume), m_first(first), m_last(last), m_host(host), m_stats(stats)
    {
    }

    int RunOracle()
    {
        COracleExtractor probe(&m_volume, (int)m_doc.m_dbScanByteOrder, (int)g_dbGeometry.pageSize);
        int result = Loop([&](const BYTE* page, ULONGLONG sector) -> int {
            int id = 0, address = 0, order = 0, entries = 0;
            BYTE kind = 0;
            if (!probe.ParseBlockHeader(page, &id, &kind, &address, &order, &entries))
                return 0;
            int live = 0, livePieces = 0, deleted = 0, deletedPieces = 0, columns = 0;
            if (!probe.CountPageRows(page, &live, &livePieces, &deleted, &deletedPieces, &columns))
                return 0;
            // The two checks are independent: a page holding both live and deleted rows is entered
            // in both collections. A page with neither is recorded nowhere but still returns 1, so
            // it counts as a hit and is stepped over whole.
            if (live || livePieces) {
                if (!GetDbNormalObjects().AddPage(sector, id, kind, (DWORD)address, (WORD)live, (WORD)livePieces,
                                                  columns))
                    return -1;
            }
            if (deleted || deletedPieces) {
                if (!GetDbDeletedObjects().AddPage(sector, id, kind, (DWORD)address, (WORD)deleted,
                                                   (WORD)deletedPieces, columns))
                    return -1;
            }
            return 1;
        });
        // The probe's byte order is written back after a cancel too, but not when no sector could
        // be read, so the document then keeps its earlier value.
        if (m_firstReadDone)
            m_doc.m_dbByteOrder = (DWORD)probe.GetByteOrder();
        return result;
    }

    // SQL Server: the catalogue first; with it, candidates on the database
    // file's page grid from the volume start. Pages are collected per object
    // and turned into objects in the order found, also after a cancel.
    int RunSqlServer()
    {
        bool catalog = ScanSqlServerCatalog(m_doc, &m_volume) != 0;
        CDbChainedObjectArray chained;
        CSqlServerExtractor probe(&m_volume, 1, (int)g_dbGeometry.pageSize);
        ULONGLONG spp = g_dbGeometry.sectorsPerPage;
        // With the catalogue, the miss step and the grid are both one page. A hit steps one page
        // as well, so the scan stays on the grid to the end; without the catalogue a miss moves
        // one sector.
        int result = Loop([&](const BYTE* page, ULONGLONG sector) { return ProbeChained(probe, chained, page, sector); },
                          catalog ? spp : 1, catalog ? spp : 1);
        // A failure to record turns the result into a cancel. Otherwise the loop's own result is
        // returned, so a cancelled scan still reports the cancel after its pages are stored.
        if (!RecordChainedPages(chained))
            return kIdCancel;
        return result;
    }

    // Sybase: the geometry and the catalogue first; with the catalogue,
    // candidates on the page grid counted from the database base offset.
    int RunSybase()
    {
        SybaseScanSetup setup = PrepareSybaseScan(m_doc, &m_volume);
        // Checked again after the preparation, because the probe and Loop below work with the
        // geometry as it stands now, and Loop divides by sectorsPerPage.
        if (!IsDbGeometryUsable()) {
            m_host.ShowMessage(DB_SCAN_MESSAGE_GEOMETRY);
            return kIdCancel;
        }
        CDbChainedObjectArray chained;
        CSybaseExtractor probe(&m_volume, setup.byteOrder, (int)g_dbGeometry.pageSize);
        probe.SetEngineVersion(setup.version);
        ULONGLONG spp = g_dbGeometry.sectorsPerPage;
        // The base offset is in bytes and Loop wants sectors: 1048576 / 512 gives origin 2048. The
        // fallback to 512 keeps a zero sector size from becoming a division by zero.
        WORD sectorSize = m_volume.m_sectorSize ? m_volume.m_sectorSize : 512;
        int result = Loop([&](const BYTE* page, ULONGLONG sector) { return ProbeChained(probe, chained, page, sector); },
                          setup.catalog ? spp : 1, setup.catalog ? spp : 1, setup.baseOffset / sectorSize);
        if (!RecordChainedPages(chained))
            return kIdCancel;
        return result;
    }

    // DB2: pages keyed by their three keys; the byte order of the first
    // accepted page holds for the rest of the scan.
    int RunDb2()
    {
        CDb2Extractor probe(&m_volume, (int)m_doc.m_dbScanByteOrder, (int)g_dbGeometry.pageSize);
        return Loop([&](const BYTE* page, ULONGLONG sector) -> int {
            int key1 = 0, key2 = 0, key3 = 0, firstSlot = 0;
            if (!probe.ParsePageHeader(page, &key1, &key2, &key3, &firstSlot))
                return 0;
            int live = 0, second = 0, deleted = 0, fourth = 0, columns = 0;
            if (!probe.CountPageRows(page, &live, &second, &deleted, &fourth, &columns))
                return 0;
            return RecordDb2Page(sector, key1, key2, key3, live, second, deleted, fourth) ? 1 : -1;
        });
    }

    // Informix: the root chunk and the catalogue of the source file first.
    // Pages are keyed by chunk and run: consecutive pages, with or without
    // rows, are one run; each break of the page sequence starts the next.
    int RunInformix()
    {
        const char* source = m_doc.m_engine.GetSourcePathText();
        LoadInformixChunkFile(m_doc, source, 0);
        ScanInformixCatalog(m_doc, source, 0);
        // The page size is set after the catalogue reads and before the probe is built, since the
        // probe's constructor takes it from g_dbGeometry.
        SetDbEnginePageSize(DB_ENGINE_INFORMIX, m_volume.m_sectorSize);
        CInformixExtractor probe(&m_volume, (int)m_doc.m_dbScanByteOrder, (int)g_dbGeometry.pageSize);
        DWORD run = 1;
        bool pageStep = false;
        return Loop([&](const BYTE* page, ULONGLONG sector) -> int {
            int chunk = 0, address = 0, rows = 0, second = 0, deleted = 0, fourth = 0, columns = 0;
            short flags = 0;
            if (probe.ParsePageHeader(page, &chunk, &address, &flags) &&
                probe.CountPageRows(page, &rows, &second, &deleted, &fourth, &columns)) {
                // Clears the low 20 bits of the address and puts the run number there: address
                // 0x00300045 in run 2 gives key 0x00300002. Pages of one run with the same upper
                // bits therefore share an object.
                int key = (int)(((DWORD)address >> 20 << 20) + run);
                if ((rows || second) &&
                    !GetDbNormalObjects().AddPage(sector, key, 0, (DWORD)address, (WORD)rows, (WORD)second, columns))
                    return -1;
                pageStep = true;
                return 1;
            }
            // Directly after an accepted page, a valid page that fails the probes is stepped over
            // whole and keeps the run open. Anything else closes the run once: five misses in a
            // row after a page raise run by 1, not 5, because pageStep is already false from the
            // second on.
            if (pageStep && probe.IsValidPage(page))
                return 2;
            if (pageStep)
                ++run;
            pageStep = false;
            return 0;
        });
    }

private:
    // A SQL Server or Sybase candidate: a page with live rows (or, for
    // Sybase, a text page: the second figure) becomes a page entry of its
    // object. 1 hit, 0 miss, -1 recording failed.
    template <class Extractor>
    static int ProbeChained(Extractor& probe, CDbChainedObjectArray& chained, const BYTE* page, ULONGLONG sector)
    {
        int id = 0;
        BYTE kind = 0;
        DWORD number = 0, next = 0, previous = 0;
        if (!probe.ParsePageHeader(page, &id, &kind, &number, &next, &previous))
            return 0;
        int rows = 0, second = 0, third = 0, fourth = 0, columns = 0;
        if (!probe.CountPageRows(page, &rows, &second, &third, &fourth, &columns))
            return 0;
        // The page number and both links are kept with the entry so that the chain builder can
        // order the pages later. A page with neither figure is still a hit, but leaves no entry.
        if ((rows || second) &&
            !chained.AddPage(sector, id, kind, (int)number, (int)next, (int)previous, (WORD)rows, columns))
            return -1;
        return 1;
    }

    bool RecordChainedPages(CDbChainedObjectArray& chained)
    {
        if (!m_host.OrdersPagesByChains())
            return AddChainedPages(chained);
        CDbPageChainBuilder builder((int)m_doc.m_dbEngine, &m_volume);
        // SQL Server tables are also checked along their index trees.
        std::unique_ptr<CSqlServerExtractor> trees;
        if (m_doc.m_dbEngine == DB_ENGINE_SQLSERVER) {
            // The builder gets a plain pointer, so the extractor is held here until
            // AddChainedObjects has finished.
            trees = std::make_unique<CSqlServerExtractor>(&m_volume, 1, (int)g_dbGeometry.pageSize);
            builder.SetSqlServerExtractor(trees.get());
        }
        return builder.AddChainedObjects(chained);
    }

    static bool AddChainedPages(CDbChainedObjectArray& chained)
    {
        for (int i = 0; i < chained.GetCount(); ++i) {
            CDbChainedObject* o = chained.GetAt(i);
            // The pointer array is freed here, the entries it points to are not. Its slots count
            // from 1 to total, hence the loop bounds below. An object without an array is skipped
            // and does not fail the recording.
            std::unique_ptr<DbPageEntry*[]> entries(o->entries.GetEntryPointers());
            if (!entries)
                continue;
            int total = o->entries.GetTotal();
            for (int k = 1; k <= total; ++k) {
                const DbPageEntry* e = entries[(size_t)k];
                if (!GetDbNormalObjects().AddPage(e->diskSector, o->objectId, o->kind, (DWORD)e->pageId,
                                                  (WORD)e->rows, 0, o->maxColumns))
                    return false;
            }
        }
        return true;
    }

    // probe: 1 hit, 0 miss, 2 a page stepped over, -1 recording failed. Misses step missStep
    // sectors; with a grid the first candidate is the first sector on it
    // (counted from the sector origin).
    template <class Probe> int Loop(Probe probe, ULONGLONG missStep = 1, ULONGLONG grid = 1, ULONGLONG origin = 0)
    {
        ULONGLONG spp = g_dbGeometry.sectorsPerPage;
        WORD sectorSize = m_volume.m_sectorSize;
        ULONGLONG current = m_volume.ClusterToSector(m_first);
        // The last cluster is included, so end is the sector just behind it. A cluster size of 0
        // counts as one sector.
        ULONGLONG end = m_volume.ClusterToSector(m_last) + (m_volume.m_sectorsPerCluster ? m_volume.m_sectorsPerCluster : 1);
        // Moves up to the next sector that lies on the grid as counted from the origin. With grid
        // 16, origin 5 and current 20, (20 + 16 - 5) % 16 is 15, so current grows by 1 to 21,
        // which is 5 + 16. Adding grid before subtracting keeps the unsigned value from wrapping.
        if (grid > 1 && (current + grid - origin % grid) % grid)
            current += grid - (current + grid - origin % grid) % grid;
        if (end <= current)
            return kIdOk;
        // A read covers whole pages, about 128 sectors but at least two pages: 16 sectors per page
        // give 128, 200 give 400.
        ULONGLONG n = std::max<ULONGLONG>(2 * spp, (128 / spp) * spp);
        std::vector<BYTE> buffer;
        try {
            // The extra page of room takes the unread rest, always shorter than a page, that is
            // carried in front of a full read of n sectors. The zero fill matters when the first
            // read is shorter than a page.
            buffer.assign((size_t)((n + spp) * sectorSize), 0);
        } catch (const std::bad_alloc&) {
            m_host.ShowMessage(DB_SCAN_MESSAGE_MEMORY);
            return kIdCancel;
        }
        ULONGLONG count = std::min(n, end - current);
        if (m_volume.ReadSectors(buffer.data(), current, (int)count) != (int)count)
            return kIdCancel;
        m_firstReadDone = true;
        ULONGLONG valid = count, pos = 0;
        ULONGLONG refresh = 0;
        time_t start = time(nullptr), shown = start;
        char text[64];
        while (current < end) {
            // Refills as soon as less than a page is left, so the probe gets a full page of
            // buffer. With 16 sectors per page and 128 read, 113 single steps leave 15 sectors;
            // these move to the front and up to 128 new ones follow.
            if (valid < spp) {
                std::memmove(buffer.data(), buffer.data() + pos * sectorSize, (size_t)(valid * sectorSize));
                // Near the end of the range valid may already cover everything left. The inner min
                // keeps the unsigned subtraction from wrapping, and want becomes 0, so nothing
                // behind the range is read.
                ULONGLONG want = std::min(n, end - current - std::min(valid, end - current));
                // What is not read stays zero.
                std::memset(buffer.data() + (valid + want) * sectorSize, 0, (size_t)((n - want) * sectorSize));
                if (want > 0) {
                    // A short read counts as a failure and ends the scan, but pages already
                    // recorded stay recorded.
                    int got = m_volume.ReadSectors(buffer.data() + valid * sectorSize, current + valid, (int)want);
                    if (got != (int)want)
                        return kIdCancel;
                }
                valid += want;
                pos = 0;
            }
            DWORD cluster = m_volume.SectorToCluster(current);
            ++m_stats.candidates;
            int hit = probe(buffer.data() + pos * sectorSize, current);
            if (hit < 0)
                break;
            ULONGLONG step = hit == 2 ? spp : missStep;
            if (hit == 1) {
                ++m_stats.hits;
                FormatDecimal(m_stats.hits, text);
                m_host.SetText(DB_SCAN_TEXT_HITS, text);
                FormatDecimal((unsigned long long)GetDbNormalObjects().GetCount(), text);
                m_host.SetText(DB_SCAN_TEXT_OBJECTS, text);
                step = spp;
            }
            // A range of one cluster would divide by zero here, so it reports no progress at all.
            if (m_last != m_first)
                m_host.SetProgress((int)((ULONGLONG)(cluster - m_first) * 100 / (ULONGLONG)(m_last - m_first)));
            FormatDecimal(cluster, text);
            m_host.SetText(DB_SCAN_TEXT_CLUSTER, text);
            time_t now = time(nullptr);
            // The times are updated at most once per second, and not within the first cluster,
            // where the estimate would divide by zero. The rest is scaled from the clusters done:
            // 10 seconds for 25 of 100 clusters leave 10 * 75 / 25 = 30 seconds.
            if (now != shown && cluster != m_first) {
                shown = now;
                LONG elapsed = (LONG)(now - start);
                FormatElapsedTime(elapsed, text, sizeof text);
                m_host.SetText(DB_SCAN_TEXT_ELAPSED, text);
                LONG remaining = cluster > m_first
                                     ? (LONG)((ULONGLONG)elapsed * (m_last - cluster) / (cluster - m_first))
                                     : 0;
                FormatElapsedTime(remaining, text, sizeof text);
                m_host.SetText(DB_SCAN_TEXT_REMAINING, text);
            }
            m_host.Pump();
            ++m_stats.pumps;
            // Refresh runs on the first candidate and then about every 1024 sectors covered, which
            // is 1024 misses of one sector or 64 pages of 16.
            if (refresh == 0)
                m_host.Refresh();
            refresh += step;
            if (refresh >= 1024)
                refresh = 0;
            // Asked after the pump, so that a cancel message just dispatched takes effect at once.
            // The current candidate has already been probed and recorded.
            if (m_host.IsCancelRequested())
                return kIdCancel;
            pos += step;
            current += step;
            // A page found near the end can reach past the valid sectors: valid 4 and step 16 must
            // give 0, not a wrapped unsigned value.
            valid = valid > step ? valid - step : 0;
        }
        return kIdOk;
    }

    CCorvessaDoc& m_doc;
    CDiskVolume& m_volume;
    DWORD m_first, m_last;
    IDbPageScanHost& m_host;
    DbPageScanStats& m_stats;
    bool m_firstReadDone = false;
};

// The catalogue files beside a scanned file, when its folder holds them.
void ReadDb2CatalogBesideSource(CCorvessaDoc& document)
{
    if (document.m_engine.GetSourceKind() != SOURCE_FLAT_FILE)
        return;
    const char* path = document.m_engine.GetSourcePathText();
    const char* slash = path ? std::strrchr(path, '\\') : nullptr;
    if (!slash)
        return;
    // The backslash stays part of the folder, so a file name can be appended directly. A path
    // without a backslash was turned away above.
    std::string folder(path, (size_t)(slash - path + 1));
    ReadDb2CatalogFiles(document, folder.c_str());
}

// After the scan, without DB2 definitions: the catalogue objects it found.
void ReadDb2CatalogFound(CCorvessaDoc& document, CDiskVolume& volume)
{
    CDbTableList& list = GetDbTableList();
    // Definitions that are already loaded are kept. Otherwise both the table and the column object
    // must yield a record, since reading starts only with the two together.
    if (list.m_engineType == DB_ENGINE_DB2 && list.GetCount() > 0)
        return;
    CFileRecord tables, columns;
    if (MakeDbObjectRecord(DB2_SYSTABLES_OBJECT, &tables) && MakeDbObjectRecord(DB2_SYSCOLUMNS_OBJECT, &columns))
        ReadDb2CatalogObjects(document, &volume);
}

} // namespace

bool RecordDb2Page(ULONGLONG sector, int key1, int key2, int key3, int live, int second, int deleted, int fourth)
{
    // The second and fourth figures decide whether a page is recorded but are not passed on. A
    // page with live 0 and second 3 is entered with a row count of 0.
    if ((live || second) && !GetDbNormalObjects().AddPageByKeys(sector, key1, key2, key3, (WORD)live))
        return false;
    if ((deleted || fourth) && !GetDbDeletedObjects().AddPageByKeys(sector, key1, key2, key3, (WORD)deleted))
        return false;
    return true;
}

int RunDbPageScan(CCorvessaDoc& document, CDiskVolume& volume, DWORD startCluster, DWORD endCluster,
                  IDbPageScanHost& host, DbPageScanStats* stats)
{
    DbPageScanStats local;
    int engine = (int)document.m_dbEngine;
    // This test comes before the geometry check, so an unsupported engine ends without a message.
    if (engine != DB_ENGINE_ORACLE && engine != DB_ENGINE_SQLSERVER && engine != DB_ENGINE_DB2 &&
        engine != DB_ENGINE_INFORMIX && engine != DB_ENGINE_SYBASE)
        return kIdCancel;
    SetDbEnginePageSize(engine, volume.m_sectorSize);
    // A sector larger than a page cannot be stepped through by pages.
    if (!IsDbGeometryUsable()) {
        host.ShowMessage(DB_SCAN_MESSAGE_GEOMETRY);
        return kIdCancel;
    }
    if (endCluster < startCluster)
        return kIdCancel;
    if (engine == DB_ENGINE_DB2) {
        ReadDb2CatalogBesideSource(document);
        SetDbEnginePageSize(engine, volume.m_sectorSize);
        // The conditional yields a reference, so the caller's own counters are raised during the
        // scan. They are not cleared first and carry on from their earlier values.
        CPageScan scan(document, volume, startCluster, endCluster, host, stats ? *stats : local);
        int result = scan.RunDb2();
        // Runs after a cancel or failed read as well, and leaves the scan's result unchanged.
        ReadDb2CatalogFound(document, volume);
        return result;
    }
    if (engine == DB_ENGINE_INFORMIX) {
        CPageScan scan(document, volume, startCluster, endCluster, host, stats ? *stats : local);
        return scan.RunInformix();
    }
    if (engine == DB_ENGINE_SQLSERVER) {
        CPageScan scan(document, volume, startCluster, endCluster, host, stats ? *stats : local);
        return scan.RunSqlServer();
    }
    if (engine == DB_ENGINE_SYBASE) {
        CPageScan scan(document, volume, startCluster, endCluster, host, stats ? *stats : local);
        return scan.RunSybase();
    }
    // Objects can then take their tables' definitions by object id; without
    // a dictionary the list stays as it was.
    ReadOracleDictionary(document, &volume);
    CPageScan scan(document, volume, startCluster, endCluster, host, stats ? *stats : local);
    return scan.RunOracle();
}
