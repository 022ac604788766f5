// The probe tools' SOURCE ID form: a record of a disk image named by the id
// fsprobe ls prints ("SECTOR:SLOT" of its FAT entry, "mft:N" on NTFS),
// deleted records too.
#pragma once

#include <string>

class CCorvessaDoc;
class CFileRecord;
class CRecoveryEngine;

// An id as fsprobe ls prints it.
bool IsRecordId(const char* text);
// The record of the id on the engine's opened volume; false when there is none.
bool FindSourceRecord(CRecoveryEngine& engine, const char* id, CFileRecord& out);
// Opens the host disk image as the document's source, its tables loaded, as
// the recovery opens it; false with a message on stderr (prefixed by tool).
bool OpenImageDocument(CCorvessaDoc& document, const std::string& host, const char* tool);
