// Recogniser of OLE2 documents behind a header of their own (".FWA"):
// "MRNDBFMT" at the start and the compound file at 512.
#pragma once

#include "filetypes/FileTypeBase.h"

class CFwaFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override { return "M"; }
};
