#include "database/ui/DbEngineChoice.h"

#include "database/DbPageGeometry.h"
#include "database/sybase/SybaseCatalog.h"

namespace {

// Engines with a page scan and an extractor.
const DbEngineChoice kEngines[] = {
    {DB_ENGINE_ORACLE, "Oracle"},
    {DB_ENGINE_DB2, "DB2"},
    {DB_ENGINE_SQLSERVER, "SQL Server"},
    {DB_ENGINE_SYBASE, "Sybase (automatic)", SYBASE_VERSION_AUTOMATIC},
    {DB_ENGINE_SYBASE, "Sybase (versions 0 and 1)", 0},
    {DB_ENGINE_SYBASE, "Sybase (version 2)", 2},
    {DB_ENGINE_SYBASE, "Sybase (version 3 and later)", 3},
    {DB_ENGINE_INFORMIX, "Informix"},
};

} // namespace

std::span<const DbEngineChoice> DbEngineChoices()
{
    return kEngines;
}

const char* DbEngineName(int engineType)
{
    for (const DbEngineChoice& engine : kEngines)
        if (engine.engineType == engineType)
            return engine.name;
    return "?";
}
