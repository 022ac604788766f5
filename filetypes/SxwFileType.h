// Recogniser of zip-based word-processor documents of the older office kind (".SXW"). No
// recogniser tells such zip files from other ones, so the type never matches
// and these documents are carved as ZIP archives.
#pragma once

#include "filetypes/FileTypeBase.h"

class CSxwFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    // Matches nothing; asked beside the zip types.
    std::string_view GetLeadingBytes() override { return "P"; }
};
