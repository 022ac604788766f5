// The MFT record of a deleted file: whether it still holds the file's name
// and parent, and the valid empty record that replaces it.
#pragma once

#include "platform/win32/Win32Types.h"

// Whether one resident $FILE_NAME of the record (size bytes, update
// sequence undone) has this name (code page 932) and parent record number.
bool MftRecordHoldsName(const BYTE* record, DWORD size, const char* name, ULONGLONG parent);
// Turns the record (size bytes, update sequence undone) into an empty one:
// signature, update-sequence offset and count, sequence number, first
// attribute offset, allocated size and record number kept, the end marker at
// the first attribute, bytes in use to match, the rest zero, and the update
// sequence applied with the next number. False (record untouched) when its
// header cannot hold that.
bool MakeEmptyMftRecord(BYTE* record, DWORD size);
