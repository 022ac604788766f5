// The database operations of the application document: extractors of the
// found objects by engine type, and the table definition an object is read
// under (equal ids, the best fit of the document's definitions, or one
// guessed from the object's rows).
#pragma once

#include "platform/afx/AfxString.h"

class CCorvessaDoc;
class CWnd;
class CDbTableDef;
class CDbTableExtractor;
class CFileRecord;

// The output form under a definition; null when the definition has no
// columns or the engine type has no extractor. The caller deletes it with
// DeleteDbExtractor.
CDbTableExtractor* CreateDbExtractor(CCorvessaDoc& document, const CFileRecord* record, const CDbTableDef* def,
                                     int engineType);
// The scanning form; null when the engine type has no extractor.
CDbTableExtractor* CreateDbScanExtractor(CCorvessaDoc& document, const CFileRecord* record, int engineType);
void DeleteDbExtractor(CDbTableExtractor* extractor);

// Gives the object the first definition whose ids equal its own; else (Oracle)
// the best-fitting definition of its column count, or a guessed one when no
// definition decodes all its columns; (SQL Server) a guessed one.
bool MatchDbTableDef(CCorvessaDoc& document, CFileRecord* record);
// The next definition after the object's own, in cyclic order, the current
// one last, that matches its ids or (Oracle) decodes its first records.
bool MatchNextDbTableDef(CCorvessaDoc& document, CFileRecord* record);
// A definition built from the object's rows (Oracle and SQL Server), added
// to the document's list under the first free default name.
bool GuessDbTableDef(CCorvessaDoc& document, CFileRecord* record);
// The definition named by the object's table name; null when none.
CDbTableDef* FindDbTableInfo(CCorvessaDoc& document, const CFileRecord* record);

// The engine whose scan found the object (the document's engine type for an
// object whose scan did not record one).
int DbObjectEngine(CCorvessaDoc& document, const CFileRecord* record);
// Records engineType as the engine of every found object without one.
void RecordDbObjectEngines(int engineType);
// Empties both found-object collections and both object-record lists.
void ClearDbObjects(CCorvessaDoc& document);

// Asks the output form (mode out: 7 Access, 6 Excel, 3 CSV) and the
// destination of a repair; path holds the previous destination on entry and
// the chosen file, or a folder with a closing backslash, on success. A
// destination on the scanned drive is refused with its message.
bool ChooseDbOutput(CCorvessaDoc& document, int& mode, CString& path, CWnd* parent);

// Makes MatchDbTableDef the matcher of the objects the document records.
void RegisterDbDocumentServices();
