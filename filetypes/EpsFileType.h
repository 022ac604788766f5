// Recogniser of encapsulated PostScript with a binary preview header (".EPS"):
// C5 D0 D3 C6 and the PostScript offset 30 at 0, and "%!PS-Adobe-3.0 EPS" in
// the text from 30; size 0. In no list: the sector tools ask it directly.
#pragma once

#include "filetypes/FileTypeBase.h"

class CEpsFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
