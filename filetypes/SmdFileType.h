// Recogniser of mobile music (".SMD"): the escape sequence ESC "$D!" within
// the first sector, preceded only by printable ASCII; size 0. In no list: the
// sector tools ask it directly.
#pragma once

#include "filetypes/FileTypeBase.h"

class CSmdFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
