// Recogniser of ring tones (".RNG"): the bytes 00 02 FC 09 40 at 0; size 0. In
// no list: the sector tools ask it directly.
#pragma once

#include "filetypes/FileTypeBase.h"

class CRngFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
