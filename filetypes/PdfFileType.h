// Recogniser of PDF documents (".PDF"): "%PDF-" at the start, or at 415
// behind a prefix of another program.
#pragma once

#include "filetypes/FileTypeBase.h"

class CPdfFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
