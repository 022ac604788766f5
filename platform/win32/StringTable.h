// The program's string table (code page 932 texts by numeric id). The
// resource library registers its compiled table at start-up; tests may
// register small tables of their own. Later registrations win.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

struct StringTableEntry {
    UINT id;
    const char* text; // code page 932, 0-terminated
};

void RegisterStringTable(const StringTableEntry* entries, size_t count);
void UnregisterStringTable(const StringTableEntry* entries);

// Text of id, or nullptr when no table has it.
const char* FindStringText(UINT id);
// Text of id, or an empty string.
std::string LoadStringText(UINT id);
// Win32 form: copies at most max - 1 bytes and a 0; returns the length, 0 when missing.
int LoadString(HINSTANCE instance, UINT id, char* buffer, int max);
