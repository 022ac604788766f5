// Recogniser of Windows Media video (".WMV") for the sector tools, which ask
// it directly: a header object GUID within the first 512 bytes, with the
// length in the u32 behind it.
#pragma once

#include "filetypes/FileTypeBase.h"

class CWmvFileType : public CFileTypeBase {
public:
    const char* GetExtension() override;
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
};
