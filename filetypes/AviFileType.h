// Recogniser of RIFF AVI video (".AVI"): a RIFF header of form "AVI ". The
// RIFF size is written before the form test.
#pragma once

#include "filetypes/FileTypeBase.h"

class CAviFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "R"; }
};
