// Recogniser of AL-Mail messages (".ALM"): the status header name at the
// start; size unknown.
#pragma once

#include "filetypes/FileTypeBase.h"

class CAlmFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "X"; }
    int IsApplicable(CCorvessaDoc* doc) override;
};
