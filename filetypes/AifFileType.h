// Recogniser of AIFF sound (".AIF"): "FORM" at 0 and "AIFFCOMM" at 8; the size
// is the FORM length + 8. In no list: the sector tools ask it directly.
#pragma once

#include "filetypes/FileTypeBase.h"

class CAifFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
