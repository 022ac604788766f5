// The TIFF structure check of the carving measures: the directory chain is
// walked and the pixel data estimated from the first image's size.
#pragma once

#include "platform/win32/Win32Types.h"

class CEntryReader;

// The byte order mark (0x4949 or 0x4D4D) and 42 in either byte order.
bool IsValidTiffHeader(const BYTE* header);

// Most directories walked; a chain that returns to a directory walked
// before also ends.
const int TIFF_MAX_DIRECTORIES = 1000;

// 1 when the structure was accepted; length receives the estimated size.
int CheckTiffStructure(CEntryReader* reader, DWORD* length);

// The name of a baseline tag, "???" for others.
const char* GetTiffTagName(int tag);
