// Recogniser of cabinet archives (".CAB"): "MSC" (three bytes only). The
// default size applies.
#pragma once

#include "filetypes/FileTypeBase.h"

class CCabFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "M"; }
};
