// Recogniser of shell links (".LNK"): the fixed header bytes.
#pragma once

#include "filetypes/FileTypeBase.h"

class CLnkFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "L"; }
};
