// Recogniser of camera RAW pictures of the SR2 kind: a TIFF header whose
// maker is SONY, with the private-data tag; the metadata length.
#pragma once

#include "filetypes/FileTypeBase.h"

class CSr2FileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
        DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "IM"; }
};
