#include "database/DatabaseCore.h"

#include "core/DbSectorSize.h"
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "engine/CorvessaDoc.h"
#include "engine/DbObjectExtents.h"

namespace {

class CDbObjectCollections : public IDbObjectCollections {
public:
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
        return which == DB_OBJECTS_DELETED ? GetDbDeletedObjects() : GetDbNormalObjects();
    }
};

CDbObjectCollections g_collections;
CDbTableList g_tables;

BYTE* ProvideExtents(const CFileRecord& record)
{
    return BuildDbObjectExtents(record);
}

} // namespace

CDbTableList& GetDbTableList()
{
    return g_tables;
}

void RegisterDatabaseCore(CCorvessaDoc* document)
{
    RegisterDbSectorSizeReceiver(ApplyDbSectorSize);
    SetDbObjectCollections(&g_collections);
    RegisterDbObjectExtentProvider(ProvideExtents);
    if (document)
        document->SetDbTables(&g_tables);
}
