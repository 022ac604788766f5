// The ZIP structure walk of the carving measures: local headers (moving over
// member data), the central directory and the end record.
#pragma once

#include "platform/win32/Win32Types.h"

class CEntryReader;

// Longest name, extra field or comment the walk accepts.
const int ZIP_MAX_FIELD = 200;

// Furthest a member's data is searched for its data descriptor.
const ULONGLONG ZIP_MAX_DESCRIPTOR_SEARCH = 0x4000000;

// The end of a member's data that starts at dataStart (compressed and flags
// from its local header), its data descriptor included: when flag bit 3 is
// set and the local header holds no size, the first descriptor (with or
// without its "PK" 07 08 signature) whose compressed size equals the bytes
// before it and that a header or the end record follows. 0 when none was
// found within ZIP_MAX_DESCRIPTOR_SEARCH.
ULONGLONG FindZipMemberEnd(CEntryReader* reader, ULONGLONG dataStart, DWORD compressed, DWORD flags);

// 1 when the end record was read completely. length (may be null) receives
// the end of the last complete record.
int CheckZipStructure(CEntryReader* reader, DWORD* length);
