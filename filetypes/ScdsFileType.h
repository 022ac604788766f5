// Recogniser of scds files (".scds"): "SCDS" at the start, measured to the
// end of its zero-padded data.
#pragma once

#include "filetypes/FileTypeBase.h"

class CScdsFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "S"; }
};
