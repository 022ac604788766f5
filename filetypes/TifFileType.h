// Recogniser of TIFF pictures (".TIF"): the TIFF header; with the measure
// flag the file must pass the structure check, which gives its size.
#pragma once

#include "filetypes/FileTypeBase.h"

class CTifFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "IM"; }
    int IsApplicable(CCorvessaDoc* doc) override;
    int FindLastCluster(CCorvessaDoc* doc, int context, CEntryReader* reader, CFileRecord* record, int first,
                        int count, DWORD* clusters, int option) override;
};
