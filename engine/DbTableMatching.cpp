#include "engine/DbTableMatching.h"

#include <atomic>

namespace {
std::atomic<DbTableMatcher> g_matcher{nullptr};
}

void RegisterDbTableMatcher(DbTableMatcher matcher)
{
    g_matcher = matcher;
}

bool MatchDbObjectTableDef(CCorvessaDoc& document, CFileRecord* record)
{
    DbTableMatcher matcher = g_matcher;
    return matcher ? matcher(document, record) : false;
}
