// Recogniser of PCX pictures (".PCX"): a plausible header; with the measure
// flag the rows must be walked, which gives the length.
#pragma once

#include "filetypes/FileTypeBase.h"

class CPcxFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\x0A"; }
    int IsApplicable(CCorvessaDoc* doc) override;
};
