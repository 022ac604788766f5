// Recogniser of notebook sections (".ONE"): the 16-byte file-format id at
// the start; the section's length stands at 100.
#pragma once

#include "filetypes/FileTypeBase.h"

class COneFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\xE4"; }
};
