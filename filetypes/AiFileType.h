// Recogniser of vector drawings (".AI"): a PostScript 3.0 or PDF 1.4 header
// whose text names "Illustrator"; size 0. In no list: the sector tools ask it
// directly.
#pragma once

#include "filetypes/FileTypeBase.h"

class CAiFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
