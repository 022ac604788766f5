// Recogniser of zip-based Office documents (".off"), the probe whose result
// the DOCX, XLSX and PPTX members read. It never matches itself.
#pragma once

#include "filetypes/FileTypeBase.h"

class COffFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "P"; }
};
