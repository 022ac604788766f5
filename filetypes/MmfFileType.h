// Recogniser of mobile music files (".MMF"): "MMMD" at 0 and "CNTI" at 8; the
// size is the big-endian length at 4 + 8.
#pragma once

#include "filetypes/FileTypeBase.h"

class CMmfFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
