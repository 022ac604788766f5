// The length of a found archive that has no length field the recognisers
// read: the end of the cluster after the one holding the first run of four
// zero bytes past the first cluster, looked for over at most 100 MB.
#pragma once

#include "platform/win32/Win32Types.h"

class CCorvessaDoc;
class CEntryReader;

// Most bytes the scan covers.
const ULONGLONG ZERO_RUN_SCAN_LIMIT = 104857600;

// 1 with size set to the reader's position after its last read; 0 when no
// reader can be opened or the buffer cannot be had.
int MeasureByZeroRun(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, DWORD* size);

// Whether a size of the current detection came from this scan (a guess the
// lost-data scan treats as the default size); the registry clears it as
// each detection starts.
bool IsZeroRunSize();
void ClearZeroRunSize();
