// Recogniser of mobile movies (".AMC"): an "ftyp" box within the first 492
// bytes with the brands "isom" and "mp41"; size 0. In no list: the sector
// tools ask it directly.
#pragma once

#include "filetypes/FileTypeBase.h"

class CAmcFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
