// Recogniser of triple-indirect blocks on UNIX volumes (".TINDIRECT"): the class
// the block-address recogniser gave the same header. The default size
// applies.
#pragma once

#include "filetypes/FileTypeBase.h"

class CTIndirectFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
