// Recogniser of word-processor documents told by their header alone (".DOC"):
// a compound file or the older word processor's head, with the default size.
#pragma once

#include "filetypes/FileTypeBase.h"

class CDocHeaderFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
