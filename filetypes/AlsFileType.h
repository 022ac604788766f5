// Recogniser of ALS sound (".ALS"): E1 F0 at 0 and the marker FD F1 behind
// them within the first sector; the bytes between are the name. Size 0. In no
// list: the sector tools ask it directly.
#pragma once

#include "filetypes/FileTypeBase.h"

class CAlsFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
