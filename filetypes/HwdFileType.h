// Recogniser of Korean word-processor documents (".HWD"):
// "HandySoft Arirang". The default size applies.
#pragma once

#include "filetypes/FileTypeBase.h"

class CHwdFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "H"; }
};
