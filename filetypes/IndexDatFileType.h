// Recogniser of Internet cache index files ("INDEX.DAT", no leading dot): the
// version text at the start.
#pragma once

#include "filetypes/FileTypeBase.h"

class CIndexDatFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "C"; }
};
