// Recogniser of camera RAW pictures of the PEF kind: a TIFF header whose
// maker is PENTAX; the length from the camera metadata.
#pragma once

#include "filetypes/FileTypeBase.h"

class CPefFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
        DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "IM"; }
};
