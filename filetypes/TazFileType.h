// Recogniser of compressed tar archives of the .Z kind (".TAZ"): the LZW
// head 1F 9D 90 with the bytes B4 A8 D1 A3 48 93 at offset 80, unless the
// head is the ".Z" pattern. The default size applies.
#pragma once

#include "filetypes/FileTypeBase.h"

class CTazFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\x1F"; }
};
