// Recogniser of single-indirect blocks on UNIX volumes (".INDIRECT"): the class
// the block-address recogniser gave the same header. The default size
// applies.
#pragma once

#include "filetypes/FileTypeBase.h"

class CIndirectFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
