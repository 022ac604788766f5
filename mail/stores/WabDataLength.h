// The data length of a Windows Address Book found by content.
#pragma once

#include "platform/win32/Win32Types.h"

class CEntryReader;

// Stand-in until the address-book reader exists: 0 (not measured), complete 0.
DWORD GetWabDataLength(CEntryReader* reader, int* complete);
