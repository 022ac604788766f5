// Recogniser of plain texts (".TXT"): a header of text bytes only. The
// default size applies.
#pragma once

#include "filetypes/FileTypeBase.h"

class CTxtFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
