// Small helpers that show a found record: its time as text (FormatRecordTime,
// core/TextFormat.h), the disk cluster of its first data byte, and the
// type-ahead match of names.
#pragma once

#include "core/TextFormat.h"
#include "platform/win32/Win32Types.h"

#include <cstddef>

class CFileRecord;
class CCorvessaDoc;


// The disk cluster that holds byte 0 of the record's data: the location for
// deletion-log folders and on FAT, UDF and ISO 9660 volumes, else through an
// entry reader opened on the record with the engine's chosen FAT copy; 0
// without a document, a record or a readable mapping.
DWORD GetFirstDataCluster(const CFileRecord* record);
DWORD GetFirstDataCluster(CCorvessaDoc* document, const CFileRecord* record);

// Leading bytes a and b share, compared one byte at a time in upper case.
int CommonPrefixLength(const char* a, const char* b);
