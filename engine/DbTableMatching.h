// The table definition of a found database object (records of status 4 and
// 5). The database recovery registers the matcher at start-up; until then
// the objects keep no definition.
#pragma once

class CCorvessaDoc;
class CFileRecord;

typedef bool (*DbTableMatcher)(CCorvessaDoc& document, CFileRecord* record);

void RegisterDbTableMatcher(DbTableMatcher matcher);
// False without a matcher.
bool MatchDbObjectTableDef(CCorvessaDoc& document, CFileRecord* record);
