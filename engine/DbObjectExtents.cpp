#include "engine/DbObjectExtents.h"

#include <atomic>

namespace {
std::atomic<DbObjectExtentProvider> g_provider{nullptr};
}

void RegisterDbObjectExtentProvider(DbObjectExtentProvider provider)
{
    g_provider = provider;
}

BYTE* BuildDbObjectExtentMap(const CFileRecord& record)
{
    DbObjectExtentProvider provider = g_provider;
    return provider ? provider(record) : nullptr;
}
