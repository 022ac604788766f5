// dbprobe: opens a source the way the wizard's database road does and runs
// a database engine's page scan over it, printing the found objects.
//
//   dbprobe scan [--fs] [--dictionary FILE] [--chains] SOURCE ENGINE [FIRST LAST]
//   dbprobe tables [--fs] [--dictionary FILE] SOURCE ENGINE
//   dbprobe rows [--fs] [--tbl FILE] SOURCE ENGINE NAME
//   dbprobe write [--fs] [--tbl FILE] SOURCE ENGINE NAME MODE DEST
//   dbprobe files ENGINE FILE... [--map FILE] [--table NAME]
//
// SOURCE: an image file, opened as a flat file (one sector per cluster; with
// --fs as a disk image, whose file system gives the clusters), or a drive
// "X:" of the drive table. ENGINE: 1 Oracle, 2 DB2, 3 Sybase, 4 SQL Server, 5 Informix
// (the engine types of the database recovery; "informix" names 5 too); --version V
// gives Sybase's server version (default: the one the geometry detector finds).
// FIRST and LAST: the cluster range, both inclusive
// (default the whole volume).
//
// Every command scans the whole volume (scan: the range given) after
// reading the dictionary (--dictionary: from a datafile of its own), gives
// each object the definition of its object id, or one guessed from its
// rows, and then:
//   scan prints one line per object: name (N00001 live, D00001 deleted),
//   object id, kind byte, pages, sectors, rows, largest column count, byte
//   order, definition ("-" without one); then "hits", "candidates" and
//   "result" (1 OK, 2 Cancel) lines;
//   tables prints the definitions as CREATE TABLE text;
//   rows prints the object's records as CSV;
//   write writes the object in an output mode (1 SQL*Loader, 2 isql, 3 CSV,
//   4 unload, 5 recovery file) into the folder DEST.
// --tbl FILE takes the definitions from a table definition file instead;
// for Informix, --dictionary FILE reads the root chunk FILE and its catalogue.
// Informix objects match no definition by ids: --def NAME gives the object
// of rows and write the definition NAME, as the record-list dialog does.
// --chains makes SQL Server and Sybase objects along their page chains (the
// chain builder, with SQL Server's index trees and IAM pages) instead of in
// the order the pages were found; every command takes it.
//
// files opens the named database files as a file set (read-only) and reads
// tables through page maps: SQL Server tables through their IAM pages, the
// definitions from the first file's catalogue; Oracle tables through the
// serialised page map of --map, the definitions from the first file's
// dictionary. It prints one line per table: name, object id, records,
// mapped pages; with --table NAME that table's records as CSV instead.
#include "core/DiskVolume.h"
#include "database/DatabaseCore.h"
#include "database/DbObjectPages.h"
#include "database/DbFileSet.h"
#include "database/DbPageGeometry.h"
#include "database/DbTableDef.h"
#include "database/db2/Db2Extractor.h"
#include "database/informix/InformixCatalog.h"
#include "database/informix/InformixExtractor.h"
#include "database/informix/InformixRootInfo.h"
#include "database/oracle/OracleDictionary.h"
#include "database/oracle/OracleExtractor.h"
#include "database/scan/DbPageScan.h"
#include "database/sqlserver/SqlServerCatalog.h"
#include "database/sqlserver/SqlServerExtractor.h"
#include "database/sybase/SybaseCatalog.h"
#include "database/sybase/SybaseExtractor.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "tools/common/ProbeDrives.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int Usage()
{
    fprintf(stderr, "usage: dbprobe scan [--fs] [--dictionary FILE] [--chains] SOURCE ENGINE [FIRST LAST]\n"
                    "       dbprobe tables [--fs] [--dictionary FILE] SOURCE ENGINE\n"
                    "       dbprobe rows [--fs] [--tbl FILE] [--dictionary FILE] [--def NAME] SOURCE ENGINE NAME\n"
                    "       dbprobe write [--fs] [--tbl FILE] [--dictionary FILE] [--def NAME] SOURCE ENGINE NAME MODE DEST\n"
                    "       dbprobe files ENGINE FILE... [--map FILE] [--table NAME]\n");
    return 2;
}

struct Options {
    bool fileSystem = false;
    std::string dictionary;
    std::string tableFile;
    std::string pageMap;
    std::string table;
    std::string definition;
    DWORD sybaseVersion = SYBASE_VERSION_AUTOMATIC;
    bool chains = false;
};

bool IsDriveName(const std::string& s)
{
    return s.size() == 2 && isalpha((unsigned char)s[0]) && s[1] == ':';
}

bool ParseNumber(const std::string& s, unsigned long long& out)
{
    if (s.empty() || !isdigit((unsigned char)s[0]))
        return false;
    char* end = nullptr;
    errno = 0;
    out = strtoull(s.c_str(), &end, 10);
    return errno == 0 && *end == 0;
}

bool OpenSource(CCorvessaDoc& doc, CImageDrive& drive, const std::string& source, bool fileSystem)
{
    CRecoveryEngine& engine = doc.m_engine;
    if (!engine.Initialize()) {
        fprintf(stderr, "dbprobe: the engine did not start\n");
        return false;
    }
    std::string path;
    DWORD kind;
    if (IsDriveName(source)) {
        path = source.substr(0, 2) + "\\";
        kind = SOURCE_LOGICAL;
    } else {
        path = drive.Present(source);
        kind = fileSystem ? SOURCE_DISK_IMAGE : SOURCE_FLAT_FILE;
        if (path.empty())
            return false;
    }
    CDiskVolume* volume = engine.GetVolume();
    engine.ResetSource();
    engine.SetSource((int)kind, -1, path.c_str());
    volume->ResetSourceState(FALSE);
    if (!volume->OpenSource(path.c_str(), kind)) {
        fprintf(stderr, "dbprobe: %s: cannot open the source\n", source.c_str());
        return false;
    }
    if (kind != SOURCE_FLAT_FILE && !volume->LoadAllocationTables()) {
        fprintf(stderr, "dbprobe: %s: cannot load the allocation tables\n", source.c_str());
        return false;
    }
    doc.m_volume = volume;
    return true;
}

class CConsoleHost : public IDbPageScanHost {
public:
    explicit CConsoleHost(bool chains) : m_chains(chains) {}
    bool OrdersPagesByChains() override { return m_chains; }
    void SetText(int, const char*) override {}
    void SetProgress(int) override {}
    void Pump() override {}
    bool IsCancelRequested() override { return false; }
    void ShowMessage(int message) override
    {
        if (message == DB_SCAN_MESSAGE_GEOMETRY)
            fprintf(stderr, "dbprobe: the sector size is larger than the page size\n");
        else
            fprintf(stderr, "dbprobe: out of memory\n");
    }

private:
    bool m_chains;
};

void PrintObjects(const CDbObjectPagesArray& objects, char letter, int byteOrder)
{
    ULONGLONG spp = g_dbGeometry.sectorsPerPage ? g_dbGeometry.sectorsPerPage : 1;
    for (int i = 0; i < objects.GetCount(); ++i) {
        const CDbObjectPages* o = objects.GetAt(i);
        const char* def = o->tableName[0] ? o->tableName : "-";
        printf("%c%05d\t%d\t%u\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%d\t%d\t%s\n", letter, i + 1, o->objectId,
               o->objectKind, (uint64_t)(o->sectorCount / spp), (uint64_t)o->sectorCount, (uint64_t)o->rowCount,
               o->maxColumns, byteOrder, AnsiToUtf8(def).c_str());
    }
}

bool IsBuiltEngine(unsigned long long engine)
{
    return engine == DB_ENGINE_ORACLE || engine == DB_ENGINE_SQLSERVER || engine == DB_ENGINE_DB2 ||
           engine == DB_ENGINE_INFORMIX || engine == DB_ENGINE_SYBASE;
}

// An engine type, or the name of one.
bool ParseEngine(const std::string& s, unsigned long long& out)
{
    if (s == "informix") {
        out = DB_ENGINE_INFORMIX;
        return true;
    }
    return ParseNumber(s, out);
}

// An extractor of the document's engine: output form with a definition,
// scanning form without.
std::unique_ptr<CDbTableExtractor> MakeExtractor(CCorvessaDoc& doc, const CDbTableDef* def)
{
    int order = (int)doc.m_dbByteOrder, size = (int)g_dbGeometry.pageSize;
    if (doc.m_dbEngine == DB_ENGINE_DB2) {
        if (!def)
            return std::make_unique<CDb2Extractor>(doc.m_volume, order, size);
        return std::make_unique<CDb2Extractor>(doc.m_volume, def->name, def->GetColumns(), def->GetColumnCount(),
                                               def->requiredColumns, order, size, doc.m_dbLineBreak);
    }
    if (doc.m_dbEngine == DB_ENGINE_INFORMIX) {
        if (!def)
            return std::make_unique<CInformixExtractor>(doc.m_volume, order, size);
        return std::make_unique<CInformixExtractor>(doc.m_volume, def->name, def->GetColumns(),
                                                    def->GetColumnCount(), def->requiredColumns, order, size,
                                                    doc.m_dbLineBreak);
    }
    if (doc.m_dbEngine == DB_ENGINE_SYBASE) {
        std::unique_ptr<CDbTableExtractor> x =
            def ? std::make_unique<CSybaseExtractor>(doc.m_volume, def->name, def->GetColumns(), def->GetColumnCount(),
                                                     def->requiredColumns, order, size, doc.m_dbLineBreak)
                : std::make_unique<CSybaseExtractor>(doc.m_volume, order, size);
        x->SetEngineVersion((int)doc.m_dbEngineVersion);
        return x;
    }
    if (doc.m_dbEngine == DB_ENGINE_SQLSERVER) {
        if (!def)
            return std::make_unique<CSqlServerExtractor>(doc.m_volume, order, size);
        return std::make_unique<CSqlServerExtractor>(doc.m_volume, def->name, def->GetColumns(),
                                                     def->GetColumnCount(), def->requiredColumns, order, size,
                                                     doc.m_dbLineBreak);
    }
    if (!def)
        return std::make_unique<COracleExtractor>(doc.m_volume, order, size);
    return std::make_unique<COracleExtractor>(doc.m_volume, def->name, def->GetColumns(), def->GetColumnCount(),
                                              def->requiredColumns, order, size, doc.m_dbLineBreak);
}

// The definition of the object's id (with columns), else one guessed from
// its rows and added to the list, else none.
void GiveDefinition(CCorvessaDoc& doc, CFileRecord* record, const Options& options)
{
    CDbObjectPages* o = FindDbObjectPages(record);
    // Informix objects are keyed by chunk and run: a definition is chosen for them.
    if (!o || !IsBuiltEngine(doc.m_dbEngine) || doc.m_dbEngine == DB_ENGINE_INFORMIX)
        return;
    CDbTableList& list = GetDbTableList();
    // DB2 objects take the definition of their TID (key 2) and FID (key 3).
    // SQL Server objects the definition of their pages' allocation unit.
    int index = doc.m_dbEngine == DB_ENGINE_DB2         ? list.FindByKeys(o->objectKey2, o->objectId)
                : doc.m_dbEngine == DB_ENGINE_SQLSERVER ? FindSqlServerTableDef(list, o->objectId, o->objectKind)
                                                        : list.FindByObjectId(o->objectId);
    for (int i = 0; index < 0 && doc.m_dbEngine != DB_ENGINE_SQLSERVER && i < list.GetCount(); ++i)
        if (list.GetAt(i)->objectId2 != 0 && list.GetAt(i)->objectId2 == o->objectId)
            index = i;
    if (index >= 0 && list.GetAt(index)->GetColumnCount() > 0) {
        snprintf(o->tableName, sizeof o->tableName, "%s", list.GetAt(index)->name);
        return;
    }
    if (!options.tableFile.empty()) {
        for (int i = 0; i < list.GetCount(); ++i)
            if (list.GetAt(i)->GetColumnCount() == o->maxColumns) {
                snprintf(o->tableName, sizeof o->tableName, "%s", list.GetAt(i)->name);
                return;
            }
    }
    std::unique_ptr<CDbTableExtractor> probe = MakeExtractor(doc, nullptr);
    CDbTableExtractor& x = *probe;
    x.SetRowFilter(record->m_status == RECORD_STATUS_DB_DELETED ? DB_ROWS_DELETED : DB_ROWS_LIVE);
    if (!x.OpenExtractorOutput(record, nullptr, nullptr, DB_OUTPUT_SQLLOADER))
        return;
    auto def = std::make_unique<CDbTableDef>();
    if (!list.MakeDefaultName(def->name))
        return;
    def->objectId = o->objectId;
    if (x.GuessTableDef(def.get()) && def->GetColumnCount() > 0) {
        snprintf(o->tableName, sizeof o->tableName, "%s", def->name);
        list.Add(def.release());
    }
}

// Opens the source, reads the definitions, scans and names the objects.
// The scan's result; 0 when the source did not open.
int Prepare(CCorvessaDoc& doc, CImageDrive& drive, CImageDrive& dictionaryDrive, const std::string& source,
            unsigned long long engineType, const Options& options, bool range, unsigned long long first,
            unsigned long long last, DbPageScanStats* stats)
{
    RegisterDatabaseCore(&doc);
    GetDbTableList().RemoveAll();
    if (!OpenSource(doc, drive, source, options.fileSystem))
        return 0;
    CDiskVolume& volume = *doc.m_volume;
    if (!range) {
        first = volume.GetFirstClusterNumber();
        last = volume.GetLastClusterNumber();
    }
    doc.m_dbEngine = (DWORD)engineType;
    doc.m_dbSybaseVersion = options.sybaseVersion;
    if (!options.tableFile.empty()) {
        std::string path = dictionaryDrive.Present(options.tableFile);
        if (path.empty() || !GetDbTableList().ReadTableDefFile(path.c_str())) {
            fprintf(stderr, "dbprobe: %s: not a table definition file\n", options.tableFile.c_str());
            return 0;
        }
    } else if (!options.dictionary.empty() && engineType == DB_ENGINE_INFORMIX) {
        std::string path = dictionaryDrive.Present(options.dictionary);
        if (path.empty() || !LoadInformixChunkFile(doc, path.c_str(), 0) ||
            !ScanInformixCatalog(doc, path.c_str(), 0))
            fprintf(stderr, "dbprobe: %s: no root chunk catalogue found\n", options.dictionary.c_str());
    } else if (!options.dictionary.empty()) {
        std::string path = dictionaryDrive.Present(options.dictionary);
        if (path.empty() || !ReadOracleDictionaryFile(doc, path.c_str()))
            fprintf(stderr, "dbprobe: %s: no dictionary found\n", options.dictionary.c_str());
    }
    CConsoleHost host(options.chains);
    int result = RunDbPageScan(doc, volume, (DWORD)first, (DWORD)last, host, stats);
    doc.AddDbObjectRecords();
    for (CFileRecordList* records : {&doc.m_dbNormalObjects, &doc.m_dbDeletedObjects})
        for (int i = 0; i < records->GetCount(); ++i)
            GiveDefinition(doc, records->GetAt(i), options);
    return result;
}

int RunScan(const std::vector<std::string>& args, const Options& options)
{
    if (args.size() != 2 && args.size() != 4)
        return Usage();
    unsigned long long engineType = 0, first = 0, last = 0;
    if (!ParseEngine(args[1], engineType) || engineType < 1 || engineType > 6)
        return Usage();
    if (args.size() == 4 &&
        (!ParseNumber(args[2], first) || !ParseNumber(args[3], last) || first > last || last > 0xFFFFFFFFull))
        return Usage();
    CCorvessaDoc doc;
    CImageDrive drive, dictionaryDrive;
    DbPageScanStats stats;
    int result = Prepare(doc, drive, dictionaryDrive, args[0], engineType, options, args.size() == 4, first, last,
                         &stats);
    if (result == 0)
        return 1;
    PrintObjects(GetDbNormalObjects(), 'N', (int)doc.m_dbByteOrder);
    PrintObjects(GetDbDeletedObjects(), 'D', (int)doc.m_dbByteOrder);
    printf("hits\t%" PRIu64 "\n", (uint64_t)stats.hits);
    printf("candidates\t%" PRIu64 "\n", (uint64_t)stats.candidates);
    printf("pumps\t%" PRIu64 "\n", (uint64_t)stats.pumps);
    printf("result\t%d\n", result);
    doc.m_volume = nullptr;
    return result == 1 ? 0 : 3;
}

int RunTables(const std::vector<std::string>& args, const Options& options)
{
    unsigned long long engineType = 0;
    if (args.size() != 2 || !ParseEngine(args[1], engineType) || engineType < 1 || engineType > 6)
        return Usage();
    CCorvessaDoc doc;
    CImageDrive drive, dictionaryDrive;
    if (Prepare(doc, drive, dictionaryDrive, args[0], engineType, options, false, 0, 0, nullptr) == 0)
        return 1;
    CDbTableList& list = GetDbTableList();
    for (int i = 0; i < list.GetCount(); ++i) {
        const CDbTableDef* def = list.GetAt(i);
        CString text = def->BuildCreateTableText(def->name, (int)doc.m_dbEngine);
        printf("%s\n", AnsiToUtf8(text.GetString()).c_str());
    }
    doc.m_volume = nullptr;
    return 0;
}

// The object of that name, with the definition chosen by --def.
CFileRecord* FindObjectRecord(CCorvessaDoc& doc, const std::string& name);

CFileRecord* FindObjectRecord(CCorvessaDoc& doc, const std::string& name, const Options& options)
{
    CFileRecord* record = FindObjectRecord(doc, name);
    CDbObjectPages* o = FindDbObjectPages(record);
    if (!o || options.definition.empty())
        return record;
    if (GetDbTableList().FindByName(options.definition.c_str()) < 0) {
        fprintf(stderr, "dbprobe: %s: no such definition\n", options.definition.c_str());
        return nullptr;
    }
    snprintf(o->tableName, sizeof o->tableName, "%s", options.definition.c_str());
    return record;
}

CFileRecord* FindObjectRecord(CCorvessaDoc& doc, const std::string& name)
{
    for (CFileRecordList* records : {&doc.m_dbNormalObjects, &doc.m_dbDeletedObjects})
        for (int i = 0; i < records->GetCount(); ++i)
            if (records->GetAt(i)->GetName() && name == records->GetAt(i)->GetName())
                return records->GetAt(i);
    return nullptr;
}

// Writes the object in a mode into a host folder; the records written, -1 on failure.
long long WriteObject(CCorvessaDoc& doc, CFileRecord* record, int mode, const std::string& folder)
{
    CDbObjectPages* o = FindDbObjectPages(record);
    CDbTableDef* def = o ? GetDbTableList().FindForObject(o) : nullptr;
    if (!def || def->GetColumnCount() == 0) {
        fprintf(stderr, "dbprobe: %s: no definition\n", record->GetName());
        return -1;
    }
    CImageDrive destination;
    std::string dir = destination.PresentFolder(folder, "");
    if (dir.empty())
        return -1;
    std::unique_ptr<CDbTableExtractor> extractor = MakeExtractor(doc, def);
    CDbTableExtractor& x = *extractor;
    x.SetRowFilter(record->m_status == RECORD_STATUS_DB_DELETED ? DB_ROWS_DELETED : DB_ROWS_LIVE);
    x.SetCsvSeparator(doc.m_dbCsvSeparator);
    x.SetUnloadSeparator(doc.m_dbUnloadSeparator);
    x.SetQuote(doc.m_dbQuote);
    x.SetRecordTerminator(doc.m_dbRecordTerminator);
    std::string path = dir + record->GetName();
    if (!x.OpenExtractorOutput(record, path.c_str(), dir.c_str(), mode)) {
        if (x.GetStatus() == DB_STATUS_UNSAFE_NAME)
            fprintf(stderr, "dbprobe: %s: the output did not open: a table or column name this output cannot write (%s)\n",
                    record->GetName(), AnsiToUtf8(def->name).c_str());
        else
            fprintf(stderr, "dbprobe: %s: the output did not open\n", record->GetName());
        return -1;
    }
    ULONGLONG count = x.GetRecordCount();
    for (ULONGLONG n = 0; n < count; ++n) {
        x.WriteRecord();
        if (x.GetStatus() == DB_STATUS_WRITE_FAILED)
            break;
        if (n + 1 < count && !x.MoveNext())
            break;
    }
    bool closed = x.CloseOutput();
    if (!closed || x.GetStatus() == DB_STATUS_WRITE_FAILED) {
        fprintf(stderr, "dbprobe: %s: writing failed\n", record->GetName());
        return -1;
    }
    return (long long)x.GetRecordsWritten();
}

int RunRows(const std::vector<std::string>& args, const Options& options)
{
    unsigned long long engineType = 0;
    if (args.size() != 3 || !ParseEngine(args[1], engineType) || !IsBuiltEngine(engineType))
        return Usage();
    CCorvessaDoc doc;
    CImageDrive drive, dictionaryDrive;
    if (Prepare(doc, drive, dictionaryDrive, args[0], engineType, options, false, 0, 0, nullptr) == 0)
        return 1;
    CFileRecord* record = FindObjectRecord(doc, args[2], options);
    if (!record) {
        fprintf(stderr, "dbprobe: %s: no such object\n", args[2].c_str());
        return 1;
    }
    char folder[] = "/tmp/dbprobe-rows-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    long long written = WriteObject(doc, record, DB_OUTPUT_CSV, folder);
    std::string file = std::string(folder) + "/" + record->GetName() + ".csv";
    if (written >= 0) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        fputs(AnsiToUtf8(text.str()).c_str(), stdout);
    }
    unlink(file.c_str());
    rmdir(folder);
    doc.m_volume = nullptr;
    return written >= 0 ? 0 : 1;
}

int RunWrite(const std::vector<std::string>& args, const Options& options)
{
    unsigned long long engineType = 0, mode = 0;
    if (args.size() != 5 || !ParseEngine(args[1], engineType) || !IsBuiltEngine(engineType) ||
        !ParseNumber(args[3], mode) || mode < 1 || mode > 5)
        return Usage();
    char resolved[PATH_MAX];
    if (!realpath(args[4].c_str(), resolved)) {
        fprintf(stderr, "dbprobe: %s: %s\n", args[4].c_str(), strerror(errno));
        return 1;
    }
    CCorvessaDoc doc;
    CImageDrive drive, dictionaryDrive;
    if (Prepare(doc, drive, dictionaryDrive, args[0], engineType, options, false, 0, 0, nullptr) == 0)
        return 1;
    CFileRecord* record = FindObjectRecord(doc, args[2], options);
    if (!record) {
        fprintf(stderr, "dbprobe: %s: no such object\n", args[2].c_str());
        return 1;
    }
    long long written = WriteObject(doc, record, (int)mode, resolved);
    if (written >= 0)
        printf("records\t%lld\n", written);
    doc.m_volume = nullptr;
    return written >= 0 ? 0 : 1;
}

// Reads every mapped page of a table; its records then, or its CSV with csvFolder.
bool ReadMappedTable(CDbTableExtractor& x, const CDbTableDef& def, const std::string& csvFolder,
                     CImageDrive& out)
{
    int percent = 0;
    for (ULONGLONG guard = 0; !x.IsMapComplete() && guard < 0xFFFFFFFFull; ++guard)
        if (!x.IndexNextMappedPage(&percent))
            break;
    if (csvFolder.empty()) {
        printf("%s\t%d\t%" PRIu64 "\t%" PRIu64 "\n", AnsiToUtf8(def.name).c_str(), def.objectId,
               (uint64_t)x.GetRecordCount(), (uint64_t)x.GetMappedPageCount());
        return true;
    }
    std::string dir = out.PresentFolder(csvFolder, "");
    if (dir.empty() || !x.OpenMappedOutput((dir + "table").c_str(), dir.c_str(), DB_OUTPUT_CSV))
        return false;
    for (ULONGLONG r = 0; x.SeekRecordMapped(r); ++r)
        if (!x.WriteRecord() && x.GetStatus() == DB_STATUS_WRITE_FAILED)
            return false;
    if (!x.CloseOutput())
        return false;
    std::ifstream in(csvFolder + "/table.csv", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    fputs(AnsiToUtf8(text.str()).c_str(), stdout);
    unlink((csvFolder + "/table.csv").c_str());
    return true;
}

int RunFiles(const std::vector<std::string>& args, const Options& options)
{
    unsigned long long engineType = 0;
    if (args.size() < 2 || !ParseNumber(args[0], engineType) || !IsBuiltEngine(engineType) ||
        engineType == DB_ENGINE_INFORMIX)
        return Usage();
    if (engineType == DB_ENGINE_ORACLE && options.pageMap.empty()) {
        fprintf(stderr, "dbprobe: Oracle tables need a page map (--map FILE)\n");
        return 2;
    }
    CCorvessaDoc doc;
    RegisterDatabaseCore(&doc);
    CDbTableList& list = GetDbTableList();
    list.RemoveAll();
    doc.m_dbEngine = (DWORD)engineType;
    std::vector<std::unique_ptr<CImageDrive>> drives;
    CDbFileNameList names;
    for (size_t i = 1; i < args.size(); ++i) {
        drives.push_back(std::make_unique<CImageDrive>());
        std::string path = drives.back()->Present(args[i]);
        if (path.empty())
            return 1;
        names.Add(path.c_str());
    }
    // The definitions from the first file, opened as a flat source.
    CImageDrive sourceDrive;
    if (!OpenSource(doc, sourceDrive, args[1], false))
        return 1;
    SetDbEnginePageSize((int)engineType, doc.m_volume->m_sectorSize);
    if (engineType == DB_ENGINE_SQLSERVER) {
        if (!ScanSqlServerCatalog(doc, doc.m_volume))
            fprintf(stderr, "dbprobe: %s: no catalogue found\n", args[1].c_str());
    } else if (!ReadOracleDictionary(doc, doc.m_volume)) {
        fprintf(stderr, "dbprobe: %s: no dictionary found\n", args[1].c_str());
    }
    char folder[] = "/tmp/dbprobe-files-XXXXXX";
    if (!options.table.empty() && !mkdtemp(folder))
        return 1;
    std::string csvFolder = options.table.empty() ? "" : folder;
    CImageDrive outDrive;
    int shown = 0;
    bool ok = true;
    if (engineType == DB_ENGINE_SQLSERVER) {
        for (int i = 0; i < list.GetCount(); ++i) {
            CDbTableDef* def = list.GetAt(i);
            if (def->catalogPage == 0 || (!options.table.empty() && options.table != def->name))
                continue;
            CSqlServerExtractor x(nullptr, def->name, def->GetColumns(), def->GetColumnCount(), 1, 1,
                                  (int)g_dbGeometry.pageSize, doc.m_dbLineBreak);
            x.SetCsvSeparator(doc.m_dbCsvSeparator);
            if (!x.OpenFileSet(names) || !x.OpenMapped(def->objectId2 ? def->objectId2 : def->objectId, def)) {
                fprintf(stderr, "dbprobe: %s: its page map does not read\n", def->name);
                continue;
            }
            ok = ReadMappedTable(x, *def, csvFolder, outDrive) && ok;
            ++shown;
        }
    } else {
        std::ifstream in(options.pageMap, std::ios::binary);
        std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CDbFileExtentListArray map;
        if (bytes.size() > 0x7FFFFFFF || !map.Deserialize((int)bytes.size(), bytes.data())) {
            fprintf(stderr, "dbprobe: %s: not a page map\n", options.pageMap.c_str());
            return 1;
        }
        for (int e = 0; e < map.GetCount(); ++e) {
            CDbFileExtentList entry = *map.GetAt(e);
            int index = list.FindByObjectId((int)entry.objectId);
            CDbTableDef* def = index >= 0 ? list.GetAt(index) : nullptr;
            if (!def || def->GetColumnCount() == 0 || (!options.table.empty() && options.table != def->name))
                continue;
            CDbFileExtentListArray one;
            one.AddList(entry);
            COracleExtractor x(nullptr, def->name, def->GetColumns(), def->GetColumnCount(), 1,
                               (int)doc.m_dbByteOrder, (int)g_dbGeometry.pageSize, doc.m_dbLineBreak);
            if (!x.OpenFileSet(names) || !x.OpenFileSetTable((DWORD)def->objectId, def, &one)) {
                fprintf(stderr, "dbprobe: %s: its page map does not read\n", def->name);
                continue;
            }
            ok = ReadMappedTable(x, *def, csvFolder, outDrive) && ok;
            ++shown;
        }
    }
    if (!csvFolder.empty())
        rmdir(folder);
    if (shown == 0)
        fprintf(stderr, "dbprobe: %s: %s\n", args[1].c_str(),
                list.GetCount() == 0        ? "no table definitions were read"
                : !options.table.empty()    ? "no table of that name has a page map that reads"
                                            : "no table has a page map that reads");
    doc.m_volume = nullptr;
    return ok && shown > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    Options options;
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--fs") == 0)
            options.fileSystem = true;
        else if (strcmp(argv[i], "--dictionary") == 0 && i + 1 < argc)
            options.dictionary = argv[++i];
        else if (strcmp(argv[i], "--tbl") == 0 && i + 1 < argc)
            options.tableFile = argv[++i];
        else if (strcmp(argv[i], "--map") == 0 && i + 1 < argc)
            options.pageMap = argv[++i];
        else if (strcmp(argv[i], "--table") == 0 && i + 1 < argc)
            options.table = argv[++i];
        else if (strcmp(argv[i], "--def") == 0 && i + 1 < argc)
            options.definition = argv[++i];
        else if (strcmp(argv[i], "--chains") == 0)
            options.chains = true;
        else if (strcmp(argv[i], "--version") == 0 && i + 1 < argc)
            options.sybaseVersion = (DWORD)strtol(argv[++i], nullptr, 10);
        else
            args.push_back(argv[i]);
    }
    if (command == "scan")
        return RunScan(args, options);
    if (command == "tables")
        return RunTables(args, options);
    if (command == "rows")
        return RunRows(args, options);
    if (command == "write")
        return RunWrite(args, options);
    if (command == "files")
        return RunFiles(args, options);
    return Usage();
}
