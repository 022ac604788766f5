// What the document holds of subsystems above the engine. The engine may not
// include them, so it declares these small interfaces; each subsystem
// registers its object with the document at start-up. Until then the
// document uses the empty objects of this file, which answer "none".
#pragma once

#include "platform/win32/Win32Types.h"

class CCorvessaDoc;
class CEntryReader;
class CFileRecordList;

// The content recognisers with their per-type found-file lists.
class IFileTypeRegistry {
public:
    virtual ~IFileTypeRegistry() = default;
    // Types of the current list.
    virtual int GetTypeCount() const = 0;
    virtual int GetBuiltinCount(const CCorvessaDoc& document) const = 0;
    // Index of the first enabled type matching the data, or -1; size (0
    // unknown) and, for some types, a name (name empty otherwise).
    virtual int DetectFileType(CCorvessaDoc& document, CEntryReader* reader, ULONGLONG sector, const BYTE* data,
                               ULONGLONG& size, int mode, char* name, size_t nameSize) = 0;
    // The type's name, an extension text such as ".JPG"; "" out of range.
    virtual const char* GetTypeName(const CCorvessaDoc& document, int type) const = 0;
    // The found-file list of a type; null out of range.
    virtual CFileRecordList* GetFoundList(int type) = 0;
    virtual void ClearFoundLists() = 0;
    // 1 when the type matches the item read through the reader.
    virtual int MatchTypeAt(int type, CCorvessaDoc& document, CEntryReader& reader, BYTE* data) = 0;
    // 1 when any found-file list holds a record.
    virtual int HasFoundFiles() const { return 0; }
};

// The two collections of database objects found by the page scans.
enum DbObjectCollection : int {
    DB_OBJECTS_NORMAL = 0,
    DB_OBJECTS_DELETED = 1,
};

class IDbObjectCollections {
public:
    virtual ~IDbObjectCollections() = default;
    virtual void RemoveAll(DbObjectCollection which) = 0;
    virtual int GetCount(DbObjectCollection which) const = 0;
    // False when there is no object at that index.
    virtual bool GetSectorCount(DbObjectCollection which, int index, ULONGLONG& sectors) const = 0;
};

// A result model the document keeps but only empties or frees (the mail
// result model, the table definitions, the user-defined formats).
class IDocumentModel {
public:
    virtual ~IDocumentModel() = default;
    virtual void RemoveAll() = 0;
};

// The empty objects used until a subsystem registers its own.
IFileTypeRegistry& GetEmptyFileTypeRegistry();
IDbObjectCollections& GetEmptyDbObjectCollections();
IDocumentModel& GetEmptyDocumentModel();

// The database object collections are process-wide (two static objects of
// the database recovery); null restores the empty one.
void SetDbObjectCollections(IDbObjectCollections* collections);
IDbObjectCollections& GetDbObjectCollections();
