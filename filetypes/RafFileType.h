// Recogniser of camera RAW pictures of the RAF kind: "FUJIFILMCCD-RAW"; the
// length from two header fields, the date from the header.
#pragma once

#include "filetypes/FileTypeBase.h"

class CRafFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
        DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "F"; }
    int GetDate(SYSTEMTIME* out) override;
};
