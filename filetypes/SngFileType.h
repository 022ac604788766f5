// Recogniser of SNG songs (".SNG"): "SONG" within the first sector, preceded
// only by printable ASCII; size 0.
#pragma once

#include "filetypes/FileTypeBase.h"

class CSngFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override;
};
