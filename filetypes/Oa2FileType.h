// Recogniser of Japanese word-processor documents (".OA2"): an 8-byte
// signature at the start.
#pragma once

#include "filetypes/FileTypeBase.h"

class COa2FileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\xF1"; }
};
