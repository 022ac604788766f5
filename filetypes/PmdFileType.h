// Recogniser of mobile media (".PMD"): "cmid" at 0 and "sorc" or "note" at 13;
// the size is the big-endian length at 4 + 8. In no list: the sector tools ask
// it directly.
#pragma once

#include "filetypes/FileTypeBase.h"

class CPmdFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
