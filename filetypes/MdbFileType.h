// Recogniser of desktop databases (".MDB"): the system-database head, or
// the standard head with the engine signature at 24.
#pragma once

#include "filetypes/FileTypeBase.h"

class CMdbFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return std::string_view("\0", 1); }
};
