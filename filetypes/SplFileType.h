// Recogniser of vector animations of the SPL kind (".SPL"). Its header test is
// not written yet: Match declines every header, and the type keeps its place
// in the lists.
#pragma once

#include "filetypes/FileTypeBase.h"

class CSplFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
