// The ZIP structure walk of the carving measures: local headers (moving over
// member data), the central directory and the end record.
#pragma once

#include "platform/win32/Win32Types.h"

class CEntryReader;

// Longest name, extra field or comment the walk accepts.
const int ZIP_MAX_FIELD = 200;

// 1 when the end record was read completely. length (may be null) receives
// the end of the last complete record.
int CheckZipStructure(CEntryReader* reader, DWORD* length);
