// Recogniser of Japanese word-processor documents (".JAW"):
// the plain-format header of version 2 with a non-zero field at 40.
#pragma once

#include "filetypes/FileTypeBase.h"

class CJawFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "D"; }
};
