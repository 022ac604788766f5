// Recogniser of protected audio (".OMA"): a title frame "TIT2" with three zero
// bytes at 10; size 0. In no list: the sector tools ask it directly.
#pragma once

#include "filetypes/FileTypeBase.h"

class COmaFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
