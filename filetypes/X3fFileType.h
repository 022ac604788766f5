// Recogniser of camera RAW pictures of the X3F kind: "FOVb" and the "SECd"
// marker within the first 14 MiB, which gives the length.
#pragma once

#include "filetypes/FileTypeBase.h"

class CX3fFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
        DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "F"; }
};
