// Start-up registration of the database recovery with the core and the
// engine: the sector-size receiver of the page geometry, the found-object
// collections, the extents of object records and the document's table list.
#pragma once

class CCorvessaDoc;
class CDbTableList;

// Registers everything; the document (when given) keeps the table list.
void RegisterDatabaseCore(CCorvessaDoc* document);
// The table definitions the document keeps.
CDbTableList& GetDbTableList();
