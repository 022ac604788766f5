// Recogniser of desktop databases of the newer kind (".ACCDB"): the
// 19-byte engine head at the start.
#pragma once

#include "filetypes/FileTypeBase.h"

class CAccdbFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return std::string_view("\0", 1); }
};
