// Recogniser of Japanese word-processor documents (".JXW"): "\\documentstyle[" at
// the start.
#pragma once

#include "filetypes/FileTypeBase.h"

class CJxwFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\\"; }
};
