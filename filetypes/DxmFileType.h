// Recogniser of mobile melodies (".DXM"): "MCDF" and four zero bytes at 0; the
// size is the big-endian u32 at 150 + one sector. In no list: the sector tools
// ask it directly.
#pragma once

#include "filetypes/FileTypeBase.h"

class CDxmFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
