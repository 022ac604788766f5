// Recogniser of QuickTime movies (".MOV"): a first atom "mdat" of non-zero
// length, "moov", or "wide" followed by "moov" or "mdat"; size 0.
#pragma once

#include "filetypes/FileTypeBase.h"

class CMovFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "mw"; }
    int GetLeadingOffset() override { return 4; }
};
