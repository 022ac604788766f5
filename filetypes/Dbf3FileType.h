// Recogniser of dBASE III tables (".DBF3"): a dBASE header whose field
// descriptors are checked; the size follows from the header.
#pragma once

#include "filetypes/FileTypeBase.h"

class CDbf3FileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
