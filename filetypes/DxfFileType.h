// Recogniser of DXF drawing exchange files (".DXF"): the opening lines of
// the header section; measured to the "EOF" line when asked.
#pragma once

#include "filetypes/FileTypeBase.h"

class CDxfFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return " "; }
};
