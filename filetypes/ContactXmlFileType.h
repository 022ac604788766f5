// Recogniser of ContactXML address files (".ContactXML"): "ContactXML" in a
// first sector that the ".DTD" test, asked just before, found to open with an
// XML declaration.
#pragma once

#include "filetypes/FileTypeBase.h"

class CContactXmlFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    // Those of the declaration type, which tells it whether one was seen.
    std::string_view GetLeadingBytes() override { return "\t\n\r <"; }
};
