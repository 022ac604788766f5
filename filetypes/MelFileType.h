// Recogniser of mobile melodies (".MEL"): the text "<MEL=0," at 0; the size is
// the run of text from the start, read a sector at a time (the second sector
// is always read). In no list: the sector tools ask it directly.
#pragma once

#include "filetypes/FileTypeBase.h"

class CMelFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
