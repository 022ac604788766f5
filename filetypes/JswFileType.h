// Recogniser of Japanese word-processor documents (".JSW"):
// the plain-format header of version 1.
#pragma once

#include "filetypes/FileTypeBase.h"

class CJswFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "D"; }
};
