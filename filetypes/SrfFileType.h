// Recogniser of camera RAW pictures of the SRF kind: a TIFF header whose
// maker is SONY, without the private-data tag; the metadata length and 1 MiB.
#pragma once

#include "filetypes/FileTypeBase.h"

class CSrfFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
        DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "IM"; }
};
