// Recogniser of zip-based spreadsheets (".XLSX"): it matches when the zip-based
// Office probe asked before it in the same detection found its kind.
#pragma once

#include "filetypes/FileTypeBase.h"

class CXlsxFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "P"; }
    int IsApplicable(CCorvessaDoc* doc) override;
};
