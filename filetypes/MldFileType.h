// Recogniser of mobile melodies (".MLD"): "melo" at 0 and "sorc" at 13; the
// size is the big-endian length at 4 + 8. In no list: the sector tools ask it
// directly.
#pragma once

#include "filetypes/FileTypeBase.h"

class CMldFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
