#include "database/DatabaseCore.h"

#include "core/DbSectorSize.h"
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "engine/CorvessaDoc.h"
#include "engine/DbObjectExtents.h"

namespace {

// Lives for the whole run: the document may still use it while the
// program's static objects are destroyed.
CDbTableList* g_tables = new CDbTableList;

BYTE* ProvideExtents(const CFileRecord& record)
{
    return BuildDbObjectExtents(record);
}

} // namespace

CDbTableList& GetDbTableList()
{
    return *g_tables;
}

void RegisterDatabaseCore(CCorvessaDoc* document)
{
    RegisterDbSectorSizeReceiver(ApplyDbSectorSize);
    SetDbObjectCollections(&GetDbObjectCollectionsInterface());
    RegisterDbObjectExtentProvider(ProvideExtents);
    if (document)
        document->SetDbTables(g_tables);
}
