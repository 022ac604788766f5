// Recogniser of Flash animations of version 1 (".SPL"): "FWS" and the byte 01
// at 0; size 0. In no list: the sector tools ask it directly.
#pragma once

#include "filetypes/FileTypeBase.h"

class CSplFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
