// Recogniser of TIFF pictures (".TIF"). Its header test is not written yet:
// Match declines every header, and the type keeps its place in the lists.
#pragma once

#include "filetypes/FileTypeBase.h"

class CTifFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
