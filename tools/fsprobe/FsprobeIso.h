// fsprobe's ISO 9660 ids: "iso:<sector>:<offset>" of a record's directory
// record on the volume. (tools/fsprobe/FsprobeIso.cpp)
#pragma once

#include "engine/FileRecord.h"

#include <string>

class CDiskVolume;

bool IsIsoVolume(const CDiskVolume& volume);
// The id of a record listed from the folder opened with folderKey.
std::string IsoIdText(const CDiskVolume& volume, DWORD folderKey, const CFileRecord& record);
// The record an id names; false when it names no whole directory record.
bool FindIsoRecordById(CDiskVolume& volume, const char* id, CFileRecord& out);
