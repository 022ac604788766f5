// Recogniser of Korean word-processor documents (".GUL"):
// "SAMSUNG " and the word processor's name in EUC-KR; 2 MB.
#pragma once

#include "filetypes/FileTypeBase.h"

class CGulFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "S"; }
};
