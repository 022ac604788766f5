// Recogniser of camera RAW pictures of the DNG kind: a TIFF header whose
// metadata holds the DNG version; the size from the raw image's dimensions.
#pragma once

#include "filetypes/FileTypeBase.h"

class CDngFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
        DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "IM"; }
};
