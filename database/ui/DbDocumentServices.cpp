#include "database/ui/DbDocumentServices.h"

#include "database/DatabaseCore.h"
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/DbTableDef.h"
#include "database/db2/Db2Extractor.h"
#include "database/informix/InformixExtractor.h"
#include "database/oracle/OracleExtractor.h"
#include "database/sqlserver/SqlServerCatalog.h"
#include "database/sqlserver/SqlServerExtractor.h"
#include "database/sybase/SybaseExtractor.h"
#include "engine/CorvessaDoc.h"
#include "database/ui/DbOutputFormatDlg.h"
#include "engine/DbTableMatching.h"
#include "platform/afx/ui/FileDialog.h"
#include "platform/win32/Files.h"
#include "ui/DestFolderBrowser.h"

#include <cstdio>
#include <memory>

namespace {

// Row filter by the record's collection and the document's output texts.
CDbTableExtractor* SetUp(CCorvessaDoc& document, const CFileRecord* record, CDbTableExtractor* x)
{
    x->SetRowFilter(record && record->m_status == RECORD_STATUS_DB_DELETED ? DB_ROWS_DELETED : DB_ROWS_LIVE);
    x->SetRecordTerminator(document.m_dbRecordTerminator);
    x->SetCsvSeparator(document.m_dbCsvSeparator);
    x->SetUnloadSeparator(document.m_dbUnloadSeparator);
    x->SetQuote(document.m_dbQuote);
    return x;
}

struct ExtractorDeleter {
    void operator()(CDbTableExtractor* x) const { DeleteDbExtractor(x); }
};
using ExtractorPtr = std::unique_ptr<CDbTableExtractor, ExtractorDeleter>;

// The definition's ids, or a DB2 catalogue definition's TID and FID, are
// the object's.
bool MatchesDefinitionIds(const CDbObjectPages& object, const CDbTableDef& def)
{
    return object.MatchesObjectIds(def.objectId, def.objectId2) || object.MatchesObjectIds(def.objectId, def.objectKey2);
}

void GiveName(CDbObjectPages* object, const char* name)
{
    snprintf(object->tableName, sizeof object->tableName, "%s", name);
}

} // namespace

CDbTableExtractor* CreateDbExtractor(CCorvessaDoc& document, const CFileRecord* record, const CDbTableDef* def,
                                     int engineType)
{
    if (!def || def->GetColumnCount() == 0)
        return nullptr;
    int order = (int)document.m_dbByteOrder, size = (int)g_dbGeometry.pageSize;
    CDbTableExtractor* x = nullptr;
    switch (engineType) {
    case DB_ENGINE_ORACLE:
        x = new COracleExtractor(document.m_volume, def->name, def->GetColumns(), def->GetColumnCount(),
                                 def->requiredColumns, order, size, document.m_dbLineBreak);
        break;
    case DB_ENGINE_SQLSERVER:
        x = new CSqlServerExtractor(document.m_volume, def->name, def->GetColumns(), def->GetColumnCount(),
                                    def->requiredColumns, order, size, document.m_dbLineBreak);
        break;
    case DB_ENGINE_DB2:
        x = new CDb2Extractor(document.m_volume, def->name, def->GetColumns(), def->GetColumnCount(),
                              def->requiredColumns, order, size, document.m_dbLineBreak);
        break;
    case DB_ENGINE_INFORMIX:
        x = new CInformixExtractor(document.m_volume, def->name, def->GetColumns(), def->GetColumnCount(),
                                   def->requiredColumns, order, size, document.m_dbLineBreak);
        break;
    case DB_ENGINE_SYBASE:
        x = new CSybaseExtractor(document.m_volume, def->name, def->GetColumns(), def->GetColumnCount(),
                                 def->requiredColumns, order, size, document.m_dbLineBreak);
        x->SetEngineVersion((int)document.m_dbEngineVersion);
        break;
    default:
        // Access never has one.
        return nullptr;
    }
    return SetUp(document, record, x);
}

CDbTableExtractor* CreateDbScanExtractor(CCorvessaDoc& document, const CFileRecord* record, int engineType)
{
    int order = (int)document.m_dbByteOrder, size = (int)g_dbGeometry.pageSize;
    CDbTableExtractor* x = nullptr;
    switch (engineType) {
    case DB_ENGINE_ORACLE:
        x = new COracleExtractor(document.m_volume, order, size);
        break;
    case DB_ENGINE_SQLSERVER:
        x = new CSqlServerExtractor(document.m_volume, order, size);
        break;
    case DB_ENGINE_DB2:
        x = new CDb2Extractor(document.m_volume, order, size);
        break;
    case DB_ENGINE_INFORMIX:
        x = new CInformixExtractor(document.m_volume, order, size);
        break;
    case DB_ENGINE_SYBASE:
        x = new CSybaseExtractor(document.m_volume, order, size);
        x->SetEngineVersion((int)document.m_dbEngineVersion);
        break;
    default:
        return nullptr;
    }
    return SetUp(document, record, x);
}

void DeleteDbExtractor(CDbTableExtractor* extractor)
{
    delete extractor;
}

bool GuessDbTableDef(CCorvessaDoc& document, CFileRecord* record)
{
    int engine = (int)document.m_dbEngine;
    if (engine != DB_ENGINE_ORACLE && engine != DB_ENGINE_SQLSERVER)
        return false;
    CDbObjectPages* object = FindDbObjectPages(record);
    if (!object)
        return false;
    ExtractorPtr x(CreateDbScanExtractor(document, record, engine));
    if (!x || !x->OpenExtractorOutput(record, nullptr, nullptr, DB_OUTPUT_SQLLOADER))
        return false;
    CDbTableList& list = GetDbTableList();
    auto def = std::make_unique<CDbTableDef>();
    if (!list.MakeDefaultName(def->name))
        return false;
    if (x->GuessTableDef(def.get()) && def->GetColumnCount() > 0) {
        GiveName(object, def->name);
        list.Add(def.release());
    }
    return true;
}

bool MatchDbTableDef(CCorvessaDoc& document, CFileRecord* record)
{
    CDbObjectPages* object = FindDbObjectPages(record);
    if (!object)
        return false;
    CDbTableList& list = GetDbTableList();
    for (int i = 0; i < list.GetCount(); ++i) {
        const CDbTableDef* def = list.GetAt(i);
        if (def && MatchesDefinitionIds(*object, *def)) {
            GiveName(object, def->name);
            return true;
        }
    }
    int engine = (int)document.m_dbEngine;
    // SQL Server objects are keyed by their pages' allocation unit, which the
    // catalogue maps to its table.
    if (engine == DB_ENGINE_SQLSERVER) {
        int i = FindSqlServerTableDef(list, object->objectId, object->objectKind);
        if (i >= 0 && list.GetAt(i)->GetColumnCount() > 0) {
            GiveName(object, list.GetAt(i)->name);
            return true;
        }
        return GuessDbTableDef(document, record);
    }
    // Sybase objects take the catalogue's definition of their object id; nothing is guessed.
    if (engine == DB_ENGINE_SYBASE) {
        int i = list.FindByObjectId(object->objectId);
        if (i < 0 || list.GetAt(i)->GetColumnCount() == 0)
            return false;
        GiveName(object, list.GetAt(i)->name);
        return true;
    }
    if (engine != DB_ENGINE_ORACLE)
        return false;
    int best = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CDbTableDef* def = list.GetAt(i);
        if (!def)
            break;
        if (def->GetColumnCount() != object->maxColumns)
            continue;
        ExtractorPtr x(CreateDbExtractor(document, record, def, engine));
        if (!x || !x->OpenExtractorOutput(record, nullptr, nullptr, DB_OUTPUT_SQLLOADER))
            break;
        int fit = x->MeasureColumnFit();
        if (fit > best) {
            best = fit;
            GiveName(object, def->name);
        }
    }
    if (best == object->maxColumns)
        return best > 0;
    return GuessDbTableDef(document, record);
}

bool MatchNextDbTableDef(CCorvessaDoc& document, CFileRecord* record)
{
    CDbObjectPages* object = FindDbObjectPages(record);
    if (!object)
        return false;
    CDbTableList& list = GetDbTableList();
    int count = list.GetCount();
    int current = list.FindByName(object->tableName);
    int engine = (int)document.m_dbEngine;
    for (int k = 1; k <= count; ++k) {
        int i = current >= 0 ? (current + k) % count : k - 1;
        const CDbTableDef* def = list.GetAt(i);
        if (!def)
            return false;
        if (MatchesDefinitionIds(*object, *def)) {
            GiveName(object, def->name);
            return true;
        }
        if (engine != DB_ENGINE_ORACLE)
            continue;
        ExtractorPtr x(CreateDbExtractor(document, record, def, engine));
        if (!x || !x->OpenExtractorOutput(record, nullptr, nullptr, DB_OUTPUT_SQLLOADER))
            return false;
        if (x->CheckFirstRecords()) {
            GiveName(object, def->name);
            return true;
        }
    }
    return false;
}

CDbTableDef* FindDbTableInfo(CCorvessaDoc&, const CFileRecord* record)
{
    const CDbObjectPages* object = FindDbObjectPages(record);
    return object ? GetDbTableList().FindForObject(object) : nullptr;
}

int DbObjectEngine(CCorvessaDoc& document, const CFileRecord* record)
{
    const CDbObjectPages* object = FindDbObjectPages(record);
    return object && object->engineType ? object->engineType : (int)document.m_dbEngine;
}

void RecordDbObjectEngines(int engineType)
{
    for (CDbObjectPagesArray* objects : {&GetDbNormalObjects(), &GetDbDeletedObjects()})
        for (int i = 0; i < objects->GetCount(); ++i)
            if (CDbObjectPages* object = objects->GetAt(i); object && object->engineType == 0)
                object->engineType = engineType;
}

void ClearDbObjects(CCorvessaDoc& document)
{
    document.m_dbNormalObjects.RemoveAll();
    document.m_dbDeletedObjects.RemoveAll();
    GetDbNormalObjects().RemoveAll();
    GetDbDeletedObjects().RemoveAll();
}

namespace {

const UINT IDS_DB_CHOOSE_DESTINATION = 51237;

// The save-as question for one Access or Excel file.
bool ChooseOutputFile(CCorvessaDoc& document, int mode, CString& path, CWnd* parent)
{
    const bool access = mode == DB_OUTPUT_ACCESS;
    CFileDialog dialog(FALSE, access ? "MDB" : "XLS", access ? "*.MDB" : "*.XLS",
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       access ? "Microsoft Access (*.MDB)|*.MDB|All File (*.*)|*.*||"
                              : "Microsoft Excel (*.XLS)|*.XLS|All File (*.*)|*.*||",
                       parent);
    if (dialog.DoModal() != IDOK)
        return false;
    CString chosen = dialog.GetPathName();
    // Nothing on the scanned drive is deleted, nor written later.
    if (document.RefuseSameDriveDestination(chosen.GetString()))
        return false;
    if (GetFileAttributes(chosen.GetString()) != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributes(chosen.GetString(), FILE_ATTRIBUTE_NORMAL);
        DeleteFile(chosen.GetString());
    }
    path = chosen;
    return true;
}

bool ChooseOutputFolder(CString& path, CWnd* parent)
{
    CDestFolderBrowser browser(IDS_DB_CHOOSE_DESTINATION, path.GetString(), parent);
    if (browser.DoModal() != IDOK)
        return false;
    path = browser.GetFolderPath();
    return true;
}

} // namespace

bool ChooseDbOutput(CCorvessaDoc& document, int& mode, CString& path, CWnd* parent)
{
    CDbOutputFormatDlg format(parent);
    if (format.DoModal() != IDOK)
        return false;
    mode = format.m_mode;
    if (document.m_dbEngine == DB_ENGINE_ACCESS) {
        if (mode == DB_OUTPUT_ACCESS || mode == DB_OUTPUT_EXCEL)
            return ChooseOutputFile(document, mode, path, parent);
        return ChooseOutputFolder(path, parent) && !document.RefuseSameDriveDestination(path.GetString());
    }
    CString folder = path;
    if (!ChooseOutputFolder(folder, parent))
        return false;
    path = folder;
    if (document.RefuseSameDriveDestination(path.GetString()))
        return false;
    if (mode == DB_OUTPUT_EXCEL)
        path.Format("%srec.xls", folder.GetString());
    return true;
}

void RegisterDbDocumentServices()
{
    RegisterDbTableMatcher(MatchDbTableDef);
}
