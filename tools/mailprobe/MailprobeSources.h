// Sources of the mailprobe commands: a host file read as one found item, or a
// record of a disk image by the id fsprobe ls gives it.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

class CCorvessaDoc;
class CEntryReader;
class CFileRecord;
class CRecoveryEngine;

// A text of code page 932 as UTF-8, tabs and line ends as spaces.
std::string Field(const char* text);
bool OpenSource(CCorvessaDoc& doc, const char* host, DWORD kind);
bool FindRecord(CRecoveryEngine& engine, const char* id, CFileRecord& out);
// Error lines on standard error when false.
bool OpenHostFileReader(CCorvessaDoc& doc, const char* host, CEntryReader& reader);
bool OpenRecordReader(CCorvessaDoc& doc, const char* source, const char* id, CFileRecord& record,
                      CEntryReader& reader);
