// Recogniser of OLE2 documents (".JLB") whose first directory sector holds
// an entry named "Hint".
#pragma once

#include "filetypes/FileTypeBase.h"

class CJlbFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "\xD0"; }
};
