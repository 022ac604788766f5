// Recogniser of 3GPP media files (".3GP"): "ftyp3gp" at 4 and "3gp" at 16;
// size 0.
#pragma once

#include "filetypes/FileTypeBase.h"

class C3gpFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "f"; }
    int GetLeadingOffset() override { return 4; }
};
