// Recogniser of Paint Shop Pro images (".PSP"): the 32-byte signature; the
// length comes from the picture measures.
#pragma once

#include "filetypes/FileTypeBase.h"

class CPspFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "P"; }
    int IsApplicable(CCorvessaDoc* doc) override;
};
