// Recogniser of bitmap pictures (".BMP"): the "BM" header with a core or an
// information header of plausible dimensions; the length is the header's
// file size, or the pixel data's end.
#pragma once

#include "filetypes/FileTypeBase.h"

class CBmpFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "B"; }
    // The picture types' rule: with a document, measured when every type is
    // measured or picture sizes are not skipped.
    int IsApplicable(CCorvessaDoc* doc) override;
};
