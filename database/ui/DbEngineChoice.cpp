#include "database/ui/DbEngineChoice.h"

#include "database/DbPageGeometry.h"

namespace {

// Engines with a page scan and an extractor.
const DbEngineChoice kEngines[] = {
    {DB_ENGINE_ORACLE, "Oracle"},
    {DB_ENGINE_DB2, "DB2"},
    {DB_ENGINE_SQLSERVER, "SQL Server"},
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
