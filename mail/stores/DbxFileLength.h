// The length an Outlook Express 5/6 store states in its header.
#pragma once

#include "platform/win32/Win32Types.h"

class CEntryReader;

// The signed 32-bit value at offset 124: a value from 0 to 16,777,215 with
// complete 1; anything else, or a failed read, 0 with complete 0.
DWORD ReadDbxFileLength(CEntryReader* reader, int* complete);
