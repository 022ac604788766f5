// Recogniser of RAR archives (".RAR"): the marker block of versions 1.5 to 4
// ("Rar!" 1A 07 00) or of version 5 ("Rar!" 1A 07 01 00), or the oldest
// archives' "RE~^"; measured by the zero-run scan.
#pragma once

#include "filetypes/FileTypeBase.h"

class CRarFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "R"; }
};
