// Recogniser of ALZ archives (".ALZ"): "ALZ" 01 0A 00; measured by the
// zero-run scan.
#pragma once

#include "filetypes/FileTypeBase.h"

class CAlzFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "A"; }
};
